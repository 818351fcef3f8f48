// Levels, edges and times of the live channels on the simulated Velmar board, in the program's own
// process, answered by the ":MEASure" queries: channel 2's default square (10 MHz, 0.8 Vpp about
// 0 V) at 200 mV/div and 1 us/div, where the automatic rate takes 2 GSa/s on the memory
// controllers (200 samples a period).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "acquisition/acq_start.h"
#include "app/tests/live_channel2.h"
#include "core/run_state.h"
#include "signals/analyzer.h"

namespace live_levels_test {

using namespace vantor::testing::live_channel2;

constexpr double kSecondsPerDivision = 1e-6;
constexpr double kTop = kAmplitude / 2, kBase = -kAmplitude / 2;
constexpr int32_t kMinSamplesPerPeriod = 20;

// At 1 us/div the automatic rate takes 2 GSa/s on the memory controllers.
class LiveLevels : public LiveChannel2Test {
 protected:
  void SetUp() override {
    LiveChannel2Test::SetUp();
    if (HasFatalFailure()) return;
    Query(":TIM:SCAL 1E-6");
  }
};

// The square's levels: top and base at +-0.4 V, the amplitude 0.8 V, and the 90, 50 and 10 %
// levels between them, each within 2 % of the amplitude and a converter code; its middle
// crossings lie half a period apart within a sample (the positive and the negative width).
TEST_F(LiveLevels, TheDefaultSquaresLevelsAndMiddleCrossings) {
  ASSERT_TRUE(RunRecords());
  const double interval = SampleInterval(kChannel2);
  ASSERT_GT(interval, 0.0);
  struct sCase {
    const char* query;
    double volts;
  } cases[] = {{":MEAS:VTOP? CHAN2", kTop},
               {":MEAS:VBAS? CHAN2", kBase},
               {":MEAS:VAMP? CHAN2", kAmplitude},
               {":MEAS:VUPP? CHAN2", kBase + 0.9 * kAmplitude},
               {":MEAS:VMID? CHAN2", kBase + 0.5 * kAmplitude},
               {":MEAS:VLOW? CHAN2", kBase + 0.1 * kAmplitude}};
  for (const sCase& c : cases)
    EXPECT_NEAR(Measured(c.query), c.volts, 0.02 * kAmplitude + kLsb) << c.query;
  EXPECT_NEAR(Measured(":MEAS:PWID? CHAN2"), kPeriod / 2, interval);
  EXPECT_NEAR(Measured(":MEAS:NWID? CHAN2"), kPeriod / 2, interval);
  // The middle crossings one by one (the instrument is stopped: every query reads the same
  // record): rising, falling and rising again, each half a period after the one before.
  double rising[3] = {}, falling[3] = {};
  for (int32_t n = 1; n <= 3; ++n) {
    rising[n - 1] = Measured(":MEAS:TEDG? MIDD," + std::to_string(n) + ",CHAN2");
    falling[n - 1] = Measured(":MEAS:TEDG? MIDD,-" + std::to_string(n) + ",CHAN2");
  }
  for (int32_t n = 0; n + 1 < 3; ++n) {
    EXPECT_NEAR(rising[n + 1] - rising[n], kPeriod, interval) << n;
    EXPECT_NEAR(falling[n + 1] - falling[n], kPeriod, interval) << n;
    EXPECT_NEAR(std::fabs(falling[n] - rising[n]), kPeriod / 2, interval) << n;
  }
}

// Period and frequency of the square, at least 20 samples a period, within 0.5 %.
TEST_F(LiveLevels, TheDefaultSquaresPeriodAndFrequency) {
  ASSERT_TRUE(RunRecords());
  const double interval = SampleInterval(kChannel2);
  ASSERT_GT(interval, 0.0);
  EXPECT_GE(kPeriod / interval, kMinSamplesPerPeriod) << interval;
  EXPECT_NEAR(Measured(":MEAS:PER? CHAN2"), kPeriod, 0.005 * kPeriod);
  EXPECT_NEAR(Measured(":MEAS:FREQ? CHAN2"), kFrequency, 0.005 * kFrequency);
}

// A 1 MHz square whose edges take 20 ns (40 samples) from 10 to 90 %: rise and fall time within
// 5 % of the edge the simulated input makes of it (the configured edge and the input's bandwidth
// add as root sum of squares).
TEST_F(LiveLevels, RiseAndFallOfASlowEdge) {
  constexpr double kEdge = 20e-9, kSlowFrequency = 1e6;
  sim::sSignal square = device->Signals().Signal(kChannel2);
  square.freq = kSlowFrequency;
  square.rise = kEdge;
  device->Signals().SetSignal(kChannel2, square);
  ASSERT_TRUE(RunRecords());
  const double bandwidth = device->Signals().Input(kChannel2).bandwidthHz;
  ASSERT_GT(bandwidth, 0.0);
  const double edge = std::hypot(kEdge, 0.35 / bandwidth);
  const double interval = SampleInterval(kChannel2);
  ASSERT_GT(interval, 0.0);
  EXPECT_GE(edge / interval, kMinSamplesPerPeriod) << interval;
  EXPECT_NEAR(Measured(":MEAS:RIS? CHAN2"), edge, 0.05 * edge);
  EXPECT_NEAR(Measured(":MEAS:FALL? CHAN2"), edge, 0.05 * edge);
}

// A stopped instrument measures the record it shows: after the first query (which takes a record,
// since the stop left the chips' memory ahead of the shown record) the queries take no new
// record, and read the same values.
TEST_F(LiveLevels, AStoppedInstrumentMeasuresWithoutNewRecords) {
  ASSERT_TRUE(RunRecords());
  const double first = Measured(":MEAS:VPP? CHAN2");
  const uint64_t records = Completed();
  constexpr int kQueries = 3;
  for (int i = 0; i < kQueries; ++i) EXPECT_EQ(Measured(":MEAS:VPP? CHAN2"), first) << i;
  EXPECT_EQ(Measured(":MEAS:PER? CHAN2"), Measured(":MEAS:PER? CHAN2"));
  EXPECT_EQ(Completed(), records);
}

// A stopped instrument whose sweep waits for a trigger that never comes measures the record it
// shows, at once: the query takes no new record (before, it waited a minute for one and answered
// 9.9E+37).
TEST_F(LiveLevels, AStoppedSweepWaitingForATriggerMeasuresTheRecordItHas) {
  ASSERT_TRUE(RunRecords());
  const double shown = Measured(":MEAS:VPP? CHAN2");
  // From here on nothing triggers: the trigger source (channel 1) is flat and the sweep waits.
  device->Signals().SetSignal(kChannel1, sim::sSignal{});
  Query(":TRIG:SWE TRIG");
  ASSERT_TRUE(device->InjectKey(kRunKey));
  const auto pumpUntil = [](const std::function<bool()>& done) {
    return ui::testkit::PumpUntil(done, std::chrono::seconds(kWatchdogSeconds));
  };
  ASSERT_TRUE(pumpUntil([] { return ChipsStartedSinceRecordTaken(); })) << "the run never started the chips";
  ASSERT_TRUE(device->InjectKey(kStopKey));
  ASSERT_TRUE(pumpUntil([] { return GetRunState() == 0; })) << "the key never stopped the run";
  const uint64_t records = Completed();
  EXPECT_EQ(Measured(":MEAS:VPP? CHAN2"), shown);
  EXPECT_EQ(Completed(), records);
}

// Channels 1 and 2 carry the same square, channel 2 moved 90 degrees ahead: the phase reads 90
// degrees within one; the delta time from channel 1's first rising edge to channel 2's is a
// quarter period within a sample, negative: the trigger on channel 1 puts channel 1's edges some
// 70 ns into each record's first period, so channel 2's first edge is the one a quarter period
// before it.
TEST_F(LiveLevels, PhaseAndDeltaTimeOfTwoSquaresAQuarterPeriodApart) {
  sim::sSignal square = device->Signals().Signal(kChannel2);
  device->Signals().SetSignal(kChannel1, square);
  square.phase = 90;
  device->Signals().SetSignal(kChannel2, square);
  SetControlIntById(ChannelGroup(kChannel1), kChDisplay, 1);
  ASSERT_TRUE(RunRecords());
  const double interval = SampleInterval(kChannel2);
  ASSERT_GT(interval, 0.0);
  // Channel 2 leads: its edges come a quarter cycle before channel 1's, on either slope.
  EXPECT_NEAR(Measured(":MEAS:PHAS? CHAN1,CHAN2"), -90.0, 1.0);
  EXPECT_NEAR(Measured(":MEAS:DELT? CHAN1,CHAN2"), -kPeriod / 4, interval);
}

}  // namespace live_levels_test

namespace live_levels_test {

// Two 1 MHz sines of 0.8 Vpp at 200 mV/div, channel 2 lagging channel 1 by each angle of the
// table, at 200 ns/div (two periods on the screen), 500 ns/div and 2 us/div: the phase of one
// stopped record reads the lag within a degree on rises, falls and either slope (a lag past half a
// cycle reads as the lead it is, between -180 and 180 degrees).
TEST_F(LiveLevels, PhaseOfSinesAtEachLagSlopeAndTimebase) {
  constexpr double kSineFrequency = 1e6, kDegrees = 360;
  sim::sSignal sine;
  sine.kind = sim::eSignalKind::kSine;
  sine.freq = kSineFrequency;
  sine.vpp = kAmplitude;
  device->Signals().SetSignal(kChannel1, sine);
  SetControlIntById(ChannelGroup(kChannel1), kChDisplay, 1);
  Query(":CHAN1:SCAL 0.2;:TRIG:EDGE:SOUR CHAN1;:TRIG:LEV CHAN1,0");
  for (const char* timebase : {"200E-9", "500E-9", "2E-6"}) {
    Query(std::string(":TIM:SCAL ") + timebase);
    for (const double lag : {0.0, 45.0, 90.0, 160.0, 270.0}) {
      sine.phase = -lag;
      device->Signals().SetSignal(kChannel2, sine);
      ASSERT_TRUE(RunRecords()) << timebase << " " << lag;
      for (const char* slope : {"RIS", "FALL", "EITH"}) {
        Query(std::string(":MEAS:PHAS CHAN1,CHAN2,") + slope);
        const double phase = Measured(":MEAS:PHAS? CHAN1,CHAN2");
        EXPECT_LE(std::fabs(phase), kDegrees / 2) << timebase << " " << lag << " " << slope;
        EXPECT_NEAR(std::remainder(phase - lag, kDegrees), 0.0, 1.0)
            << timebase << " " << lag << " " << slope << ": " << phase;
      }
    }
  }
}

}  // namespace live_levels_test

namespace live_levels_test {

// A waveform histogram of channel 2's square on either axis gives its results once records have
// gone into it (the vertical one the square's two levels, the horizontal one the times of its
// window); the automask's tolerances keep what they are given in both units.
TEST_F(LiveLevels, HistogramsOnBothAxesAndTheAutomasksTolerances) {
  Query(":HIST:MODE WAV;:HIST:WIND:SOUR CHAN2");
  for (const char* axis : {"VERT", "HOR"}) {
    Query(std::string(":HIST:AXIS ") + axis);
    ASSERT_TRUE(RunRecords()) << axis;
    // The histogram of the last records is built by the analyzer after the Stop: its results are
    // read once that pass is done (on a loaded machine the first query came before it).
    if (g_pAnalyzer != nullptr) g_pAnalyzer->WaitIdle();
    ui::testkit::PumpUntilIdle();
    EXPECT_GT(Measured(":MEAS:HIST:HITS?"), 0.0) << axis;
    const double mean = Measured(":MEAS:HIST:MEAN?");
    EXPECT_TRUE(std::isfinite(mean)) << axis;
    EXPECT_GT(Measured(":MEAS:HIST:PP?"), 0.0) << axis;
  }
  Query(":HIST:MODE OFF;:MTES:ENAB 1");
  struct sCase {
    const char* units;
    const char* axis;
    const char* text;
    double value;
  } cases[] = {{"DIV", "XDEL", "0.2", 0.2}, {"DIV", "YDEL", "1", 1.0},
               {"CURR", "XDEL", "1E-8", 1e-8}, {"CURR", "YDEL", "0.05", 0.05}};
  for (const sCase& c : cases) {
    Query(std::string(":MTES:AMAS:UNIT ") + c.units + ";:MTES:AMAS:" + c.axis + " " + c.text);
    const std::string reply = Query(std::string(":MTES:AMAS:") + c.axis + "?");
    EXPECT_NEAR(std::stod(reply), c.value, 1e-6 * c.value) << c.units << " " << c.axis;
  }
  // Nothing but the start's note of a never calibrated instrument (68) is queued.
  constexpr int kNotCalibrated = 68, kMostErrors = 8;
  for (int i = 0; i < kMostErrors; ++i) {
    const int error = std::stoi(Query(":SYST:ERR?"));
    if (error == 0) break;
    EXPECT_EQ(error, kNotCalibrated);
  }
}

}  // namespace live_levels_test
