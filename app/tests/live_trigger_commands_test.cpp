// The trigger commands on the simulated instrument, over its socket server: the edge trigger's
// level decides whether the 1 Vpp sine on channel 1 triggers records, and the trigger queries
// answer what was set.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/live_sine_screen.h"
#include "app/tests/vantor_process.h"

namespace live_trigger_commands_test {

using vantor::testing::LanClient;
using vantor::testing::SimControl;
using vantor::testing::Vantor;

// Records that show the trigger works at a level.
constexpr uint64_t kTriggeredRecords = 3;

class LiveTriggerCommandsTest : public vantor::testing::LiveSineScreenTest {};

// The level answers in the digits of its resolution for the source's scale (5 mV at 1 V/div).
TEST_F(LiveTriggerCommandsTest, TheLevelDecidesWhetherTheSineTriggers) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_EQ(Ask(c, "*CLS;:TIM:SCAL 2E-4;:TRIG:SWE TRIG;:TRIG:MODE EDGE;:TRIG:EDGE:SOUR CHAN1;"
                   ":TRIG:LEV CHAN1,0.2;:RUN;*OPC?"),
            "1");
  EXPECT_EQ(Ask(c, ":TRIG:LEV? CHAN1"), "2.00E-01");
  // On the sine: records come, all of them triggered.
  const auto start = sim.Records();
  ASSERT_TRUE(sim.WaitForRecords(start.completed + kTriggeredRecords)) << v.ErrorText();
  EXPECT_EQ(sim.Records().forced, start.forced);

  // Above the sine's peak (0.5 V) no record triggers.
  ASSERT_EQ(Ask(c, ":TRIG:LEV CHAN1,0.8;*OPC?"), "1");
  EXPECT_EQ(Ask(c, ":TRIG:LEV? CHAN1"), "8.00E-01");
  ASSERT_TRUE(sim.WaitUntilStill()) << v.ErrorText();
  const uint64_t stopped = sim.Records().completed;
  ASSERT_TRUE(sim.WaitUntilStill()) << v.ErrorText();
  EXPECT_EQ(sim.Records().completed, stopped);

  // Back on the sine they come again.
  ASSERT_EQ(Ask(c, ":TRIG:LEV CHAN1,0.2;*OPC?"), "1");
  EXPECT_TRUE(sim.WaitForRecords(stopped + kTriggeredRecords)) << v.ErrorText();

  // The setup answers the edge trigger's queries in one line.
  const std::string setup = Ask(c, ":TRIG:SET?");
  EXPECT_EQ(setup.rfind(":TRIG:MODE EDGE;:TRIG:HOLD ", 0), 0u) << setup;
  EXPECT_NE(setup.find(";:TRIG:SWE TRIG;:TRIG:LEV CHAN1,2.00E-01;:TRIG:EDGE:SOUR CHAN1;"
                       ":TRIG:EDGE:SLOP POS"),
            std::string::npos)
      << setup;
  EXPECT_EQ(Ask(c, ":SYST:ERR? STR"), "0,\"No error\"");
  // The Velmar model has no digital channels.
  ASSERT_TRUE(c.Send(":ENAB DIG\n"));
  EXPECT_EQ(Ask(c, ":SYST:ERR? STR"), "-113,\"Undefined header\"");
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace live_trigger_commands_test
