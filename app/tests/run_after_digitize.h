// Run sent through the internal command session after a stop and a digitize starts the run
// again, as the same Run over a remote session does: the caller commits after the command
// (testing/internal_command.h). Shared by the boards' tests.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/app.h"
#include "core/run_state.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "sim/scope_device.h"
#include "sim/sim_acquisition.h"
#include "testing/internal_command.h"

namespace vantor::testing {

// Starts the program on the registered board, runs at a short timebase, stops, digitizes a deep
// record at 100 us/div and measures it, then sends Run: records come in again. Twice: the
// digitize and the measurement in between once left the next Run held.
inline void RunAfterADigitizeAcquires(sim::ScopeDevice& device) {
  constexpr uint64_t kRecords = 3;
  constexpr std::chrono::seconds kWatchdog{120};
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(RunInternalCommand(":TIM:SCAL 1E-6;*OPC?"), "1");
    const uint64_t before = device.Acquisition().Completed();
    RunInternalCommand(":RUN");
    EXPECT_EQ(GetRunState(), 1);
    EXPECT_TRUE(ui::testkit::PumpUntil(
        [&] { return device.Acquisition().Completed() >= before + kRecords; }, kWatchdog));
    RunInternalCommand(":STOP");
    EXPECT_EQ(RunInternalCommand(":TIM:SCAL 1E-4;:DIG CHAN1;*OPC?"), "1");
    EXPECT_NE(RunInternalCommand(":MEAS:SEND ON;:MEAS:VPP? CHAN1"), "");
  }
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace vantor::testing
