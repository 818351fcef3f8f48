// The serial search of group 34: ordered sets and control symbols loaded into the four words, a
// word's caption, the compiled pattern, the decode standard's reset of the words, navigation
// between hits, the search trigger, and the words carried by a saved setup.
#include "analysis/serial/serial_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/serial_decode_services.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "display/display_manager.h"
#include "measure/serial_search_hits.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/setup_slots.h"
#include "settings/tests/control_test_kit.h"
#include "settings/tests/setup_slots_fixture.h"

namespace serial_search_test {

using namespace search_id;

constexpr uint16_t K0 = 256, K1 = 257, K2 = 258, kAny = kAnySymbol;

// Rows of the ordered-set table the tests need (the published Fibre Channel and SATA sets).
const sSearchOrderedSet kRows[] = {
    {1, "SOF Connect Class 1", {K0, 0xB5, 0x17, 0x17}},
    {15, "EOF Normal", {K0, 0xB5, 0xD5, 0xD5}},
    {15, "EOF Normal", {K0, 0x95, 0xD5, 0xD5}},
    {22, "Virtual Ciruit Ready", {K0, 0xF5, kAny, kAny}},
    {48, "ALIGN", {K1, 0x4A, 0x4A, 0x7B}},
    {63, "SYNC", {K0, 0x95, 0xB5, 0xB5}},
    {68, "ERROR", {K2, 0x02, 0x81, 0xFD}},
    // A row with symbols no index names (beyond the 268 states): they are skipped.
    {64, "WTRM", {K0, 300, 0xFFFF, 0x58}},
};

struct Zoom {
  int32_t target;
  double width, centre;
};

// Supplies the ordered-set rows and keeps what the search sends to the display, so a test can
// check zooms and printed text without a screen.
class cRecordingSearchNeighbours : public cSerialSearchNeighbours {
 public:
  int32_t OrderedSetCount() override { return static_cast<int32_t>(std::size(kRows)); }
  // A row outside the table gives a null pointer, and the range is checked before kRows is
  // indexed.
  const sSearchOrderedSet* OrderedSetRow(int32_t row) override {
    return row >= 0 && row < OrderedSetCount() ? &kRows[row] : nullptr;
  }
  bool FuncHasOwnHorizScale(int32_t function) override { return function == 5; }
  // The call is recorded and nothing else: no timebase control moves, so the position a test has
  // set is not disturbed from here. The first and last arguments are dropped.
  void ZoomDisplay(int32_t, int32_t target, double width, double centre, int32_t) override {
    zooms.push_back({target, width, centre});
  }
  // Stored as "row,column:text", so "2,27:3" is the text 3 at row 2, column 27.
  void PrintNavigation(int32_t row, int32_t column, const char* text) override {
    printed.push_back(std::to_string(row) + "," + std::to_string(column) + ":" + text);
  }
  std::vector<Zoom> zooms;
  std::vector<std::string> printed;
};

// Borrowed pointer: ownership goes to InstallSerialSearchNeighbours, so use it only between
// StartSearchDatabase and StopSearchDatabase.
cRecordingSearchNeighbours* g_recorder = nullptr;

int32_t Iv(int32_t group, int32_t id) { return GetControlInt(group, id); }
int32_t Sv(int32_t id) { return GetControlInt(kGroupSerialData, id); }
// Returns the result of the request, so a caller can tell an accepted change (kResultChanged) from
// a refused one. Tests that provoke a refusal pass kReqNoMessage.
uint16_t Set(int32_t id, int32_t v, uint16_t flags = 0) {
  return SetControlIntById(kGroupSerialData, id, v, flags);
}

// The states of one word, as the set of symbols that are on.
std::vector<int32_t> WordSymbols(int32_t word) {
  std::vector<int32_t> on;
  // The four words share one set of symbol controls, so a word has to be selected before its
  // states can be read. The selection is left on this word afterwards: a test that goes on editing
  // must set kWord again. Symbols are collected in ascending order, which is why the expected
  // lists are sorted.
  Set(kWord, word);
  for (int32_t k = 0; k < kSearchSymbols; ++k)
    if (Sv(kFirstSymbol + k)) on.push_back(k);
  return on;
}

// Switches a symbol of the selected word by hand (the pages' check boxes are deferred).
void HandEdit(int32_t symbol, int32_t on) {
  Set(kFirstSymbol + symbol, on);
  // Runs the deferred handling at once; without it the checks that follow could read the
  // primitive, caption or pattern from before the edit.
  UpdateControls(0, 44);
}

void StartSearchDatabase() {
  auto recorder = std::make_unique<cRecordingSearchNeighbours>();
  // Taken before the move, because the unique_ptr is empty afterwards.
  g_recorder = recorder.get();
  InstallSerialSearchNeighbours(std::move(recorder));
  InstallSerialSettingsNeighbours(std::make_unique<cSerialDecodeServices>());
  InstallSerialSearchGroup();
  settings_test::StartDatabase();
  UpdateControls(0, 44);
  g_8b10bTable.BuildDataCodes();
  // Symbol names in hexadecimal: the captions below read as the bytes.
  SetControlIntById(kGroupMeasureSetup, serial_id::kSymbolFormat, 0);
}

void StopSearchDatabase() {
  // The hits and the installed neighbours outlive a single test, so they are dropped here to keep
  // one test's state out of the next.
  SerialSearchHits().clear();
  InstallSerialSearchNeighbours(nullptr);
  InstallSerialSettingsNeighbours(nullptr);
  g_ReapplyFlag = 0;
}

class SerialSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_InstrumentInfo.SetForcedModelId(25);
    StartSearchDatabase();
    ResetGroup(kGroupSerialData, 1);
  }
  void TearDown() override {
    StopSearchDatabase();
    // The forced model is lifted before SelectModel runs, so that the selection is not made with
    // the test's model still in force.
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  static void Standard(int32_t standard) {
    Set(kStandard, standard);
    // A fatal assertion in a helper ends the helper, not the test that called it; the test runs on
    // with the failure recorded.
    ASSERT_EQ(Sv(kStandard), standard);
  }
};

TEST_F(SerialSearch, EofNormalLoadsBothDisparitiesIntoWordOne) {
  Standard(kStandardFibreChannel);
  // Two rows carry number 15, and each position takes the union of both. Position 1 holds B5 in
  // one row and 95 in the other, so word 1 gets two symbols; the other positions agree and get one
  // each.
  ASSERT_EQ(Set(kPrimitive, 15), kResultChanged);
  EXPECT_EQ(WordSymbols(0), (std::vector<int32_t>{K0}));
  EXPECT_EQ(WordSymbols(1), (std::vector<int32_t>{0x95, 0xB5}));
  EXPECT_EQ(WordSymbols(2), (std::vector<int32_t>{0xD5}));
  EXPECT_EQ(WordSymbols(3), (std::vector<int32_t>{0xD5}));
  EXPECT_EQ(DescribeSearchWord(1), "95 or B5");
  EXPECT_EQ(DescribeSearchWord(2), "D5");
  // Selecting a word moved the symbol controls, not the primitive.
  EXPECT_EQ(Sv(kPrimitive), 15);
}

TEST_F(SerialSearch, AnySymbolLeavesItsWordDontCare) {
  Standard(kStandardFibreChannel);
  Set(kPrimitive, 22);
  EXPECT_EQ(WordSymbols(1), (std::vector<int32_t>{0xF5}));
  for (int32_t w : {2, 3}) {
    EXPECT_TRUE(WordSymbols(w).empty());
    EXPECT_EQ(DescribeSearchWord(w), "Don't Care");
  }
}

TEST_F(SerialSearch, AlignUnderSataIsControlSymbolOne) {
  Standard(kStandardSata);
  ASSERT_EQ(Set(kPrimitive, 48), kResultChanged);
  EXPECT_EQ(WordSymbols(0), (std::vector<int32_t>{K1}));
  EXPECT_EQ(WordSymbols(3), (std::vector<int32_t>{0x7B}));
  // A primitive of another standard is refused.
  EXPECT_NE(Set(kPrimitive, 15, kReqNoMessage), kResultChanged);
  // The value is checked as well as the result, so a refused request cannot leave 15 behind.
  EXPECT_NE(Sv(kPrimitive), 15);
}

TEST_F(SerialSearch, SymbolsBeyondTheStatesAreSkipped) {
  Standard(kStandardSata);
  // The states run from 0 to 267, so 300 names none. Skipping it must not shift the rest of the
  // row: 0x58 still lands in word 3.
  ASSERT_EQ(Set(kPrimitive, 64), kResultChanged);
  EXPECT_EQ(WordSymbols(0), (std::vector<int32_t>{K0}));
  EXPECT_TRUE(WordSymbols(1).empty());
  EXPECT_TRUE(WordSymbols(2).empty());
  EXPECT_EQ(WordSymbols(3), (std::vector<int32_t>{0x58}));
}

TEST_F(SerialSearch, AHandEditDropsThePrimitiveWithoutClearingTheWords) {
  Standard(kStandardFibreChannel);
  Set(kPrimitive, 15);
  Set(kWord, 1);
  HandEdit(0x10, 1);
  EXPECT_EQ(Sv(kPrimitive), 0);
  // The new symbol joins the two the primitive had loaded; dropping the primitive resets its
  // number to 0 and leaves the loaded words alone.
  EXPECT_EQ(WordSymbols(1), (std::vector<int32_t>{0x10, 0x95, 0xB5}));
  EXPECT_EQ(WordSymbols(0), (std::vector<int32_t>{K0}));
}

TEST_F(SerialSearch, Captions) {
  // Format 0 writes bytes in hexadecimal: K28.0 is 0 * 32 + 28 = 1C. Format 1 writes names such as
  // D1.0. Data symbols alone are listed up to three in hexadecimal but two in format 1, then "..."
  // follows. In a mixed word Invalid takes up a place: one data symbol with it reads "7 or
  // Invalid", two read "Data or Invalid".
  struct Case {
    const char* name;
    int32_t format;
    std::vector<int32_t> symbols;
    bool invalid;
    const char* caption;
  } cases[] = {
      {"nothing", 0, {}, false, "Don't Care"},
      {"invalid only", 0, {}, true, "Invalid"},
      {"one data", 0, {0x4A}, false, "4A"},
      {"three data", 0, {1, 2, 3}, false, "1 or 2 or 3"},
      {"four data", 0, {1, 2, 3, 4}, false, "1 or 2 or 3 ..."},
      {"four data, 10 bit", 1, {1, 2, 3, 4}, false, "D1.0 or D2.0 ..."},
      {"three data, 10 bit", 1, {1, 2, 3}, false, "D1.0 or D2.0 ..."},
      {"data and invalid", 0, {7}, true, "7 or Invalid"},
      {"two data and invalid", 0, {7, 8}, true, "Data or Invalid"},
      {"data and control, three", 0, {1, 2, K0}, false, "Data or Control"},
      {"data and control, three, 10 bit", 1, {1, 2, K0}, false, "Data or Control"},
      {"data and control, two", 0, {1, K0}, false, "1 or 1C"},
      {"data, control and invalid", 0, {1, K0}, true, "Data or Ctrl or Inv"},
      {"control", 0, {K0}, false, "1C"},
      {"two controls, 10 bit", 1, {K0, K1}, false, "K28.0 or K28.1"},
      {"three controls, 10 bit", 1, {K0, K1, K2}, false, "Control"},
      {"four controls", 0, {K0, K1, K2, K2 + 1}, false, "Control"},
      {"control and invalid", 0, {K0}, true, "1C or Invalid"},
      {"two controls and invalid", 0, {K0, K1}, true, "Control or Invalid"},
  };
  Standard(kStandardPciExpress);  // its first control symbols: K28.0, K28.1, K28.2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetControlIntById(kGroupMeasureSetup, serial_id::kSymbolFormat, c.format);
    // The word must be selected before the clear and the edits, which act through the selected
    // word's controls. Invalid is written in each case, on or off, so it does not carry over from
    // the case before.
    Set(kWord, 2);
    PressControlById(kGroupSerialData, kClearAll);
    for (int32_t s : c.symbols) HandEdit(s, 1);
    Set(kInvalidCodes, c.invalid ? 1 : 0);
    EXPECT_EQ(DescribeSearchWord(2), c.caption);
  }
  // A word outside 0 to 3 gives an empty caption, which differs from the "Don't Care" of a real
  // word with nothing set.
  EXPECT_EQ(DescribeSearchWord(4), "");
  EXPECT_EQ(DescribeSearchWord(-1), "");
}

// A recall under another standard can leave control-symbol states beyond the standard's count:
// they name no symbol, so no caption names them and the pattern leaves them out.
TEST_F(SerialSearch, StatesBeyondTheStandardsCountNameNothing) {
  Standard(kStandardSas);  // three control symbols
  Set(kWord, 0);
  // Symbol 263, while the SAS list ends at 258. The state is on, so the word is not "Don't Care",
  // yet there is no symbol to name and the caption is empty.
  HandEdit(K0 + 7, 1);
  EXPECT_EQ(DescribeSearchWord(0), "");
  EXPECT_EQ(SerialAnalysisParams().searchPattern[0], -1);
  Set(kInvalidCodes, 1);
  EXPECT_EQ(DescribeSearchWord(0), "Invalid");
  HandEdit(K1, 1);  // K28.5 in the SAS list; the state beyond the count does not count
  EXPECT_EQ(DescribeSearchWord(0), "BC or Invalid");
  // Word 0 uses entries 0, 4, 8 and so on. Invalid takes the first, K1 the second, and -1 ends the
  // list at entry 8; symbol 263 takes no place.
  EXPECT_EQ(SerialAnalysisParams().searchPattern[4], K1);
  EXPECT_EQ(SerialAnalysisParams().searchPattern[8], -1);
}

TEST_F(SerialSearch, AStandardChangeClearsEveryWordAndThePrimitive) {
  Standard(kStandardFibreChannel);
  Set(kPrimitive, 15);
  Set(kWord, 3);
  Set(kInvalidCodes, 1);
  Set(kWord, 2);
  Standard(kStandardSas);
  // Checked before the loop, because WordSymbols moves the word selection.
  EXPECT_EQ(Sv(kWord), 2);
  for (int32_t w = 0; w < kSearchWords; ++w) {
    // Must come before the kInvalidCodes check: this call selects word w, and that control shows
    // the selected word.
    EXPECT_TRUE(WordSymbols(w).empty()) << w;
    EXPECT_EQ(Sv(kInvalidCodes), 0) << w;
    EXPECT_EQ(DescribeSearchWord(w), "Don't Care");
  }
  EXPECT_EQ(Sv(kPrimitive), 0);
  EXPECT_EQ(SerialAnalysisParams().decodeStandard, kStandardSas);
}

TEST_F(SerialSearch, ControlSymbolBulkEditsKeepToTheStandardsCount) {
  Standard(kStandardSas);  // three control symbols
  Set(kWord, 1);
  PressControlById(kGroupSerialData, kCheckAllControl);
  // With three control symbols, 256 to 258 are switched on and the states from 259 up stay off.
  // The edit below sets 267, the last state, to show that clearing reaches further than setting
  // does.
  EXPECT_EQ(WordSymbols(1), (std::vector<int32_t>{K0, K1, K2}));
  // States beyond the count (a recall under another standard) are cleared by "Uncheck All".
  HandEdit(K0 + 11, 1);
  PressControlById(kGroupSerialData, kUncheckAllControl);
  EXPECT_TRUE(WordSymbols(1).empty());
  // The control-symbol choice always edits word 0.
  Set(kWord, 3);
  // Choice 0 is "None", so choice n stands for symbol 256 + n - 1, and 2 gives 257. Word 3 is
  // selected here, yet word 0 receives it.
  ASSERT_EQ(Set(kControlSymbol, 2), kResultChanged);
  EXPECT_EQ(WordSymbols(0), (std::vector<int32_t>{K1}));
  // A choice beyond the standard's count falls back to "None".
  Set(kControlSymbol, 5, kReqNoMessage);
  EXPECT_EQ(Sv(kControlSymbol), 0);
  EXPECT_TRUE(WordSymbols(0).empty());
}

TEST_F(SerialSearch, ThePatternInterleavesTheWords) {
  Standard(kStandardFibreChannel);
  Set(kWord, 0);
  HandEdit(3, 1);
  HandEdit(5, 1);
  Set(kInvalidCodes, 1);
  Set(kWord, 2);
  HandEdit(K0, 1);
  // The pointer is kept across the later edits, so the last checks rely on the pattern being
  // rebuilt in place.
  const int16_t* p = SerialAnalysisParams().searchPattern;
  // Word 0 at 4j, word 2 at 4j + 2.
  EXPECT_EQ(p[0], -2);
  // Entry j of word w is at 4j + w. Invalid comes first as -2, then the symbols in ascending
  // order, then -1. A word with nothing set starts with -1, as words 1 and 3 do here.
  EXPECT_EQ(p[4], 3);
  EXPECT_EQ(p[8], 5);
  EXPECT_EQ(p[12], -1);
  EXPECT_EQ(p[2], K0);
  EXPECT_EQ(p[6], -1);
  EXPECT_EQ(p[1], -1);
  EXPECT_EQ(p[3], -1);
  // Every data symbol fits the list.
  Set(kWord, 1);
  PressControlById(kGroupSerialData, kCheckAllData);
  PressControlById(kGroupSerialData, kCheckAllControl);
  // Data symbols fill entries 0 to 255 of word 1, so 255 is at 1 + 4 * 255 = 1021. The one control
  // symbol counted for Fibre Channel follows at 1025, and the end mark at 1029.
  EXPECT_EQ(p[1 + 4 * 255], 255);
  EXPECT_EQ(p[1 + 4 * 256], K0);
  EXPECT_EQ(p[1 + 4 * 257], -1);
}

class SearchNavigation : public SerialSearch {
 protected:
  void SetUp() override {
    SerialSearch::SetUp();
    // Searching is refused without the symbol display, so the channel is shown, decoding switched
    // on and the source chosen before kSearching is set.
    SetDisplayFlags(0, 0, kShownInWindow);
    SetControlIntById(kGroupMeasureSetup, serial_id::kHighSpeedDecode, 1);
    SetControlIntById(kGroupMeasureSetup, serial_id::kSearchSource, 0);
    ASSERT_EQ(Set(kSearching, 1), kResultChanged);
    SetControlIntById(kGroupTimebase, 3, 1);    // reference at the centre
    div = GetControlDouble(kGroupTimebase, 9);  // the time per division
    ASSERT_GT(div, 0.0);
    // Hits are placed in multiples of the time per division, so the cases hold for whatever
    // timebase the database starts with. The update afterwards brings the index and its limits in
    // line with the new number of hits.
    SerialSearchHits() = {10 * div, 20 * div, 30 * div};
    UpdateSearchCounterDisplay();
  }
  // The screen position in divisions.
  void Position(double divisions, int32_t reference) {
    SetControlIntById(kGroupTimebase, 3, reference);
    SetControlDoubleById(kGroupTimebase, 10, divisions * div);
    UpdateControls(0, 44);
    ASSERT_EQ(Iv(kGroupTimebase, 3), reference);
    ASSERT_NEAR(GetControlDouble(kGroupTimebase, 10), divisions * div, div * 1e-6);
  }
  double div = 0;
  void TearDown() override {
    SetDisplayFlags(0, 0, 0);
    SerialSearch::TearDown();
  }
};

TEST_F(SearchNavigation, NextAndPreviousFollowThePosition) {
  EXPECT_EQ(Sv(kIndex), 1);
  // Hits are at 10, 20 and 30 divisions, numbered from 1. Next takes the first hit after the
  // position: from 15 that is hit 2, and if the index is already 2 it steps on to 3. With the left
  // reference the hits count as 5, 15 and 25, so from 16 the next is hit 3; with the right
  // reference they count as 15, 25 and 35, so it is hit 2.
  struct Case {
    const char* name;
    int32_t from;
    double position;
    int32_t reference, press, index;
  } cases[] = {
      {"next between hits", 1, 15, 1, kNext, 2},
      {"next from the hit found steps on", 2, 15, 1, kNext, 3},
      {"next after the last hit stays there", 3, 50, 1, kNext, 3},
      {"next after the last hit from the first", 1, 50, 1, kNext, 3},
      {"previous between hits", 3, 25, 1, kPrevious, 2},
      {"previous from the hit found steps back", 2, 25, 1, kPrevious, 1},
      {"previous before the first", 3, -10, 1, kPrevious, 1},
      {"centre reference", 1, 16, 1, kNext, 2},
      {"left reference: a hit counts 5 divisions earlier", 1, 16, 0, kNext, 3},
      {"right reference: 5 divisions later", 3, 16, 2, kNext, 2},
      {"last", 1, 0, 1, kLast, 3},
      {"first", 3, 0, 1, kFirst, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Position(c.position, c.reference);
    Set(kIndex, c.from);
    ASSERT_EQ(Sv(kIndex), c.from);
    PressControlById(kGroupSerialData, c.press);
    EXPECT_EQ(Sv(kIndex), c.index);
  }
}

TEST_F(SearchNavigation, ZoomsOntoTheHitAndWritesTheIndex) {
  // With this control at 0 no navigation text is printed, so the readout checks need it on.
  SetControlIntById(kGroupMaskTest, 92, 1);
  Position(0.0, 0);
  g_recorder->zooms.clear();
  g_recorder->printed.clear();
  ASSERT_EQ(Set(kIndex, 2), kResultChanged);
  ASSERT_EQ(g_recorder->zooms.size(), 1u);
  EXPECT_EQ(g_recorder->zooms[0].target, 0);
  EXPECT_DOUBLE_EQ(g_recorder->zooms[0].width, div);
  // Hit 2 is at 20 divisions, and the left reference shifts the centre 5 divisions earlier, to 15.
  // The zoom is one division wide.
  EXPECT_DOUBLE_EQ(g_recorder->zooms[0].centre, 20 * div - 5 * div);
  EXPECT_EQ(Iv(kGroupPreferences, 18), 0);
  EXPECT_EQ(Iv(kGroupPreferences, 30), 0);
  EXPECT_EQ(g_recorder->printed.back(), "2,27:2");
}

TEST_F(SearchNavigation, NoHitsNoZoomButTheReadout) {
  SetControlIntById(kGroupMaskTest, 92, 1);
  SerialSearchHits().clear();
  UpdateSearchCounterDisplay();
  EXPECT_EQ(Sv(kIndex), 0);
  g_recorder->zooms.clear();
  g_recorder->printed.clear();
  for (int32_t press : {kNext, kPrevious, kFirst, kLast}) PressControlById(kGroupSerialData, press);
  // The index is already 0, so the request is forced to make it run although the value does not
  // change.
  Set(kIndex, 0, kReqForce);
  EXPECT_TRUE(g_recorder->zooms.empty());
  EXPECT_EQ(Sv(kIndex), 0);
  ASSERT_FALSE(g_recorder->printed.empty());
  EXPECT_EQ(g_recorder->printed.back(), "2,27:0");
  // An index above the hits (limits not yet narrowed) zooms onto nothing either.
  SerialSearchHits() = {div};
  // The hit list was replaced without UpdateSearchCounterDisplay, so the index can be asked for
  // beyond the single hit; the zoom has to check the list itself.
  Set(kIndex, 7, kReqNoMessage);
  EXPECT_TRUE(g_recorder->zooms.empty());
}

TEST_F(SearchNavigation, TheNavigationText) {
  SetControlIntById(kGroupMaskTest, 92, 1);
  g_recorder->printed.clear();
  ShowSearchNavigationText();
  // The whole list is compared, so the order of the prints counts too. The two numbers are the
  // current index, 1, and the number of hits, 3.
  const std::vector<std::string> expected = {"0,0:Navigating serial search",
                                             "2,0:     Serial search index", "2,27:1",
                                             "3,0:Number of searches found", "3,27:3"};
  EXPECT_EQ(g_recorder->printed, expected);
  SetControlIntById(kGroupMaskTest, 92, 0);
  g_recorder->printed.clear();
  ShowSearchNavigationText();
  EXPECT_TRUE(g_recorder->printed.empty());
}

TEST_F(SearchNavigation, TriggerOnSearchNeedsAChannelSourceAndSetsTheTrigger) {
  // The trigger control and the position start away from the values expected below, which shows
  // that switching the search trigger on is what sets them.
  SetControlIntById(kGroupTrigger, 0, 2);
  Position(10, 1);
  ASSERT_EQ(Set(kTriggerOnSearch, 1), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(Iv(kGroupTrigger, 0), 0);
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroupTimebase, 10), 0.0);
  EXPECT_EQ(Iv(kGroupTimebase, 19), 0);
  EXPECT_EQ(SerialAnalysisParams().triggerOnSearch, 1);
  ASSERT_EQ(Set(kTriggerOnSearch, 0), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(Iv(kGroupTimebase, 19), 1);

  // Each row spoils one condition while the others hold, and both search trigger controls must
  // then refuse.
  struct Refusal {
    const char* name;
    std::pair<int32_t, int32_t> control;
    int32_t value;
  } refusals[] = {
      {"roll mode", {kGroupDisplayConfig, 5}, 1},
      {"explicit clock", {kGroupMeasureSetup, serial_id::kMethod}, 6},
      {"searching off", {kGroupSerialData, kSearching}, 0},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const int32_t kept = Iv(r.control.first, r.control.second);
    SetControlIntById(r.control.first, r.control.second, r.value);
    // Makes sure the condition really took effect; otherwise the refusal below would prove nothing
    // about it.
    ASSERT_EQ(Iv(r.control.first, r.control.second), r.value);
    EXPECT_NE(Set(kTriggerOnSearch, 1, kReqNoMessage), kResultChanged);
    EXPECT_NE(Set(kStopOnTrigger, 1, kReqNoMessage), kResultChanged);
    EXPECT_EQ(Sv(kTriggerOnSearch), 0);
    // Put back so that the next row fails for its own reason. After the last row this also turns
    // searching on again, which the memory case needs if the source alone is to cause the refusal.
    SetControlIntById(r.control.first, r.control.second, kept);
  }
  // A memory as the search source: no search trigger.
  SetDisplayFlags(kFirstMemory, 0, kShownInWindow);
  SetControlIntById(kGroupMeasureSetup, serial_id::kSearchSource, kFirstMemory);
  ASSERT_EQ(Iv(kGroupMeasureSetup, serial_id::kSearchSource), kFirstMemory);
  EXPECT_NE(Set(kTriggerOnSearch, 1, kReqNoMessage), kResultChanged);
  // The fixture's TearDown hides trace 0 but not this memory, so the test hides it itself.
  SetDisplayFlags(kFirstMemory, 0, 0);
}

TEST_F(SerialSearch, SearchingNeedsTheSymbolDisplay) {
  // This fixture does not switch on symbol decoding, which SearchNavigation does before it sets
  // kSearching.
  EXPECT_NE(Set(kSearching, 1, kReqNoMessage), kResultChanged);
  EXPECT_EQ(Sv(kSearching), 0);
}

TEST_F(SerialSearch, BadSymbolWordsAndIndexesChangeNothing) {
  Standard(kStandardFibreChannel);
  Set(kPrimitive, 15);
  const std::vector<int32_t> before = WordSymbols(1);
  // Symbol states stay 0 or 1 (a bad state falls back to off); a word outside 0-3 falls back to
  // the first word.
  Set(kWord, 1);
  for (int32_t bad : {2, -1, 1024}) {
    Set(kFirstSymbol + 0xB5, bad, kReqNoMessage);
    UpdateControls(0, 44);
    EXPECT_EQ(Sv(kFirstSymbol + 0xB5), 0) << bad;
    // Switches the symbol back on, so each bad value starts from an "on" state and the word ends
    // equal to the copy taken before.
    HandEdit(0xB5, 1);
  }
  for (int32_t bad : {4, -1, 99}) {
    Set(kWord, bad, kReqNoMessage);
    EXPECT_GE(Sv(kWord), 0);
    EXPECT_LT(Sv(kWord), kSearchWords);
  }
  EXPECT_EQ(WordSymbols(1), before);
  // Clearing a word outside 0 to 3 must do nothing, rather than fall back to a real word.
  ClearSearchWord(7);
  ClearSearchWord(-3);
  EXPECT_EQ(WordSymbols(1), before);
}

class SerialSearchInSetups : public settings_test::SetupSlotsTest {
 protected:
  void SetUp() override {
    PrepareSetupSlots();
    StartSearchDatabase();
  }
  void TearDown() override {
    StopSearchDatabase();
    SetupSlotsTest::TearDown();
  }
};

TEST_F(SerialSearchInSetups, ASavedSetupBringsAllFourWordsBack) {
  SetControlIntById(kGroupSerialData, kStandard, kStandardFibreChannel);
  SetControlIntById(kGroupSerialData, kPrimitive, 15);
  Set(kWord, 3);
  Set(kInvalidCodes, 1);
  // Saved with word 1 selected and the invalid flag in word 3, so a setup that carried just the
  // selected word would fail the checks below.
  Set(kWord, 1);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  PressControlById(kGroupSerialData, kClearAll);
  Set(kWord, 0);
  // Shows that the symbols are gone before the recall, so finding them later proves that the setup
  // brought them back.
  ASSERT_TRUE(WordSymbols(1).empty());
  ASSERT_EQ(RecallSetup(3, 1, 0), 1);
  UpdateControls(0, 44);
  EXPECT_EQ(WordSymbols(0), (std::vector<int32_t>{K0}));
  EXPECT_EQ(WordSymbols(1), (std::vector<int32_t>{0x95, 0xB5}));
  EXPECT_EQ(WordSymbols(2), (std::vector<int32_t>{0xD5}));
  EXPECT_EQ(WordSymbols(3), (std::vector<int32_t>{0xD5}));
  Set(kWord, 3);
  EXPECT_EQ(Sv(kInvalidCodes), 1);
  // Entry 0 of word 3. The value -2 shows that the compiled pattern follows the recall, not just
  // the controls.
  EXPECT_EQ(SerialAnalysisParams().searchPattern[3], -2);
}

}  // namespace serial_search_test
