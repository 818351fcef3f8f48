// The handlers of the CHANnel, EXTernal, ACQuire and TIMebase trees in process: what a command
// sets, what the query then answers, and the errors of bad parameters, guards and conflicts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

namespace {

using settings_test::F;
using settings_test::I;
using settings_test::V;
using setting_test::SettingCommands;

// ---- channels -------------------------------------------------------------------------------

TEST_F(SettingCommands, ScaleRangeAndOffsetSetTheChannelsAndAnswerInTheScalesForm) {
  struct Case {
    const char* set;
    int32_t n;
    int32_t id;
    float value;
    const char* query;
    const char* reply;
  } cases[] = {
      {":CHAN1:SCAL 0.2", 0, 3, 0.2f, ":CHAN1:SCAL?", "2.00E-01"},
      {":CHANNEL2:SCALE 50MV", 1, 3, 0.05f, ":CHAN2:SCAL?", "5.00E-02"},
      {":CHAN3:RANG 800MV", 2, 3, 0.1f, ":CHAN3:RANG?", "8.00E-01"},
      {":CHAN4:RANG 1.6", 3, 3, 0.2f, ":CHAN4:RANG?", "1.60E+00"},
      {":CHAN1:RANG 400M", 0, 3, 0.05f, ":CHAN1:SCAL?", "5.00E-02"},
      {":CHAN2:OFFS 0.1", 1, 4, 0.1f, ":CHAN2:OFFS?", "1.0000E-01"},
      {":CHAN3:OFFS -25MV", 2, 4, -0.025f, ":CHAN3:OFFS?", "-2.500E-02"},
  };
  for (const Case& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Error(), 0) << c.set;
    EXPECT_EQ(Ask(c.query), c.reply) << c.set;  // the query applies deferred changes first
    EXPECT_NEAR(F(FindControl(c.n + 9, c.id)), c.value, 1e-6) << c.set;
  }
}

TEST_F(SettingCommands, AUnitSuffixMustBeTheProbesUnits) {
  settings_test::Kit kit;
  kit.OneOfN(5, 4, {0, 1, 2, 3}, 1, 1);  // channel 1's probe measures volts
  kit.Install();
  struct Case {
    const char* set;
    int error;
    float scale;
  } cases[] = {
      {":CHAN1:RANG 800MV", 0, 0.1f},
      {":CHAN1:RANG 800MW", -131, 0.1f},
      {":CHAN1:SCAL 2A", -131, 0.1f},
      {":CHAN1:RANG 1.6", 0, 0.2f},
      {":CHAN1:SCAL 1MA", -222, 0.2f},  // a multiplier alone (mega): beyond the scale's limit
  };
  for (const Case& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Error(), c.error) << c.set;
    EXPECT_NEAR(F(FindControl(9, 3)), c.scale, 1e-6) << c.set;
  }
}

}  // namespace
