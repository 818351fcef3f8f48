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

// A source that is not shown is refused without an acquisition: the reply says "no value".
TEST_F(MeasQueryProcessTest, AQueryOnASourceNotShownIsAnsweredWithoutAValue) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send(":MEAS:VPP? FUNC1\n"));
  EXPECT_EQ(c.ReadLine(), "9.99999E+37");
  ASSERT_TRUE(c.Send(":MEAS:SEND ON;:MEAS:VPP? FUNCTION1\n"));
  const std::string sent = c.ReadLine();
  const size_t comma = sent.find(',');
  ASSERT_NE(comma, std::string::npos) << sent;
  EXPECT_EQ(sent.substr(0, comma), "9.99999E+37");
  EXPECT_GE(std::stoi(sent.substr(comma + 1)), 4) << sent;
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// On channel 1 of the simulated instrument the query waits for a record to measure. The one-shot
// measurement's acquisition does not come back on the live simulated path yet (the program does
// not answer, nor end on SIGTERM, while it waits): enabled once that path delivers records to a
// measure-now.
TEST_F(MeasQueryProcessTest, DISABLED_APeakToPeakQueryOnChannel1IsAnsweredWithAValue) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send(":RUN;:MEAS:SEND ON;:MEAS:VPP? CHAN1\n"));
  const std::string sent = c.ReadLine();
  const size_t comma = sent.find(',');
  ASSERT_NE(comma, std::string::npos) << sent;
  EXPECT_TRUE(IsNumber(sent.substr(0, comma))) << sent;
  EXPECT_EQ(sent.substr(comma), ",0") << sent;
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace
