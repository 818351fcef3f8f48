// The running program on the simulated Velmar board, in the test's own process: started on a
// scratch root, stopped, with channel 1 at 200 mV/div and the timebase at 200 us/div through
// front-panel knob words (so that the board's records span the screen), and closed at the end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/app.h"
#include "core/run_state.h"
#include "gui/scope_view.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "testing/sim_device_root.h"

namespace vantor::testing {

class LiveBoardAppTest : public SimDeviceRootTest {
 protected:
  // Front-panel words: keys, and knob words (the knob's code and a signed four-bit step count).
  static constexpr uint32_t kStopKey = 49, kRunKey = 48;
  static constexpr uint32_t kChannel1ScaleKnob = 128, kHorizontalScaleKnob = 208;
  static constexpr uint32_t kStepDown = 0xF;
  static constexpr int64_t kMicrosBetweenKnobWords = 200000;
  static constexpr int kScaleStepsTo200mV = 2, kTimebaseStepsTo200us = 10;
  // How long a run may take to deliver its records on a loaded machine under the sanitizers.
  static constexpr std::chrono::seconds kRunWatchdog{240};

  void SetUp() override {
    SimDeviceRootTest::SetUp();
    app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    const HWND view = GetScopeViewWindow();
    ASSERT_TRUE(view);
    ASSERT_TRUE(StopFromThePanel());
    auto word = [&](uint32_t w) {
      ASSERT_TRUE(ui::PostMessage(view, WM_PANEL_WORD, w, kMicrosBetweenKnobWords));
      ui::testkit::PumpUntilIdle();
    };
    for (int i = 0; i < kScaleStepsTo200mV; ++i) word(kChannel1ScaleKnob | kStepDown);
    for (int i = 0; i < kTimebaseStepsTo200us; ++i) word(kHorizontalScaleKnob | kStepDown);
  }
  void TearDown() override {
    if (app) {
      ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
      EXPECT_EQ(app->Run(), 0);
      app.reset();
    }
    SimDeviceRootTest::TearDown();
  }

  // Runs until the board has completed `records` more records and signal `id` holds data, then
  // stops; false when the watchdog ran out first.
  bool RunRecords(int32_t id, uint64_t records) {
    cScopeSignal* s = g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
    auto completed = [&] {
      std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
      return device->Acquisition().Completed();
    };
    if (!s || !device->InjectKey(kRunKey)) return false;
    const uint64_t before = completed();
    const bool done =
        PumpUntil([&] { return completed() >= before + records && s->GetAcquiredDataCount() > 0; });
    if (!device->InjectKey(kStopKey)) return false;
    // The key reaches the program through the board's key queue: wait until it shows stopped, so
    // that a test reads the stopped record, not one still being replaced.
    const bool stopped = PumpUntil([] { return GetRunState() == 0; });
    ui::testkit::PumpUntilIdle();
    return done && stopped;
  }

 public:
  // Pumps the program's messages until `done` holds; false when the watchdog ran out first (other
  // boards' tests pump with it too).
  static bool PumpUntil(const std::function<bool()>& done) {
    return ui::testkit::PumpUntil(done, kRunWatchdog);
  }

 protected:
  std::unique_ptr<CScopeApp> app;
};

}  // namespace vantor::testing
