// Data TIE and de-emphasis on NRZ streams with known bits, rates and edge shifts.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "measure/clock_tie.h"
#include "measure/data_tie.h"
#include "measure/deemphasis.h"
#include "measure/tests/serial_data_fixture.h"
#include "quaver/quaver.h"
#include "signals/buffer_mgr.h"

namespace data_tie_test {

// Builds NRZ records whose bits, rate and edge positions are known, runs measurements on them and
// compares status, last value and per-edge values with what the construction implies. The first
// group measures data TIE against a given or estimated rate, the second de-emphasis on streams
// with two voltage levels, and the third a pair of instances that measures data against a clock
// recovered from another source. Clock recovery and compliance settings are shared state that has
// to be set before Measure runs. In the paired tests the order of the Measure calls decides which
// instance gets the value.
constexpr double kDt = 1e-9;
// Bit length in samples. It is not a whole number, so the edges fall at changing fractions of a
// sample and interpolation is tested too.
constexpr double kUi = 20.37;
constexpr double kStart = 10.3;
constexpr double kRate = 1.0 / (kUi * kDt);

class DataTie : public cSerialDataTest {
 protected:
  // Data TIE in unit intervals with a clock mode and rate.
  sMeasInstance* Tie(const std::vector<int16_t>& record, int32_t mode, double rate) {
    // The clock mode goes into the block's words and the rate into the block itself; the
    // measurement runs before Tie returns, so callers can read the results at once.
    sMeasCallerParams b = Block(1, 1, 3, kMeasNoTime, rate);
    b.words[2] = kTieUnitIntervals;
    b.words[3] = mode;
    sMeasInstance* i = Place(0, 171, record, kDt, b);
    Measure(0);
    return i;
  }
};

// Bits with long runs of identical bits.
std::vector<int> LongRuns() {
  // These 20 runs make 67 bits with 19 edges, and up to 9 bits pass without an edge.
  std::vector<int> out;
  int value = 0;
  for (int run : {1, 5, 2, 7, 1, 1, 3, 9, 2, 4, 1, 6, 3, 2, 8, 1, 2, 5, 3, 1}) {
    out.insert(out.end(), run, value);
    value ^= 1;
  }
  return out;
}

TEST_F(DataTie, LongRunsGiveOneValuePerEdgeAgainstTheNearestBit) {
  const std::vector<int> bits = LongRuns();
  // Each edge moved by a known share of a sample, indexed by bit.
  std::vector<double> shift(bits.size(), 0.0);
  std::vector<double> expected;
  for (size_t k = 1; k < bits.size(); ++k)
    if (bits[k] != bits[k - 1]) {
      // The shift is in samples, at most 0.8 or about 0.04 UI, far too small to bring another bit
      // nearer.
      shift[k] = 0.8 * std::sin(0.7 * static_cast<double>(k));
      expected.push_back(shift[k]);
    }
  // Measured TIE is centred on zero, so the mean shift has to come off the expected values before
  // they are compared.
  const double mean = std::accumulate(expected.begin(), expected.end(), 0.0) / expected.size();
  sMeasInstance* i = Tie(Nrz(bits, kUi, kStart, shift), kClockModeRate, kRate);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->lastStatus, 0);
  const std::vector<float> v = Values();
  ASSERT_EQ(v.size(), expected.size());
  for (size_t k = 0; k < v.size(); ++k)
    EXPECT_NEAR(v[k], (expected[k] - mean) / kUi, 0.002) << k;
}

TEST_F(DataTie, APhaseDriftIsFollowedWithoutAJumpOfOneUnitInterval) {
  // 400 alternating bits whose edges drift late by up to 0.8 UI.
  const std::vector<int> bits = Alternating(400);
  std::vector<double> shift(bits.size());
  // The drift grows by 0.002 UI a bit and passes half a unit interval on the way. From there on
  // the nearest ideal edge is a different one, and a plain nearest-bit match would jump by a whole
  // UI.
  for (size_t k = 0; k < bits.size(); ++k) shift[k] = 0.8 * kUi * static_cast<double>(k) / 400.0;
  sMeasInstance* i = Tie(Nrz(bits, kUi, kStart, shift), kClockModeRate, kRate);
  ASSERT_NE(i, nullptr);
  const std::vector<float> v = Values();
  ASSERT_EQ(v.size(), 399u);
  for (size_t k = 1; k < v.size(); ++k) EXPECT_LT(std::fabs(v[k] - v[k - 1]), 0.05) << k;
  // The first edge is at bit 1 and the last at bit 399, so the exact difference is 0.8 * 398 / 400
  // = 0.796.
  EXPECT_NEAR(v.back() - v.front(), 0.8, 0.01);
}

TEST_F(DataTie, EveryClockModeCentresACleanStreamOnZero) {
  const std::vector<int16_t> record = Nrz(Prbs(600), kUi, kStart);
  struct sCase {
    const char* what;
    int32_t mode;
    double rate;
    double spread;  // largest |TIE| expected, UI
  } cases[] = {
      {"the rate itself", kClockModeRate, kRate, 0.002},
      {"a rate off by 0.01 %", kClockModeRate, kRate * 1.0001, 0.04},
      {"the rate estimated", kClockModeEstimate, 0.0, 0.002},
  };
  for (const sCase& c : cases) {
    sMeasInstance* i = Tie(record, c.mode, c.rate);
    ASSERT_NE(i, nullptr) << c.what;
    EXPECT_EQ(i->lastStatus, 0) << c.what;
    const std::vector<float> v = Values();
    // Pseudo-random bits change at about every second bit, so 600 of them give roughly 300 edges.
    ASSERT_GT(v.size(), 250u) << c.what;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    EXPECT_NEAR(mean, 0.0, 0.002) << c.what;
    // A rate off by 0.0001 drifts 0.06 UI over 600 bits, or about 0.03 either side of the mean,
    // which fits the limit of 0.04.
    for (float x : v) EXPECT_LT(std::fabs(x), c.spread) << c.what;
    EXPECT_EQ(g_ClockPhase.status, 0) << c.what;
    // The echoed rate is the one given, even when it is slightly off; a row with rate 0 has none
    // to give, so the estimate must match the true rate.
    EXPECT_NEAR(g_SettingsEcho.clockRate / kRate, c.rate > 0 ? c.rate / kRate : 1.0, 1e-5)
        << c.what;
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(DataTie, BadRatesAndTooFewEdgesGiveNoValue) {
  const std::vector<int16_t> stream = Nrz(Prbs(100), kUi, kStart);
  struct sCase {
    const char* what;
    double rate;
    bool oneEdge;
    int32_t status;
  } cases[] = {
      {"a rate of 0", 0.0, false, 4},
      {"a negative rate", -kRate, false, 4},
      {"a rate not finite", NAN, false, 4},
      {"an infinite rate", INFINITY, false, 4},
      {"one edge", kRate, true, 5},
  };
  for (const sCase& c : cases) {
    // The one-edge row has a good rate, so its status 5 comes from the lack of edges and not from
    // the rate.
    sMeasInstance* i = Tie(c.oneEdge ? Step(true, 50, 4) : stream, kClockModeRate, c.rate);
    ASSERT_NE(i, nullptr) << c.what;
    EXPECT_EQ(i->lastStatus, c.status) << c.what;
    EXPECT_EQ(g_EdgeValueCount, 0) << c.what;
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

class Deemphasis : public cSerialDataTest {
 protected:
  void SetUp() override {
    cSerialDataTest::SetUp();
    // Thresholds of 0.3 V lie inside the smaller level of 0.5 V, so both bit levels clear them.
    for (int32_t n = 0; n < kMeasSignalEntries; ++n) {
      g_MeasurementSettings.lower[n] = -0.3f;
      g_MeasurementSettings.upper[n] = 0.3f;
    }
    world_.settings.method = kRecoverConstant;
    world_.settings.dataRate = kRate;
  }
  // Transition bits at +-1 V, the bits after them at +-0.5 V.
  static std::vector<int16_t> Levels(const std::vector<int>& bits) {
    const int32_t points = static_cast<int32_t>(kStart + kUi * bits.size());
    std::vector<int16_t> v(static_cast<size_t>(points));
    for (int32_t x = 0; x < points; ++x) {
      // Level of the bit at a position, with 1000 codes to the volt. The clamp gives positions
      // before the first bit or past the last one the level of that end bit, and bit 0 counts as a
      // transition because it has no predecessor.
      auto level = [&](double at) {
        const int64_t k = std::clamp<int64_t>(static_cast<int64_t>((at - kStart) / kUi), 0,
                                              static_cast<int64_t>(bits.size()) - 1);
        const bool transition = k == 0 || bits[k] != bits[k - 1];
        const double volts = transition ? 1000.0 : 500.0;
        return bits[k] ? volts : -volts;
      };
      // A straight ramp of 4 samples at every bit boundary.
      const double into = std::fmod(x - kStart + 2.0 + 100 * kUi, kUi);
      double y = level(x);
      // The ramp starts 2 samples before the boundary and is halfway there. Samples up to kStart
      // stay flat, since no bit comes before the first.
      if (into < kRamp && x > kStart) {
        // Both levels are read half a sample outside the ramp, so that each falls clearly within
        // its own bit. Between 1 V and 0.5 V the sample at the boundary is 0.75 V.
        const double before = level(x - into - 0.5), after = level(x - into + kRamp + 0.5);
        y = before + (after - before) * into / kRamp;
      }
      v[static_cast<size_t>(x)] = static_cast<int16_t>(std::lround(y));
    }
    return v;
  }
};

TEST_F(Deemphasis, TableOfPatterns) {
  std::vector<int> pairs;  // 1 1 0 0 1 1 0 0 ...: every other bit a non-transition bit
  for (int k = 0; k < 200; ++k) pairs.push_back((k / 2) % 2);
  std::vector<int> mixed = pairs;  // pairs, then alternating bits only
  for (int k = 0; k < 200; ++k) mixed.push_back(k % 2);
  // Starts ten bits into the alternating part, near sample 4288, so the window shows transition
  // bits only while the record still holds the pairs before it. That separates status 40 from
  // status 5, where the whole record has no value.
  const int32_t mixedShownFrom = static_cast<int32_t>(kStart + kUi * 210);
  struct sCase {
    const char* what;
    std::vector<int> bits;
    int32_t shownFrom;
    int32_t status;
    double value;
  } cases[] = {
      {"transition bits at 1 V, the next at 0.5 V", pairs, 0, 0, 20.0 * std::log10(0.5)},
      {"only transition bits", Alternating(300), 0, 5, 0.0},
      {"values only outside the window", mixed, mixedShownFrom, 40, 0.0},
  };
  for (const sCase& c : cases) {
    const std::vector<int16_t> record = Levels(c.bits);
    sMeasInstance* i = Place(0, 192, record, kDt, Block(1, 1, 3));
    ASSERT_NE(i, nullptr) << c.what;
    Shown(0, c.shownFrom, static_cast<int32_t>(record.size()) - 1);
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status) << c.what;
    if (c.status == 0) {
      // Half the voltage is 20 * log10(0.5), about -6.02 dB.
      EXPECT_NEAR(i->lastValue, c.value, 0.01) << c.what;
      for (float v : Values()) EXPECT_NEAR(v, c.value, 0.01) << c.what;
    }
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(Deemphasis, NeedsARecoveredClockOfItsOwnSource) {
  // Replaces the constant-rate method from SetUp. The stream itself is good, so status 4 comes
  // from the method alone.
  world_.settings.method = kRecoverExplicitClock;
  sMeasInstance* i = Place(0, 192, Nrz(Prbs(100), kUi, kStart), kDt, Block(1, 1, 3));
  ASSERT_NE(i, nullptr);
  Measure(0);
  EXPECT_EQ(i->lastStatus, 4);
}

class DataTieTwoSources : public cSerialDataTest {
 protected:
  void SetUp() override {
    cSerialDataTest::SetUp();
    world_.settings.method = kRecoverConstant;
    world_.settings.dataRate = kRate;
    world_.settings.automaticRate = 0;
    // Both channels carry the same stream, so the expected TIE between them is zero.
    const std::vector<int16_t> stream = Nrz(Prbs(300), kUi, kStart);
    ASSERT_NE(Channel(0, stream, kDt), nullptr);
    ASSERT_NE(Channel(1, stream, kDt), nullptr);
    Shown(0, 0, static_cast<int32_t>(stream.size()) - 1);
    Shown(1, 0, static_cast<int32_t>(stream.size()) - 1);
    sMeasCallerParams b = Block(1, 1, 3);
    b.words[2] = kTieUnitIntervals;
    b.words[3] = kClockModeRecovered;
    const int32_t sources[4] = {0, 1, kMeasSourceNone, kMeasSourceNone};
    ASSERT_GE(AddMeasurement(sources, 0, 170, 1, kMeasOwnedBySlot, 0, 0, -1, 2, 2, 3, nullptr, &b,
                             &b, nullptr),
              0);
    // The one measurement added above yields two instances: the data part on source 0 and the
    // clock part on source 1.
    data_ = FindInstanceOnSignal(0, 0, 175);
    clock_ = FindInstanceOnSignal(1, 0, 174);
    ASSERT_NE(data_, nullptr);
    ASSERT_NE(clock_, nullptr);
  }
  void TearDown() override {
    // The measurement belongs to a slot and not to the owner used elsewhere in these tests, so it
    // is removed here, before the base fixture goes.
    RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
    cSerialDataTest::TearDown();
  }
  sMeasInstance* data_ = nullptr;
  sMeasInstance* clock_ = nullptr;
};

TEST_F(DataTieTwoSources, ThePartThatRunsSecondMeasuresAgainstTheRecoveredClock) {
  // Data part first, then the clock part; and the other order.
  Measure(0);
  // The part that runs first has no partner result yet and reports -3; the second one completes
  // the pair and gets the value. The next Measure call starts a new pair, which is why the clock
  // part reports -3 when it runs again.
  EXPECT_EQ(data_->lastStatus, -3);
  Measure(1);
  EXPECT_EQ(clock_->lastStatus, 0);
  EXPECT_NEAR(clock_->lastValue, 0.0, 0.01);
  Measure(1);
  EXPECT_EQ(clock_->lastStatus, -3);
  Measure(0);
  EXPECT_EQ(data_->lastStatus, 0);
  EXPECT_NEAR(data_->lastValue, 0.0, 0.01);
  // Every edge between the first and the last recovered time, each against its own midpoint.
  const std::vector<double>& c = Recovered(1);
  ASSERT_GT(c.size(), 250u);
  const std::vector<double> edges = NrzEdges(Prbs(300), kUi, kStart);
  size_t inside = 0;
  // Edge positions are in samples and recovered times in seconds, hence the factor kDt. Edges
  // outside the recovered span have no clock to be compared with and are not counted.
  for (double e : edges) inside += e * kDt >= c.front() && e * kDt <= c.back();
  data_->functionUsers = 1;  // the per-edge arrays get the values of the data part
  // The clock part runs first, so that the data part completes the pair and the arrays hold its
  // values.
  Measure(1);
  Measure(0);
  const std::vector<float> v = Values();
  EXPECT_EQ(v.size(), inside);
  for (float x : v) EXPECT_LT(std::fabs(x), 0.01);
}

TEST_F(DataTieTwoSources, OnOneSourceTheClockPartMeasures) {
  RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
  sMeasCallerParams b = Block(1, 1, 3);
  b.words[2] = kTieUnitIntervals;
  b.words[3] = kClockModeRecovered;
  const int32_t sources[4] = {1, 1, kMeasSourceNone, kMeasSourceNone};
  ASSERT_GE(AddMeasurement(sources, 0, 170, 1, kMeasOwnedBySlot, 0, 0, -1, 2, 2, 3, nullptr, &b,
                           &b, nullptr),
            0);
  sMeasInstance* data = FindInstanceOnSignal(1, 0, 175);
  sMeasInstance* clock = FindInstanceOnSignal(1, 0, 174);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(clock, nullptr);
  // One Measure call runs both parts here, and the second round shows that the roles do not swap
  // from call to call.
  for (int round = 0; round < 2; ++round) {
    Measure(1);
    EXPECT_EQ(clock->lastStatus, 0) << round;
    EXPECT_NEAR(clock->lastValue, 0.0, 0.01) << round;
    EXPECT_EQ(data->lastStatus, -3) << round;
  }
}

TEST_F(DataTieTwoSources, ThePciExpressMethodGivesTheComplianceStatistics) {
  struct sCase {
    const char* what;
    int32_t complianceUi;
    float minVoltage;
    int32_t status;
  } cases[] = {
      {"a record shorter than ComplianceUI bits", 400, 0.1f, 41},
      {"an amplitude below MinVoltage", 200, 5.0f, 10},
      {"the statistics", 200, 0.1f, 40},
  };
  for (const sCase& c : cases) {
    world_.settings.method = kRecoverPciExpress;
    // The stream has 300 bits, so a length of 400 cannot be met and one of 200 can.
    SerialAnalysisOptions().complianceUi = c.complianceUi;
    SerialAnalysisOptions().clockRecoveryUi = 150;
    SerialAnalysisOptions().minVoltage = c.minVoltage;
    Measure(1);
    Measure(0);
    EXPECT_EQ(data_->lastStatus, c.status) << c.what;
    // Even the successful row, with status 40, leaves the last value at 0 and stores no per-edge
    // values.
    EXPECT_EQ(data_->lastValue, 0.0) << c.what;
    EXPECT_EQ(g_EdgeValueCount, 0) << c.what;
    EXPECT_EQ(QuaverOpenHandles(), 0) << c.what;
  }
}

// The data TIE against a recovered clock reads the data's full record only while it measures;
// the compliance statistics leave it on the full record for their next run, until they go.
TEST_F(DataTieTwoSources, TheDataSourceIsOnItsFullRecordOnlyAsLongAsItsPartNeedsIt) {
  auto full = [] { return MeasSignal(0)->TestSignalFlags(kSignalFlagEveryPoint, kContextCurrent); };
  Measure(1);
  Measure(0);
  EXPECT_EQ(data_->lastStatus, 0);
  EXPECT_FALSE(full());
  // Switched on by someone else, it stays so.
  MeasSignal(0)->SetSignalFlagBits(kSignalFlagEveryPoint, kContextCurrent);
  Measure(1);
  Measure(0);
  EXPECT_TRUE(full());
  // Taken back by the test itself, so that the flag seen after the compliance run was set by that
  // run.
  MeasSignal(0)->ClearSignalFlagBits(kSignalFlagEveryPoint, kContextCurrent);
  world_.settings.method = kRecoverPciExpress;
  SerialAnalysisOptions().complianceUi = 200;
  SerialAnalysisOptions().clockRecoveryUi = 150;
  Measure(1);
  Measure(0);
  EXPECT_EQ(data_->lastStatus, 40);
  EXPECT_TRUE(full());
  RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
  EXPECT_FALSE(full());
}

}  // namespace data_tie_test
