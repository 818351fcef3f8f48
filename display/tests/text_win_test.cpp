// Text windows: cells, colours, states and the information windows' group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/text_win.h"

namespace text_win_test {

struct sDrawn {
  int32_t pane, x, y;
  std::string text;
  int32_t colour;
};

class cRecordingPanes final : public cTextWinNeighbours {
 public:
  explicit cRecordingPanes(std::vector<sDrawn>* log) : log_(log) {}
  void DrawText(int32_t pane, int32_t x, int32_t y, std::string_view text, int32_t colour, int32_t,
                bool, int32_t) override {
    log_->push_back({pane, x, y, std::string(text), colour});
  }

 private:
  std::vector<sDrawn>* log_;
};

class TextWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTextWinNeighbours(std::make_unique<cRecordingPanes>(&drawn));
    InitTextWins();
    ResetTextWins();
  }
  void TearDown() override {
    ResetTextWins();
    InstallTextWinNeighbours(nullptr);
  }
  std::vector<sDrawn> drawn;
};

TEST_F(TextWindows, TheTableAndTheStatusLine) {
  // Every walk over the panels goes through the table: the 20 panels by number, and none of the
  // windows outside it.
  const char* const panels[kTextPanelCount] = {
      "Measurements", "Marker Meas", "Msg",   "Run until",   "Num averages", "Sample rate",
      "Memory depth", "Peak Detect", "Full debug", "Text",  "Scales",       "Color Grade",
      "Navigation",   "Debug",       "Mask Test",  "Histogram", "Limit test", "Markers",
      "Logic",        "User"};
  for (int32_t n = 0; n < kTextPanelCount; ++n) {
    ASSERT_NE(g_TextPanels[n], nullptr) << n;
    EXPECT_STREQ(g_TextPanels[n]->name, panels[n]) << n;
    EXPECT_EQ(g_TextPanels[n], FindTextWin(panels[n])) << n;
  }
  EXPECT_EQ(g_pStatusLine, FindTextWin("Msg"));
  EXPECT_EQ(g_pStatusLine->Columns(), 91);
  for (sTextWin* w : g_TextPanels) {
    EXPECT_STRNE(w->name, "DSP Normalization");
    EXPECT_STRNE(w->name, "Measurement area");
  }
  EXPECT_EQ(FindTextWin("Text")->font, 1);
  EXPECT_EQ(FindTextWin("Msg")->font, 0);
  // Every window starts with no row marked in a set of 128 rows.
  for (const char* name : {"User", "Status area", "Waveform area", "Measurement area", "Text",
                           "Full debug", "Msg", "Scales", "DSP Normalization", "Logic"}) {
    const sSignalSet& rows = FindTextWin(name)->state->rowSet;
    EXPECT_TRUE(rows.IsEmpty()) << name;
    EXPECT_EQ(rows.highest, 127u) << name;
  }
}

// The acquisition-mode indicator is only shown or suspended, never written: it reads "Peak
// Detect" from the start, and keeps it when it shows.
TEST_F(TextWindows, TheAcquisitionModeWindowReadsPeakDetect) {
  sTextWin* mode = FindTextWin("Peak Detect");
  ASSERT_NE(mode, nullptr);
  const std::string text = std::string("Peak Detect") + std::string(static_cast<size_t>(mode->Columns()) - 11, ' ');
  EXPECT_EQ(mode->RowText(0), text);
  ShowTextWin(mode);
  EXPECT_EQ(mode->RowText(0), text);
}

// The user's window keeps no cells, yet its pane repaints it: what it drew is drawn again, cells
// cleared with plain blanks let the waveforms beneath show, and hiding it forgets it all.
TEST_F(TextWindows, AChildWindowDrawsAgainWhatItDrew) {
  sTextWin* user = FindTextWin("User");
  ShowTextWin(user);
  PrintTextWinAt(user, 2, 3, "hello");
  ClearTextWinToEnd(user, 2, 8);
  SetTextWinColor(user, 50);
  PrintTextWinAt(user, 4, 0, "  ");
  EXPECT_EQ(GetTextWinText(user, 2, 3), nullptr) << "a child has no cells to read";
  drawn.clear();
  cRecordingPanes repaint(&drawn);
  PaintTextWins(repaint);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "hello");
  EXPECT_EQ(drawn[0].x, 3 * 6 + 1);
  EXPECT_EQ(drawn[0].y, 2 * 12);
  EXPECT_EQ(drawn[1].text, "  ") << "coloured blanks are drawn";
  EXPECT_EQ(drawn[1].colour, 50);
  HideTextWin(user);
  ShowTextWin(user);
  drawn.clear();
  PaintTextWins(repaint);
  EXPECT_TRUE(drawn.empty());
}

TEST_F(TextWindows, PrintingAtTheLastColumnWritesOneCharacter) {
  sTextWin* msg = g_pStatusLine;
  ShowTextWin(msg);
  PrintTextWinAt(msg, 0, 90, "XYZ");
  EXPECT_EQ(msg->RowText(0).substr(88), "  X");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "X");
  EXPECT_EQ(drawn[0].x, 90 * 6 + 2);
  EXPECT_EQ(drawn[0].colour, 36);  // the default colour
}

TEST_F(TextWindows, TextsAreCutAtTheWindowsWidthAndAt106) {
  sTextWin* msg = g_pStatusLine;
  ShowTextWin(msg);
  const std::string longText(200, 'a');
  PrintTextWinAt(msg, 0, 0, longText.c_str());
  EXPECT_EQ(msg->RowText(0), std::string(91, 'a'));
  sTextWin own(1, 150);
  PrintTextWinAt(&own, 0, 0, longText.c_str());
  EXPECT_EQ(own.RowText(0), std::string(106, 'a') + std::string(44, ' '));
}

TEST_F(TextWindows, AHiddenWindowIsUnchanged) {
  sTextWin* msg = g_pStatusLine;
  PrintTextWinAt(msg, 0, 0, "hidden");
  EXPECT_EQ(msg->RowText(0), std::string(91, ' '));
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(GetTextWinText(msg, 0, 0), nullptr);
}

// The long debug window (20,000 rows) reads blank and keeps what is written into it like any
// other window, though it makes its cells only when something is first written.
TEST_F(TextWindows, TheLongDebugWindowMakesItsCellsAtTheFirstWriteAndKeepsWhatIsWritten) {
  sTextWin* debug = FindTextWin("Full debug");
  ASSERT_NE(debug, nullptr);
  const std::string blankRow(85, ' ');
  EXPECT_EQ(GetTextWinRows(debug), 20000);
  EXPECT_EQ(debug->RowText(19999), blankRow);
  ShowTextWin(debug);
  ClearTextWin(debug);
  ReplaceTextWinColor(debug, 0, 5);
  SetTextWinRows(debug, 20000);
  EXPECT_TRUE(debug->ownCharacters.empty()) << "cells made before anything was written";
  struct Case {
    int32_t row, column;
    const char* text;
    std::string expected;
  } cases[] = {
      {0, 0, "first", "first" + blankRow.substr(5)},
      {19999, 80, "last!", blankRow.substr(0, 80) + "last!"},
      {19999, 83, "cut off", blankRow.substr(0, 80) + "lascu"},
      {7, 2, "", blankRow},
  };
  for (const Case& c : cases) {
    PrintTextWinAt(debug, c.row, c.column, c.text);
    EXPECT_EQ(debug->RowText(c.row), c.expected) << c.row << "," << c.column;
  }
  EXPECT_EQ(debug->RowText(1), blankRow);
  ASSERT_NE(GetTextWinText(debug, 19999, 80), nullptr);
  EXPECT_EQ(std::string(GetTextWinText(debug, 19999, 80)), "lascu");
  SetTextWinCursor(debug, 5, 0);
  WriteTextWinLine(debug, "a line");
  EXPECT_EQ(debug->RowText(5), "a line" + blankRow.substr(6));
  EXPECT_EQ(GetTextWinCursorRow(debug), 6);
  // A new program's table starts blank again, with no cells.
  ResetTextWins();
  EXPECT_EQ(debug->RowText(0), blankRow);
  EXPECT_TRUE(debug->ownCharacters.empty());
}

// A line written on a row scrolled out of view keeps its text: the calibration log's debug run
// writes from its second row after a long run scrolled the window (the lines were wiped, only
// the columns the line left were meant to be cleared).
TEST_F(TextWindows, ALineWrittenOnARowScrolledOutOfViewKeepsItsText) {
  sTextWin* debug = FindTextWin("Full debug");
  ASSERT_NE(debug, nullptr);
  ShowTextWin(debug);
  ClearTextWin(debug);
  const int32_t longRun = debug->visibleRows * 3;
  for (int32_t i = 0; i < longRun; ++i) WriteTextWinLine(debug, "a long run's line, longer than the next");
  ASSERT_LT(debug->visibleRows, longRun);
  const std::string blanks(static_cast<size_t>(debug->Columns()), ' ');
  SetTextWinCursor(debug, 1, 0);
  WriteTextWinLine(debug, "Starting");
  EXPECT_EQ(debug->RowText(1), "Starting" + blanks.substr(8));
  SetTextWinCursor(debug, 4, 5);
  WriteTextWinLine(debug, "end");
  EXPECT_EQ(debug->RowText(4), "a lonend" + blanks.substr(8)) << "the rest of the row is cleared";
}

TEST_F(TextWindows, BadInputIsIgnored) {
  sTextWin* msg = g_pStatusLine;
  ShowTextWin(msg);
  SetTextWinColor(msg, 37);
  for (int32_t bad : {19, 68, -1, 200}) SetTextWinColor(msg, bad);
  EXPECT_EQ(GetTextWinColor(msg), 37);
  SetTextWinHighlight(msg, 1);
  SetTextWinColor(msg, 40);
  EXPECT_EQ(GetTextWinColor(msg), 40);
  EXPECT_EQ(IsTextWinHighlighted(msg), 1);  // the highlight is kept
  for (auto [row, column] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 91}}) PrintTextWinAt(msg, row, column, "x");
  PrintTextWinAt(msg, 0, 0, nullptr);
  EXPECT_EQ(msg->RowText(0), std::string(91, ' '));
  // Null windows: nothing, and the documented answers.
  PrintTextWinAt(nullptr, 0, 0, "x");
  ShowTextWin(nullptr);
  HideTextWin(nullptr);
  WriteTextWinLine(nullptr, "x");
  SetTextWinColor(nullptr, 30);
  EXPECT_EQ(GetTextWinCursorRow(nullptr), -1);
  EXPECT_EQ(GetTextWinRows(nullptr), 0);
  EXPECT_EQ(GetTextWinText(nullptr, 0, 0), nullptr);
  EXPECT_TRUE(IsTextWinHidden(nullptr));
}

TEST_F(TextWindows, MaskTestSuspendsItsGroupAndHidingItBringsBackTheFirst) {
  sTextWin* meas = FindTextWin("Measurements");
  sTextWin* markers = FindTextWin("Markers");
  sTextWin* mask = FindTextWin("Mask Test");
  // Markers and Measurements share the area too: showing one suspends the other.
  ShowTextWin(markers);
  ShowTextWin(meas);
  EXPECT_TRUE(IsTextWinSuspended(markers));
  ShowTextWin(markers);
  EXPECT_TRUE(IsTextWinSuspended(meas));
  ShowTextWin(mask);
  EXPECT_TRUE(IsTextWinShown(mask));
  EXPECT_TRUE(IsTextWinSuspended(meas));
  EXPECT_TRUE(IsTextWinSuspended(markers));
  EXPECT_EQ(GetInfoWindowFlags() & 0x13, 0x13);
  HideTextWin(mask);
  EXPECT_TRUE(IsTextWinHidden(mask));
  EXPECT_TRUE(IsTextWinShown(meas));  // sort key 0
  EXPECT_TRUE(IsTextWinSuspended(markers));
}

TEST_F(TextWindows, WritingLinesOnTheLastRowOfAFullyVisibleWindowStaysThere) {
  sTextWin* logic = FindTextWin("Logic");  // 6 rows, 6 visible
  ShowTextWin(logic);
  SetTextWinCursor(logic, 5, 0);
  WriteTextWinLine(logic, "last");
  EXPECT_EQ(GetTextWinCursorRow(logic), 5);
  EXPECT_EQ(logic->RowText(5).substr(0, 4), "last");
  WriteTextWinLine(logic, "again");
  EXPECT_EQ(logic->RowText(5).substr(0, 5), "again");
}

TEST_F(TextWindows, ListsAreSortedBySortKey) {
  sTextWinListEntry entries[kTextPanelCount];
  const int32_t n = ListTextWins(2, entries, kTextPanelCount);
  ASSERT_EQ(n, 9);  // the windows of group bit 1
  for (int32_t i = 1; i < n; ++i) EXPECT_LE(entries[i - 1].sortKey, entries[i].sortKey);
  EXPECT_STREQ(entries[0].name, "Measurements");
}

TEST_F(TextWindows, HitTestFindsTheShownWindowAndColumn) {
  ShowTextWin(g_pStatusLine);
  int32_t column = -1;
  EXPECT_EQ(TextWinHitTest(POINT{2 + 6 * 7 + 3, 5}, &column), g_pStatusLine);
  EXPECT_EQ(column, 7);
  EXPECT_EQ(TextWinHitTest(POINT{630, 470}, &column), nullptr);
}

}  // namespace text_win_test

namespace text_win_test {

TEST_F(TextWindows, TheOwnerVariantPrefersTheSecondWindowOfTheCurrentOwner) {
  sTextWin* measurements = FindTextWin("Measurements");  // owner 1
  sTextWin* markers = FindTextWin("Markers");             // owner 2
  ASSERT_TRUE(measurements && markers);
  EXPECT_EQ(GetTextWinOwnerPreferring(measurements, markers), 1);
  SetTextWinOwnerOf(markers);
  EXPECT_EQ(GetTextWinOwnerPreferring(measurements, markers), 2);
  EXPECT_EQ(GetTextWinOwnerPreferring(measurements, nullptr), 1);
  SetTextWinOwnerOf(nullptr);
  EXPECT_EQ(GetTextWinOwner(), kTextWinNoOwner);
  EXPECT_EQ(GetTextWinOwnerPreferring(nullptr, markers), kTextWinNoOwner);
}

}  // namespace text_win_test
