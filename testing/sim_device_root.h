// A temporary instrument root whose platform.conf describes the simulated Velmar board (model
// 21) and puts its LAN servers on free ports (the instrument's own would clash with another test,
// or with an instrument running on this machine), with the simulated scope device registered on
// the device seam for the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/os/config.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

namespace vantor::testing {

class SimDeviceRootTest : public TempRootTest {
 protected:
  // The profile's platform.conf; a test that adds keys writes this text with its own after it.
  static constexpr const char* kSimConf =
      "sim.board = velmar\nsim.model = 21\nlan.telnet.port = 0\nlan.socket.port = 0\n";

  void SetUp() override {
    root.WriteFile("platform.conf", kSimConf);
    plat::config::Reload();
    std::string error;
    device = sim::RegisterScopeDevice(error);
    ASSERT_TRUE(device) << error;
  }
  void TearDown() override { sim::UnregisterScopeDevice(); }

  std::shared_ptr<sim::ScopeDevice> device;
};

}  // namespace vantor::testing
