#include "calibration/trig_cal_if.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "calibration/tests/cal_fixtures.h"
#include "trigger/trig_driver.h"

namespace trig_cal_if_test {

// A DAC whose output a measurement function maps to a value; it records every code written.
struct sModelDac {
  std::function<float(int32_t)> response;
  std::vector<int32_t> writes;
  int32_t code = -1;
  // A code whose measurement fails (kDacCompareFailed), or -1.
  int32_t failingCode = -1;

  DacSetFn Setter() {
    return [this](int32_t, int32_t c) {
      code = c;
      writes.push_back(c);
    };
  }
  DacCompareFn Comparer() {
    return [this](int32_t, float target, float* measured) {
      if (code == failingCode) return kDacCompareFailed;
      *measured = response(code);
      return *measured > target ? kDacCompareAbove : kDacCompareNotAbove;
    };
  }
};

struct sSearchCase {
  const char* name;
  sDacRange range;
  float slope, intercept;  // the measurement at a code: slope x code + intercept
  float target;
  int32_t result;          // the search's answer
  int32_t nearestCode;     // with result 1: the code whose measurement lies nearest the target
};

TEST(DacSearch, FindsTheNearestCodeOrRefusesTheRange) {
  const sSearchCase cases[] = {
      // A 12-bit oscillator DAC, 0.1 MHz per code from 190 MHz: the target 200 MHz lies at 100.
      {"rising range", {4095, 0, 2048}, 1e5f, 1.9e8f, 2e8f, 1, 100},
      {"target between codes, nearer the upper", {4095, 0, 2048}, 1e5f, 1.9e8f, 2.00007e8f, 1, 101},
      // A DAC whose frequency falls with the code, searched from the top down.
      {"falling range", {0, 4095, -2048}, -1e5f, 4e8f, 2e8f, 1, 2000},
      {"low end already above", {4095, 0, 2048}, 1e5f, 2.1e8f, 2e8f, 0, 0},
      {"high end not above", {4095, 0, 2048}, 1e3f, 1e8f, 2e8f, 0, 0},
      {"a range of two codes", {1, 0, 1}, 1e5f, 1.9e8f, 1.9e8f + 5e4f, 0, 0},
      {"a step of zero", {4095, 0, 0}, 1e5f, 1.9e8f, 2e8f, 0, 0},
      {"a step of minus one", {0, 1, -1}, -1e5f, 1.9e8f, 1.9e8f - 5e4f, 0, 0},
  };
  for (const sSearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    sModelDac dac;
    dac.response = [&c](int32_t code) { return c.slope * code + c.intercept; };
    float measured = 0;
    int32_t code = -1;
    EXPECT_EQ(DacSearch(0, &c.range, dac.Setter(), dac.Comparer(), c.target, &measured, &code),
              c.result);
    if (c.result == 1) {
      // The halving ends on a pair of neighbouring codes: the better of the two, within one code
      // of the nearest.
      EXPECT_LE(std::abs(code - c.nearestCode), 1) << code;
      EXPECT_EQ(dac.code, code);
      EXPECT_FLOAT_EQ(measured, dac.response(code));
    }
  }
}

TEST(DacSearch, AStepUnderTwoWritesNothing) {
  for (int32_t step : {0, 1, -1}) {
    sModelDac dac;
    dac.response = [](int32_t code) { return static_cast<float>(code); };
    const sDacRange range{4, 0, step};
    float measured = 0;
    int32_t code = 0;
    EXPECT_EQ(DacSearch(0, &range, dac.Setter(), dac.Comparer(), 2.5f, &measured, &code), 0);
    EXPECT_TRUE(dac.writes.empty()) << "step " << step;
  }
}

TEST(DacSearch, AlwaysNotAboveFailsAtTheHighEndWithoutTouchingTheMiddle) {
  sModelDac dac;
  dac.response = [](int32_t) { return 1.0f; };
  const sDacRange range{4095, 0, 2048};
  float measured = 0;
  int32_t code = 0;
  EXPECT_EQ(DacSearch(0, &range, dac.Setter(), dac.Comparer(), 2.0f, &measured, &code), 0);
  EXPECT_EQ(dac.writes, (std::vector<int32_t>{0, 4095}));
}

// Ten units per code over 0..7: the last step compares codes whose measurements lie equally far
// from the target.
TEST(DacSearch, EqualDistancesFollowTheLastComparison) {
  struct sTie {
    float target;
    int32_t expectedCode;
    float expectedMeasured;
  } const ties[] = {
      // The search ends comparing 2 (20) and 3 (30, above 25): the new code wins.
      {25.0f, 3, 30.0f},
      // It ends comparing 6 (60) and 5 (50, not above 55): the previous code wins and is set
      // back.
      {55.0f, 6, 60.0f},
  };
  for (const sTie& t : ties) {
    SCOPED_TRACE(t.target);
    sModelDac dac;
    dac.response = [](int32_t code) { return 10.0f * code; };
    const sDacRange range{7, 0, 4};
    float measured = 0;
    int32_t code = -1;
    ASSERT_EQ(DacSearch(0, &range, dac.Setter(), dac.Comparer(), t.target, &measured, &code), 1);
    EXPECT_EQ(code, t.expectedCode);
    EXPECT_EQ(dac.code, t.expectedCode);
    EXPECT_FLOAT_EQ(measured, t.expectedMeasured);
  }
}

TEST(DacSearch, AFailedMeasurementCountsAsNotAbove) {
  sModelDac dac;
  dac.response = [](int32_t code) { return 10.0f * code; };
  dac.failingCode = 4;  // the first middle code: the search must go up from there
  const sDacRange range{7, 0, 4};
  float measured = 0;
  int32_t code = -1;
  ASSERT_EQ(DacSearch(0, &range, dac.Setter(), dac.Comparer(), 25.0f, &measured, &code), 1);
  ASSERT_GE(dac.writes.size(), 4u);
  EXPECT_EQ(dac.writes[3], 6);
}

using DacSearchInCal = caltest::CalTest;

TEST_F(DacSearchInCal, ACancelledProgressEndsTheSearch) {
  static int32_t polls = 0;
  polls = 0;
  caltest::cDummyMgr mgr;
  cCalMgr* const saved = g_pCalMgr;
  g_pCalMgr = &mgr;
  mgr.SetLogWindowAndProgress(nullptr, [](int32_t) {
    ++polls;
    return kCalAborted;
  });
  sModelDac dac;
  dac.response = [](int32_t code) { return static_cast<float>(code); };
  const sDacRange range{4095, 0, 2048};
  float measured = 0;
  int32_t code = 0;
  EXPECT_EQ(DacSearch(0, &range, dac.Setter(), dac.Comparer(), 1000.5f, &measured, &code), 0);
  EXPECT_EQ(polls, 1);
  // Low, high, the first middle code and the first halving: nothing after the cancel.
  EXPECT_EQ(dac.writes.size(), 4u);
  g_pCalMgr = saved;
}

class cDelayDriver : public cTrigDriver {
 public:
  float GetTrigDelayOffset() override { return 2.5e-9f; }
};

TEST(TrigSourceDelay, EachKindOfSourceHasItsCorrection) {
  cDelayDriver driver;
  cTrigDriver* const saved = g_pTrigDriver;
  g_pTrigDriver = &driver;
  struct {
    int32_t source;
    float delay;
  } const cases[] = {{-1, 0.0f}, {kTrigSourceAux, 0.0f}, {0, -2.5e-9f}, {3, -2.5e-9f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(GetTrigSourceDelay(c.source), c.delay) << c.source;
  g_pTrigDriver = saved;
}

TEST(TrigCalIF, TheBaseAnswersTheVelmarTuningSetUp) {
  cTrigCalIF& t = TrigCalIF();
  float out = 0;
  EXPECT_FLOAT_EQ(t.TuneOffset(0, 4095, 2048, &out), -0.125f);
  EXPECT_FLOAT_EQ(out, -0.125f);
  EXPECT_FLOAT_EQ(t.TuneScale(-0.125f), 0.5f);
  EXPECT_FLOAT_EQ(t.TuneSampleRate(), 4e9f);
  EXPECT_EQ(t.Osc1DacLow(), 0);
  EXPECT_EQ(t.Osc1DacHigh(), 4095);
  EXPECT_EQ(t.Osc2DacLow(), 256);
  EXPECT_EQ(t.Osc2DacHigh(), 4095);
}

}  // namespace trig_cal_if_test
