// Levels, edges and times of the live channels on the simulated Velmar board, in the program's own
// process, answered by the ":MEASure" queries: channel 2's default square (10 MHz, 0.8 Vpp about
// 0 V) at 200 mV/div and 1 us/div, where the automatic rate takes 2 GSa/s on the memory
// controllers (200 samples a period).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "gui/scope_view.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "remote/gui_execute.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "testing/sim_device_root.h"

namespace {

// Front-panel words: keys, and knob words (the knob's code and a signed four-bit step count).
constexpr uint32_t kStopKey = 49, kRunKey = 48, kStepDown = 0xF;
constexpr int64_t kMicrosBetweenKnobWords = 200000;
constexpr int kScaleStepsTo200mV = 2;
constexpr int32_t kChannel1 = 0, kChannel2 = 1;
constexpr int32_t kRecords = 3;
constexpr int kWatchdogSeconds = 240;

constexpr double kVoltsPerDivision = 0.2, kSecondsPerDivision = 1e-6;
constexpr double kDivisions = 8, kCodes = 256;
constexpr double kLsb = kVoltsPerDivision * kDivisions / kCodes;
// Channel 2's default square.
constexpr double kFrequency = 10e6, kPeriod = 1 / kFrequency, kAmplitude = 0.8;
constexpr double kTop = kAmplitude / 2, kBase = -kAmplitude / 2;
constexpr int32_t kMinSamplesPerPeriod = 20;

class LiveLevels : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    vantor::testing::SimDeviceRootTest::SetUp();
    app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    const HWND view = GetScopeViewWindow();
    ASSERT_TRUE(view);
    ASSERT_TRUE(StopFromThePanel());
    SetControlIntById(ChannelGroup(kChannel2), kChDisplay, 1);
    for (int i = 0; i < kScaleStepsTo200mV; ++i) {
      ASSERT_TRUE(ui::PostMessage(view, WM_PANEL_WORD, ChannelScaleKnobCode(kChannel2) | kStepDown,
                                  kMicrosBetweenKnobWords));
      ui::testkit::PumpUntilIdle();
    }
    ASSERT_NEAR(GetControlDouble(ChannelGroup(kChannel2), kChScale), kVoltsPerDivision, 1e-6);
    Query(":TIM:SCAL 1E-6");
  }
  void TearDown() override {
    if (app) {
      ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
      EXPECT_EQ(app->Run(), 0);
      app.reset();
    }
    vantor::testing::SimDeviceRootTest::TearDown();
  }

  // A command through the application's internal session; its reply without the newline.
  static std::string Query(const std::string& command) {
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(command.c_str(), reply);
    ui::testkit::PumpUntilIdle();
    std::string text = reply;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  // The value a measurement query answers, valid ("...,0" with the status sent).
  static double Measured(const std::string& query) {
    const std::string reply = Query(":MEAS:SEND ON;" + query);
    const size_t comma = reply.find(',');
    EXPECT_NE(comma, std::string::npos) << query << " -> " << reply;
    if (comma == std::string::npos) return NAN;
    EXPECT_EQ(reply.substr(comma), ",0") << query << " -> " << reply;
    return std::stod(reply.substr(0, comma));
  }

  uint64_t Completed() {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    return device->Acquisition().Completed();
  }
  // Runs until the board has completed `kRecords` more records of the present settings, then
  // stops; false when they did not come before the watchdog.
  bool RunRecords() {
    if (!device->InjectKey(kRunKey)) return false;
    const uint64_t before = Completed();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWatchdogSeconds);
    while (Completed() < before + kRecords && std::chrono::steady_clock::now() < deadline) {
      ui::testkit::PumpUntilIdle();
      std::this_thread::yield();
    }
    const bool done = Completed() >= before + kRecords;
    if (!device->InjectKey(kStopKey)) return false;
    ui::testkit::PumpUntilIdle();
    return done;
  }
  static double SampleInterval(int32_t channel) {
    return g_pSignalMgr->Signal(channel)->GetSampleInterval(kContextCurrent);
  }

  std::unique_ptr<CScopeApp> app;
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
  EXPECT_NEAR(Measured(":MEAS:PHAS? CHAN1,CHAN2"), 90.0, 1.0);
  EXPECT_NEAR(Measured(":MEAS:DELT? CHAN1,CHAN2"), -kPeriod / 4, interval);
}

}  // namespace
