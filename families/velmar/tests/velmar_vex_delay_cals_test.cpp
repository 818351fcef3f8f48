// The primary trigger chip's timing steps against a bench whose timers follow a board's curves
// (the simulated board's model of them): the clock pass's points, the data pass's searches, the
// fits of the two tables, cancels and failures, and the threshold step.
#include "families/velmar/velmar_vex_delay_cals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/cal_step.h"
#include "display/text_win.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_trigger.h"
#include "sim/vex_timer_model.h"

namespace velmar_vex_delay_cals_test {

using Velmar::cMainTrigDelayCal;
using Velmar::cMainTrigThreshDelayCal;
using Velmar::cVelmarTrigDriver;

constexpr double kNs = 1e-9;
constexpr int32_t kZeroVoltCode = 7802;

// The timers of a board: the clock delay and data delay by code, in seconds; the trigger of a
// data record comes while timer B delays at least as long as timer A.
class ModelBench : public Velmar::cVexDelayBench {
 public:
  explicit ModelBench(Velmar::sVelmarCalBlock* b) : block(b) {}
  int32_t Progress() override {
    ++polls;
    return cancelAt > 0 && polls >= cancelAt ? kCalAborted : kCalPassed;
  }
  void SetCalibratorMode(int32_t mode) override {
    ++touches;
    calibratorMode = mode;
  }
  void WriteClockCode(int32_t /*channel*/, int32_t code) override {
    ++touches;
    clockCode = code;
  }
  void WriteDataCode(int32_t code) override {
    ++touches;
    dataCode = code;
  }
  void PrepareClockPoint(int32_t /*channel*/) override { ++touches; }
  int32_t MeasureTriggerTime(int32_t /*channel*/, double* seconds) override {
    ++touches;
    ++measures;
    if (measureFails) return 1;
    *seconds = threshold ? -skew : -clockDelay(clockCode);
    return 0;
  }
  void PrepareDataPass(int32_t /*channel*/) override {
    ++touches;
    ++dataPasses;
  }
  void EndDataPass() override { ++endedDataPasses; }
  int32_t ZeroVoltCode(int32_t /*channel*/) override { return kZeroVoltCode; }
  bool Acquire() override {
    ++touches;
    return dataDelay(dataCode) >= clockDelay(clockCode);
  }
  void PrepareThreshold() override {
    ++touches;
    threshold = true;
  }
  void WriteOscTune(int32_t code) override {
    ++touches;
    oscTune = code;
  }
  Velmar::sVelmarCalBlock* Block() override { return block; }

  Velmar::sVelmarCalBlock* block;
  std::function<double(int32_t)> clockDelay = [](int32_t) { return 0.0; };
  std::function<double(int32_t)> dataDelay = [](int32_t) { return 0.0; };
  int32_t clockCode = 0, dataCode = 0, calibratorMode = -1, oscTune = -1;
  int32_t polls = 0, cancelAt = 0, touches = 0, measures = 0;
  int32_t dataPasses = 0, endedDataPasses = 0;
  bool measureFails = false, threshold = false;
  double skew = 0;
};

struct Rig {
  Rig() {
    SetCalLogWindow(&log);
    auto owned = std::make_unique<ModelBench>(block.get());
    bench = owned.get();
    Velmar::InstallVexDelayBench(std::move(owned));
    block->ltOscTune = 12368;
  }
  ~Rig() {
    Velmar::InstallVexDelayBench(nullptr);
    SetCalLogWindow(nullptr);
  }
  bool Logged(const std::string& text) const {
    for (int32_t r = 0; r < log.Rows(); ++r)
      if (log.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }
  // The board's curves of the simulated timers.
  void Timers(const sim::sVexTimers& t) {
    bench->clockDelay = [t](int32_t code) { return t.ClockDelayNs(code) * kNs; };
    bench->dataDelay = [t](int32_t code) { return t.DataDelayNs(code) * kNs; };
  }
  std::unique_ptr<Velmar::sVelmarCalBlock> block = std::make_unique<Velmar::sVelmarCalBlock>();
  ModelBench* bench = nullptr;
  sTextWin log{2000, 100};
  cMainTrigDelayCal step;
};

// The clock pass stops at the first point past 23 ns and needs 35 points to pass.
TEST(VexDelayClockPass, ItNeedsThirtyFivePointsUpTo23Ns) {
  const struct {
    int32_t hitAt;  // the point past 23 ns (-1: none)
    int32_t result;
    int32_t valid;
  } cases[] = {{30, kCalFailed, 31}, {33, kCalFailed, 34}, {34, kCalPassed, 35},
               {40, kCalPassed, 41}, {-1, kCalPassed, 50}, {0, kCalFailed, 1}};
  for (const auto& c : cases) {
    Rig rig;
    rig.bench->clockDelay = [&c](int32_t code) {
      int32_t i = 0;
      while (cMainTrigDelayCal::kClockCodeList[i] != code) ++i;
      return c.hitAt >= 0 && i >= c.hitAt ? 23.5 * kNs : (i + 1) * 0.4 * kNs;
    };
    float table[Velmar::kVelmarTimerTableSize] = {};
    EXPECT_EQ(rig.step.ClockPass(0, table), c.result) << c.hitAt;
    EXPECT_EQ(rig.step.ValidPoints(), c.valid) << c.hitAt;
    EXPECT_EQ(rig.bench->measures, c.valid) << "no point is measured past the stop";
    EXPECT_EQ(rig.Logged("Stopping Early because we hit 23ns at point " + std::to_string(c.hitAt)),
              c.hitAt >= 0)
        << c.hitAt;
    EXPECT_EQ(rig.Logged("Failure because NumValid Points is too low."), c.result == kCalFailed)
        << c.hitAt;
    EXPECT_EQ(rig.Logged("Final Results for Clk Delay"), c.result == kCalPassed) << c.hitAt;
  }
}

// Five points whose codes lie on code = 13400 - 1000 (t - 4 ns)^2: a fit between them is exact;
// at 1.47 ns it gives 7000, held to 8100; past the last time no point brackets: 14000.
TEST(VexDelayFits, TheClockFitFollowsItsPointsWithinItsCodes) {
  Rig rig;
  float times[5];
  for (int32_t i = 0; i < 5; ++i)
    times[i] = static_cast<float>(
        (4 + std::sqrt((13400 - cMainTrigDelayCal::kClockCodeList[i]) / 1000.0)) * kNs);
  rig.step.SetPoints(times, nullptr, 5);
  const auto curve = [](double t) { return 13400 - 1000 * (t / kNs - 4) * (t / kNs - 4); };
  const struct {
    double seconds;
    double code;
    double within;
  } cases[] = {{4.3 * kNs, curve(4.3 * kNs), 0.5},
               {5.1 * kNs, curve(5.1 * kNs), 0.5},
               {4 * kNs - std::sqrt(6.4) * kNs, 8100, 0},
               {6 * kNs, 14000, 0},
               {times[4] + 0.01 * kNs, 14000, 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(rig.step.FitClockDelay(c.seconds), c.code, c.within) << c.seconds;
}

// The data fit leaves out the leading points the data timer could not reach, fitting its window
// from the first point it could.
TEST(VexDelayFits, TheDataFitStartsAtTheFirstPointWithACode) {
  Rig rig;
  const float times[8] = {0.2e-9f, 0.4e-9f, 0.6e-9f, 2e-9f, 3e-9f, 4e-9f, 5e-9f, 6e-9f};
  // From point 3 on, code = 13000 - 500 t (ns).
  float codes[8] = {-1, -1, -1};
  for (int32_t i = 3; i < 8; ++i) codes[i] = static_cast<float>(13000 - 500 * times[i] / kNs);
  rig.step.SetPoints(times, codes, 8);
  for (double t : {0.5e-9, 1.5e-9, 2.5e-9, 4.5e-9, 5.5e-9})
    EXPECT_NEAR(rig.step.FitDataDelay(t), 13000 - 500 * t / kNs, 0.5) << t;
  EXPECT_EQ(rig.step.FitDataDelay(7e-9), 14000);
}

// The whole step on boards of different curves: the driver's interpolation of the two tables
// gives codes whose delays on the board are the times asked, within the stated tolerance.
TEST(VexDelayCal, TheTablesGiveTheBoardsDelays) {
  constexpr double kToleranceNs = 0.05;
  for (uint64_t seed : {1ull, 2ull, 77ull, 1234567ull}) {
    Rig rig;
    const sim::sVexTimers board = sim::sVexTimers::Seeded(seed);
    rig.Timers(board);
    ASSERT_EQ(rig.step.Run(0), kCalPassed) << seed;
    EXPECT_EQ(rig.bench->calibratorMode, 1);
    EXPECT_FALSE(rig.Logged("Trying Clock Cal attempt number"));
    EXPECT_TRUE(rig.Logged("Minimum DAC Code = 7802"));
    EXPECT_GE(rig.step.ValidPoints(), cMainTrigDelayCal::kLeastValidPoints) << seed;
    EXPECT_LT(rig.step.DataCode(0), 0) << "timer B delays no less than about a nanosecond";
    for (double ns = 1.0; ns <= 22.0; ns += 0.25) {
      const int32_t a = cVelmarTrigDriver::TimeToDacCode(rig.block->clockDelayDac, ns * kNs);
      EXPECT_NEAR(board.ClockDelayNs(a), ns, kToleranceNs + (ns > 15 ? 0.05 : 0))
          << seed << " clock at " << ns;
      if (ns < 2.0) continue;  // below the data timer's shortest delay
      const int32_t b = cVelmarTrigDriver::TimeToDacCode(rig.block->dataDelayDac, ns * kNs);
      EXPECT_NEAR(board.DataDelayNs(b), ns, kToleranceNs) << seed << " data at " << ns;
    }
  }
}

// A data point the search cannot bracket fails the data pass, three times, and leaves both
// tables as they were; a clock point that cannot be measured fails the clock pass the same way.
TEST(VexDelayCal, AFailedPassKeepsTheTables) {
  const struct {
    const char* what;
    bool measureFails;
    double dataFloorNs;  // timer B's shortest delay
    const char* logged;
    const char* attempt;
  } cases[] = {
      {"data timer too slow", false, 5.0, "Binary Search Failed for a valid level of",
       "Trying Data Cal attempt number 3"},
      {"no measurement", true, 1.0, "Vexor Clock Delay Failed Acquire on Pt 0",
       "Trying Clock Cal attempt number 3"},
  };
  for (const auto& c : cases) {
    Rig rig;
    sim::sVexTimers board;
    board.dataFloorNs = c.dataFloorNs;
    rig.Timers(board);
    rig.bench->measureFails = c.measureFails;
    for (float& v : rig.block->clockDelayDac) v = 1;
    for (float& v : rig.block->dataDelayDac) v = 2;
    EXPECT_EQ(rig.step.Run(0), kCalFailed) << c.what;
    EXPECT_TRUE(rig.Logged(c.logged)) << c.what;
    EXPECT_TRUE(rig.Logged(c.attempt)) << c.what;
    EXPECT_EQ(rig.bench->endedDataPasses, rig.bench->dataPasses) << "the sweep back each time";
    for (int32_t i = 0; i < Velmar::kVelmarTimerTableSize; ++i) {
      EXPECT_EQ(rig.block->clockDelayDac[i], 1) << c.what;
      EXPECT_EQ(rig.block->dataDelayDac[i], 2) << c.what;
    }
  }
}

// A cancel, polled before every point of either pass, ends the step at once with its answer.
TEST(VexDelayCal, ACancelEndsTheStepWithItsAnswer) {
  for (int32_t cancelAt : {1, 20, 60}) {
    Rig rig;
    rig.Timers(sim::sVexTimers{});
    rig.bench->cancelAt = cancelAt;
    for (float& v : rig.block->clockDelayDac) v = 1;
    EXPECT_EQ(rig.step.Run(0), kCalAborted) << cancelAt;
    EXPECT_EQ(rig.bench->polls, cancelAt) << "no poll after the cancel";
    EXPECT_FALSE(rig.Logged("attempt number")) << cancelAt;
    EXPECT_EQ(rig.block->clockDelayDac[10], 1) << cancelAt;
    EXPECT_EQ(rig.bench->endedDataPasses, rig.bench->dataPasses) << cancelAt;
  }
}

// The threshold step runs on the first input only; it stores the skew within 2 ns, and puts the
// oscillator's calibrated tune code back however it ends.
TEST(VexThreshDelayCal, TheFirstInputsSkewWithin2Ns) {
  const struct {
    int32_t channel;
    bool measureFails;
    double skew;
    int32_t result;
    float stored;
    const char* logged;
  } cases[] = {{1, false, 0.8e-9, kCalPassed, 0.5f, nullptr},
               {3, false, 0.8e-9, kCalPassed, 0.5f, nullptr},
               {0, false, 0.8e-9, kCalPassed, 0.8e-9f, "Thresh Skew is 8.0"},
               {0, false, -1.9e-9, kCalPassed, 1.9e-9f, "Thresh Skew is 1.9"},
               {0, false, 2.5e-9, kCalFailed, 0.5f, "Skew greater than min thresh delay"},
               {0, true, 0, kCalFailed, 0.5f, "Failed Calibration"}};
  for (const auto& c : cases) {
    Rig rig;
    rig.block->trigThreshDelay = 0.5f;
    rig.bench->skew = c.skew;
    rig.bench->measureFails = c.measureFails;
    cMainTrigThreshDelayCal step;
    EXPECT_EQ(step.Run(c.channel), c.result) << c.channel << " " << c.skew;
    EXPECT_FLOAT_EQ(rig.block->trigThreshDelay, c.stored) << c.channel << " " << c.skew;
    if (c.channel != 0) {
      EXPECT_EQ(rig.bench->touches, 0) << "the other inputs leave the hardware alone";
      continue;
    }
    EXPECT_TRUE(rig.Logged(c.logged)) << c.logged;
    EXPECT_EQ(rig.bench->oscTune, 12368) << "the oscillator back at its calibrated code";
  }
}

}  // namespace velmar_vex_delay_cals_test
