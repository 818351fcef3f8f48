// The logic trigger's delay-select searches over a model of the chip: its delay line answers the
// delay step's trials (late while the line is longer than a threshold) and the duration steps'
// probes (a trigger while the pulse outlasts the line).
#include "families/velmar/velmar_ltrig_cals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "calibration/cal_step.h"
#include "display/text_win.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_hw_obj.h"

namespace velmar_ltrig_cals_test {

using Velmar::cLogicDelayPort;
using Velmar::sDelaySelect;
using Velmar::SwapDelaySelect;

bool Logged(const sTextWin& log, const std::string& text) {
  for (int32_t r = 0; r < log.Rows(); ++r)
    if (log.RowText(r).find(text) != std::string::npos) return true;
  return false;
}

// The chip's registers and its delay line: 10 ns, 1.5 ns a logical select, half a 10 ns clock
// off with clock select 1.
class ChipModel final : public cLogicDelayPort {
 public:
  static constexpr double kFirstNs = 10, kStepNs = 1.5, kHalfClockNs = 5;
  explicit ChipModel(double thresholdNs) : thresholdNs(thresholdNs) {}

  void WriteReg(int32_t reg, uint32_t value) override { regs.at(static_cast<size_t>(reg)) = value; }
  double LineNs() const {
    return kFirstNs + SwapDelaySelect(static_cast<int32_t>(regs[3] & 63)) * kStepNs -
           ((regs[2] & 1) != 0 ? kHalfClockNs : 0);
  }
  int32_t Trial(int32_t* late) override {
    trialRegs.push_back(regs[3]);
    if (failTrial >= 0 && static_cast<int32_t>(trialRegs.size()) > failTrial) return kTrialFailed;
    *late = LineNs() > thresholdNs ? 1 : 0;
    return kTrialOk;
  }
  bool Probe() override {
    ++probes;
    EXPECT_EQ(regs[0], 3u) << "probed while the chip does not run";
    if (probeNever) return false;
    return LineNs() < thresholdNs;
  }
  void Restart(double holdoffSeconds) override { restarts.push_back(holdoffSeconds); }
  bool Cancelled() override { return cancelAfter >= 0 && ++polls > cancelAfter; }

  double thresholdNs;
  std::array<uint32_t, 64> regs{};
  std::vector<uint32_t> trialRegs;
  std::vector<double> restarts;
  int32_t probes = 0, polls = 0, failTrial = -1, cancelAfter = -1;
  bool probeNever = false;
};

class LogicDelaySearch : public ::testing::Test {
 protected:
  void SetUp() override { SetCalLogWindow(&log); }
  void TearDown() override { SetCalLogWindow(nullptr); }
  sTextWin log{400, 100};
};

TEST(LogicDelaySelect, TheHalvesAreSwapped) {
  const struct {
    int32_t logical, physical;
  } cases[] = {{0, 0}, {1, 8}, {8, 1}, {31, 59}, {28, 35}, {63, 63}, {6, 48}};
  for (const auto& c : cases) {
    EXPECT_EQ(SwapDelaySelect(c.logical), c.physical) << c.logical;
    EXPECT_EQ(SwapDelaySelect(c.physical), c.logical) << c.physical;
  }
}

// The delay step's search settles where the line stops being late (the value raises while it
// is), on clock select 1, and leaves the chip running with what it found; its first trial is at
// select 31, written as 63 - swap(31) = 4.
TEST_F(LogicDelaySearch, TheSearchFindsTheLastLateSelect) {
  for (const double threshold : {12.0, 40.0, 57.5, 90.0}) {
    SCOPED_TRACE(threshold);
    ChipModel chip(threshold);
    sDelaySelect found;
    ASSERT_EQ(Velmar::SearchLogicDelay(chip, false, &found), kCalPassed);
    ASSERT_FALSE(chip.trialRegs.empty());
    EXPECT_EQ(chip.trialRegs.front(), 4u);
    EXPECT_EQ(chip.regs[0], 3u);
    EXPECT_EQ(chip.regs[2], 1u);
    EXPECT_EQ(chip.regs[3], static_cast<uint32_t>(63 - SwapDelaySelect(found.logical)));
    // The value from which the line is no longer late.
    int32_t boundary = 0;
    for (int32_t v = 0; v < 64; ++v) {
      chip.WriteReg(2, 1);
      chip.WriteReg(3, static_cast<uint32_t>(63 - SwapDelaySelect(v)));
      if (chip.LineNs() <= threshold) {
        boundary = v;
        break;
      }
    }
    EXPECT_NEAR(found.logical, boundary, 1);
    EXPECT_EQ(found.logical % 2, 0);
    EXPECT_EQ(found.clockSel, 1);
    EXPECT_EQ(found.physical, 63 - SwapDelaySelect(found.logical));
    EXPECT_TRUE(Logged(log, "Delay Select Logical = " + std::to_string(found.logical)));
  }
}

// A search that never moves both ways, a failed trial and a cancel end the step without a select.
TEST_F(LogicDelaySearch, ASearchThatFindsNothingFails) {
  const struct {
    const char* what;
    double threshold;
    int32_t failTrial, cancelAfter, result;
    const char* logged;
  } cases[] = {
      {"always late", -1, -1, -1, kCalFailed, "Couldn't Find a Value with binary search"},
      {"never late", 1000, -1, -1, kCalFailed, "Couldn't Find a Value with binary search"},
      {"a trial fails", 40, 2, -1, kCalFailed, nullptr},
      {"cancelled", 40, -1, 1, kCalAborted, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearTextWin(&log);
    ChipModel chip(c.threshold);
    chip.failTrial = c.failTrial;
    chip.cancelAfter = c.cancelAfter;
    sDelaySelect found{-1, -1, -1};
    EXPECT_EQ(Velmar::SearchLogicDelay(chip, false, &found), c.result);
    EXPECT_EQ(found.logical, -1);
    if (c.logged) EXPECT_TRUE(Logged(log, c.logged));
  }
}

// The debug scan runs a trial at every value of both clock selects before the search.
TEST_F(LogicDelaySearch, TheScanTriesEveryValueFirst) {
  ChipModel chip(40);
  sDelaySelect found;
  ASSERT_EQ(Velmar::SearchLogicDelay(chip, true, &found), kCalPassed);
  constexpr size_t kScanned = 2 * 63, kSearched = 5;
  EXPECT_EQ(chip.trialRegs.size(), kScanned + kSearched);
  EXPECT_EQ(chip.trialRegs[kScanned], 4u);
  EXPECT_TRUE(Logged(log, "Clk Sel 1, Dac  62, 0, "));
}

// The duration search: the clock select on which the shortest select still triggers, then the
// last select a pulse outlasts on it.
TEST_F(LogicDelaySearch, TheDurationIsTheLastSelectThatTriggers) {
  const struct {
    double threshold;
    int32_t clockSel, logical;
  } cases[] = {
      {40, 0, 19},   // 10 + 1.5 x 19 = 38.5 ns
      {8, 1, 1},     // 5 + 1.5 = 6.5 ns on the shorter clock
      {6, 1, 0},     // only the shortest select
      {100, 0, 59},  // 10 + 1.5 x 59 = 98.5 ns
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    ClearTextWin(&log);
    ChipModel chip(c.threshold);
    sDelaySelect found;
    ASSERT_EQ(Velmar::SearchLogicDuration(chip, false, &found), kCalPassed);
    EXPECT_EQ(found.clockSel, c.clockSel);
    EXPECT_EQ(found.logical, c.logical);
    EXPECT_EQ(found.physical, SwapDelaySelect(c.logical));
    EXPECT_EQ(chip.regs[3], static_cast<uint32_t>(found.physical));
    EXPECT_TRUE(chip.restarts.empty());
    EXPECT_TRUE(Logged(log, "Correctly didn't trigger on MAX Delay"));
    EXPECT_TRUE(Logged(log, "Correctly triggered on MIN Delay"));
    EXPECT_TRUE(Logged(log, "Logic Trigger Duration passed"));
  }
}

// A pulse that triggers at the longest delay twice (once more after the set-up again), or never
// at the shortest, fails the step; a cancel ends it.
TEST_F(LogicDelaySearch, TheDurationProbesAtTheEndsMustHold) {
  const struct {
    const char* what;
    double threshold;
    bool probeNever;
    int32_t cancelAfter, result;
    bool maxPassed;
    size_t restarts;
  } cases[] = {
      {"triggers at the longest delay", 1000, false, -1, kCalFailed, false, 1},
      {"never triggers at the shortest delay", 40, true, -1, kCalFailed, true, 0},
      {"cancelled", 40, false, 0, kCalAborted, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearTextWin(&log);
    ChipModel chip(c.threshold);
    chip.probeNever = c.probeNever;
    chip.cancelAfter = c.cancelAfter;
    sDelaySelect found{-1, -1, -1};
    EXPECT_EQ(Velmar::SearchLogicDuration(chip, false, &found), c.result);
    EXPECT_EQ(found.logical, -1);
    EXPECT_EQ(chip.restarts.size(), c.restarts);
    EXPECT_EQ(Logged(log, "Correctly didn't trigger on MAX Delay"), c.maxPassed);
    EXPECT_EQ(Logged(log, "Logic Trigger Duration FAILED"), c.result == kCalFailed);
  }
}

// The debug scan tries the ends at holdoffs of 20 to 100 ns, then puts the 40 ns back.
TEST_F(LogicDelaySearch, TheDurationScanTriesTheHoldoffs) {
  ChipModel chip(40);
  sDelaySelect found;
  ASSERT_EQ(Velmar::SearchLogicDuration(chip, true, &found), kCalPassed);
  ASSERT_EQ(chip.restarts.size(), 10u);
  EXPECT_DOUBLE_EQ(chip.restarts.front(), 2e-8);
  EXPECT_DOUBLE_EQ(chip.restarts[8], 1e-7);
  EXPECT_DOUBLE_EQ(chip.restarts.back(), 4e-8);
  EXPECT_TRUE(Logged(log, "Min Delay, 1 trigs"));
  EXPECT_TRUE(Logged(log, "Max Delay 0 trigs"));
  EXPECT_EQ(found.logical, 19);
}

// The channel list by board: the logic trigger's oscillator, delay, duration and time-out steps
// run in the reference pass, marking the channel's trigger calibration, on every board revision;
// on boards with the primary chip's timers between "Vex Delay" and "Vex. Thresh Delay". The
// converter-era steps come with revision 3, the peaking step beyond it only on board id 24.
TEST(VelmarLogicCalList, TheTimingStepsCloseTheChannelList) {
  const std::vector<std::string> logic = {"LTrig 100MHz Osc", "LTrig Delay", "LTrig Duration",
                                          "Timeout Duration"};
  std::vector<std::string> withTimers = {"Vex Delay"};
  withTimers.insert(withTimers.end(), logic.begin(), logic.end());
  withTimers.push_back("Vex. Thresh Delay");
  const struct {
    int32_t revision, boardId;
    size_t steps;
    const std::vector<std::string>& timing;
  } cases[] = {
      {2, 0, 20, logic},
      {3, 0, 24, logic},
      {5, 25, 25, withTimers},
      {6, 24, 26, withTimers},
  };
  auto block = std::make_unique<Velmar::sVelmarCalBlock>();
  for (const auto& c : cases) {
    SCOPED_TRACE("revision " + std::to_string(c.revision) + " id " + std::to_string(c.boardId));
    Velmar::sVelmarCalHw hw;
    hw.boardRevision = c.revision;
    hw.boardId = c.boardId;
    const Velmar::cVelmarCalMgr m(block.get(), hw);
    const std::vector<sCalListEntry>& list = m.ChannelList();
    EXPECT_EQ(list.size(), c.steps);
    std::vector<std::string> names;
    for (const sCalListEntry& e : list) names.emplace_back(e.step->GetName());
    // The timing steps follow the trigger path's skew and precede the closing bracket.
    const auto from = std::find(names.begin(), names.end(), "TrigPath Skew");
    ASSERT_NE(from, names.end());
    ASSERT_EQ(names.back(), "End Slot Cal");
    EXPECT_EQ(std::vector<std::string>(from + 1, names.end() - 1), c.timing);
    for (size_t i = static_cast<size_t>(from - names.begin()) + 1; i + 1 < list.size(); ++i) {
      EXPECT_EQ(list[i].flags, kCalFlagTrigger) << names[i];
      EXPECT_EQ(list[i].allChannels, 1) << names[i];
    }
  }
}

// Set to defaults, each step puts its own values in the block.
TEST(VelmarLogicCalList, EachStepHasItsDefaults) {
  auto block = std::make_unique<Velmar::sVelmarCalBlock>();
  Velmar::sVelmarCalHw hw;
  Velmar::cVelmarCalMgr m(block.get(), hw);
  Velmar::cVelmarCalMgr* held = Velmar::g_pVelmarCalMgr;
  Velmar::g_pVelmarCalMgr = &m;
  Velmar::LogicDlyCal().SetDefaults(0);
  Velmar::LogicDurCal().SetDefaults(0);
  Velmar::TimeoutDurCal().SetDefaults(0);
  Velmar::LogicOscCal().SetDefaults(0);
  Velmar::g_pVelmarCalMgr = held;
  const Velmar::sVelmarCalBlock& b = *block;
  EXPECT_EQ(b.ltOscTune, 13000);
  EXPECT_EQ((std::array<int32_t, 3>{b.ltTimDlyClkSel, b.ltTimDlyDlySel, b.ltTimDlyDlyLogical}),
            (std::array<int32_t, 3>{0, 28, 28}));
  EXPECT_EQ((std::array<int32_t, 3>{b.ltPatDurClkSel, b.ltPatDurDlySel, b.ltPatDurDlyLogical}),
            (std::array<int32_t, 3>{0, 24, 3}));
  EXPECT_EQ((std::array<int32_t, 3>{b.ltTimeoutPatDurClkSel, b.ltTimeoutPatDurDlySel,
                                    b.ltTimeoutPatDurDlyLogical}),
            (std::array<int32_t, 3>{0, 18, 6}));
}

}  // namespace velmar_ltrig_cals_test
