// The setup summary over the real control database, with the display's answers scripted.
#include "settings/setup_summary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/source_names.h"
#include "display/text_panels.h"
#include "math/function_settings.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_kinds.h"
#include "settings/function_controls.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "core/units.h"

using namespace settings_test;

namespace setup_summary_test {

bool g_on[kSignalCount];
std::vector<int32_t> g_formatted;
bool g_graphical = true;
bool g_scriptedLines = false;

// The display's answers: which signals are on, whether the frame is graphical, and (when a test
// asks) a plain text for each line, noting the order in which the lines were formatted.
class ScriptedDisplay : public cSetupSummaryNeighbours {
 public:
  int32_t IsSignalDisplayed(int32_t id) override { return static_cast<int32_t>(g_on[id]); }
  bool GraphicalMode() override { return g_graphical; }
  void FormatSummaryLine(int32_t id, char* b, size_t size) override {
    if (!g_scriptedLines) return cSetupSummaryNeighbours::FormatSummaryLine(id, b, size);
    g_formatted.push_back(id);
    std::snprintf(b, size, " line of %d", id);
  }
};

class SetupSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    StartDatabase();
    // The memories' display switches (25/2-5) with the other controls of group 25.
    for (int32_t id = 2; id <= 5; ++id) memories_[id - 2] = kit_.OneOfN(kGroupFiles, id, {0, 1}, 0, 0);
    kit_.Install();
    UpdateControls(0, 44);
    ResetSetupSummary();
    for (bool& b : g_on) b = false;
    g_formatted.clear();
    g_graphical = true;
    g_scriptedLines = false;
    InstallSetupSummaryNeighbours(std::make_unique<ScriptedDisplay>());
    savedDisplayed_ = g_DisplayedChannels;
    savedInstalled_ = g_InstalledChannels;
    g_DisplayedChannels = sSignalSet(36);
    g_InstalledChannels = sSignalSet(36, 0, 3);
    // The panel is the test's own, whatever display table an earlier test left in its slot.
    tablePanel_ = g_TextPanels[kSetupSummaryPanel];
    g_TextPanels[kSetupSummaryPanel] = nullptr;
    panel_ = EnsureSetupSummaryPanel();
    // A function switched on stays on for the next test unless its block goes back.
    functions_.emplace(GetGroupSettingsBlock(FunctionGroup(0)));
  }
  void TearDown() override {
    functions_.reset();
    DeleteSetupSummaryPanel();
    g_TextPanels[kSetupSummaryPanel] = tablePanel_;
    InstallSetupSummaryNeighbours(nullptr);
    ResetSetupSummary();
    g_DisplayedChannels = savedDisplayed_;
    g_InstalledChannels = savedInstalled_;
  }
  void ShowChannel(int32_t ch) {
    g_DisplayedChannels.Add(ch);
    g_on[ch] = true;
  }
  static void FunctionOn(int32_t f, int32_t on) { SetOneOfNById(FunctionGroup(f), 0, on); }
  void MemoryOn(int32_t m, int32_t on) { *memories_[m]->value->oneofn.current = on; }
  // The display's own table in place of the test's panel, every window as at the start.
  static sTextWin* DisplaysScalesWindow() {
    DeleteSetupSummaryPanel();
    InitTextWins();
    ResetTextWins();
    return GetTextPanel(kSetupSummaryPanel);
  }
  std::string Row(int32_t r) const {
    std::string s = panel_->RowText(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  Kit kit_;
  sControl* memories_[4] = {};
  sTextWin* panel_ = nullptr;
  sTextWin* tablePanel_ = nullptr;
  sSignalSet savedDisplayed_, savedInstalled_;
  std::optional<SettingsBlockKeeper> functions_;
};

TEST_F(SetupSummary, NothingOnShowsOnlyTheHeading) {
  PrintTextWinAt(panel_, 3, 0, "old text");
  BuildSetupSummary(0);
  EXPECT_EQ(Row(0), kSetupSummaryHeading);
  EXPECT_EQ(std::string(kSetupSummaryHeading),
            " Source            Vertical Scale  Offset        Horizontal Scale  Position");
  for (int32_t r = 1; r < panel_->Rows(); ++r) EXPECT_EQ(Row(r), "") << r;
  EXPECT_EQ(GetTextWinRowCount(panel_), 1);
  EXPECT_EQ(GetTextWinShownRows(panel_), 1);
  EXPECT_EQ(GetTextWinColor(panel_), kSetupSummaryColour);
  EXPECT_EQ(GetSetupSummaryLineCount(), 0);
  for (int32_t id = 0; id < kSignalCount; ++id) EXPECT_EQ(GetSetupSummaryLine(id), 0);
}

TEST_F(SetupSummary, LinesGoToChannelsFunctionsMemoriesAndHistogramInOrder) {
  ShowChannel(2);
  ShowChannel(0);
  FunctionOn(5, 1);
  MemoryOn(1, 1);
  g_on[kHistogramSignal] = true;
  g_scriptedLines = true;
  BuildSetupSummary(0);

  EXPECT_EQ(GetSetupSummaryLine(0), 1);
  EXPECT_EQ(GetSetupSummaryLine(2), 2);
  EXPECT_EQ(GetSetupSummaryLine(kFirstFunction + 5), 3);
  EXPECT_EQ(GetSetupSummaryLine(kFirstMemory + 1), 4);
  EXPECT_EQ(GetSetupSummaryLine(kHistogramSignal), 5);
  EXPECT_EQ(GetSetupSummaryLineCount(), 5);
  EXPECT_EQ(Row(0), kSetupSummaryHeading);
  EXPECT_EQ(Row(1), " line of 0");
  EXPECT_EQ(Row(2), " line of 2");
  EXPECT_EQ(Row(3), " line of 49");
  EXPECT_EQ(Row(4), " line of 41");
  EXPECT_EQ(Row(5), " line of 52");
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(GetTextWinRowCount(panel_), 6);
  EXPECT_EQ(GetTextWinShownRows(panel_), 6);
  // Memories, functions, channels, histogram.
  const std::vector<int32_t> order = {41, 49, 0, 2, 52};
  EXPECT_EQ(g_formatted, order);
}

TEST_F(SetupSummary, OnlyInstalledChannelsThatAreOnGetALine) {
  g_DisplayedChannels.Add(1);  // displayed, installed, but off
  ShowChannel(3);
  g_InstalledChannels.Remove(3);  // on but not installed
  ShowChannel(0);
  g_DisplayedChannels.Remove(0);  // on but not among the displayed channels
  BuildSetupSummary(0);
  EXPECT_EQ(GetSetupSummaryLineCount(), 0);
  EXPECT_EQ(GetTextWinRowCount(panel_), 1);
}

TEST_F(SetupSummary, ThePanelIsRewrittenOnlyWhenALineChanges) {
  ShowChannel(1);
  BuildSetupSummary(0);
  EXPECT_EQ(Row(1).rfind(std::string(" ") + GetSourceNameById(1), 0), 0u) << Row(1);

  PrintTextWinAt(panel_, 4, 0, "marker");
  BuildSetupSummary(0);  // nothing changed
  EXPECT_EQ(Row(4), "marker");

  ShowChannel(0);  // channel 1 takes line 1, channel 2 moves to line 2
  BuildSetupSummary(0);
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(GetSetupSummaryLine(0), 1);
  EXPECT_EQ(GetSetupSummaryLine(1), 2);

  g_on[0] = false;  // switched off: it loses its line and channel 2 moves up
  BuildSetupSummary(0);
  EXPECT_EQ(GetSetupSummaryLine(0), 0);
  EXPECT_EQ(GetSetupSummaryLine(1), 1);
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(GetTextWinRowCount(panel_), 2);
}

TEST_F(SetupSummary, RowsAreShownOnlyInTheGraphicalMode) {
  g_graphical = false;
  FunctionOn(0, 1);
  BuildSetupSummary(0);
  EXPECT_EQ(GetTextWinRowCount(panel_), 2);
  EXPECT_EQ(GetTextWinShownRows(panel_), 0);
}

TEST_F(SetupSummary, TheScalesWindowIsShownBeforeItIsWritten) {
  // The display's own table: its "Scales" window starts hidden, and a hidden window keeps no
  // text.
  sTextWin* scales = DisplaysScalesWindow();
  ASSERT_NE(scales, nullptr);
  ASSERT_STREQ(scales->name, "Scales");
  ASSERT_TRUE(IsTextWinHidden(scales));
  g_scriptedLines = true;
  ShowChannel(0);
  BuildSetupSummary(0);
  EXPECT_TRUE(IsTextWinShown(scales));
  panel_ = scales;
  EXPECT_EQ(Row(0), kSetupSummaryHeading);
  EXPECT_EQ(Row(1), " line of 0");
  ResetTextWins();
}

TEST_F(SetupSummary, OutsideTheGraphicalModeTheScalesWindowKeepsItsTextUnshown) {
  sTextWin* scales = DisplaysScalesWindow();
  ASSERT_NE(scales, nullptr);
  g_graphical = false;
  g_scriptedLines = true;
  ShowChannel(0);
  BuildSetupSummary(0);
  EXPECT_TRUE(IsTextWinSuspended(scales));
  panel_ = scales;
  EXPECT_EQ(Row(1), " line of 0");
  ResetTextWins();
}

TEST_F(SetupSummary, WithoutAPanelTheLinesAreStillCounted) {
  DeleteSetupSummaryPanel();
  FunctionOn(7, 1);
  BuildSetupSummary(0);
  EXPECT_EQ(GetSetupSummaryLine(kFirstFunction + 7), 1);
}

TEST_F(SetupSummary, ForceMarksTheShowScalingLinks) {
  ASSERT_NE(FindControl(kGroupRunActions, kRunCtlShowScaling), nullptr);
  UpdateControls(0, 44);
  BuildSetupSummary(0);
  EXPECT_FALSE(GetDirtyGroups().Test(kGroupRunActions));
  BuildSetupSummary(1);  // "AnalyzeSet" waits for the update pass
  EXPECT_TRUE(GetDirtyGroups().Test(kGroupRunActions));
}

TEST_F(SetupSummary, ShowScalingBuildsTheSummary) {
  FunctionOn(2, 1);
  PressControlById(kGroupRunActions, kRunCtlShowScaling);
  EXPECT_EQ(GetSetupSummaryLine(kFirstFunction + 2), 1);
}

// A function switched on or off through its display control (the recovered clock's internal
// function among them) gains or loses its line in the update pass, with no channel change.
TEST_F(SetupSummary, AFunctionsDisplaySwitchMovesItsLine) {
  struct Case {
    int32_t function;
    const char* what;
  };
  const Case cases[] = {{0, "internal function (recovered clock)"},
                        {kFirstUserFunction, "first user function"},
                        {kFunctionCount - 1, "last user function"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowChannel(0);
    BuildSetupSummary(0);
    ASSERT_EQ(GetSetupSummaryLineCount(), 1);
    std::optional<SettingsBlockKeeper> keep(GetGroupSettingsBlock(FunctionGroup(c.function)));
    SetControlIntById(FunctionGroup(c.function), kFnCtlDisplay, 1);
    UpdateControls(0, 44);
    EXPECT_EQ(GetSetupSummaryLine(kFirstFunction + c.function), 2);
    EXPECT_EQ(GetTextWinRowCount(panel_), 3);
    SetControlIntById(FunctionGroup(c.function), kFnCtlDisplay, 0);
    UpdateControls(0, 44);
    EXPECT_EQ(GetSetupSummaryLine(kFirstFunction + c.function), 0);
    EXPECT_EQ(GetTextWinRowCount(panel_), 2);
  }
}



// A line's offset and position show no finer than a millionth of a division: a start worked out
// from a single-precision scale (a few femtoseconds off at 100 ns/div) reads as 0, while a
// real position far below the scale still shows.
TEST(SetupSummaryScales, OffsetAndPositionAreShownToTheirScale) {
  struct Case {
    const char* what;
    double range, centre, span, start;
    const char* offset;
    const char* position;
  } cases[] = {
      {"rounding of a single-precision scale", 4.0, -2e-9, 1e-6, -1.16e-15, "0.0 V", "0.0 s"},
      {"a real position", 4.0, 0.25, 1e-3, 1.5e-9, "250 mV", "1.5 ns"},
      {"a real negative position", 4.0, -0.25, 1e-6, -497e-9, "-250 mV", "-497 ns"},
  };
  EnsureSignalMgr(sSignalMgrConfig());
  InstallSetupSummaryNeighbours(nullptr);
  constexpr int32_t kClock = kFirstFunction;
  cScopeSignal* f = g_pSignalMgr->Signal(kClock);
  ASSERT_NE(f, nullptr);
  f->SetVerticalUnits(sUnits{kUnitVolt, kUnitConstant, 1, 0}, kContextCurrent);
  f->SetHorizontalUnits(sUnits{kUnitSecond, kUnitConstant, 1, 0}, kContextCurrent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f->SetVerticalRange(c.range, kContextCurrent);
    f->SetVerticalCentre(c.centre, kContextCurrent);
    f->SetHorizontalSpan(c.span, kContextCurrent);
    f->SetHorizontalStart(c.start, kContextCurrent);
    char line[160] = {};
    SetupSummaryNeighbours().FormatSummaryLine(kClock, line, sizeof line);
    const std::string text = line;
    ASSERT_GE(text.size(), 67u) << text;
    const std::string offset = text.substr(35, 49 - 35);
    EXPECT_EQ(offset.substr(0, offset.find_last_not_of(' ') + 1), c.offset) << text;
    EXPECT_EQ(text.substr(67), c.position) << text;
  }
  DeleteSignalMgr();
}

// Without the display's answers: the channel's own display switch and the histogram switch.
TEST(SetupSummaryDefaults, TheChannelDisplaySwitchDecides) {
  StartDatabase();
  UpdateControls(0, 44);
  ResetSetupSummary();
  InstallSetupSummaryNeighbours(nullptr);
  const sSignalSet displayed = g_DisplayedChannels, installed = g_InstalledChannels;
  g_DisplayedChannels = sSignalSet(36, 0, 1);
  g_InstalledChannels = sSignalSet(36, 0, 3);
  sTextWin* panel = EnsureSetupSummaryPanel();
  SetOneOfNById(ChannelGroup(0), kChDisplay, 0);
  SetOneOfNById(ChannelGroup(1), kChDisplay, 1);
  SetOneOfNById(kGroupHistogram, 0, 1);
  UpdateControls(0, 44);
  g_DisplayedChannels = sSignalSet(36, 0, 1);
  BuildSetupSummary(0);
  EXPECT_EQ(GetSetupSummaryLine(0), 0);
  EXPECT_EQ(GetSetupSummaryLine(1), 1);
  EXPECT_EQ(GetSetupSummaryLine(kHistogramSignal), 2);
  EXPECT_EQ(panel->RowText(1).rfind(std::string(" ") + GetSourceNameById(1), 0), 0u);
  DeleteSetupSummaryPanel();
  ResetSetupSummary();
  g_DisplayedChannels = displayed;
  g_InstalledChannels = installed;
}

}  // namespace setup_summary_test
