// The secondary trigger chip's duration and alignment steps over a secondary-chip driver on
// recording chips, with the trigger test scripted.
#include "calibration/krn_trig_cal.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "calibration/trig_cal_if.h"
#include "trigger/drivers/tests/trigger_fakes.h"

namespace krn_trig_cal_test {

// Answers the trigger test from the chip's image (or from a queue of answers) and keeps the log.
class cScriptedKrnCal : public cKrnCalNeighbours {
 public:
  // The log and the answers belong to the test and are only pointed to here, so they must outlive
  // this object.
  std::vector<std::string>* log;
  // When set, this decides each acquisition and the queue of answers is ignored.
  std::function<bool()> triggers;
  std::deque<bool>* answers;
  int32_t acquisitions = 0;
  cScriptedKrnCal(std::vector<std::string>* l, std::deque<bool>* a) : log(l), answers(a) {}
  void Log(const std::string& line) override { log->push_back(line); }
  void PrepareOscDuration(int32_t) override {}
  void SetupPatternTrigger(int32_t, int32_t, int32_t, double, int32_t) override {}
  void PrepareClockAlignment(int32_t) override {}
  // The tuning routine's arguments as called, and its scripted answer.
  struct sTune {
    int32_t channel, cycles, low, high, step;
    float frequency;
  };
  std::vector<sTune> tunes;
  int32_t tuneResult = 0;
  uint16_t tuneCode = 0;
  int32_t TuneOscillator(int32_t channel, float frequency, float, int32_t cycles, float, float,
                         int32_t low, int32_t high, int32_t step, uint16_t* code) override {
    // The record lists the frequency last, unlike the order of the arguments.
    tunes.push_back({channel, cycles, low, high, step, frequency});
    // A failed tuning leaves the caller's code unwritten, so a step must look at the result before
    // using it.
    if (tuneResult == 0) *code = tuneCode;
    return tuneResult;
  }
  bool AcquireTriggered() override {
    ++acquisitions;
    if (triggers) return triggers();
    // An exhausted queue means "not triggered". A script that wants a trigger at each setting must
    // therefore hold enough true answers to last the whole search.
    if (answers->empty()) return false;
    const bool a = answers->front();
    answers->pop_front();
    return a;
  }
};

class KrnTrigCal : public ::testing::Test {
 protected:
  trigger_test::KrnDriverRig rig;
  std::vector<std::string> log;
  std::deque<bool> answers;
  cScriptedKrnCal* script = nullptr;
  void SetUp() override {
    auto s = std::make_unique<cScriptedKrnCal>(&log, &answers);
    // Ownership passes to the installed neighbours on the next line; this raw pointer stays usable
    // until TearDown replaces them.
    script = s.get();
    InstallKrnCalNeighbours(std::move(s));
    // The steps reach the chip through these two globals, so they must be set before any step
    // runs.
    g_pTrigDriver = rig.driver.get();
    g_pKrnRegPort = &rig.port;
  }
  // The globals are cleared while the rig still exists, so nothing points at a destroyed driver
  // afterwards. The tests without a chip also count on finding them empty.
  void TearDown() override {
    g_pKrnRegPort = nullptr;
    g_pTrigDriver = nullptr;
    InstallKrnCalNeighbours(nullptr);
  }
  // The step triggers from single edge delay `first` on.
  void TriggerFromSed(int32_t first) {
    script->triggers = [this, first] {
      // The delay is a six-bit field starting at bit 18 of register 28, so it runs from 0 to 63. A
      // threshold of 0 therefore triggers at each delay and one of 64 at none.
      return static_cast<int32_t>(krn::Field(rig.port.GetCached(28), 18, 6)) >= first;
    };
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : log)
      if (l == line) return true;
    return false;
  }
};

// No driver or port is set up here, which is how a step learns that the chip is absent. It then
// counts as passed, so such a unit does not fail calibration, and it logs not even its title.
TEST(KrnTrigCalWithoutChip, EveryStepPassesAndChangesNothing) {
  std::vector<std::string> log;
  std::deque<bool> answers;
  InstallKrnCalNeighbours(std::make_unique<cScriptedKrnCal>(&log, &answers));
  cKrnOscDurIntOscVexClkCal a;
  cKrnOscDurIntOscKrnClkCal b;
  cKrnOscDurExtOscVexClkCal c;
  cKrnOscDurExtOscKrnClkCal d;
  cKrnClockAlignmentCal e;
  cKrnOsc1TuneCal f;
  for (cCal* step : std::initializer_list<cCal*>{&a, &b, &c, &d, &e, &f})
    EXPECT_EQ(step->Run(0), kCalPassed) << step->GetName();
  EXPECT_TRUE(log.empty());
  InstallKrnCalNeighbours(nullptr);
}

TEST_F(KrnTrigCal, DurationStepsStoreTheFirstTriggeringDelayOrFail) {
  struct Row {
    int32_t first;
    const char* line;
    uint32_t stored;  // 0: the word keeps its default
  };
  // The step needs a change from "no trigger" to "trigger" inside the range, so thresholds 1 to 63
  // can pass. With 0 there is no untriggered delay below the edge, and with 64 there is no edge.
  const Row rows[] = {{17, "Single Edge Delay < 20ns = 17", 17},
                      {64, "Failed < 20ns - no trigger found", 0},
                      {0, "Failed < 20ns - triggers on all single edge delays", 0},
                      {63, "Single Edge Delay < 20ns = 63", 63},
                      {1, "Single Edge Delay < 20ns = 1", 1}};
  for (const Row& row : rows) {
    // Each row starts from the defaults, so a failing row can show that the word still holds its
    // default of 20.
    rig.constants = KrnCalDefaults();
    log.clear();
    TriggerFromSed(row.first);
    cKrnOscDurIntOscVexClkCal step;
    EXPECT_EQ(step.Run(0), row.stored ? kCalPassed : kCalFailed) << row.first;
    EXPECT_TRUE(Logged(row.line)) << row.first;
    EXPECT_EQ(rig.constants.durIntOscVexClk, row.stored ? row.stored : 20u) << row.first;
    // A binary search over 0-63: six or seven acquisitions.
    EXPECT_LE(script->acquisitions, 7);
    // The script object serves all rows, so its count has to start again for the next one.
    script->acquisitions = 0;
  }
}

TEST_F(KrnTrigCal, TheFiveNanosecondStepTakesTheResolutionsCountOff) {
  struct Row {
    int32_t first;
    bool passes;
    uint32_t stored;
  };
  // 5 ns over 230 ps is 21.7: 22 delays come off.
  const Row rows[] = {{30, true, 8}, {22, false, 5}, {10, false, 5}, {23, true, 1}};
  for (const Row& row : rows) {
    rig.constants = KrnCalDefaults();
    log.clear();
    TriggerFromSed(row.first);
    cKrnOscDurIntOscKrnClkCal step;
    EXPECT_EQ(step.Run(0), row.passes ? kCalPassed : kCalFailed) << row.first;
    EXPECT_EQ(rig.constants.durIntOscKrnClk, row.stored) << row.first;
    if (!row.passes) {
      EXPECT_TRUE(Logged("Failed < 5ns - not enough low range on single edge delay"));
    }
    // The secondary chip is released on every path.
    EXPECT_TRUE(rig.driver->PrimaryAlone());
  }
}

TEST_F(KrnTrigCal, ExternalOscillatorStepsLoadTheirNibbleAndClock) {
  TriggerFromSed(12);
  cKrnOscDurExtOscVexClkCal step;
  EXPECT_EQ(step.Run(0), kCalPassed);
  EXPECT_EQ(rig.constants.durExtOscVexClk, 12u);
  // The cached registers are read after the run, so the fields the step loaded for its measurement
  // are still in place: bits 4-7 of register 31 here, and bits 7-8 of register 28 below.
  EXPECT_EQ(krn::Field(rig.port.GetCached(31), 4, 4), 3u);
  EXPECT_EQ(krn::Field(rig.port.GetCached(28), 7, 2), 2u);
  EXPECT_TRUE(Logged("Single Edge Delay < 40ns = 12"));
}

TEST_F(KrnTrigCal, ClockAlignmentSearchesCoarseThenFine) {
  struct Row {
    const char* what;
    std::vector<bool> answers;
    int32_t result;
    const char* line;
    uint32_t dataCoarse, dataFine;
  };
  // The expected words of the failing rows are the defaults, coarse 6 and fine 0: a search that
  // fails at either stage stores nothing. The passing row ends on coarse 0, which differs from the
  // default and so proves the store.
  const Row rows[] = {
      {"coarse 1, no fine", {true, true, false, false}, kCalFailed,
       "Failed - no trigger on coarse skew setting < 2", 6, 0},
      {"coarse 2, fine again at 1", {true, true, true, false, false, true, true, true, false},
       kCalPassed, "Passed - Coarse = 0, Fine = 2", 0, 2},
      {"no coarse", {false}, kCalFailed, "Failed - no trigger on coarse skew setting < 1", 6, 0},
      {"every coarse",
       std::vector<bool>(12, true),
       kCalFailed, "Failed - always triggered on all coarse skew settings", 6, 0},
      {"every fine", [] {
         // The false ends the coarse search; without it this would repeat the row above. The nine
         // true answers then last through the fine search, which would otherwise meet the "not
         // triggered" of an empty queue.
         std::vector<bool> a = {true, true, true, true, false};
         a.insert(a.end(), 9, true);
         return a;
       }(),
       kCalFailed, "Failed - always triggered on all fine skew settings", 6, 0},
  };
  for (const Row& row : rows) {
    rig.constants = KrnCalDefaults();
    log.clear();
    // Assigning replaces whatever the previous row left unread, so no answer carries over into the
    // next search.
    answers.assign(row.answers.begin(), row.answers.end());
    cKrnClockAlignmentCal step;
    EXPECT_EQ(step.Run(1), row.result) << row.what;
    EXPECT_TRUE(Logged(row.line)) << row.what;
    EXPECT_EQ(rig.constants.dataCoarse, row.dataCoarse) << row.what;
    EXPECT_EQ(rig.constants.dataFine, row.dataFine) << row.what;
    // The search moves the data path alone; the clock path keeps its coarse setting whatever the
    // outcome.
    EXPECT_EQ(rig.constants.clockCoarse, 6u) << row.what;
    EXPECT_TRUE(rig.driver->PrimaryAlone()) << row.what;
  }
  // The passing alignment is in the image: data path coarse 0 (code 0), fine 2 (code 8).
  answers.assign({true, true, true, false, false, true, true, true, false});
  // The loop ends on a failing row, so the passing script is run once more to leave its alignment
  // in the registers.
  cKrnClockAlignmentCal step;
  ASSERT_EQ(step.Run(1), kCalPassed);
  const uint32_t r31 = rig.driver->GetSecondaryChip().GetShadowRegister(31);
  EXPECT_EQ(krn::Field(r31, 10, 8), 0u);
  // The register holds a code and not the setting itself: fine setting 2 appears as 8.
  EXPECT_EQ(krn::Field(r31, 18, 5), 8u);
  EXPECT_EQ(krn::Field(r31, 27, 1), 0u);
  const uint32_t r35 = rig.driver->GetSecondaryChip().GetShadowRegister(35);
  EXPECT_EQ(krn::Field(r35, 10, 8), 18u);  // coarse 6
}

TEST_F(KrnTrigCal, DefaultsAndRecordedValuesOfTheBlock) {
  // Both words get values other than their defaults, so that SetDefaults has something visible to
  // undo: 44 becomes 15 and 5 becomes 0.
  rig.constants.durExtOscKrnClk = 44;
  rig.constants.dataFine = 5;
  cKrnOscDurExtOscKrnClkCal duration;
  cKrnClockAlignmentCal alignment;
  duration.NameValues(0);
  alignment.NameValues(0);
  EXPECT_STREQ(duration.GetValueName(0), "ExtOsc_KrnClk_<10ns");
  EXPECT_STREQ(alignment.GetValueName(4), "FineDataDeskew");
  duration.SetDefaults(0);
  alignment.SetDefaults(0);
  EXPECT_EQ(rig.constants.durExtOscKrnClk, 15u);
  EXPECT_EQ(rig.constants.dataFine, 0u);
}

// The first oscillator is tuned to 200 MHz over 250 periods across the family's whole DAC range,
// starting half-way; only a tuned oscillator writes its word.
TEST_F(KrnTrigCal, OscillatorOneTuningWritesItsWordOnlyWhenTuned) {
  sKrnCalConstants& block = *rig.driver->GetSecondaryChip().GetCalConstants();
  cKrnOsc1TuneCal step;
  struct Case {
    int32_t result;
    uint16_t code;
    int32_t want;
    // The cases build on each other and the block is not reset between them. The first failure
    // keeps the default 1280, the success stores 2345, and the second failure must keep 2345
    // instead of falling back to the default.
    uint32_t word;
  } cases[] = {{1, 77, kCalFailed, 1280}, {0, 2345, kCalPassed, 2345}, {1, 99, kCalFailed, 2345}};
  for (const Case& c : cases) {
    script->tuneResult = c.result;
    script->tuneCode = c.code;
    EXPECT_EQ(step.Run(2), c.want) << c.code;
    EXPECT_EQ(block.osc1Tune, c.word) << c.code;
  }
  // The calls are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(script->tunes.size(), 3u);
  EXPECT_EQ(script->tunes[0].channel, 2);
  EXPECT_FLOAT_EQ(script->tunes[0].frequency, 200e6f);
  EXPECT_EQ(script->tunes[0].cycles, 250);
  // The limits are asked of the installed interface and not written as numbers, so the check
  // follows the family in use.
  EXPECT_EQ(script->tunes[0].low, TrigCalIF().Osc1DacLow());
  EXPECT_EQ(script->tunes[0].high, TrigCalIF().Osc1DacHigh());
  // Both ends of the range count, hence the + 1 before halving: a range of 0 to 4095 would give a
  // step of 2048.
  EXPECT_EQ(script->tunes[0].step, (TrigCalIF().Osc1DacHigh() - TrigCalIF().Osc1DacLow() + 1) / 2);
  EXPECT_TRUE(Logged("KRN Osc1 Tune Cal"));
  // The word still holds 2345 from the successful case, so the return to 1280 is the work of
  // SetDefaults.
  step.SetDefaults(0);
  EXPECT_EQ(block.osc1Tune, 1280u);
}

}  // namespace krn_trig_cal_test
