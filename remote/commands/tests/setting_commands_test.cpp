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
#include "remote/remote_support.h"
#include "signals/constant_sets.h"

namespace {

using settings_test::F;
using settings_test::I;
using settings_test::V;
using setting_test::SettingCommands;
using setting_test::Shown;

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
    Settle();
    EXPECT_EQ(Ask(c.query), c.reply) << c.set;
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
      {":CHAN1:SCAL 1MA", -222, 1.0f},  // a multiplier alone (mega): the scale's limit
  };
  for (const Case& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Error(), c.error) << c.set;
    EXPECT_NEAR(F(FindControl(9, 3)), c.scale, 1e-6) << c.set;
  }
}

TEST_F(SettingCommands, AChannelTheModelLacksIsAnUndefinedHeaderWithMessage5) {
  InstallChannels(2);
  for (const char* set : {":CHAN3:SCAL 0.2", ":CHAN4:RANG 1", ":CHAN3:OFFS 0", ":CHAN4:DISP ON",
                          ":CHAN3:TTL", ":CHAN4:INP DC50", ":CHAN3:PROT:CLE"}) {
    Shown().clear();
    Internal(set);
    EXPECT_EQ(Error(), -113) << set;
    EXPECT_TRUE(WasShown(5)) << set;
  }
  EXPECT_EQ(Ask(":CHAN3:SCAL?"), "");
  EXPECT_EQ(Error(), -113);
}

TEST_F(SettingCommands, InputSelectsCouplingAndImpedanceAsTheModelAllows) {
  struct Case {
    int32_t model;
    const char* set;
    int error;
    int32_t coupling, impedance;  // -1: unchanged
  } cases[] = {
      {21, ":CHAN1:INP DC50", 0, 1, 0},
      {21, ":CHAN1:INP DC", -224, -1, -1},  // a Velmar model has 50 ohm inputs only
      {21, ":CHAN1:INP AC", -224, -1, -1},
      {21, ":CHAN1:INP LFR1", -224, -1, -1},  // no probe with an input-mode group
      {21, ":CHAN1:INP GND", -224, -1, -1},   // a keyword of no list
      {9, ":CHAN1:INP AC", 0, 3, 1},
      {9, ":CHAN1:INP DC", 0, 1, 1},
      {9, ":CHAN1:INP DCFIFTY", 0, 1, 0},
  };
  for (const Case& c : cases) {
    UseModel(c.model);
    const int32_t coupling = V(FindControl(9, 14)), impedance = V(FindControl(9, 15));
    Internal(c.set);
    EXPECT_EQ(Error(), c.error) << c.set;
    Settle();
    EXPECT_EQ(V(FindControl(9, 14)), c.coupling < 0 ? coupling : c.coupling) << c.set;
    EXPECT_EQ(V(FindControl(9, 15)), c.impedance < 0 ? impedance : c.impedance) << c.set;
  }
}

TEST_F(SettingCommands, InputAnswersTheCombinedInputSetting) {
  UseModel(9);
  struct Case {
    const char* set;
    const char* reply;
  } cases[] = {{":CHAN2:INP DC50", "DC50"}, {":CHAN2:INP DC", "DC"}, {":CHAN2:INP AC", "AC"}};
  for (const Case& c : cases) {
    Internal(c.set);
    Settle();
    EXPECT_EQ(Ask(":CHAN2:INP?"), c.reply) << c.set;
    EXPECT_EQ(Error(), 0) << c.set;
  }
}

TEST_F(SettingCommands, UnitsSwitchTheExternalProbeModeOnBeforeTheUnits) {
  settings_test::Kit kit;
  sControl* mode = kit.OneOfN(6, 23, {0, 1}, 0, 0);
  sControl* units = kit.OneOfN(6, 25, {0, 1, 2, 3}, 1, 1);
  kit.OneOfN(6, 4, {0, 1, 2, 3}, 1, 1);
  kit.Install();
  EXPECT_EQ(Ask(":CHAN2:UNIT?"), "VOLT");
  settings_test::Notifies().clear();
  Internal(":CHAN2:UNIT AMP");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(V(mode), 1);
  EXPECT_EQ(V(units), 3);
  EXPECT_EQ(Ask(":CHAN2:UNIT?"), "AMP");
  EXPECT_EQ(Ask(":SYST:LONG ON;:CHAN2:UNIT?"), "AMPERE");
  Internal(":SYST:LONG OFF");
  // The units answer VOLT while the external-probe mode is off, whatever they hold.
  settings_test::SetI(mode, 0);
  EXPECT_EQ(Ask(":CHAN2:UNIT?"), "VOLT");
  Internal(":CHAN2:UNIT OHM");
  EXPECT_EQ(Error(), -224);
}

TEST_F(SettingCommands, LabelsBelongToModelsWithDigitalChannels) {
  Internal(":CHAN1:LAB \"CLK\"");
  EXPECT_EQ(Error(), -113);
  EXPECT_EQ(Ask(":CHAN1:LAB?"), "");
  EXPECT_EQ(Error(), -113);
  UseModel(17);
  Internal(":CHAN1:LAB \"CLK\"");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":CHAN1:LAB?"), "\"CLK\"");
  EXPECT_EQ(Ask(":SYST:HEAD ON;:CHAN1:LAB?"), ":CHAN1:LAB \"CLK\"");
  Internal(":SYST:HEAD OFF");
}

TEST_F(SettingCommands, ExternalCouplingAndHfRejectAreUndefinedOnEveryModel) {
  for (int32_t model : {21, 5, 9}) {
    UseModel(model);
    for (const char* header : {":EXT:COUP?", ":EXT:COUP DC", ":EXT:HFR ON", ":EXT:HFR?",
                               ":EXTERNAL:COUPLING?"}) {
      EXPECT_EQ(Ask(header), "") << header << " model " << model;
      EXPECT_EQ(Error(), -113) << header << " model " << model;
    }
  }
}

TEST_F(SettingCommands, TheExternalInputServesOnlyModelsWithAnExternalTriggerInput) {
  Internal(":EXT:RANG 5");
  EXPECT_EQ(Error(), -113);
  UseModel(5);  // two channels and the external trigger input
  Internal(":EXT:RANG 5");
  EXPECT_EQ(Error(), 0);
  Settle();
  ASSERT_NE(FindControl(12, 47), nullptr);
  EXPECT_NEAR(F(FindControl(12, 47)), 5.0f, 1e-6);
  Internal(":EXT:INP DC50");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(Ask(":EXT:INP?"), "DC50");
}

TEST_F(SettingCommands, LogicFamilyPresetsSetOffsetScaleLevelAndTheInput) {
  UseModel(9);
  struct Case {
    const char* set;
    float offset, scale, level;
  } cases[] = {{":CHAN2:TTL", 2.5f, 1.0f, 1.4f}, {":CHAN2:ECL", -1.3f, 0.2f, -1.3f}};
  for (const Case& c : cases) {
    Internal(":CHAN2:INP DC50");
    Internal(c.set);
    EXPECT_EQ(Error(), 0) << c.set;
    Settle();
    EXPECT_NEAR(F(FindControl(10, 4)), c.offset, 1e-6) << c.set;
    EXPECT_NEAR(F(FindControl(10, 3)), c.scale, 1e-6) << c.set;
    EXPECT_NEAR(F(FindControl(10, 17)), c.level, 1e-6) << c.set;
    EXPECT_EQ(V(FindControl(10, 14)), 1) << c.set;
    EXPECT_EQ(V(FindControl(10, 15)), 1) << c.set;
  }
}

TEST_F(SettingCommands, ProtectionConsumesOnlyItsOwnInputsOverload) {
  ReportAcquisitionEvent(0);
  ReportAcquisitionEvent(1);
  EXPECT_EQ(Ask(":CHAN2:PROT?"), "1");
  EXPECT_EQ(Ask(":CHAN1:PROT?"), "1");
  EXPECT_EQ(Ask(":CHAN1:PROT?"), "0");
  EXPECT_EQ(Ask(":CHAN2:PROT?"), "0");
  ReportAcquisitionEvent(2);
  ReportAcquisitionEvent(3);
  Internal(":CHAN3:PROT:CLE");
  EXPECT_EQ(Ask(":CHAN3:PROT?"), "0");
  EXPECT_EQ(Ask(":CHAN4:PROT?"), "1");
  EXPECT_EQ(Error(), 0);
}

TEST_F(SettingCommands, AChannelSetupAnswersOneLineAndLeavesTheSessionsOptions) {
  const std::string setup = Ask(":CHAN1:SET?");
  EXPECT_EQ(setup.rfind(":CHAN1:DISP ", 0), 0u) << setup;
  EXPECT_NE(setup.find(";:CHAN1:SCAL "), std::string::npos) << setup;
  EXPECT_EQ(setup.find('\n'), std::string::npos) << setup;
  EXPECT_EQ(Ask(":SYST:HEAD?"), "0");
  EXPECT_EQ(Ask(":SYST:LONG?"), "0");
  const std::string longForm = Ask(":SYST:HEAD ON;LONG ON;:CHAN2:SET?;:SYST:LONG?");
  EXPECT_EQ(longForm.substr(longForm.rfind(';') + 1), ":SYSTEM:LONGFORM 1") << longForm;
}

}  // namespace
