// The clock recovery of every method on NRZ streams whose bit centres the test knows, its
// failures and bad settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "measure/clock_recovery.h"
#include "measure/tests/serial_data_fixture.h"
#include "quaver/quaver.h"
#include "signals/buffer_mgr.h"

namespace clock_recovery_test {

// A bit of 20.37 samples is not a whole number, so the bit edges drift against the sample grid and
// a recovery that rounded to whole samples would show up as an off-centre error. The rate that
// follows is about 49.1 Mbit/s.
constexpr double kDt = 1e-9;
constexpr double kUi = 20.37;    // samples a bit
constexpr double kStart = 10.3;  // the first bit's start
constexpr double kRate = 1.0 / (kUi * kDt);

// The settings in world_ have to be in place before Recover, which measures at once; the results
// are then read from the instance's lastStatus and from Recovered(0). Tests that loop over cases
// remove the owner at the end of a pass, so that the next Recover starts with a fresh measurement.
class ClockRecovery : public cSerialDataTest {
 protected:
  sMeasInstance* Recover(const std::vector<int16_t>& record, double dt = kDt, int32_t slope = 1) {
    sMeasInstance* i = Place(0, 193, record, dt, Block(1, slope, 3));
    Measure(0);
    return i;
  }
  // The largest distance of a recovered time from its bit centre, in bits. It returns 0 when there
  // are no times at all, which would satisfy any upper limit, so callers check the number of times
  // as well.
  double WorstOffCentre(double ui = kUi, double start = kStart, double dt = kDt) {
    double worst = 0.0;
    for (double t : Recovered(0)) worst = std::max(worst, OffCentre(t, dt, ui, start));
    return worst;
  }
};

// The loop methods may lose the bits they settle over: 5,000 samples are about 245 of the 1,500
// bits, which leaves some 1,250, and 1,000 are asked for. The constant-frequency methods may lose
// no more than 10. The last case sets a rate of 1.0, nowhere near the stream's, so it can pass
// only if the estimate replaces the setting.
TEST_F(ClockRecovery, EveryMethodPutsTheTimesAtTheBitCentres) {
  const std::vector<int16_t> record = Nrz(Prbs(1500), kUi, kStart);
  struct sCase {
    const char* what;
    int32_t method;
    double rate;
    int32_t automatic;
    size_t fewest;  // times expected at least
  } cases[] = {
      {"first order", kRecoverFirstOrder, kRate, 0, 1000},
      {"first order, Fibre Channel", kRecoverFibreChannel, kRate, 0, 1000},
      {"second order", kRecoverSecondOrder, kRate, 0, 1000},
      {"constant frequency at the rate", kRecoverConstant, kRate, 0, 1490},
      {"constant frequency with the rate estimated", kRecoverConstantSata, 1.0, 1, 1490},
  };
  for (const sCase& c : cases) {
    world_.settings.method = c.method;
    world_.settings.dataRate = c.rate;
    world_.settings.automaticRate = c.automatic;
    world_.settings.loopBandwidth = 1e6;  // settles over 5,000 samples
    sMeasInstance* i = Recover(record);
    ASSERT_NE(i, nullptr) << c.what;
    EXPECT_EQ(i->lastStatus, 0) << c.what;
    EXPECT_GE(Recovered(0).size(), c.fewest) << c.what;
    EXPECT_LT(WorstOffCentre(), 0.02) << c.what;
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(ClockRecovery, CentringRemovesTheLoopsStaticPhaseError) {
  // The nominal rate 2 % low: the first-order loop locks with a phase error of about
  // 0.02 x rate / (2 pi x bandwidth) = 0.16 UI.
  const std::vector<int16_t> record = Nrz(Prbs(1500), kUi, kStart);
  // With centring on, the 0.16 UI error must fall below 0.02. With it off, the error must show,
  // between 0.1 and 0.25, which proves that the first case passes because of centring and not
  // because the loop had no error to remove.
  struct sCase {
    int32_t centring;
    double atLeast, below;
  } cases[] = {{1, 0.0, 0.02}, {0, 0.1, 0.25}};
  for (const sCase& c : cases) {
    world_.settings.method = kRecoverFirstOrder;
    world_.settings.dataRate = kRate * 0.98;
    world_.settings.loopBandwidth = 1e6;
    world_.settings.centring = c.centring;
    sMeasInstance* i = Recover(record);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->lastStatus, 0);
    ASSERT_FALSE(Recovered(0).empty());
    // The times after the loop has settled well.
    double worst = 0.0;
    // The limit of 10,000 samples is twice the settle length of 5,000. WorstOffCentre would also
    // count the earlier times, where what is left of the settling adds to the static error.
    for (double t : Recovered(0))
      if (t > 10000 * kDt) worst = std::max(worst, OffCentre(t, kDt, kUi, kStart));
    EXPECT_GE(worst, c.atLeast) << c.centring;
    EXPECT_LT(worst, c.below) << c.centring;
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(ClockRecovery, ARecordShorterThanTheSettleLengthGivesNoTimes) {
  world_.settings.method = kRecoverFirstOrder;
  world_.settings.dataRate = kRate;
  world_.settings.loopBandwidth = 1e6;  // S = 5 / 1e6 / 1e-9 = 5,000 samples
  // 140 bits of 20.37 samples are about 2,850 samples, well short of the 5,000 needed. The failure
  // has to appear in the instance, in the global status and in the user message.
  sMeasInstance* i = Recover(Nrz(Prbs(140), kUi, kStart));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->lastStatus, kMeasStatusTooFewPoints);
  EXPECT_TRUE(Recovered(0).empty());
  EXPECT_EQ(g_LastClockRecoveryStatus, kMeasStatusTooFewPoints);
  const sUserMessage* m = GetUserMessage(kClockRecoveryMessageSlot);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(std::strstr(m->text, "At least 5010 points"), nullptr) << m->text;
}

TEST_F(ClockRecovery, AnExplicitClockIsSubdividedByTheMultiplier) {
  // Rising clock edges every 40 samples from 20.
  std::vector<double> edges;
  // Edges fall 20 samples apart from 20 to 400 and alternate in direction, so the rising ones are
  // at 20, 60 and so on up to 380: ten edges with nine intervals between them.
  for (int k = 0; k < 20; ++k) edges.push_back(20.0 + 20.0 * k);
  const std::vector<int16_t> clock = EdgesAt(edges, 430, false);
  for (int32_t m : {1, 10}) {
    world_.settings.method = kRecoverExplicitClock;
    world_.settings.multiplier = m;
    sMeasInstance* i = Recover(clock, kDt, kSlopeRising);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->lastStatus, 0) << m;
    const std::vector<double>& t = Recovered(0);
    // Nine intervals of m times plus the closing edge: 10 times for m = 1 and 91 for m = 10. With
    // m = 10 the times are 4 samples apart, so the second is expected at sample 24.
    ASSERT_EQ(t.size(), static_cast<size_t>(1 + 9 * m)) << m;
    for (size_t k = 0; k < t.size(); ++k)
      EXPECT_NEAR(t[k], (20.0 + 40.0 * k / m) * kDt, 0.01 * kDt) << m << " " << k;
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(ClockRecovery, BadSettingsAndRecordsGiveNoTimes) {
  const std::vector<int16_t> stream = Nrz(Prbs(300), kUi, kStart);
  const std::vector<int16_t> oneEdge = Step(true, 50, 4);
  // A bad-setting row spoils one value that its method uses and expects status 4. The one-edge
  // rows have good settings, so their status 5 can come only from the record. All five settings
  // are written for each row, so nothing carries over from the row before.
  struct sCase {
    const char* what;
    int32_t method;
    double rate, bandwidth, damping;
    int32_t multiplier;
    bool oneEdgeOnly;
    int32_t status;
  } cases[] = {
      {"a data rate of 0", kRecoverFirstOrder, 0.0, 1e6, 1.0, 1, false, 4},
      {"a negative data rate", kRecoverFirstOrder, -kRate, 1e6, 1.0, 1, false, 4},
      {"a data rate not finite", kRecoverSecondOrder, NAN, 1e6, 1.0, 1, false, 4},
      {"a loop bandwidth of 0", kRecoverFirstOrder, kRate, 0.0, 1.0, 1, false, 4},
      {"an infinite loop bandwidth", kRecoverFirstOrder, kRate, INFINITY, 1.0, 1, false, 4},
      {"a damping of 0", kRecoverSecondOrder, kRate, 1e6, 0.0, 1, false, 4},
      {"a constant frequency at rate 0", kRecoverConstant, 0.0, 1e6, 1.0, 1, false, 4},
      {"a clock multiplier of 0", kRecoverExplicitClock, kRate, 1e6, 1.0, 0, false, 4},
      {"one edge", kRecoverFirstOrder, kRate, 1e6, 1.0, 1, true, 5},
      {"one clock edge", kRecoverExplicitClock, kRate, 1e6, 1.0, 1, true, 5},
      {"a PCI Express rate of 0", kRecoverPciExpress, 0.0, 1e6, 1.0, 1, false, 4},
  };
  for (const sCase& c : cases) {
    world_.settings.method = c.method;
    world_.settings.dataRate = c.rate;
    world_.settings.loopBandwidth = c.bandwidth;
    world_.settings.damping = c.damping;
    world_.settings.multiplier = c.multiplier;
    sMeasInstance* i = Recover(c.oneEdgeOnly ? oneEdge : stream);
    ASSERT_NE(i, nullptr) << c.what;
    EXPECT_EQ(i->lastStatus, c.status) << c.what;
    EXPECT_TRUE(Recovered(0).empty()) << c.what;
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(ClockRecovery, SamplesNotInRealTimeAndStaleDataGiveNoNewResult) {
  world_.settings.method = kRecoverConstant;
  world_.settings.dataRate = kRate;
  sMeasInstance* i = Recover(Nrz(Prbs(300), kUi, kStart));
  ASSERT_NE(i, nullptr);
  // A copy, so that the times can be compared after the next call.
  const std::vector<double> before = Recovered(0);
  ASSERT_FALSE(before.empty());
  int32_t status = 0;
  double value = 1.0;
  // Without new data the call reports 28 and leaves the earlier times alone. Samples not in real
  // time, in the second call, report 18 and clear them.
  i->newData = 0;
  ComputeClockRecovery(i, &status, &value, 0);
  EXPECT_EQ(status, 28);
  EXPECT_EQ(Recovered(0), before);
  world_.realTime = false;
  ComputeClockRecovery(i, &status, &value, 1);
  EXPECT_EQ(status, 18);
  EXPECT_TRUE(Recovered(0).empty());
}

TEST_F(ClockRecovery, PciExpressAcceptsOnlyUnitIntervalsOf300To500Ps) {
  // 20 samples a bit: 400 ps at 20 ps a sample, 600 ps at 30 ps.
  const double ui = 20.0, start = 7.0;
  const std::vector<int16_t> record = Nrz(Prbs(700), ui, start);
  SerialAnalysisOptions().clockRecoveryUi = 600;
  SerialAnalysisOptions().jitterAnalysisUi = 250;
  struct sCase {
    const char* what;
    double dt;
    int32_t status;
  } cases[] = {{"400 ps", 20e-12, 0}, {"600 ps", 30e-12, 5}, {"250 ps", 12.5e-12, 5}};
  for (const sCase& c : cases) {
    world_.settings.method = kRecoverPciExpress;
    // The rate follows the sample interval, so it matches the stream in all three cases and a
    // refusal can come only from the length of the unit interval. The samples themselves are the
    // same throughout.
    world_.settings.dataRate = 1.0 / (ui * c.dt);
    sMeasInstance* i = Recover(record, c.dt);
    ASSERT_NE(i, nullptr) << c.what;
    EXPECT_EQ(i->lastStatus, c.status) << c.what;
    if (c.status == 0) {
      // The count equals the jitterAnalysisUi set above, not the 700 bits of the record.
      EXPECT_EQ(Recovered(0).size(), 250u) << c.what;
      EXPECT_LT(WorstOffCentre(ui, start, c.dt), 0.02) << c.what;
    } else {
      EXPECT_TRUE(Recovered(0).empty()) << c.what;
    }
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
  // Checked after the refused cases too, so a handle left open on a failure path would also be
  // caught.
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

// The PCI Express recovery leaves its source on the full record for the measurements that read
// the record after it, until the recovery goes.
TEST_F(ClockRecovery, PciExpressKeepsItsSourceOnTheFullRecordUntilItGoes) {
  const double ui = 20.0, start = 7.0, dt = 20e-12;
  SerialAnalysisOptions().clockRecoveryUi = 600;
  world_.settings.method = kRecoverPciExpress;
  world_.settings.dataRate = 1.0 / (ui * dt);
  auto full = [] { return MeasSignal(0)->TestSignalFlags(kSignalFlagEveryPoint, kContextCurrent); };
  sMeasInstance* i = Recover(Nrz(Prbs(700), ui, start), dt);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->lastStatus, 0);
  EXPECT_TRUE(full());
  // A second measurement must not drop the flag; only removing the owner does.
  Measure(0);
  EXPECT_TRUE(full());
  RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  EXPECT_FALSE(full());
}

}  // namespace clock_recovery_test
