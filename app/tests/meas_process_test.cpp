// The measurement query over TCP on the running program with the simulated instrument: a client
// of the LAN socket server asks ":MEAS:VPP? CHAN1" and is answered with the measurement's reply.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/vantor_process.h"
#include "testing/temp_root.h"

namespace {

using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::SimControl;
using vantor::testing::Vantor;

class MeasQueryProcessTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    port = FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("drives/c/scope/.keep", "");
    root.WriteFile("platform.conf", vantor::testing::SimProfile(port));
  }
  int port = 0;
};

using vantor::testing::IsMeasuredNumber;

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

// On channel 1 of the simulated instrument (its 1 kHz, 1 Vpp sine at 1 V/div) at 200 us/div, with
// the records of the new timebase coming in, the query takes a record and answers its
// peak-to-peak voltage, valid, within a few converter codes of 1 V.
TEST_F(MeasQueryProcessTest, APeakToPeakQueryOnChannel1IsAnsweredWithAValue) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send(":TIM:SCAL 200E-6;:RUN;*OPC?\n"));
  EXPECT_EQ(c.ReadLine(), "1");
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  ASSERT_TRUE(sim.WaitForRecords(sim.Records().completed + 1)) << v.ErrorText();
  ASSERT_TRUE(c.Send(":MEAS:SEND ON;:MEAS:VPP? CHAN1\n"));
  const std::string sent = c.ReadLine();
  const size_t comma = sent.find(',');
  ASSERT_NE(comma, std::string::npos) << sent;
  ASSERT_TRUE(IsMeasuredNumber(sent.substr(0, comma))) << sent;
  EXPECT_EQ(sent.substr(comma), ",0") << sent;
  // 8 V over the converter's 256 codes: one code is about 31 mV, and the input is not calibrated.
  EXPECT_NEAR(std::stod(sent.substr(0, comma)), 1.0, 0.1) << sent;
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace
