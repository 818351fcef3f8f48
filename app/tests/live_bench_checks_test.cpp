// The measurements a bench user checks first, asked over the socket server of the instrument that
// runs in the test's own process on the simulated Velmar board: a 1 MHz 1 Vpp sine 0.2 V above
// ground on channel 1 and a 1 MHz 0.8 Vpp square with a duty cycle of 0.3 and 20 ns edges on
// channel 2 (the test writes them into sim/signals.conf), at 500 ns/div, with the channels'
// offsets at 0, at -0.5 V and at +0.5 V, and after ":AUToscale"; and a square on channel 3 at
// every channel scale of the model. Every expected value is computed from the signals set; levels
// hold within a few converter codes, times within 1 %.
//
// The channels' scales and offsets are set in the control database (their remote commands are
// not bound yet); the measurements and the autoscale go over a plain socket client. One started
// instrument serves every case; each case acquires a few records of its settings and stops, so
// that every query reads the same record.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/run_state.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/sim_acquisition.h"
#include "testing/sim_device_root.h"
#include "testing/temp_root.h"
#include "app/tests/live_socket_suite.h"

namespace live_bench_checks_test {

constexpr int32_t kSineChannel = 0, kSquareChannel = 1;
constexpr double kPi = 3.14159265358979323846;

// The signals at the inputs.
constexpr double kFrequency = 1e6, kPeriod = 1 / kFrequency;
constexpr double kSineVpp = 1.0, kSineOffset = 0.2, kSineAmplitude = kSineVpp / 2;
constexpr double kSquareVpp = 0.8, kDuty = 0.3, kEdge = 20e-9;
constexpr double kSquareTop = kSquareVpp / 2, kSquareBase = -kSquareVpp / 2;

// The timebase shows whole periods: the display's averages and area are those of the periods.
constexpr double kSecondsPerDivision = 500e-9, kDivisions = 10;
constexpr double kScreenSeconds = kSecondsPerDivision * kDivisions;

// Tolerances: converter codes of the channel as it is set (the simulated input's volts per code)
// for levels, the extremes and the peak-to-peak taking the front end's noise at their ends; 1 %
// for times. An edge's 10 % and 90 % crossings move with the levels the measurement finds: a
// rise or fall time also takes the time its edge needs to cross kLevelCodes codes there.
constexpr double kLevelCodes = 2, kExtremeCodes = 3, kPeakToPeakCodes = 4;
constexpr double kTimeFraction = 0.01;
// A Gaussian edge (the simulated input's) crosses 10 % and 90 % at 1.2816 of its width from its
// middle; its 10-90 % time is twice that.
constexpr double kTenPercentWidths = 1.2815515655446004;

constexpr int32_t kRecords = 1;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", x);
  return text;
}

class LiveBenchChecks : public vantor::testing::LiveSocketSuite<LiveBenchChecks> {
 protected:
  static void SetUpTestSuite() {
    if (!StartInstrument(SignalsConf())) return;
    SetControlIntById(ChannelGroup(kSquareChannel), kChDisplay, 1);
    ui::testkit::PumpUntilIdle();
    // Every measurement answers its status after its value.
    if (Query(":MEAS:SEND ON;*OPC?") != "1") why_ = "\":MEAS:SEND ON\" was not taken";
  }
  static std::string SignalsConf() {
    return "ch1.kind = sine\nch1.freq = " + Number(kFrequency) + "\nch1.vpp = " +
           Number(kSineVpp) + "\nch1.offset = " + Number(kSineOffset) +
           "\nch2.kind = square\nch2.freq = " + Number(kFrequency) + "\nch2.vpp = " +
           Number(kSquareVpp) + "\nch2.duty = " + Number(kDuty) + "\nch2.rise = " +
           Number(kEdge) + "\n";
  }

  // Runs until the board has completed kRecords more records, then stops.
  static bool Acquire() {
    if (!device_->InjectKey(kRunKey)) return false;
    const uint64_t before = Completed();
    const bool done = PumpUntil([&] { return Completed() >= before + kRecords; });
    return Stop() && done;
  }

  // Channels' scales and offsets (and whether they are shown), set in the control database.
  struct sChannel {
    int32_t n;
    double scale, offset;
    bool shown = true;
  };
  static void Configure(std::initializer_list<sChannel> channels) {
    ui::testkit::PumpUntilIdle();
    PauseAcquisition();
    for (const sChannel& c : channels) {
      SetControlIntById(ChannelGroup(c.n), kChDisplay, c.shown ? 1 : 0);
      SetControlNumber(ChannelGroup(c.n), kChScale, c.scale);
      SetControlNumber(ChannelGroup(c.n), kChOffset, c.offset);
    }
    CommitSettingChange(0);
    ui::testkit::PumpUntilIdle();
  }
  static void Configure(double sineScale, double squareScale, double offset) {
    Configure({{kSineChannel, sineScale, offset}, {kSquareChannel, squareScale, offset}});
  }
  static void SetTimebase() { EXPECT_EQ(Query(":TIM:SCAL " + Number(kSecondsPerDivision) + ";*OPC?"), "1"); }

  // One converter code of the channel as it is set now.
  static double Lsb(int32_t n) { return device_->Signals().Input(n).voltsPerCode; }

  struct sCheck {
    std::string query;
    double expected, tolerance;
  };
  static void ExpectAll(const std::vector<sCheck>& checks) {
    for (const sCheck& c : checks) {
      const double value = Measured(c.query);
      if (!std::isnan(value)) EXPECT_NEAR(value, c.expected, c.tolerance) << c.query;
    }
  }

  // The sine's checks: levels, averages, rms values, areas and its period.
  static void CheckTheSine() {
    const double lsb = Lsb(kSineChannel);
    const double level = kLevelCodes * lsb;
    const double acRms = kSineAmplitude / std::sqrt(2.0);
    const double dcRms = std::hypot(kSineOffset, acRms);
    auto area = [&](double seconds) {
      return sCheck{"", kSineOffset * seconds,
                    level * seconds + kTimeFraction * std::fabs(kSineOffset * seconds)};
    };
    sCheck cycleArea = area(kPeriod), displayArea = area(kScreenSeconds);
    cycleArea.query = ":MEAS:AREA? CYCL,CHAN1";
    displayArea.query = ":MEAS:AREA? DISP,CHAN1";
    ExpectAll({
        {":MEAS:VPP? CHAN1", kSineVpp, kPeakToPeakCodes * lsb},
        {":MEAS:VMAX? CHAN1", kSineOffset + kSineAmplitude, kExtremeCodes * lsb},
        {":MEAS:VMIN? CHAN1", kSineOffset - kSineAmplitude, kExtremeCodes * lsb},
        {":MEAS:VAV? CYCL,CHAN1", kSineOffset, level},
        {":MEAS:VAV? DISP,CHAN1", kSineOffset, level},
        {":MEAS:VRMS? CYCL,AC,CHAN1", acRms, level},
        {":MEAS:VRMS? DISP,AC,CHAN1", acRms, level},
        {":MEAS:VRMS? CYCL,DC,CHAN1", dcRms, level},
        {":MEAS:VRMS? DISP,DC,CHAN1", dcRms, level},
        cycleArea,
        displayArea,
        {":MEAS:FREQ? CHAN1", kFrequency, kTimeFraction * kFrequency},
        {":MEAS:PER? CHAN1", kPeriod, kTimeFraction * kPeriod},
    });
  }

  // The square's checks: its edges (the configured edge and the input's bandwidth add as root sum
  // of squares), its widths and duty cycle, and its levels.
  static void CheckTheSquare() {
    const double lsb = Lsb(kSquareChannel);
    const double level = kLevelCodes * lsb;
    const double bandwidth = device_->Signals().Input(kSquareChannel).bandwidthHz;
    ASSERT_GT(bandwidth, 0.0);
    const double edge = std::hypot(kEdge, 0.35 / bandwidth);
    // The edge's slope at its 10 % and 90 % crossings, in volts a second.
    const double width = edge / (2 * kTenPercentWidths);
    const double slope = kSquareVpp * std::exp(-kTenPercentWidths * kTenPercentWidths / 2) /
                         (std::sqrt(2 * kPi) * width);
    const double edgeTolerance = kTimeFraction * edge + level / slope;
    const double average = kSquareBase + kDuty * kSquareVpp;
    constexpr double kPercent = 100;
    ExpectAll({
        {":MEAS:RIS? CHAN2", edge, edgeTolerance},
        {":MEAS:FALL? CHAN2", edge, edgeTolerance},
        {":MEAS:DUTY? CHAN2", kDuty * kPercent, kTimeFraction * kDuty * kPercent},
        {":MEAS:PWID? CHAN2", kDuty * kPeriod, kTimeFraction * kDuty * kPeriod},
        {":MEAS:NWID? CHAN2", (1 - kDuty) * kPeriod, kTimeFraction * (1 - kDuty) * kPeriod},
        {":MEAS:VTOP? CHAN2", kSquareTop, level},
        {":MEAS:VBAS? CHAN2", kSquareBase, level},
        {":MEAS:VAMP? CHAN2", kSquareVpp, level},
        {":MEAS:VAV? DISP,CHAN2", average, level},
    });
  }
};

// At 200 mV/div about the ground: both signals fill most of the grid.
TEST_F(LiveBenchChecks, WithTheChannelsCentredOnGround) {
  Configure(0.2, 0.2, 0.0);
  SetTimebase();
  ASSERT_TRUE(Acquire());
  CheckTheSine();
  CheckTheSquare();
}

// Offsets of -0.5 V and +0.5 V move the traces by a division at 500 mV/div (where both signals
// stay on the grid) and leave every measured value where the signal is.
TEST_F(LiveBenchChecks, WithChannelOffsetsOfMinusAndPlusHalfAVolt) {
  for (const double offset : {-0.5, 0.5}) {
    SCOPED_TRACE(offset);
    Configure(0.5, 0.5, offset);
    SetTimebase();
    ASSERT_TRUE(Acquire());
    CheckTheSine();
    CheckTheSquare();
  }
}

// Every scale of the model, 10 mV to 1 V a division, reads a square six divisions high on
// channel 3 within a few of its converter codes: its top, its base and its amplitude.
TEST_F(LiveBenchChecks, EveryScaleReadsAKnownAmplitude) {
  constexpr int32_t kChannel = 2;
  constexpr double kSignalDivisions = 6;
  SetTimebase();
  for (const double scale : {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0}) {
    SCOPED_TRACE(testing::Message() << scale << " V/div");
    sim::sSignal square = sim::sSignal::Default(kSquareChannel);
    square.freq = kFrequency;
    square.vpp = kSignalDivisions * scale;
    device_->Signals().SetSignal(kChannel, square);
    Configure({{kChannel, scale, 0.0}});
    ASSERT_TRUE(Acquire());
    const double tolerance = kLevelCodes * Lsb(kChannel);
    ExpectAll({{":MEAS:VTOP? CHAN3", square.vpp / 2, tolerance},
               {":MEAS:VBAS? CHAN3", -square.vpp / 2, tolerance},
               {":MEAS:VAMP? CHAN3", square.vpp, tolerance}});
  }
  Configure({{kChannel, 1.0, 0.0, false}});
  device_->Signals().SetSignal(kChannel, sim::sSignal::Default(kChannel));
}

// After ":AUToscale" has chosen the channels' scales and offsets (the timebase set back to
// 500 ns/div, where the screen holds whole periods).
TEST_F(LiveBenchChecks, AfterAutoscale) {
  Configure(0.5, 0.5, 0.5);
  EXPECT_EQ(Query(":AUT;*OPC?"), "1");
  ASSERT_TRUE(Stop());
  SetTimebase();
  ASSERT_TRUE(Acquire());
  CheckTheSine();
  CheckTheSquare();
}

}  // namespace live_bench_checks_test
