// The measurement query over TCP on the running program with the simulated instrument: a client
// of the LAN socket server asks ":MEAS:VPP? CHAN1" and is answered with the measurement's reply.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/tests/vantor_process.h"
#include "testing/temp_root.h"

namespace meas_process_test {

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

// Measurement queries of every kind in a random order, with timebase changes between them, on the
// running instrument: every one is answered (a value or "no value") and the session never stalls.
// The order's seed is printed; VANTOR_MEAS_MIX_SEED replays one. Each measurement query waits for
// a record of its own (about two seconds each under the sanitizers), so forty queries at ten
// timebase settings keep the test within the time the process tests have; longer mixes are run
// live with the same queries.
TEST_F(MeasQueryProcessTest, MixedMeasurementQueriesWithTimebaseChangesAreAllAnswered) {
  constexpr int kQueries = 40;
  constexpr int kQueriesPerTimebase = 4;
  const std::vector<std::string> queries = {
      ":MEAS:VPP? CHAN1",           ":MEAS:VMAX? CHAN1",         ":MEAS:VMIN? CHAN1",
      ":MEAS:VAV? DISP,CHAN1",      ":MEAS:VAV? CYCL,CHAN1",      ":MEAS:VRMS? DISP,DC,CHAN1",
      ":MEAS:VRMS? CYCL,AC,CHAN1",  ":MEAS:AREA? DISP,CHAN1",     ":MEAS:FREQ? CHAN1",
      ":MEAS:PER? CHAN1",           ":MEAS:RIS? CHAN1",           ":MEAS:FALL? CHAN1",
      ":MEAS:DUTY? CHAN1",          ":MEAS:PWID? CHAN1",          ":MEAS:NWID? CHAN1",
      ":MEAS:VTOP? CHAN1",          ":MEAS:VBAS? CHAN1",          ":MEAS:VAMP? CHAN1",
      ":MEAS:TVOL? 0.1,1,CHAN1",    ":MEAS:VTIM? 1E-6,CHAN1",     ":MEAS:VPP? CHAN2",
      ":MEAS:FREQ? CHAN2",
  };
  const std::vector<std::string> timebases = {"2E-4", "5E-7", "1E-6", "1E-4", "2E-5", "5E-4"};
  uint32_t seed = std::random_device{}();
  if (const char* given = std::getenv("VANTOR_MEAS_MIX_SEED")) seed = std::stoul(given);
  std::cout << "measurement mix seed " << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 pick(seed);
  std::uniform_int_distribution<size_t> query(0, queries.size() - 1);
  std::uniform_int_distribution<size_t> timebase(0, timebases.size() - 1);

  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  for (int n = 0; n < kQueries; ++n) {
    if (n % kQueriesPerTimebase == 0)
      ASSERT_TRUE(c.Send(":TIM:SCAL " + timebases[timebase(pick)] + "\n"));
    const std::string& q = queries[query(pick)];
    ASSERT_TRUE(c.Send(q + "\n"));
    const std::string reply = c.ReadLine();
    ASSERT_TRUE(IsMeasuredNumber(reply))
        << "query " << n << " " << q << " answered \"" << reply << "\" (seed " << seed << ") "
        << v.ErrorText();
  }
  ASSERT_TRUE(c.Send("*OPC?\n"));
  EXPECT_EQ(c.ReadLine(), "1");
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace meas_process_test
