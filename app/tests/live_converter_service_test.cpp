// The converter service commands on the simulated instrument, as a service client meets them
// over the socket server with the service commands switched on: `:DEBug:OSTrel:CAL?` runs one
// converter's calibration, and the channel's steps that rest on it, through the calibration log on
// the converter's input, whose diagnostic settings take their service choices only in the internal
// mode that the command line's option "-internal" switches on.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/tests/vantor_process.h"
#include "testing/temp_root.h"

namespace live_converter_service_test {

using vantor::testing::DrainErrors;
using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::SimControl;
using vantor::testing::Vantor;

// One converter's calibration with the channel's steps after it under the sanitizers on a loaded
// machine: a bound that only ends a hung run.
constexpr int kCalibrationWatchdogMs = 1200000;

// Channel 1's peak-to-peak of the default 1 kHz sine (0.5 V amplitude with noise), over two
// periods at 200 mV/div; the converter at its own or a calibrated gain with the channel's factors
// made for it measures about 1.01 V.
constexpr const char* kSetUp[] = {":TIM:SCAL 2E-4", ":CHAN1:SCAL 0.2"};
constexpr double kLeastVpp = 0.95, kMostVpp = 1.12;

class LiveConverterService : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.Host("drives/c/scope"));
    port = FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("platform.conf",
                   vantor::testing::SimProfile(port) + "remote.service_commands = 1\n");
  }
  static std::string Ask(LanClient& c, const std::string& query,
                         int watchdogMs = LanClient::kWatchdogMs) {
    if (!c.Send(query + "\n")) return "";
    return c.ReadLine(watchdogMs);
  }

  // Channel 1's peak-to-peak at the set-up that shows the default sine.
  static ::testing::AssertionResult MeasuresTheSignal(LanClient& c) {
    for (const char* command : kSetUp)
      if (!c.Send(std::string(command) + "\n")) return ::testing::AssertionFailure() << command;
    const std::string reply = Ask(c, ":MEAS:VPP? CHAN1");
    const double vpp = std::atof(reply.c_str());
    if (vpp > kLeastVpp && vpp < kMostVpp) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "channel 1 peak-to-peak " << reply;
  }

  int port = 0;
};

// Started in the internal mode with the calibration signal on input 1 (Aux Out cabled to it): the
// calibration of converter 0, input 1's, passes and leaves no error behind and its calibration
// settings as they were; converter 3's input carries no calibration signal, and its calibration
// fails, whichever input the calibration's channel choice named. With the cable removed channel
// 1 measures its signal as before, also after a start without the internal mode, which queues no
// error for the calibration settings the run used.
TEST_F(LiveConverterService, AConverterCalibratesOnItsOwnInputInTheInternalMode) {
  {
    Vantor v({"-internal"});
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    LanClient c(port, v);
    ASSERT_TRUE(c.Connected()) << v.ErrorText();
    SimControl sim(v);
    ASSERT_TRUE(sim.Reached()) << v.ErrorText();
    std::string reply;
    ASSERT_TRUE(sim.Ask("auxout ch1", &reply)) << reply;
    DrainErrors(c);
    const struct {
      const char* query;
      const char* reply;
    } steps[] = {
        {":DEB:OST:CAL? 0", "Ostrel Cal OK"},
        {":SYST:ERR? STR", "0,\"No error\""},
        {":DEB:SARROW:OPER:CAL:CHAN?", "ALL"},  // the calibration's settings are back
        {":DEB:SARROW:OPER:CAL:DIAG?", "OFF"},
        {":DEBUG:OSTREL:CAL? 3", "Failed Cal"},
    };
    for (const auto& s : steps)
      EXPECT_EQ(Ask(c, s.query, kCalibrationWatchdogMs), s.reply) << s.query << v.ErrorText();
    ASSERT_TRUE(sim.Ask("auxout none", &reply)) << reply;
    EXPECT_TRUE(MeasuresTheSignal(c)) << v.ErrorText();
    v.Signal(SIGTERM);
    EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  }
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  EXPECT_EQ(Ask(c, ":SYST:ERR? STR"), "0,\"No error\"") << "the stored calibration was taken";
  EXPECT_TRUE(MeasuresTheSignal(c)) << v.ErrorText();
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace live_converter_service_test
