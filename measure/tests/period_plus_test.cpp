// Period++ and T Volt through the analyzer's pass: regular periods, narrow pulses of either sign
// and either entry, the averaging span, and T Volt's level checks, time and thresholds.
#include "measure/period_plus.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "measure/statistic_kernels.h"
#include "measure/tests/time_meas_fixture.h"

namespace period_plus_test {

class PeriodPlus : public cTimeMeasTest {
 protected:
  void Drop() { RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0); }
};

TEST_F(PeriodPlus, PeriodsAndNarrowPulses) {
  struct sCase {
    const char* name;
    std::vector<int16_t> record;
    double span;  // averaging span, samples
    int32_t status;
    double value;        // samples
    double periodValue;  // samples
  } cases[] = {
      {"square", Pulses(6, 49, 49, 1), 0.0, 0, 100.0, 100.0},
      {"averaged", Pulses(8, 49, 49, 1), 350.0, 0, 100.0, 100.0},
      // 5 % positive pulses: low 93, up 2, high 3, down 2; the rise crosses at 93.5, the fall
      // at 98.5.
      {"positive", Pulses(6, 93, 3, 2), 0.0, -2, 5.0, 0.0},
      // Entered inside the pulse: the low interval before it is the period value.
      {"inside", Pulses(6, 93, 3, 2, true), 0.0, -2, 5.0, 95.0},
      {"negative", Pulses(6, 3, 93, 2, true), 0.0, -1, 5.0, 0.0},
      {"one edge", Step(true, 50, 2), 0.0, 5, 0.0, 0.0},
  };
  for (const sCase& c : cases) {
    ASSERT_NE(Channel(0, c.record), nullptr) << c.name;
    sMeasInstance* i = Owned(0, 63, Block(1, 1, 3, kMeasNoTime, c.span));
    ASSERT_NE(i, nullptr);
    i->markerLink = 1;
    g_MeasPassState.periodValue = -1.0;
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status) << c.name;
    EXPECT_NEAR(i->lastValue, c.value * 1e-6, 1e-12) << c.name;
    if (c.status < 4) {
      EXPECT_NEAR(g_MeasPassState.periodValue, c.periodValue * 1e-6, 1e-12) << c.name;
      EXPECT_EQ(g_MeasPassState.periodStatus, c.status) << c.name;
      EXPECT_EQ(g_MarkerRequest.request, kMarkerTimesValid | kMarkerLevelsValid);
    }
    if (c.span > 0.0) {
      // 3.5 periods are covered by four: three further edges were walked.
      EXPECT_EQ(EdgeTable(2)[0][0].number, 3u) << c.name;
    }
    Drop();
  }
}

TEST_F(PeriodPlus, WithoutParametersTheWholeRecordIsAveraged) {
  // Four periods of 100 samples, then one of 140: rises cross at 49, 149, 249, 349, 449, 589.
  std::vector<int16_t> v = Pulses(4, 49, 49, 1);
  v.push_back(0);
  v.insert(v.end(), 69, kHigh);
  v.push_back(0);
  v.insert(v.end(), 69, kLow);
  v.push_back(0);
  v.insert(v.end(), 49, kHigh);
  ASSERT_NE(Channel(0, v), nullptr);
  ASSERT_NE(Owned(0, 63, Block(1, 1)), nullptr);  // the prerequisites and their pass state
  Measure(0);
  sMeasInstance bare;
  bare.type = 63;
  bare.source = 0;
  int32_t status = -9;
  double value = 0.0;
  MeasPeriodPlus(&bare, &status, &value, 1);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(value, 108e-6, 1e-12);  // every period of the record
  Drop();
}

TEST_F(PeriodPlus, TheAutoscaleEvaluationGetsAnAnswer) {
  ASSERT_NE(Channel(0, Pulses(6, 93, 3, 2)), nullptr);
  cMeasureEngine engine;
  sMeasurementResult r;
  sMeasurementSideResults side;
  engine.EvaluateMeasurement(kMeasDefPeriodPlus, 0, nullptr, &r, &side);
  EXPECT_EQ(r.status, kMeasStatusEdgeOnlyB);
  EXPECT_NEAR(r.value, 5e-6, 1e-12);
  EXPECT_NEAR(side.edgeTime, 93.5e-6, 1e-8);  // the pulse starts there
  ASSERT_NE(Channel(0, Pulses(6, 49, 49, 1)), nullptr);
  engine.EvaluateMeasurement(kMeasDefPeriodPlus, 0, nullptr, &r, &side);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.value, 100e-6, 1e-12);
}

TEST_F(PeriodPlus, TimeAtVoltage) {
  // -1 V to 1 V over 25 steps of 80 mV from sample 50 on: 0.5 V lies at 67.75 samples.
  const std::vector<int16_t> v = Step(true, 50, 24);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct sCase {
    double level;
    int32_t edge, slope;
    int32_t status;
    double time;
  } cases[] = {
      {0.5, 1, 2, 0, 67.75e-6},   {0.5, 1, 1, 0, 67.75e-6},
      {1.0, 1, 2, 5, 0.0},  // the top itself: no edge crosses it
      {1.0 + 1e-6, 1, 2, 9, 0.0}, {-1.0 - 1e-6, 1, 2, 9, 0.0},
      {nan, 1, 2, 9, 0.0},        {0.5, 2, 2, 5, 0.0},  // no second rising edge
      {0.5, 1, 3, 5, 0.0},        {0.5, 0, 2, 5, 0.0},
      {0.5, -3, 1, 5, 0.0},
  };
  ASSERT_NE(Channel(0, v), nullptr);
  const sThresholdCodes before = {-900, -901, 10, 9, 900, 899};
  for (const sCase& c : cases) {
    sMeasInstance* i = Owned(0, 41, Block(c.edge, c.slope, 3, kMeasNoTime, c.level));
    ASSERT_NE(i, nullptr);
    i->markerLink = 1;
    g_MeasPassState.codes = before;
    g_MeasPassState.middleLevel = 9.5;
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status) << c.level << " " << c.edge << " " << c.slope;
    EXPECT_NEAR(i->lastValue, c.time, 1e-12) << c.level << " " << c.edge << " " << c.slope;
    // The pass's thresholds are back.
    const sThresholdCodes& k = g_MeasPassState.codes;
    EXPECT_EQ(k.lowerLo, before.lowerLo);
    EXPECT_EQ(k.lowerHi, before.lowerHi);
    EXPECT_EQ(k.middleHi, before.middleHi);
    EXPECT_EQ(k.middleLo, before.middleLo);
    EXPECT_EQ(k.upperHi, before.upperHi);
    EXPECT_EQ(k.upperLo, before.upperLo);
    EXPECT_EQ(g_MeasPassState.middleLevel, 9.5);
    if (c.status == 0) {
      EXPECT_EQ(g_SettingsEcho.slope, 2);
    }
    Drop();
  }
}

TEST_F(PeriodPlus, TimeAtVoltageAcceptsTheMaximumAndNeedsAScale) {
  cScopeSignal* s = Channel(0, Step(true, 50, 24));
  ASSERT_NE(s, nullptr);
  sMeasInstance* i = Owned(0, 41, Block(1, 2, 3, kMeasNoTime, 0.0));
  ASSERT_NE(i, nullptr);
  Measure(0);
  ASSERT_EQ(i->lastStatus, 0);
  // The level exactly at the maximum passes the range check (and finds no crossing).
  SetAuxValue1(*i->params, static_cast<double>(g_MeasScratch.vMax));
  int32_t status = -9;
  double value = 0.0;
  MeasTimeAtVoltage(i, &status, &value, 1);
  EXPECT_NE(status, 9);
  SetAuxValue1(*i->params, static_cast<double>(g_MeasScratch.vMax) + 1e-6);
  MeasTimeAtVoltage(i, &status, &value, 1);
  EXPECT_EQ(status, 9);
  SetAuxValue1(*i->params, 0.0);
  for (double increment : {0.0, std::numeric_limits<double>::infinity()}) {
    for (int32_t w = 0; w < 2; ++w) s->SetVerticalIncrement(increment, w);
    status = -9;
    MeasTimeAtVoltage(i, &status, &value, 1);
    EXPECT_GE(status, 4) << increment;
  }
  sMeasInstance bare;
  bare.type = 41;
  MeasTimeAtVoltage(&bare, &status, &value, 1);
  EXPECT_EQ(status, 4);
  RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
}

TEST(TimeAtVoltageThresholds, PairsAroundALevel) {
  struct sCase {
    float level;
    double span;
    sThresholdCodes codes;
  } cases[] = {
      {50.0f, 100.0, {45, 44, 50, 50, 55, 55}},
      {50.5f, 100.0, {46, 45, 51, 50, 56, 55}},
      // The band in single precision is a hair over 2 codes.
      {-20.0f, 40.0, {-22, -22, -20, -20, -17, -18}},
  };
  for (const sCase& c : cases) {
    const sThresholdCodes k = ThresholdsAroundLevel(c.level, c.span);
    EXPECT_EQ(k.lowerHi, c.codes.lowerHi) << c.level;
    EXPECT_EQ(k.lowerLo, c.codes.lowerLo) << c.level;
    EXPECT_EQ(k.middleHi, c.codes.middleHi) << c.level;
    EXPECT_EQ(k.middleLo, c.codes.middleLo) << c.level;
    EXPECT_EQ(k.upperHi, c.codes.upperHi) << c.level;
    EXPECT_EQ(k.upperLo, c.codes.upperLo) << c.level;
  }
}

}  // namespace
