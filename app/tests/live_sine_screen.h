// The live tests that read channel 1's trace off the screen: a scratch root with the program's
// profile in the front-panel interface (the grid at its place on the bare screen) and a clean
// 1 kHz, 1 Vpp sine on channel 1, so that the trace's rows are checked to one row.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "app/tests/vantor_process.h"
#include "testing/temp_root.h"

namespace vantor::testing {

class LiveSineScreenTest : public TempRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.Host("drives/c/scope"));
    port = FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("platform.conf", SimProfile(port) + "system.mouse_present = 0\n");
    root.WriteFile("sim/signals.conf", "ch1.kind = sine\nch1.freq = 1e3\nch1.vpp = 1\n"
                                       "ch1.noise = 0\nch1.jitter = 0\n");
  }

  int port = 0;
};

}  // namespace vantor::testing
