// The limit test's settings (group 22) over the real control database and measurement slots: the
// limits of the selected slot reach its instance, the mode a missing measurement counts in, the
// stop at a number of failures or acquisitions with its message and events, the front-panel key,
// the names the failure actions may write, and the two reports' lines.
#include "settings/limit_test_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_loop.h"
#include "core/key_bindings.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "measure/meas_instances.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/meas_statistics.h"
#include "measure/measurement_slots.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/limit_test_reports.h"
#include "settings/measure_setup.h"
#include "core/block_checksum.h"
#include "settings/setup_file.h"
#include "settings/setup_slots.h"
#include "settings/tests/control_test_kit.h"
#include "settings/tests/setup_slots_fixture.h"

namespace limit_test_settings_test {

using namespace settings_test;
using namespace limit_test_item;

// Measurement kinds that Place writes into the current measurement words.
constexpr int32_t kVpp = 34, kRise = 28;

// Every signal counts as displayed, so a test may place measurements on any source. The refresh
// count is static because the installed object is owned elsewhere; a test that reads it sets it to
// 0 first.
struct AllShown : cMeasureSetupNeighbours {
  bool IsSignalDisplayed(int32_t) override { return true; }
  void RefreshResults() override { ++refreshes; }
  static inline int32_t refreshes = 0;
};
struct AllShownToSlots : cMeasSlotNeighbours {
  bool IsSignalDisplayed(int32_t) override { return true; }
};

// Notes what the limit test asks of its surroundings. PostEvaluation only counts and evaluates
// nothing: a test plays the GUI thread itself by calling EvaluateLimitTest.
struct Recorder : cLimitTestNeighbours {
  std::vector<int32_t> events;
  int32_t actionRuns = 0, posted = 0;
  std::vector<sLimitTestAction> actions;
  void ReportEvent(int32_t e) override { events.push_back(e); }
  void RunFailureActions() override { ++actionRuns; }
  std::vector<sLimitTestAction> PerformedActions() override { return actions; }
  void PostEvaluation() override { ++posted; }
};

class LimitTest : public SetupSlotsTest {
 protected:
  // The neighbours are installed before StartDatabase, so whatever the controls' handlers call
  // while starting already reaches them. Measurements and the group are then reset, so that each
  // test begins with empty slots and default settings.
  void SetUp() override {
    PrepareSetupSlots();
    InstallMeasureSetupNeighbours(std::make_unique<AllShown>());
    InstallMeasSlotNeighbours(std::make_unique<AllShownToSlots>());
    auto r = std::make_unique<Recorder>();
    // Taken before the move, as the unique_ptr is empty afterwards. The pointer serves until
    // TearDown installs null in the recorder's place.
    rec = r.get();
    InstallLimitTestNeighbours(std::move(r));
    StartDatabase();
    UpdateControls(0, 44);
    ClearAllMeasurements(1);
    ResetGroup(kGroupResults, 1);
  }
  void TearDown() override {
    // The test is switched off while the recorder is still installed, since the change runs
    // through the control and may call the neighbours. Only then are they taken away, and the base
    // class finishes last.
    if (IsLimitTestOn()) Set(kTest, 0);
    ClearAllMeasurements(1);
    InstallLimitTestNeighbours(nullptr);
    InstallMeasSlotNeighbours(nullptr);
    InstallMeasureSetupNeighbours(nullptr);
    SetupSlotsTest::TearDown();
  }
  static sControl* C(int32_t id) { return FindControl(kGroupResults, id); }
  // UpdateControls runs after the request, so that whatever depends on the control has caught up
  // when the next line looks. The result returned is the request's own, not the update's.
  static uint16_t Set(int32_t id, int32_t v) {
    const uint16_t r = SetI(C(id), v);
    UpdateControls(0, 44);
    return r;
  }
  static uint16_t SetLimit(int32_t id, double v) {
    const uint16_t r = SetD(C(id), v);
    UpdateControls(0, 44);
    return r;
  }
  // Both sources get the same signal. Tests count on the slots filling in order from an empty set:
  // the first Place lands in slot 0, the second in slot 1.
  static void Place(int32_t kind, int32_t source) {
    sMeasurementWords& w = g_MeasurementSettings.current;
    w.kind = kind;
    w.source1 = w.source2 = source;
    AddMeasurementSlot(-1);
  }
  // The engine's figures of slot k as an evaluation reads them.
  static void Figures(int32_t k, int32_t total, int32_t failures, int32_t result = kLimitPass) {
    sMeasLimitBlock* L = RunUntilNeighbours().SlotLimitBlock(k);
    ASSERT_NE(L, nullptr);
    L->total = total;
    L->failureTotal = failures;
    L->result = result;
  }
  // Looks for the text anywhere within a message, so a fragment such as "Limit Test" is enough.
  static bool MessageShowing(const char* text) {
    for (const sActiveMessage& m : ActiveMessageElements())
      if (std::string(m.text).find(text) != std::string::npos) return true;
    return false;
  }
  Recorder* rec = nullptr;
};

TEST_F(LimitTest, TheSelectedSlotsLimitsReachItsInstance) {
  Place(kVpp, 0);
  Place(kRise, 1);
  Set(kTest, 1);
  // The limit controls act on the selected slot, so the slot is chosen before the limits are
  // written.
  Set(kSlot, 1);
  EXPECT_EQ(SetLimit(kUpper, 0.75), kResultChanged);
  EXPECT_EQ(SetLimit(kLower, -0.25), kResultChanged);
  EXPECT_EQ(Set(kFail, kFailInside), kResultChanged);
  const sMeasurementSlot* s = GetMeasurementSlot(1);
  EXPECT_DOUBLE_EQ(s->limits.upper, 0.75);
  EXPECT_DOUBLE_EQ(s->limits.lower, -0.25);
  EXPECT_EQ(s->limits.word1, kFailInside);
  // The limits live twice, in the slot and in the instance that keeps it. Both copies are
  // compared, as an evaluation that used stale instance limits would judge by the wrong bounds.
  const sMeasInstance* keeper = FindSlotKeeper(1);
  ASSERT_NE(keeper, nullptr);
  EXPECT_DOUBLE_EQ(keeper->limit.upper, 0.75);
  EXPECT_DOUBLE_EQ(keeper->limit.lower, -0.25);
  EXPECT_EQ(keeper->limit.failMode, kFailInside);
  EXPECT_NE(keeper->limitOutputs, 0u);
  // Slot 0 kept its own limits.
  EXPECT_DOUBLE_EQ(GetMeasurementSlot(0)->limits.upper, 10.0);
  // The other slot's value shows when it is selected.
  Set(kSlot, 0);
  // The control shows slot 0's untouched 10.0 again, not the 0.75 written while slot 1 was
  // selected.
  EXPECT_DOUBLE_EQ(D(C(kUpper)), 10.0);
}

TEST_F(LimitTest, ALimitOfASlotNotInUseIsRefused) {
  Place(kVpp, 0);
  ASSERT_EQ(Set(kSlot, 0), kResultChanged);
  // Accepted while slot 0 is in use, which shows that the refusals below come from the emptied
  // slot and not from the value or the control.
  EXPECT_EQ(SetLimit(kUpper, 2.0), kResultChanged);
  ClearAllMeasurements(1);
  EXPECT_EQ(SetLimit(kUpper, 3.0), kResultSetToMax);
  EXPECT_EQ(SetLimit(kLower, -3.0), kResultSetToMax);
}

TEST_F(LimitTest, AMissingMeasurementCountsInTheSlotsMode) {
  // With the test off the mode is 0 whatever the other settings are. With it on, failing outside
  // gives 1 with kMissingFails and failing inside gives 2 with kMissingIgnored. The always and
  // never rows give 3; the two never rows differ only in the missing setting, which changes
  // nothing there.
  Place(kVpp, 0);
  struct Case {
    int32_t test, fail, notFound, mode;
  } cases[] = {
      {0, kFailOutside, kMissingFails, 0},     {0, kFailNever, kMissingIgnored, 0},
      {1, kFailOutside, kMissingFails, 1},     {1, kFailInside, kMissingIgnored, 2},
      {1, kFailAlways, kMissingPasses, 3},     {1, kFailNever, kMissingFails, 3},
      {1, kFailNever, kMissingIgnored, 3},
  };
  for (const Case& c : cases) {
    Set(kTest, c.test);
    // The slot is selected before the fail condition is written, because that setting belongs to
    // the selected slot.
    Set(kSlot, 0);
    Set(kFail, c.fail);
    Set(kNotFound, c.notFound);
    EXPECT_EQ(LimitTestNotFoundMode(0), c.mode)
        << "test " << c.test << " fail " << c.fail << " not found " << c.notFound;
  }
}

TEST_F(LimitTest, TheRunStopsAtItsLimitAndNeverWhenItRunsForever) {
  // The mode decides which count matters. "nine of ten waveforms" has 9 failures, well past the
  // failure limit of 3, yet runs on since only its total of 9 is held against 10. "the tenth
  // waveform" stops without any failure. "forever with failures" is past both limits and still
  // runs.
  struct Case {
    const char* what;
    int32_t mode, failures, waveforms;
    int32_t total, failed;
    bool stops;
  } cases[] = {
      {"forever with failures", kRunForever, 3, 10, 100, 50, false},
      {"two of three failures", kRunUntilFailures, 3, 10, 20, 2, false},
      {"the third failure", kRunUntilFailures, 3, 10, 20, 3, true},
      {"nine of ten waveforms", kRunUntilWaveforms, 3, 10, 9, 9, false},
      {"the tenth waveform", kRunUntilWaveforms, 3, 10, 10, 0, true},
  };
  Place(kVpp, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(kTest, 1);
    Set(kRunUntil, c.mode);
    // Both numbers are written before one update, so the controls settle with the pair in place.
    SetI(C(kFailures), c.failures);
    SetI(C(kWaveforms), c.waveforms);
    UpdateControls(0, 44);
    // Emptied after the settings are made, so that only this evaluation's events and messages are
    // judged.
    rec->events.clear();
    InitUserMessages();
    Figures(0, c.total, c.failed);
    EvaluateLimitTest();
    // Exactly one stop event counts as stopped. Failure events may stand in the same list without
    // changing the answer.
    const bool stopped = std::count(rec->events.begin(), rec->events.end(),
                                    kLimitTestStoppedEvent) == 1;
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(MessageShowing("Limit Test"), c.stops);
    // Switched off so that the next row switches the test on afresh.
    Set(kTest, 0);
  }
}

// The failure total goes 1, 1, 3 over three evaluations. The first is new, the second adds
// nothing, and the third rises by two but still gives one event and one run of the actions, so
// both counts end at 2.
TEST_F(LimitTest, EachNewFailureIsReportedOnceAndRunsTheFailureActions) {
  Place(kVpp, 0);
  Set(kTest, 1);
  Figures(0, 5, 1);
  EvaluateLimitTest();
  Figures(0, 6, 1);
  EvaluateLimitTest();
  Figures(0, 8, 3);
  EvaluateLimitTest();
  EXPECT_EQ(rec->events, (std::vector<int32_t>{kLimitTestFailureEvent, kLimitTestFailureEvent}));
  EXPECT_EQ(rec->actionRuns, 2);
}

// With a limit of 4 waveforms, 1 run without failures posts nothing, and 2 runs with 1 failure
// post once. At 4 runs the failure count is still 1, so the second post can only come from the
// limit.
TEST_F(LimitTest, TheAcquisitionHookHandsOverOnlyANewFailureOrTheLimit) {
  Place(kVpp, 0);
  Set(kTest, 1);
  Set(kRunUntil, kRunUntilWaveforms);
  SetI(C(kWaveforms), 4);
  UpdateControls(0, 44);
  Figures(0, 1, 0);
  LimitTestAcqHook();
  EXPECT_EQ(rec->posted, 0);
  Figures(0, 2, 1);
  LimitTestAcqHook();
  LimitTestAcqHook();  // still waiting for the GUI thread: handed over once
  EXPECT_EQ(rec->posted, 1);
  // Stands for the GUI thread taking up the posted evaluation. Until it has run, the hook holds
  // back further posts.
  EvaluateLimitTest();
  Figures(0, 4, 1);
  LimitTestAcqHook();
  EXPECT_EQ(rec->posted, 2);
  // Off: the hook is gone and hands nothing over.
  Set(kTest, 0);
  LimitTestAcqHook();
  EXPECT_EQ(rec->posted, 2);
}

TEST_F(LimitTest, TheFrontPanelKeyEvaluatesAfterDefaults) {
  // The reset comes before the look at the binding, so the key must still lead to the evaluate
  // control once the group is back at its defaults.
  ResetGroup(kGroupResults, 1);
  const sKeyBinding b = GetKeyBinding(kLimitTestKey);
  EXPECT_EQ(b.control, C(kEvaluate));
  Place(kVpp, 0);
  Set(kTest, 1);
  Figures(0, 3, 1);
  // Presses the control the key is bound to rather than the key itself; the 1 failure in 3 runs
  // then gives one event.
  PressControlById(kGroupResults, kEvaluate);
  EXPECT_EQ(rec->events, std::vector<int32_t>{kLimitTestFailureEvent});
}

TEST_F(LimitTest, ReportFileNamesStayInTheDataFolder) {
  // A bare name or one in the data folder passes, with letter case ignored. A ".." is refused even
  // behind the right folder, as it would lead out again; so are a forward slash and a drive letter
  // without a path. The empty name is allowed.
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {
      {"limits.sum", true},
      {"C:\\scope\\data\\limits.sum", true},
      {"c:\\SCOPE\\DATA\\run2.sum", true},
      {"", true},
      {"C:\\scope\\setups\\x.sum", false},
      {"C:\\scope\\data\\..\\cal\\framecal.dat", false},
      {"..", false},
      {"sub/limits.sum", false},
      {"D:limits.sum", false},
  };
  for (int32_t id : {kSummaryName, kStatusName}) {
    for (const Case& c : cases) {
      const uint16_t r = SetT(C(id), c.name);
      // Unchanged counts as accepted too, since a row may give the name the control already holds.
      EXPECT_EQ(r == kResultChanged || r == kResultUnchanged, c.allowed) << id << " " << c.name;
    }
  }
  // The waveform file name holds a short base name only (seven characters).
  const Case saveCases[] = {
      {"run2", true}, {"", true}, {"..", false}, {"a/b", false}, {"a\\b", false}, {"D:x", false},
  };
  for (const Case& c : saveCases) {
    const uint16_t r = SetT(C(kSaveName), c.name);
    EXPECT_EQ(r == kResultChanged || r == kResultUnchanged, c.allowed) << c.name;
  }
}

// Destination, format and memory are kept for each source. Source 2 is given destination 2 and
// memory 3, source 5 then shows its own 0 and format 2, and going back to source 2 shows 2 and 3
// again.
TEST_F(LimitTest, TheSaveControlsFollowTheSelectedSource) {
  Set(kSaveSource, 2);
  Set(kSaveDestination, 2);
  Set(kSaveMemory, 3);
  Set(kSaveSource, 5);
  EXPECT_EQ(V(C(kSaveDestination)), 0);
  EXPECT_EQ(V(C(kSaveFormat)), 2);
  Set(kSaveSource, 2);
  EXPECT_EQ(V(C(kSaveDestination)), 2);
  EXPECT_EQ(V(C(kSaveMemory)), 3);
}

TEST_F(LimitTest, ASetupBringsTheTestAndItsSettingsBack) {
  Place(kVpp, 0);
  Set(kTest, 1);
  Set(kRunUntil, kRunUntilFailures);
  SetI(C(kFailures), 3);
  Set(kSaveSource, 1);
  Set(kSaveDestination, 1);
  Set(kSlot, 0);
  SetLimit(kUpper, 0.5);
  UpdateControls(0, 44);
  ASSERT_EQ(SaveSetupToFile("C:\\scope\\setups\\limits.set", 0), 0);
  // Test, run mode and destination are moved away from the saved values, so that finding them
  // again shows the load at work.
  Set(kTest, 0);
  Set(kRunUntil, kRunForever);
  Set(kSaveDestination, 0);
  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\limits.set", 0, 1), 0);
  EXPECT_TRUE(IsLimitTestOn());
  EXPECT_EQ(V(C(kRunUntil)), kRunUntilFailures);
  EXPECT_EQ(I(C(kFailures)), 3);
  // The destination control shows the selected source's value, so source 1 is selected again
  // before it is read.
  Set(kSaveSource, 1);
  EXPECT_EQ(V(C(kSaveDestination)), 1);
  EXPECT_DOUBLE_EQ(GetMeasurementSlot(0)->limits.upper, 0.5);
}

TEST_F(LimitTest, ALearnStringWithTheTestSwitchedOnRecalls) {
  std::vector<uint8_t> image(kSetupBufferSize);
  BuildSetupImage(image.data(), image.size(), 0, false);
  // The block's place comes from the section table, so the patch follows the layout should the
  // offset change.
  const sSetupSection& block = GetSetupSections()[25];
  reinterpret_cast<sLimitTestBlock*>(image.data() + block.offset)->test = 1;
  // Made after the test word is patched; a checksum made earlier would not match the changed
  // image.
  SetBlockChecksum(image.data(), image.data() + 12, kSetupImageSize);
  std::vector<uint8_t> learn{6};
  // One byte stands in front and the image's last byte is left off, so the string is
  // kSetupImageSize bytes long.
  learn.insert(learn.end(), image.begin(), image.begin() + kSetupImageSize - 1);
  EXPECT_EQ(RecallRemoteSetupBlock(learn.data(), learn.size()), 0);
  EXPECT_TRUE(IsLimitTestOn());
}

// The lead is 33 minus half the text's length, the half rounded down: "V p-p(1)" has 8 characters
// and starts at 29, "odd" has 3 and starts at 32. With the line end, 66 columns make 68
// characters.
TEST(LimitTestReportLines, CentredAndLabelValueLinesAreSixtySixCharactersAndALineEnd) {
  struct Case {
    std::string text;
    size_t lead;
  } cases[] = {{"", 33}, {"V p-p(1)", 29}, {"odd", 32}, {std::string(64, '-'), 1}};
  for (const Case& c : cases) {
    const std::string line = CentredReportLine(c.text);
    EXPECT_EQ(line.size(), 68u) << c.text;
    EXPECT_EQ(line.substr(66), "\r\n");
    EXPECT_EQ(line.substr(0, c.lead), std::string(c.lead, ' ')) << c.text;
    EXPECT_EQ(line.substr(c.lead, c.text.size()), c.text);
  }
  const std::string lv = LabelValueReportLine("#total runs", "12");
  EXPECT_EQ(lv.size(), 68u);
  // Labels end at column 32 and values start at 34. "#total runs" has 11 characters, so it begins
  // at 21, and two blanks part it from "12".
  EXPECT_EQ(lv.substr(21, 15), "#total runs  12");
  EXPECT_EQ(LabelValueReportLine("", ""), std::string(66, ' ') + "\r\n");
}

// Line ends are dropped from the result. A final one adds no empty line, and an empty text gives
// no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

TEST_F(LimitTest, TheSummaryHasFiveBlocksAndAPassPercentage) {
  Place(kVpp, 0);
  Place(kRise, 1);
  Set(kTest, 1);
  // Slot 0 has no runs, so its percentage has nothing to divide by and must read a plain "0%".
  // Slot 1 passed 3 of 4 runs, which gives "75.00%".
  Figures(0, 0, 0);
  Figures(1, 4, 1);
  // Zeroed here because placing and updating may already have refreshed the results.
  AllShown::refreshes = 0;
  const std::vector<std::string> lines = Lines(BuildLimitTestSummary());
  EXPECT_EQ(AllShown::refreshes, 1);  // the results are refreshed first
  // Three heading lines, two measurements of 12 lines, three missing ones of 11 blank lines.
  ASSERT_EQ(lines.size(), 3u + 2 * 12 + 3 * 11);
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 66u);
  EXPECT_NE(lines[1].find("Summary  Header"), std::string::npos);
  // Finds the label's line in a block and cuts the value out from column 34 to the last non-blank.
  // "75.00%" ends at column 39, and 39 - 33 gives its 6 characters. The step of 12 lines fits only
  // the two measurements in use; a label not found gives "?", which fails the comparison readably.
  auto value = [&](size_t block, const char* label) {
    for (size_t i = 3 + block * 12; i < 3 + (block + 1) * 12; ++i)
      if (lines[i].find(std::string(label) + "  ") != std::string::npos)
        return lines[i].substr(34, lines[i].find_last_not_of(' ') - 33);
    return std::string("?");
  };
  EXPECT_EQ(value(0, "pass percentage"), "0%");
  EXPECT_EQ(value(1, "pass percentage"), "75.00%");
  EXPECT_EQ(value(1, "#total failures"), "1");
  EXPECT_EQ(value(1, "#total runs"), "4");
  EXPECT_EQ(value(0, "fail when"), "outside");
  for (size_t i = 3 + 2 * 12; i < lines.size(); ++i) EXPECT_EQ(lines[i], std::string(66, ' '));
}

TEST_F(LimitTest, TheStatusReportNumbersTheLastFailuresUpToTheTotal) {
  Place(kVpp, 0);
  Place(kRise, 1);
  Place(kVpp, 2);
  Set(kTest, 1);
  // The failure totals add up to 4 + 2 + 3 = 9. Two slots failed in the latest run, 0 and 2, so
  // their lines are numbered 8 and 9; slot 1 has older failures but passed and gets no line.
  Figures(0, 10, 4, kLimitFailAbove);
  Figures(1, 10, 2, kLimitPass);
  Figures(2, 10, 3, kLimitFailBelow);
  rec->actions = {{0, "Store summary"}, {1, ""}};
  const std::vector<std::string> lines = Lines(BuildLimitTestStatus());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 4 + 28), "    -------------------- Summary");
  // Only the beginning of the line is compared; rfind with position 0 matches nowhere else.
  EXPECT_EQ(lines[1].rfind("failure 8, run 10, ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("failure 9, run 10, ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "Store summary");
  EXPECT_EQ(lines[4], "screen");
}

}  // namespace limit_test_settings_test
