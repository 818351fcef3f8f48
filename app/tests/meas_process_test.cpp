// The measurement query over TCP on the running program with the simulated instrument: a client
// of the LAN socket server asks ":MEAS:VPP? CHAN1" and is answered with the measurement's reply.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/tests/vantor_process.h"
#include "testing/temp_root.h"

namespace {

using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::Vantor;

class MeasQueryProcessTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    port = FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("drives/c/scope/.keep", "");
    root.WriteFile("platform.conf",
                   "sim.board = velmar\nsim.model = 21\nlan.bind = 127.0.0.1\n"
                   "lan.telnet.port = 0\nlan.socket.port = " +
                       std::to_string(port) + "\n");
  }
  int port = 0;
};

// A number as the measurement replies write it (mantissa, E, sign, at least two digits),
// 9.99999E+37 when there is no value.
bool IsNumber(const std::string& text) {
  static const std::regex kNumber("-?[0-9](\\.[0-9]+)?E[-+][0-9]{2,}");
  return std::regex_match(text, kNumber);
}

TEST_F(MeasQueryProcessTest, APeakToPeakQueryIsAnsweredOverTheLan) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send(":RUN;:MEAS:VPP? CHAN1\n"));
  const std::string value = c.ReadLine();
  EXPECT_TRUE(IsNumber(value)) << value;
  // With the validity sent along: the value and its status; a value shown is a valid one.
  ASSERT_TRUE(c.Send(":MEAS:SEND ON;:MEAS:VPP? CHANNEL1\n"));
  const std::string sent = c.ReadLine();
  const size_t comma = sent.find(',');
  ASSERT_NE(comma, std::string::npos) << sent;
  const std::string number = sent.substr(0, comma);
  const int status = std::stoi(sent.substr(comma + 1));
  EXPECT_TRUE(IsNumber(number)) << sent;
  EXPECT_EQ(number != "9.99999E+37", status < 4) << sent;
  // The commands themselves were taken without an error (instrument messages may be queued).
  ASSERT_TRUE(c.Send(":SYST:ERR?\n"));
  EXPECT_GE(std::stoi(c.ReadLine()), 0);
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace
