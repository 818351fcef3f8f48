// The live tests that read channel 1's trace off the screen: a scratch root with the program's
// profile in the front-panel interface (the grid at its place on the bare screen) and a clean
// 1 kHz, 1 Vpp sine on channel 1, so that the trace's rows are checked to one row.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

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

  // One query's answer line ("" when it could not be sent).
  static std::string Ask(LanClient& c, const std::string& query) {
    return c.Send(query + "\n") ? c.ReadLine() : "";
  }
  // The mean of `readings` readings of a measurement (NAN when one is not a value).
  static double Measured(LanClient& c, const std::string& query, int readings) {
    double sum = 0;
    for (int i = 0; i < readings; ++i) {
      const std::string answer = Ask(c, query);
      if (!IsMeasuredNumber(answer)) return NAN;
      sum += std::stod(answer);
    }
    return sum / readings;
  }

  int port = 0;
};

}  // namespace vantor::testing
