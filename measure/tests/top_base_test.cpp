// Top, base and thresholds on scripted channel records, run in the order of a pass: the census
// fill, "MeasMinMax", "MeasTopBas", the thresholds, then the reporting types.
#include "measure/top_base.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "measure/meas_iterators.h"
#include "measure/measurement_settings.h"
#include "measure/tests/meas_record_fixture.h"

namespace top_base_test {

// Works on its own copy of `v` and returns it, so the result has to be assigned: calling it
// without using the result adds nothing.
std::vector<int16_t> Repeat(std::vector<int16_t> v, int16_t code, int32_t n) {
  v.insert(v.end(), n, code);
  return v;
}

// A square between -1000 and 1000 codes (1 mV each) with one overshoot spike on each level.
std::vector<int16_t> SquareWithSpikes() {
  // Each level is held by 60 samples in all and each spike code by 3, so the levels are clear
  // peaks of the census while the extremes lie 300 codes further out.
  std::vector<int16_t> v;
  for (int32_t cycle = 0; cycle < 3; ++cycle) {
    v = Repeat(v, -1000, 20);
    v.push_back(-1300);
    v = Repeat(v, 1000, 20);
    v.push_back(1300);
  }
  return v;
}

// A triangle from -100 to 100 codes, three times up and down.
std::vector<int16_t> Triangle() {
  std::vector<int16_t> v;
  for (int32_t cycle = 0; cycle < 3; ++cycle) {
    for (int32_t c = -100; c <= 100; ++c) v.push_back(static_cast<int16_t>(c));
    // The way down leaves out both ends: 100 was just written, and -100 comes from the next cycle
    // or from the line after the loop. Code 100 is therefore met 3 times and -100 4 times.
    for (int32_t c = 99; c > -100; --c) v.push_back(static_cast<int16_t>(c));
  }
  v.push_back(-100);
  return v;
}

// Each kernel finds its input in global state: the census and extremes in g_MeasScratch, the
// levels, threshold codes and statuses in g_MeasPassState. Pass fills these in the order they are
// needed, and a reporting type started with Run then only has to read them.
class TopBase : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasPassState = sMeasPassState{};
    Thresholds(0.1f, 0.5f, 0.9f, 0);
  }
  void TearDown() override {
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasPassState = sMeasPassState{};
    // This factor belongs to neither of the two structures above, so it has to be put back by
    // itself.
    g_TopBasePeakFactor = 4;
    cMeasRecordTest::TearDown();
  }
  // Writes entry 0 only, so the tests put their records on source 0. With `absolute` at 0 the
  // levels are fractions of the way from base to top, for example 0.25 between -1 V and 1 V is
  // -0.5 V; otherwise they are volts.
  static void Thresholds(float lower, float middle, float upper, int32_t absolute) {
    g_MeasurementSettings.lower[0] = lower;
    g_MeasurementSettings.middle[0] = middle;
    g_MeasurementSettings.upper[0] = upper;
    g_MeasurementSettings.absolute[0] = absolute;
  }
  static sMeasKernelInstance In(const cScopeSignal* s) {
    sMeasKernelInstance in;
    in.source = s->GetId();
    return in;
  }
  // A pass up to the thresholds with the given top-base method.
  void Pass(cScopeSignal* s, int32_t method) {
    SetFlags(s, kSignalCensusDone);
    auto fill = IterSlot<tCensusFillFn>(kSlotCensusFill + kSampleFormat16);
    ASSERT_NE(fill, nullptr);
    fill(s->GetId(), 0, Window(s).X().measureLast + 1, 1, 1);
    g_MeasScratch.censusStatus = 0;
    int32_t status = 99;
    double value = 0;
    ComputeMeasMinMax(In(s), &status, &value, 1);
    // The method is kept per source and must be in place before ComputeTopBase runs. The census
    // and the extremes before it do not depend on it.
    g_MeasurementSettings.auxDefinition[s->GetId()] = method;
    status = 99;
    ComputeTopBase(In(s), &status, &value, 1);
    EXPECT_EQ(status, kMeasWaitingForPartner);
    // The status is set back before each kernel, or the waiting status left by the one before
    // would satisfy the check.
    status = 99;
    // The two kinds of threshold have a kernel each, chosen by the source's own setting. Both need
    // the extremes; the percent kernel also needs top and base.
    if (g_MeasurementSettings.absolute[s->GetId()] != 0)
      ComputeThresholdsVolts(In(s), &status, &value, 1);
    else
      ComputeThresholdsPercent(In(s), &status, &value, 1);
    EXPECT_EQ(status, kMeasWaitingForPartner);
  }
  struct sResult {
    int32_t status = 99;
    double value = -99;
  };
  static sResult Run(tMeasComputeFn fn, const cScopeSignal* s) {
    sResult r;
    fn(In(s), &r.status, &r.value, 1);
    return r;
  }
};

TEST(ThresholdRounding, WholeCodesUpAndDown) {
  struct sCase {
    double level;
    int32_t hi, lo;
  } cases[] = {
      {5.0, 5, 5}, {5.3, 6, 5}, {5.0000005, 5, 5}, {-5.0, -5, -5},       {-5.3, -5, -6},
      {0.0, 0, 0}, {0.4, 1, 0}, {-0.4, 0, -1},     {-4.9999995, -4, -5},
  };
  for (const sCase& c : cases) {
    EXPECT_EQ(ThresholdHi(c.level), c.hi) << c.level;
    EXPECT_EQ(ThresholdLo(c.level), c.lo) << c.level;
  }
}

// Both histogram methods choose the codes met most often, so three spike samples do not outweigh
// the 60 samples of a level.
TEST_F(TopBase, SquareWithOvershootGivesItsFlatLevels) {
  cScopeSignal* s = Record(0, SquareWithSpikes());
  for (int32_t method : {kTopBaseStandard, kTopBaseHistogramOnly}) {
    Pass(s, method);
    EXPECT_EQ(g_MeasPassState.topStatus, 0);
    EXPECT_FLOAT_EQ(g_MeasPassState.topVolts, 1.0f) << method;
    EXPECT_FLOAT_EQ(g_MeasPassState.baseVolts, -1.0f) << method;
  }
  // The minimum and maximum method takes the spikes.
  Pass(s, kTopBaseMinMax);
  EXPECT_FLOAT_EQ(g_MeasPassState.topVolts, 1.3f);
  EXPECT_FLOAT_EQ(g_MeasPassState.baseVolts, -1.3f);
}

// No code of a triangle stands out in the census, so the standard method takes the extremes, 100
// codes or 0.1 V. The histogram-only method must still pick a peak.
TEST_F(TopBase, TriangleFallsBackToTheExtremesUnlessTheHistogramAloneDecides) {
  cScopeSignal* s = Record(0, Triangle());
  Pass(s, kTopBaseStandard);
  EXPECT_FLOAT_EQ(g_MeasPassState.topVolts, 0.1f);
  EXPECT_FLOAT_EQ(g_MeasPassState.baseVolts, -0.1f);
  // Every inner code is met six times: the highest and lowest of them win.
  Pass(s, kTopBaseHistogramOnly);
  EXPECT_FLOAT_EQ(g_MeasPassState.topVolts, 0.099f);
  EXPECT_FLOAT_EQ(g_MeasPassState.baseVolts, -0.099f);
}

// Four levels of 20 samples each leave the count undecided. The tie goes outwards on both sides,
// to 1000 rather than 900 and to -1000 rather than -900.
TEST_F(TopBase, EqualPeaksGiveTheHigherTopAndTheLowerBase) {
  std::vector<int16_t> v;
  v = Repeat(v, -1000, 20);
  v = Repeat(v, -900, 20);
  v = Repeat(v, 900, 20);
  v = Repeat(v, 1000, 20);
  cScopeSignal* s = Record(0, v);
  Pass(s, kTopBaseStandard);
  EXPECT_FLOAT_EQ(g_MeasPassState.topVolts, 1.0f);
  EXPECT_FLOAT_EQ(g_MeasPassState.baseVolts, -1.0f);
}

// A swing of 9 codes is too small to tell two levels apart. The status has to travel from top and
// base through the thresholds to all six reporting types, so that none of them shows a number.
TEST_F(TopBase, TooLittleAmplitudeReachesEveryLevel) {
  cScopeSignal* s = Record(0, {0, 9, 0, 9, 0, 9});
  Pass(s, kTopBaseStandard);
  EXPECT_EQ(g_MeasPassState.topStatus, kMeasTooLittleAmplitude);
  EXPECT_EQ(g_MeasPassState.baseStatus, kMeasTooLittleAmplitude);
  EXPECT_EQ(g_MeasPassState.thresholdStatus, kMeasTooLittleAmplitude);
  for (tMeasComputeFn fn :
       {MeasVTop, MeasVBase, MeasVAmplitude, MeasVUpper, MeasVMiddle, MeasVLower}) {
    EXPECT_EQ(Run(fn, s).status, kMeasTooLittleAmplitude);
  }
}

TEST_F(TopBase, ReportedLevelsOfASquare) {
  cScopeSignal* s = Record(0, SquareWithSpikes());
  // Between -1 V and 1 V these fractions give -1 + 0.25 x 2 = -0.5 V, then 0 V and 0.5 V.
  Thresholds(0.25f, 0.5f, 0.75f, 0);
  Pass(s, kTopBaseStandard);
  ASSERT_EQ(g_MeasPassState.thresholdStatus, 0);
  struct sCase {
    tMeasComputeFn fn;
    double volts;
  } cases[] = {{MeasVTop, 1.0},   {MeasVBase, -1.0},  {MeasVAmplitude, 2.0},
               {MeasVUpper, 0.5}, {MeasVMiddle, 0.0}, {MeasVLower, -0.5}};
  for (const sCase& c : cases) {
    const sResult r = Run(c.fn, s);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.value, c.volts, 1e-6);
  }
  // -500 is a whole code, so rounding up and rounding down agree and both lower codes are the
  // same.
  const sThresholdCodes& t = g_MeasPassState.codes;
  EXPECT_EQ(t.lowerHi, -500);
  EXPECT_EQ(t.lowerLo, -500);
  EXPECT_EQ(t.middleHi, 0);
  EXPECT_EQ(t.upperLo, 500);
}

TEST_F(TopBase, ThresholdStatuses) {
  // The limits are the extremes of the record, spikes included, at -1.3 V and 1.3 V. The percent
  // cases pass them by way of the flat levels: 1.2 gives -1 + 1.2 x 2 = 1.4 V and -0.2 gives -1.4
  // V. The levels 10.5, 11 and 11.5 codes are too close to be told apart.
  struct sCase {
    const char* what;
    float lower, middle, upper;
    int32_t absolute;
    int32_t status;
  } cases[] = {
      {"volts inside", -0.5f, 0.0f, 0.5f, 1, 0},
      {"volts lower 1 mV below the minimum", -1.301f, 0.0f, 0.5f, 1, kMeasBelowMinimum},
      {"volts upper above the maximum", -0.5f, 0.0f, 1.31f, 1, kMeasAboveMaximum},
      {"volts no whole code between", 0.0105f, 0.011f, 0.0115f, 1, kMeasNotACodeApart},
      {"volts lower and upper swapped", 0.5f, 0.0f, -0.5f, 1, kMeasNotACodeApart},
      {"percent above the maximum", 0.1f, 0.5f, 1.2f, 0, kMeasAboveMaximum},
      {"percent below the minimum", -0.2f, 0.5f, 0.9f, 0, kMeasBelowMinimum},
  };
  cScopeSignal* s = Record(0, SquareWithSpikes());
  for (const sCase& c : cases) {
    Thresholds(c.lower, c.middle, c.upper, c.absolute);
    Pass(s, kTopBaseStandard);
    EXPECT_EQ(g_MeasPassState.thresholdStatus, c.status) << c.what;
    // A reporting type has no status of its own here: it repeats that of the thresholds.
    const sResult r = Run(MeasVMiddle, s);
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

TEST_F(TopBase, CustomTopAndBase) {
  cScopeSignal* s = Record(0, SquareWithSpikes());
  // A custom level must lie within the record's extremes of -1.3 V and 1.3 V. One outside spoils
  // its own reading and the amplitude, but not the thresholds: for 1.5 V and -0.5 V the 90 % level
  // is -0.5 + 0.9 x 2 = 1.3 V, just on the maximum.
  struct sCase {
    float top, base;
    int32_t topStatus, baseStatus, amplitudeStatus, thresholdStatus;
  } cases[] = {
      {0.5f, -0.5f, 0, 0, 0, 0},
      {1.5f, -0.5f, kMeasCustomTopOutside, 0, kMeasCustomTopOutside, 0},
      {0.5f, -1.5f, 0, kMeasCustomBaseOutside, kMeasCustomBaseOutside, 0},
      {0.2f, 0.2f, 0, 0, 0, kMeasTooLittleAmplitude},  // top = base: no percent levels
  };
  for (const sCase& c : cases) {
    g_MeasurementSettings.auxA[0] = c.top;
    g_MeasurementSettings.auxB[0] = c.base;
    Pass(s, kTopBaseCustom);
    EXPECT_EQ(Run(MeasVTop, s).status, c.topStatus) << c.top;
    EXPECT_EQ(Run(MeasVBase, s).status, c.baseStatus) << c.base;
    const sResult amplitude = Run(MeasVAmplitude, s);
    EXPECT_EQ(amplitude.status, c.amplitudeStatus);
    // With top and base both at 0.2 V the amplitude is a valid 0, although the thresholds fail.
    if (c.amplitudeStatus == 0) {
      EXPECT_NEAR(amplitude.value, c.top - c.base, 1e-6);
    }
    EXPECT_EQ(g_MeasPassState.thresholdStatus, c.thresholdStatus);
  }
}

// A weak basis lowers the status but keeps the value, and the uncertainty carries over to the
// thresholds and the amplitude. The top is still exact because 60 is a multiple of the bin width:
// bin 15 x 4 = 60 codes, or 0.06 V.
TEST_F(TopBase, FewCensusBinsUnderACodeShiftAreAWeakBasis) {
  std::vector<int16_t> v;
  v = Repeat(v, 0, 20);
  v = Repeat(v, 60, 20);
  cScopeSignal* s = Record(0, v);
  Window(s).X().codeShift = 2;  // 60 codes are 15 bins, fewer than 20
  Pass(s, kTopBaseStandard);
  EXPECT_EQ(g_MeasPassState.topStatus, kMeasUncertain);
  EXPECT_EQ(g_MeasPassState.baseStatus, kMeasUncertain);
  EXPECT_FLOAT_EQ(g_MeasPassState.topVolts, 0.06f);
  EXPECT_FLOAT_EQ(g_MeasPassState.baseVolts, 0.0f);
  EXPECT_EQ(g_MeasPassState.thresholdStatus, kMeasUncertain);
  EXPECT_EQ(Run(MeasVAmplitude, s).status, kMeasUncertain);
}

// With a scale of zero, infinity or no number, codes and volts cannot be converted into each
// other. Both threshold kernels are tried, and each must end with a status of 4 or more and not
// with codes from such a division.
TEST_F(TopBase, AnUnusableScaleGivesNoLevels) {
  for (double increment :
       {0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    cScopeSignal* s = Record(0, SquareWithSpikes());
    for (int32_t w = 0; w < 2; ++w) s->SetVerticalIncrement(increment, w);
    for (int32_t absolute : {0, 1}) {
      // The levels are in order in either mode, so a failure can come only from the scale.
      Thresholds(absolute ? -0.5f : 0.1f, absolute ? 0.0f : 0.5f, absolute ? 0.5f : 0.9f, absolute);
      Pass(s, kTopBaseMinMax);
      EXPECT_GE(g_MeasPassState.thresholdStatus, 4) << increment << " " << absolute;
      EXPECT_GE(Run(MeasVUpper, s).status, 4);
    }
  }
}

TEST_F(TopBase, UnknownMethodOrMissingSourceGivesNoValue) {
  cScopeSignal* s = Record(0, SquareWithSpikes());
  // 7 stands for no known method. The pass still runs to its end, and the kernels answer that they
  // wait for a partner as usual; the failure shows only in the status kept for the top and in the
  // readings.
  Pass(s, 7);
  EXPECT_GE(g_MeasPassState.topStatus, 4);
  EXPECT_GE(Run(MeasVTop, s).status, 4);
  // A source number without a signal: both kernels have to record the failure in g_MeasPassState,
  // where the reporting types look for it.
  sMeasKernelInstance missing;
  missing.source = 999;
  int32_t status = 0;
  double value = 0;
  ComputeTopBase(missing, &status, &value, 1);
  EXPECT_GE(g_MeasPassState.topStatus, 4);
  ComputeThresholdsPercent(missing, &status, &value, 1);
  EXPECT_GE(g_MeasPassState.thresholdStatus, 4);
}

}  // namespace
