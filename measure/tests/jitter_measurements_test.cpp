// The jitter measurements through the analyzer's pass on records whose edges cross the middle
// level at scripted positions (straight ramps of 4 samples between -1 V and 1 V, so an edge's
// middle crossing is its scripted position within a few thousandths of a sample): cycle-to-cycle
// and N-cycle jitter, widths and duty, clock TIE, unit interval and data rate, setup and hold
// time; the unit-interval estimator's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "measure/clock_tie.h"
#include "measure/cycle_jitter.h"
#include "measure/meas_evaluation.h"
#include "measure/result_units.h"
#include "measure/setup_hold.h"
#include "measure/tests/time_meas_fixture.h"
#include "measure/unit_interval.h"

namespace jitter_measurements_test {

// Measures synthetic clocks and data whose edge times are known, so that each expected value can
// be written as arithmetic on those times. A test places a measurement on a channel record, runs
// the analyzer's pass for that source with Measure, and then reads the instance's last status and
// value, the per-edge arrays, the worst-case snapshot or the echoed clock rate. All-edges mode has
// to be set before a measurement is placed. Edge times are in samples and become seconds through
// this interval; the list of found edges is shared between tests and is emptied around each one.
constexpr double kDt = 1e-9;
// The scripted crossings are met within this share of a sample.
constexpr double kCrossingTolerance = 0.01;

class Jitter : public cTimeMeasTest {
 protected:
  // The all-edges flag is set before any measurement is placed, because an instance already
  // carries its mode when Place returns. A test for the other mode clears the flag itself first.
  void SetUp() override {
    cTimeMeasTest::SetUp();
    g_MeasAnalysisFlags.measureAllEdges = 1;
    ForgetSharedList();
  }
  void TearDown() override {
    ForgetSharedList();
    cTimeMeasTest::TearDown();
  }
  // The shared list keeps no edges of another test's records.
  static void ForgetSharedList() {
    // Emptying both counts and setting the source to -1 keeps edges found on one test's record
    // from being taken for those of the next, which uses the same channel numbers.
    if (sEdgeList* l = ActiveEdgeList()) {
      l->risingCount = l->fallingCount = 0;
      l->source = -1;
    }
  }
  // Writes the record, shows all of it and attaches one measurement to the source. The pointer may
  // be null after a failed EXPECT, so callers assert on it before they measure.
  sMeasInstance* Place(int32_t source, int32_t type, const std::vector<int16_t>& record,
                       const sMeasCallerParams& block) {
    EXPECT_NE(Channel(source, record, kDt), nullptr);
    Shown(source, 0, static_cast<int32_t>(record.size()) - 1);
    sMeasInstance* i = Owned(source, type, block);
    EXPECT_NE(i, nullptr);
    if (i != nullptr) {
      i->functionUsers = 1;
      i->markerTracking = 1;
    }
    return i;
  }
  // Slope 1 is both, 2 rising and 3 falling. The meaning of the two further words depends on the
  // type: N and the start edge for N-cycle jitter (145), while for clock TIE (153) word 2 chooses
  // the units and `aux1` carries the clock frequency.
  static sMeasCallerParams Words(int32_t slope, int32_t word2, int32_t word3, double aux1 = 0.0) {
    sMeasCallerParams b = Block(1, slope, 3, kMeasNoTime, aux1);
    b.words[2] = word2;
    b.words[3] = word3;
    return b;
  }
  // Removes the placed measurement so that the next case in a loop starts with an instance of its
  // own.
  void Drop() { RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0); }
  // Returns a copy, so the values outlive Drop and the next pass, which overwrite the shared
  // arrays. Only the first `g_EdgeValueCount` entries belong to the latest walk.
  static std::vector<float> Values() {
    return std::vector<float>(PerEdgeResults().value, PerEdgeResults().value + g_EdgeValueCount);
  }
};

// Every other edge of a clock with edges at k x half + jitter[k].
std::vector<double> Clock(double first, double half, const std::vector<double>& jitter) {
  std::vector<double> t;
  // The length of `jitter` sets the number of edges. Records built from these times start with a
  // rising edge by default, so even entries rise and odd ones fall.
  for (size_t k = 0; k < jitter.size(); ++k) t.push_back(first + half * k + jitter[k]);
  return t;
}

TEST_F(Jitter, CycleJitterTable) {
  const double tol = kCrossingTolerance * kDt * 2;
  // Rising edges at r1..r3 with falling edges between them.
  const std::vector<double> three = {20.0, 41.3, 60.0, 83.9, 100.0};  // rising 20, 60, 100
  // A clock whose first edge falls: rising at 31, 70.4, 111; falling at 12, 50, 90.2, 131.
  const std::vector<double> fallFirst = {12.0, 31.0, 50.0, 70.4, 90.2, 111.0, 131.0};
  // The six rising edges lie at 20, 60.7, 99.6, 141.1, 180 and 220.3. With N = 2 the first value
  // is (180 - 99.6) - (99.6 - 20) = 0.8 samples and the second is (220.3 - 141.1) - (141.1 - 60.7)
  // = -1.2.
  const std::vector<double> six = Clock(20.0, 20.0, {0, 0, 0.7, 0, -0.4, 0, 1.1, 0, 0, 0, 0.3, 0});
  // Each value is the change from one cycle, group or width to the next. For +width in the record
  // that starts with a falling edge, the edge at 12 has no rising partner before it and is left
  // out: (90.2 - 70.4) - (50 - 31) = 0.8 samples. A start of 3 with N = 2 needs 3 + 4 = 7 edges
  // where there are six, which gives status 5, while an N of 0 or less gives 4.
  struct sCase {
    const char* what;
    int32_t type;
    std::vector<double> edges;
    bool fallingFirst;
    sMeasCallerParams block;
    int32_t status;
    std::vector<double> values;  // seconds (percent for duty)
  } cases[] = {
      {"three rising edges give one value",
       141,
       three,
       false,
       Words(2, 0, 0),
       0,
       {((100.0 - 60.0) - (60.0 - 20.0)) * kDt}},
      {"N-cycle from start 0 begins at the first edge",
       145,
       six,
       false,
       Words(2, 2, 0),
       0,
       {((six[8] - six[4]) - (six[4] - six[0])) * kDt,
        ((six[10] - six[6]) - (six[6] - six[2])) * kDt}},
      {"N-cycle with S + 2N beyond the edges", 145, six, false, Words(2, 2, 3), 5, {}},
      {"N-cycle with N of 0", 145, six, false, Words(2, 0, 1), 4, {}},
      {"N-cycle with a negative N", 145, six, false, Words(2, -3, 1), 4, {}},
      {"+width pairs each rising edge with the falling one after it",
       151,
       fallFirst,
       true,
       Words(1, 0, 0),
       0,
       {((90.2 - 70.4) - (50.0 - 31.0)) * kDt, ((131.0 - 111.0) - (90.2 - 70.4)) * kDt}},
      {"-width of the same record",
       152,
       fallFirst,
       true,
       Words(1, 0, 0),
       0,
       {((70.4 - 50.0) - (31.0 - 12.0)) * kDt, ((111.0 - 90.2) - (70.4 - 50.0)) * kDt}},
      {"slope Both takes the first edge's slope (falling)",
       141,
       fallFirst,
       true,
       Words(1, 0, 0),
       0,
       {((90.2 - 50.0) - (50.0 - 12.0)) * kDt, ((131.0 - 90.2) - (90.2 - 50.0)) * kDt}},
      {"duty on rising edges",
       150,
       six,
       false,
       Words(2, 0, 0),
       0,
       {((six[3] - six[2]) / (six[4] - six[2]) - (six[1] - six[0]) / (six[2] - six[0])) * 100,
        ((six[5] - six[4]) / (six[6] - six[4]) - (six[3] - six[2]) / (six[4] - six[2])) * 100}},
  };
  for (const sCase& c : cases) {
    sMeasInstance* i = Place(0, c.type, EdgesAt(c.edges, 260, c.fallingFirst), c.block);
    ASSERT_NE(i, nullptr) << c.what;
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status) << c.what;
    if (c.status == 0) {
      const std::vector<float> got = Values();
      // Some rows list only the leading values, so a longer result is accepted here; the types
      // whose rows are complete are held to the exact count below.
      ASSERT_GE(got.size(), c.values.size()) << c.what;
      // Duty is in percent and not in seconds, so it needs a tolerance of its own: 100 / 20 x 0.01
      // x 4 = 0.2 points.
      const double unit = c.type == 150 ? 100.0 / 20.0 * kCrossingTolerance * 4 : tol;
      for (size_t k = 0; k < c.values.size(); ++k)
        EXPECT_NEAR(got[k], c.values[k], unit) << c.what << " value " << k;
      // The instance reports the first value of the walk, not the last one or a mean.
      EXPECT_NEAR(i->lastValue, c.values[0], unit) << c.what;
      if (c.type == 141 || c.type == 151) {
        EXPECT_EQ(got.size(), c.values.size()) << c.what;
      }
    }
    Drop();
  }
}

TEST_F(Jitter, NCycleCountsAndSpans) {
  const std::vector<double> t = Clock(20.0, 20.0, {0, 0, 0.7, 0, -0.4, 0, 1.1, 0, 0, 0, 0.3, 0});
  sMeasInstance* i = Place(0, 145, EdgesAt(t, 260), Words(2, 2, 0));
  ASSERT_NE(i, nullptr);
  Measure(0);
  ASSERT_EQ(i->lastStatus, 0);
  EXPECT_EQ(g_EdgeValueCount, 2);  // six rising edges, groups of two: starts at 1 and 2
  // A value is placed at the edge its two groups share, rounded to the nearest sample: 99.6 gives
  // 100.
  EXPECT_EQ(PerEdgeResults().position[0], static_cast<int32_t>(t[4] + 0.5));
  const sWorstCase w = WorstCaseSnapshot();
  // The largest value is the first: its second group runs from rising edge 3 to 5.
  EXPECT_NEAR(w.largestSpan, 1.2 * (t[8] - t[4]) * kDt, 1e-12);
}

TEST_F(Jitter, WorstCaseSpansOfCycleAndDuty) {
  // The rising edges lie at 20, 60, 102 and 140, so the periods are 40, 42 and 38 and their
  // changes +2 and -4. The duties are 50, 47.6 and 47.4 percent, so both changes are negative and
  // the largest is the smaller drop, which ends in the third cycle. Hence spans of 2 x 42 and 2 x
  // 38 samples.
  const std::vector<double> t = Clock(20.0, 20.0, {0, 0, 0, 0, 2.0, 0, 0, 0});
  struct sCase {
    int32_t type;
    double span;  // of the largest value
  } cases[] = {
      {141, 2 * (t[4] - t[2]) * kDt},  // the late edge lengthens the second cycle
      {150, 2 * (t[6] - t[4]) * kDt},  // the third cycle's duty falls least
  };
  for (const sCase& c : cases) {
    sMeasInstance* i = Place(0, c.type, EdgesAt(t, 200), Words(2, 0, 0));
    ASSERT_NE(i, nullptr);
    Measure(0);
    ASSERT_EQ(i->lastStatus, 0) << c.type;
    EXPECT_NEAR(WorstCaseSnapshot().largestSpan, c.span, 1e-11) << c.type;
    Drop();
  }
}

TEST_F(Jitter, DutyOfASymmetricClockIsTheSameOnBothSlopes) {
  const std::vector<double> t = Clock(20.0, 20.0, std::vector<double>(10, 0.0));
  std::vector<std::vector<float>> got;
  for (int32_t slope : {2, 3}) {
    sMeasInstance* i = Place(0, 150, EdgesAt(t, 260), Words(slope, 0, 0));
    ASSERT_NE(i, nullptr);
    Measure(0);
    EXPECT_EQ(i->lastStatus, 0) << slope;
    got.push_back(Values());
    Drop();
  }
  // Ten edges give five of each slope, hence four full periods and three changes between them.
  ASSERT_EQ(got[0].size(), 3u);
  ASSERT_EQ(got[1].size(), got[0].size());
  for (size_t k = 0; k < got[0].size(); ++k) {
    EXPECT_NEAR(got[0][k], 0.0, 0.05);
    EXPECT_NEAR(got[1][k], got[0][k], 0.05);
  }
}

TEST_F(Jitter, OutsideJitterModeEveryTypeGives39) {
  // Must come before Place, since the mode is fixed there; the assertion on `allEdgesMode` checks
  // it ahead of the pass.
  g_MeasAnalysisFlags.measureAllEdges = 0;
  // The record itself is good, so status 39 can come only from the mode.
  const std::vector<double> t = Clock(20.0, 20.0, std::vector<double>(8, 0.0));
  for (int32_t type : {141, 145, 146, 147, 150, 151, 152, 153}) {
    sMeasInstance* i = Place(0, type, EdgesAt(t, 200), Words(2, 1, 0));
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(i->allEdgesMode, 0);
    Measure(0);
    EXPECT_EQ(i->lastStatus, 39) << type;
    Drop();
  }
}

TEST_F(Jitter, AOneShotEvaluationMeasuresEveryEdgeWhileAllEdgesAreOn) {
  // Rising edges at 20, 60.5, 100 and 140: periods of 40.5, 39.5 and 40 samples.
  const std::vector<double> t = Clock(20.0, 20.0, {0, 0, 0.5, 0, 0, 0, 0, 0});
  ASSERT_NE(Channel(0, EdgesAt(t, 200), kDt), nullptr);
  Shown(0, 0, 199);
  const sMeasCallerParams b = Words(2, 0, 0);
  for (int32_t on : {0, 1}) {
    // No instance is placed here, so the flag takes effect from one call to the next.
    g_MeasAnalysisFlags.measureAllEdges = on;
    sMeasResultCell cell;
    cell.status = 99;
    EvaluateMeasurement(0, 0, 0, 141, 2, 2, 3, &cell, &b, &b);
    EXPECT_EQ(cell.status, on ? 0 : 39) << on;
    if (on) {
      // The first change of period is 39.5 - 40.5 = -1 sample.
      EXPECT_NEAR(cell.value, -1.0 * kDt, kCrossingTolerance * kDt);
    }
  }
}

// ---- clock TIE ----

class ClockTie : public Jitter {
 protected:
  // 60 rising edges 23.37 samples apart (falling halfway), from sample 15.2.
  static constexpr double kPeriod = 23.37;
  // The period is not a whole number of samples, so the crossings fall at varying fractions of a
  // sample. The last of the 120 edges lies near 1405.7, inside the 1420-sample record.
  std::vector<double> Edges() const {
    return Clock(15.2, kPeriod / 2, std::vector<double>(120, 0.0));
  }
  // A frequency of 0 asks for the clock to be fitted to the edges, and slope 2 uses the rising
  // ones alone.
  sMeasInstance* Tie(double frequency, int32_t units = 0, int32_t slope = 2) {
    return Place(0, 153, EdgesAt(Edges(), 1420), Words(slope, units, 1, frequency));
  }
};

TEST_F(ClockTie, TheTrueFrequencyCentresTheErrorsOnZero) {
  sMeasInstance* i = Tie(1.0 / (kPeriod * kDt));
  ASSERT_NE(i, nullptr);
  Measure(0);
  ASSERT_EQ(i->lastStatus, 0);
  EXPECT_GE(g_EdgeValueCount, 59);
  // The mean is held to a thousandth of a sample, ten times tighter than the single errors below,
  // so a constant offset cannot hide within the tolerance of the edges.
  EXPECT_LT(std::fabs(EdgeStatisticsMean(i->statistics)), 0.001 * kDt);
  for (float v : Values()) EXPECT_LT(std::fabs(v), kCrossingTolerance * kDt);
  EXPECT_NEAR(g_SettingsEcho.clockRate, 1.0 / (kPeriod * kDt), 1e-3);
}

TEST_F(ClockTie, WithoutAFrequencyTheSpacingIsFitted) {
  // With slope 1 both edges are compared with the clock, giving 120 values in place of 60, yet the
  // echoed rate must remain that of the full period and not double.
  for (int32_t slope : {2, 1}) {
    sMeasInstance* i = Tie(0.0, 0, slope);
    ASSERT_NE(i, nullptr);
    Measure(0);
    ASSERT_EQ(i->lastStatus, 0) << slope;
    const double truth = 1.0 / (kPeriod * kDt);
    EXPECT_NEAR(g_SettingsEcho.clockRate / truth, 1.0, 1e-6) << slope;
    EXPECT_EQ(g_EdgeValueCount, slope == 1 ? 120 : 60) << slope;
    Drop();
  }
}

TEST_F(ClockTie, UnitIntervalsDivideBySpacing) {
  // A clock with one late edge: its error in seconds and in unit intervals.
  std::vector<double> t = Edges();
  // Entry 40 is a rising edge, so the measured slope sees it. A delay of 1.5 samples is about
  // 0.064 of the 23.37-sample interval.
  t[40] += 1.5;
  const double f = 1.0 / (kPeriod * kDt);
  std::vector<float> seconds, intervals;
  for (int32_t units : {0, kTieUnitIntervals}) {
    sMeasInstance* i = Place(0, 153, EdgesAt(t, 1420), Words(2, units, 1, f));
    ASSERT_NE(i, nullptr);
    Measure(0);
    ASSERT_EQ(i->lastStatus, 0);
    (units == 0 ? seconds : intervals) = Values();
    Drop();
  }
  // The two passes must give the same number of values, since they are compared one by one.
  ASSERT_EQ(seconds.size(), intervals.size());
  for (size_t k = 0; k < seconds.size(); ++k)
    EXPECT_NEAR(intervals[k], seconds[k] / (kPeriod * kDt), 1e-5) << k;
}

TEST_F(ClockTie, BadClockFrequenciesAndIntervalsGiveFour) {
  // Three unusable frequencies with a good interval, then a good frequency with an interval of 0.
  struct sCase {
    double frequency;
    double interval;
  } cases[] = {{-1e6, kDt}, {std::nan(""), kDt}, {INFINITY, kDt}, {1e6, 0.0}};
  for (const sCase& c : cases) {
    sMeasInstance* i = Tie(c.frequency);
    ASSERT_NE(i, nullptr);
    Measure(0);  // the edges are found on the good record first
    // Both contexts get the bad interval, so it does not matter which one the computation reads.
    // Place writes the record again with the good interval for the next case.
    for (int32_t w = 0; w < 2; ++w) g_pSignalMgr->Signal(0)->SetSampleInterval(c.interval, w);
    // The starting values differ from the expected ones, so the checks show that a rejected clock
    // still writes both the status and a value of 0.
    int32_t status = -9;
    double value = 7.0;
    CallMeasCompute(i, &status, &value, 1);
    EXPECT_EQ(status, 4) << c.frequency << " " << c.interval;
    EXPECT_EQ(value, 0.0);
    Drop();
  }
}

// ---- unit interval and data rate ----

TEST(UnitIntervalEstimator, RestartsAveragesAndCountsRuns) {
  // Intervals are in samples. A run enters the average once, as its length per bit: 30.6 is three
  // bits of 10.2, so the estimate is (10 + 10.2 + 10) / 3 = 10.07, where weighting by bits would
  // give 10.12. An interval of 0 is accepted but changes nothing.
  struct sCase {
    const char* what;
    std::vector<double> intervals;
    double estimate;
  } cases[] = {
      {"a three-bit first interval restarts at the one-bit ones", {30.0, 10.0, 10.0}, 10.0},
      {"one-bit intervals are averaged", {10.0, 11.0, 9.0, 10.0}, 10.0},
      {"a run counts as whole bits", {10.0, 30.6, 10.0}, (10.0 + 10.2 + 10.0) / 3},
      {"coincident edges are passed over", {0.0, 10.0, 0.0, 10.0}, 10.0},
  };
  for (const sCase& c : cases) {
    cUnitIntervalEstimator e;
    for (double m : c.intervals) EXPECT_TRUE(e.Add(m)) << c.what;
    EXPECT_NEAR(e.Estimate(), c.estimate, 1e-12) << c.what;
    EXPECT_TRUE(std::isfinite(e.Estimate())) << c.what;
  }
  cUnitIntervalEstimator e;
  EXPECT_TRUE(e.Add(10.0));
  // A negative interval is refused and must leave the estimate as it was.
  EXPECT_FALSE(e.Add(-1.0));
  EXPECT_EQ(e.Estimate(), 10.0);
}

TEST(DataBits, IntervalsAsBits) {
  constexpr double dt = 1e-9;
  // The number of bits is the interval divided by the unit interval, rounded: 30.6 / 10 gives 3,
  // and 4 / 10 gives 0. For a rate, the interval is first raised to one sample: 0.4 becomes 1, and
  // 1 / 0.3 rounds to 3 bits. The bit count is then raised to at least 1, so a rate never comes
  // out as 0.
  struct sCase {
    const char* what;
    bool rate;
    double samples, unitInterval;
    int64_t bits;
    double value;
  } cases[] = {
      {"one bit", false, 10.2, 10.0, 1, 10.2e-9},
      {"a run of three shares its length", false, 30.6, 10.0, 3, 10.2e-9},
      {"under half a bit holds none", false, 4.0, 10.0, 0, 0.0},
      {"a rate of a run", true, 30.6, 10.0, 3, 3 / 30.6e-9},
      {"an interval under one sample counts as one sample", true, 0.4, 0.3, 3, 3 / 1e-9},
      {"and as one bit at least", true, 0.2, 10.0, 1, 1 / 1e-9},
  };
  for (const sCase& c : cases) {
    const sDataBits b = c.rate ? DataRateBits(c.samples, c.unitInterval, dt)
                               : UnitIntervalBits(c.samples, c.unitInterval, dt);
    EXPECT_EQ(b.bits, c.bits) << c.what;
    // The tolerance scales with the expected value, so the row that expects 0 has to match
    // exactly.
    EXPECT_NEAR(b.value, c.value, std::fabs(c.value) * 1e-12) << c.what;
  }
}

TEST_F(Jitter, UnitIntervalGivesEveryBitOfARun) {
  // Bits of 12.5 samples: a run of three, then single bits.
  const double u = 12.5;
  std::vector<double> t;
  // Nine edges make eight intervals, the first of them 37.5 samples long and the other seven 12.5.
  for (double bit : {2.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0}) t.push_back(bit * u);
  sMeasInstance* i = Place(0, 147, EdgesAt(t, 170), Words(1, 0, 0));
  ASSERT_NE(i, nullptr);
  Measure(0);
  ASSERT_EQ(i->lastStatus, 0);
  const std::vector<float> v = Values();
  ASSERT_EQ(v.size(), 10u);  // three for the run, one for each of the seven others
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(v[k], (t[1] - t[0]) / 3 * kDt, 0.01 * kDt);
    // The bits of a run are spread evenly from its first edge at sample 25: positions 25, 37.5 and
    // 50, rounded to 25, 38 and 50.
    EXPECT_EQ(PerEdgeResults().position[k], static_cast<int32_t>(t[0] + k * u + 0.5)) << k;
  }
  EXPECT_NEAR(i->lastValue, u * kDt, 0.01 * kDt);
  EXPECT_EQ(i->statistics.count, 10u);  // the run weighs three
}

TEST_F(Jitter, UnitIntervalAndDataRateOfRandomData) {
  const double u = 10.37;
  // The fixed seed gives the same bit pattern on every run.
  std::mt19937 rng(11);
  std::bernoulli_distribution bit(0.5);
  std::vector<double> t;
  int32_t previous = 0;
  for (int32_t k = 1; k < 900; ++k) {
    const int32_t b = bit(rng) ? 1 : 0;
    // An edge exists only where the bit changes. Starting from 0, the first change is a rise,
    // which matches the slope that the record builder begins with.
    if (b != previous) t.push_back(20.0 + k * u);
    previous = b;
  }
  // The margin leaves room for the ramp of the last edge.
  const int32_t points = static_cast<int32_t>(t.back()) + 30;
  for (int32_t type : {147, 146}) {
    sMeasInstance* i = Place(0, type, EdgesAt(t, points), Words(1, 0, 0));
    ASSERT_NE(i, nullptr);
    Measure(0);
    ASSERT_EQ(i->lastStatus, 0) << type;
    const double expected = type == 147 ? u * kDt : 1.0 / (u * kDt);
    EXPECT_NEAR(EdgeStatisticsMean(i->statistics) / expected, 1.0, 1e-3) << type;
    EXPECT_NEAR(i->lastValue / expected, 1.0, 1e-3) << type;
    // The recovered clock is echoed as a rate for both types, so rate times unit interval is 1
    // whichever of the two was measured.
    EXPECT_NEAR(g_SettingsEcho.clockRate * u * kDt, 1.0, 1e-3) << type;
    Drop();
  }
}

// ---- setup and hold ----

class SetupHold : public Jitter {
 protected:
  // Data (channel 1) changes 3 samples before every second rising clock edge (channel 2), 29
  // samples after the one before: setup time 3 samples, hold time 29.
  void Channels() {
    // The first clock edges rise at 30, 62, 94 and 126. Data changes at 59 and 91, so the edge at
    // 62 has 62 - 59 = 3 samples of setup and 91 - 62 = 29 of hold. The two differ widely, so a
    // mix-up of setup and hold cannot pass.
    std::vector<double> clock, data;
    for (int32_t k = 0; k < 8; ++k) {
      clock.push_back(30.0 + 16.0 * k);        // rising at 30 + 32 m
      data.push_back(30.0 + 32.0 * k + 29.0);  // 3 before the rising edge at 62 + 32 m
    }
    ASSERT_NE(Channel(0, EdgesAt(data, 320), kDt), nullptr);
    ASSERT_NE(Channel(1, EdgesAt(clock, 320), kDt), nullptr);
    Shown(0, 0, 319);
    Shown(1, 0, 319);
  }
  void Add(int32_t type, int32_t source1, int32_t source2, int32_t mode = 0) {
    // The data side takes both slopes because successive data changes alternate between rising and
    // falling; the clock side takes rising edges only. `mode` goes in the data side's block and
    // matters for type 155, where 0 gives the setup time and 1 the hold time.
    sMeasCallerParams b1 = Words(1, 0, mode), b2 = Words(2, 0, 0);
    const int32_t sources[4] = {source1, source2, kMeasSourceNone, kMeasSourceNone};
    // One call creates two linked parts: type + 1 on the first source and type + 2 on the second.
    ASSERT_GE(AddMeasurement(sources, 0, type, 1, kMeasOwnedBySlot, 0, 0, -1, 2, 2, 3, nullptr, &b1,
                             &b2, nullptr),
              0);
  }
  // The owner and slot match those given in Add, so both parts go together.
  void DropAll() { RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0); }
};

TEST_F(SetupHold, TheSecondPartToRunMeasures) {
  Channels();
  struct sCase {
    int32_t type, first, second, mode;
    double value;
  } cases[] = {
      {158, 159, 160, 0, 3 * kDt},
      {161, 162, 163, 0, 29 * kDt},
      {155, 156, 157, 0, 3 * kDt},
      {155, 156, 157, 1, 29 * kDt},
  };
  for (const sCase& c : cases) {
    Add(c.type, 0, 1, c.mode);
    sMeasInstance* a = FindInstanceOnSignal(0, 0, c.first);
    sMeasInstance* b = FindInstanceOnSignal(1, 0, c.second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->allEdgesMode, 1);
    // The part that runs first has no partner result yet and reports -3, which means waiting and
    // not failure; the pass over the other source then delivers the value.
    Measure(0);
    EXPECT_EQ(a->lastStatus, -3) << c.type;
    Measure(1);
    EXPECT_EQ(b->lastStatus, 0) << c.type << " " << c.mode;
    EXPECT_NEAR(b->lastValue, c.value, kCrossingTolerance * kDt) << c.type << " " << c.mode;
    // The other order.
    Measure(1);
    EXPECT_EQ(b->lastStatus, -3) << c.type;
    Measure(0);
    EXPECT_EQ(a->lastStatus, 0) << c.type;
    EXPECT_NEAR(a->lastValue, c.value, kCrossingTolerance * kDt) << c.type << " " << c.mode;
    DropAll();
  }
}

TEST_F(SetupHold, BothPartsOnOneSourceMeasureThroughTheSecond) {
  Channels();
  Add(158, 1, 1);
  sMeasInstance* a = FindInstanceOnSignal(1, 0, 159);
  sMeasInstance* b = FindInstanceOnSignal(1, 0, 160);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // A single pass runs both parts, the first before the second, so no second call is needed.
  Measure(1);
  EXPECT_EQ(a->lastStatus, -3);
  EXPECT_EQ(b->lastStatus, 0);
  EXPECT_NEAR(b->lastValue, 0.0, kCrossingTolerance * kDt);  // each rising edge meets itself
}

TEST_F(SetupHold, OutsideJitterModeEveryPartGives39) {
  g_MeasAnalysisFlags.measureAllEdges = 0;
  Channels();
  for (int32_t type : {158, 161, 155}) {
    Add(type, 0, 1);
    // The second round runs each part after its partner has already been through, so neither being
    // first (-3) nor being second may hide status 39.
    for (int32_t round = 0; round < 2; ++round) {
      Measure(0);
      Measure(1);
      for (int32_t part = type + 1; part <= type + 2; ++part) {
        sMeasInstance* p = FindInstanceOnSignal(part == type + 1 ? 0 : 1, 0, part);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->lastStatus, 39) << part;
      }
    }
    DropAll();
  }
}

}  // namespace
