// The program in its own process on the simulated Velmar board, stopped, with channel 2 shown at
// 200 mV/div (set with the channel's scale knob), for the tests that measure its default square
// (10 MHz, 0.8 Vpp about 0 V) through the ":MEASure" queries of the internal command session.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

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
#include "sim/model_log.h"
#include "sim/sim_acquisition.h"
#include "testing/sim_device_root.h"

namespace vantor::testing::live_channel2 {

// Front-panel words: keys, and knob words (the knob's code and a signed four-bit step count).
constexpr uint32_t kStopKey = 49, kRunKey = 48, kStepDown = 0xF;
constexpr int64_t kMicrosBetweenKnobWords = 200000;
constexpr int kScaleStepsTo200mV = 2;
constexpr int32_t kChannel1 = 0, kChannel2 = 1;
constexpr int32_t kRecords = 3;
constexpr int kWatchdogSeconds = 240;
// What the simulated memory controllers log when they refuse a read-out.
constexpr const char* kRefusedReadout = "read-out refused";

constexpr double kVoltsPerDivision = 0.2, kDivisions = 8, kCodes = 256;
constexpr double kLsb = kVoltsPerDivision * kDivisions / kCodes;
// Channel 2's default square.
constexpr double kFrequency = 10e6, kPeriod = 1 / kFrequency, kAmplitude = 0.8;

class LiveChannel2Test : public SimDeviceRootTest {
 protected:
  void SetUp() override {
    SimDeviceRootTest::SetUp();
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
  }
  void TearDown() override {
    if (app) {
      ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
      EXPECT_EQ(app->Run(), 0);
      app.reset();
    }
    // A read-out the memory controllers refused costs the instrument a whole DMA time-out.
    EXPECT_FALSE(device->Acquisition().Log().Contains(kRefusedReadout))
        << "the simulated board refused a read-out";
    SimDeviceRootTest::TearDown();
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
  // Runs until the board has completed `count` more records of the present settings (and, when
  // given, `until` holds as well), then stops; false when they did not come before the watchdog.
  bool RunRecords(uint64_t count = kRecords, const std::function<bool()>& until = nullptr) {
    if (!device->InjectKey(kRunKey)) return false;
    const uint64_t before = Completed();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWatchdogSeconds);
    const auto left = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
          std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
    };
    const auto reached = [&] { return Completed() >= before + count && (!until || until()); };
    ui::testkit::PumpUntil(reached, left());
    const bool done = reached();
    if (!device->InjectKey(kStopKey)) return false;
    // The key reaches the program through the board's key queue: wait until it shows stopped, so
    // that what a test asks next is asked of the stopped instrument.
    ui::testkit::PumpUntil([] { return GetRunState() == 0; }, left());
    ui::testkit::PumpUntilIdle();
    return done && GetRunState() == 0;
  }
  static double SampleInterval(int32_t channel) {
    return g_pSignalMgr->Signal(channel)->GetSampleInterval(kContextCurrent);
  }

  std::unique_ptr<CScopeApp> app;
};

}  // namespace vantor::testing::live_channel2
