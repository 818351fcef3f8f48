// A temporary instrument root whose platform.conf describes the simulated Velmar board (model
// 21) and puts its LAN servers on free ports (the instrument's own would clash with another test,
// or with an instrument running on this machine), with the simulated scope device registered on
// the device seam for the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/run_state.h"
#include "platform/os/config.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

namespace vantor::testing {

class SimDeviceRootTest : public TempRootTest {
 protected:
  // The profile's platform.conf; a test that adds keys writes this text with its own after it.
  static constexpr const char* kSimConf =
      "sim.board = velmar\nsim.model = 21\nlan.telnet.port = 0\nlan.socket.port = 0\n";

  // The simulated Kandor board's (model 11), for the Kandor family's tests.
  static constexpr const char* kKandorConf =
      "sim.board = kandor\nsim.model = 11\nlan.telnet.port = 0\nlan.socket.port = 0\n";

  void SetUp() override { RegisterBoard(kSimConf); }
  // Writes the profile's platform.conf and registers the simulated scope device it describes.
  void RegisterBoard(const char* conf) {
    root.WriteFile("platform.conf", conf);
    plat::config::Reload();
    std::string error;
    device = sim::RegisterScopeDevice(error);
    ASSERT_TRUE(device) << error;
  }
  void TearDown() override { sim::UnregisterScopeDevice(); }

  // The started instrument acquires at once: presses Stop on the board's key queue and pumps the
  // program's messages until it shows stopped; false when the watchdog ran out first.
  bool StopFromThePanel() {
    constexpr uint32_t kStopKey = 49;
    constexpr std::chrono::seconds kWatchdog{240};
    if (!device->InjectKey(kStopKey)) return false;
    if (!ui::testkit::PumpUntil([] { return GetRunState() == 0; }, kWatchdog)) return false;
    ui::testkit::PumpUntilIdle();
    return true;
  }

  std::shared_ptr<sim::ScopeDevice> device;
};

}  // namespace vantor::testing
