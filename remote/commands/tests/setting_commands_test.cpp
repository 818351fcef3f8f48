// The handlers of the CHANnel, EXTernal, ACQuire and TIMebase trees in process: what a command
// sets, what the query then answers, and the errors of bad parameters, guards and conflicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "probes/probe.h"
#include "probes/probe_blocks.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_manager.h"
#include "probes/probe_tables.h"
#include "remote/commands/command_rows.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "remote/control_handlers.h"
#include "remote/remote_support.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

namespace setting_commands_test {

using setting_test::SettingCommands;
using setting_test::Shown;
using settings_test::F;
using settings_test::I;
using settings_test::V;

// ---- channels -------------------------------------------------------------------------------

TEST_F(SettingCommands, ScaleRangeAndOffsetSetTheChannelsAndAnswerInTheScalesForm) {
  // The column `n` counts channels from zero, and channel n's controls are in group n + 9, where
  // control 3 is the scale and 4 the offset. `value` is what the control holds, so a range row
  // gives the scale: a range is eight divisions, and 800 mV is stored as 0.8 / 8 = 0.1. A bare M
  // after a number means milli here: 400M is 0.4, a scale of 0.05.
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
    // The internal session's queries do not apply pending changes, so without this step the query
    // and the direct read below could still see the old value.
    Settle();
    EXPECT_EQ(Ask(c.query), c.reply) << c.set;
    // Reading the control as well as the reply keeps a wrong factor that the command and the query
    // share from going unnoticed: a range divided and then multiplied by the same wrong number
    // would still answer correctly.
    EXPECT_NEAR(F(FindControl(c.n + 9, c.id)), c.value, 1e-6) << c.set;
  }
}

// MINimum and MAXimum set a control's own limit, also through a range (whose limit is the
// scale's).
TEST_F(SettingCommands, MinimumAndMaximumApplyTheControlsLimits) {
  // For the range rows `id` names the scale control (3 for a channel, 9 for the main timebase),
  // because a range has no control of its own and its MINimum and MAXimum end up as the scale's
  // limits.
  struct Case {
    const char* set;
    int32_t group, id;
    bool maximum;
  } cases[] = {
      {":CHAN1:SCAL MAX", 9, 3, true},  {":CHAN2:SCAL MIN", 10, 3, false},
      {":CHAN3:RANG MAX", 11, 3, true}, {":CHAN4:OFFS MIN", 12, 4, false},
      {":TIM:RANG MIN", 4, 9, false},   {":TIM:RANG MAX", 4, 9, true},
      {":ACQ:COUN MAX", 2, 8, true},    {":ACQ:COMP MIN", 2, 11, false},
      {":ACQ:DBAN MAX", 2, 20, true},
  };
  for (const Case& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Error(), 0) << c.set;
    Settle();
    double low = 0, high = 0;
    const sControl* control = FindControl(c.group, c.id);
    // An assertion rather than an expectation: without limits, low and high would stay 0 and the
    // comparison below would mean nothing.
    ASSERT_TRUE(ControlLimits(control, &low, &high)) << c.set;
    // The tolerance grows with the limit and never falls below 1e-6: a limit of 1000 may be missed
    // by 1e-3, a limit of 0.5 by 1e-6.
    EXPECT_NEAR(GetControlDouble(c.group, c.id), c.maximum ? high : low,
                1e-6 * std::max(1.0, std::fabs(c.maximum ? high : low)))
        << c.set;
  }
}

// Bad parameters give the standard errors and change nothing.
TEST_F(SettingCommands, BadParametersGiveTheStandardErrors) {
  struct Case {
    const char* set;
    int error;
  } cases[] = {
      {":CHAN1:SCAL", -109},          // missing parameter
      {":CHAN1:SCAL 0.2,0.3", -108},  // one too many
      {":CHAN1:INP FOO", -224},       // a keyword of no list
      {":ACQ:MODE ON", -224},         // a keyword of another list
      {":TIM:RANG 1V", -131},         // a unit of another kind
      {":TIM:RANG 1E39", -222},       // beyond a number's range
      {":ACQ:POIN \"1000\"", -158},   // a string where a number goes
  };
  // Changes still pending from the set-up are applied before the two values are noted; otherwise
  // they would take effect at the later Settle and look as if a rejected command had caused them.
  Settle();
  const float scale = F(FindControl(9, 3));
  const float timebase = F(FindControl(4, 9));
  for (const Case& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Error(), c.error) << c.set;
    // Reading an error removes it from the queue, so a second read of 0 shows that the command
    // left exactly one error and that the next row starts with an empty queue.
    EXPECT_EQ(Error(), 0) << c.set;
  }
  Settle();
  EXPECT_EQ(F(FindControl(9, 3)), scale);
  EXPECT_EQ(F(FindControl(4, 9)), timebase);
  // Beyond the control's limits the database clamps the value and says so.
  Internal(":CHAN1:SCAL 1E-9");
  // The number is the same as for 1E39 above, but the effect differs: that command left the
  // timebase alone, while this one does change the scale, to its lower limit.
  EXPECT_EQ(Error(), -222);
  Settle();
  double low = 0, high = 0;
  ASSERT_TRUE(ControlLimits(FindControl(9, 3), &low, &high));
  EXPECT_NEAR(F(FindControl(9, 3)), low, 1e-9);
}

// A suffix is accepted when it names the units of the probe on the channel, and a number without
// units is accepted too. The probe controls of channel 1 are in group 5, and the kit puts the
// units control there at 1, volts.
TEST_F(SettingCommands, AUnitSuffixMustBeTheProbesUnits) {
  settings_test::Kit kit;
  kit.OneOfN(5, 4, {0, 1, 2, 3}, 1, 1);  // channel 1's probe measures volts
  kit.Install();
  // The rows depend on their order, since the scale carries over. 800 mV over eight divisions
  // gives 0.1, the two rejected rows must leave that 0.1 in place, 1.6 then gives 0.2, and the
  // last row is clamped to 1.0.
  struct Case {
    const char* set;
    int error;
    float scale;
  } cases[] = {
      {":CHAN1:RANG 800MV", 0, 0.1f},  {":CHAN1:RANG 800MW", -131, 0.1f},
      {":CHAN1:SCAL 2A", -131, 0.1f},  {":CHAN1:RANG 1.6", 0, 0.2f},
      {":CHAN1:SCAL 1MA", -222, 1.0f},  // a multiplier alone (mega): the scale's limit
  };
  for (const Case& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Error(), c.error) << c.set;
    EXPECT_NEAR(F(FindControl(9, 3)), c.scale, 1e-6) << c.set;
  }
}

TEST_F(SettingCommands, AChannelTheModelLacksIsAnUndefinedHeaderWithMessage5) {
  UseModel(5);  // two channels
  // The messages mix numbers, keywords and commands without a parameter, so that the check for the
  // channel is seen to come out the same whatever a command takes: always -113, never a parameter
  // error.
  for (const char* set : {":CHAN3:SCAL 0.2", ":CHAN4:RANG 1", ":CHAN3:OFFS 0", ":CHAN4:DISP ON",
                          ":CHAN3:TTL", ":CHAN4:INP DC50", ":CHAN3:PROT:CLE"}) {
    // The record is emptied for each command, or the message shown for the first one would satisfy
    // the check for the rest.
    Shown().clear();
    Internal(set);
    EXPECT_EQ(Error(), -113) << set;
    EXPECT_TRUE(WasShown(5)) << set;
  }
  // The query of a missing channel answers nothing at all, not a zero or a default, and leaves the
  // same error as the set form.
  EXPECT_EQ(Ask(":CHAN3:SCAL?"), "");
  EXPECT_EQ(Error(), -113);
}

TEST_F(SettingCommands, InputSelectsCouplingAndImpedanceAsTheModelAllows) {
  // One keyword sets two controls: 14 is the coupling (1 for DC, 3 for AC) and 15 the impedance (0
  // for 50 ohms, 1 for the high impedance). DC and DC50 therefore share coupling 1 and differ in
  // the impedance alone.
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
    // Noted after UseModel, which rebuilds the control groups, so that a row with -1 is compared
    // with what this model held just before the command and not with what the previous row left.
    const int32_t coupling = V(FindControl(9, 14)), impedance = V(FindControl(9, 15));
    Internal(c.set);
    EXPECT_EQ(Error(), c.error) << c.set;
    Settle();
    EXPECT_EQ(V(FindControl(9, 14)), c.coupling < 0 ? coupling : c.coupling) << c.set;
    EXPECT_EQ(V(FindControl(9, 15)), c.impedance < 0 ? impedance : c.impedance) << c.set;
  }
}

// The reverse of the test above: the query folds coupling and impedance back into one keyword.
// DC50 and DC differ in the impedance alone, so a reply built from the coupling would confuse
// them. Model 9 is used because it accepts all three inputs.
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
  // Group 6 holds the probe controls of channel 2. Control 23 is the external-probe mode, off at
  // first; 25 holds the units used in that mode, and 4 the units of the probe itself. Both units
  // controls start at 1, volts.
  settings_test::Kit kit;
  sControl* mode = kit.OneOfN(6, 23, {0, 1}, 0, 0);
  sControl* units = kit.OneOfN(6, 25, {0, 1, 2, 3}, 1, 1);
  kit.OneOfN(6, 4, {0, 1, 2, 3}, 1, 1);
  kit.Install();
  EXPECT_EQ(Ask(":CHAN2:UNIT?"), "VOLT");
  settings_test::Notifies().clear();
  Internal(":CHAN2:UNIT AMP");
  EXPECT_EQ(Error(), 0);
  // A single units command has written two controls: the mode went from 0 to 1 and the units from
  // 1 to 3, amperes. Had the mode stayed off, the query below would answer VOLT in spite of the
  // stored 3.
  EXPECT_EQ(V(mode), 1);
  EXPECT_EQ(V(units), 3);
  EXPECT_EQ(Ask(":CHAN2:UNIT?"), "AMP");
  EXPECT_EQ(Ask(":SYST:LONG ON;:CHAN2:UNIT?"), "AMPERE");
  // The session keeps its reply options from one message to the next, so the long form is switched
  // off again before the short replies below are compared.
  Internal(":SYST:LONG OFF");
  // The units answer VOLT while the external-probe mode is off, whatever they hold.
  settings_test::SetI(mode, 0);
  EXPECT_EQ(Ask(":CHAN2:UNIT?"), "VOLT");
  Internal(":CHAN2:UNIT OHM");
  // With the mode off again, OHM is refused as an illegal parameter value, although the header
  // itself is known.
  EXPECT_EQ(Error(), -224);
}

TEST_F(SettingCommands, LabelsBelongToModelsWithDigitalChannels) {
  // The fixture's default model has no digital channels, so the label header is undefined there
  // for setting and for querying alike. The same two messages succeed below once model 17 is
  // selected.
  Internal(":CHAN1:LAB \"CLK\"");
  EXPECT_EQ(Error(), -113);
  EXPECT_EQ(Ask(":CHAN1:LAB?"), "");
  EXPECT_EQ(Error(), -113);
  UseModel(17);
  Internal(":CHAN1:LAB \"CLK\"");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":CHAN1:LAB?"), "\"CLK\"");
  // The quotes belong to the reply, so with headers on the answer is itself a complete command
  // that would set the label again.
  EXPECT_EQ(Ask(":SYST:HEAD ON;:CHAN1:LAB?"), ":CHAN1:LAB \"CLK\"");
  Internal(":SYST:HEAD OFF");
}

TEST_F(SettingCommands, ExternalCouplingAndHfRejectAreUndefinedOnEveryModel) {
  // Model 5 matters most here: it has the external trigger input, so its -113 shows that these
  // headers are undefined in themselves and not just for want of the input.
  for (int32_t model : {21, 5, 9}) {
    UseModel(model);
    for (const char* header :
         {":EXT:COUP?", ":EXT:COUP DC", ":EXT:HFR ON", ":EXT:HFR?", ":EXTERNAL:COUPLING?"}) {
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
  // With two channels, the group that is channel 4's on a four-channel model (9 + 3 = 12) belongs
  // to the external trigger input. Its control 47 holds the range itself, so 5 is stored as 5 and
  // not divided into divisions as a channel's range is. The assertion guards the read that
  // follows.
  ASSERT_NE(FindControl(12, 47), nullptr);
  EXPECT_NEAR(F(FindControl(12, 47)), 5.0f, 1e-6);
  Internal(":EXT:INP DC50");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(Ask(":EXT:INP?"), "DC50");
}

TEST_F(SettingCommands, LogicFamilyPresetsSetOffsetScaleLevelAndTheInput) {
  // A model is needed that has both the 50 ohm and the high-impedance input, since the presets are
  // expected to switch from one to the other. The default model has 50 ohms only.
  UseModel(9);
  struct Case {
    const char* set;
    float offset, scale, level;
  } cases[] = {{":CHAN2:TTL", 2.5f, 1.0f, 1.4f}, {":CHAN2:ECL", -1.3f, 0.2f, -1.3f}};
  for (const Case& c : cases) {
    // Each preset starts from the 50 ohm input, impedance 0, so the impedance of 1 checked at the
    // end can only come from the preset and not from the row before it.
    Internal(":CHAN2:INP DC50");
    Internal(c.set);
    EXPECT_EQ(Error(), 0) << c.set;
    Settle();
    EXPECT_NEAR(F(FindControl(10, 4)), c.offset, 1e-6) << c.set;
    EXPECT_NEAR(F(FindControl(10, 3)), c.scale, 1e-6) << c.set;
    // Control 17 is the trigger level of the channel. For TTL it is 1.4 V, apart from the offset
    // of 2.5 V; for ECL the level and the offset are both -1.3 V.
    EXPECT_NEAR(F(FindControl(10, 17)), c.level, 1e-6) << c.set;
    EXPECT_EQ(V(FindControl(10, 14)), 1) << c.set;
    EXPECT_EQ(V(FindControl(10, 15)), 1) << c.set;
  }
}

TEST_F(SettingCommands, ProtectionConsumesOnlyItsOwnInputsOverload) {
  // The event number is the channel counted from zero, so these two report an overload on channels
  // 1 and 2. A query answers 1 once and clears the flag it has read: asking channel 2 first must
  // leave channel 1's flag for the next line.
  ReportAcquisitionEvent(0);
  ReportAcquisitionEvent(1);
  EXPECT_EQ(Ask(":CHAN2:PROT?"), "1");
  EXPECT_EQ(Ask(":CHAN1:PROT?"), "1");
  EXPECT_EQ(Ask(":CHAN1:PROT?"), "0");
  EXPECT_EQ(Ask(":CHAN2:PROT?"), "0");
  ReportAcquisitionEvent(2);
  ReportAcquisitionEvent(3);
  // The clear command drops the flag without reporting it, and for its own channel alone: channel
  // 4's overload is still there to be read.
  Internal(":CHAN3:PROT:CLE");
  EXPECT_EQ(Ask(":CHAN3:PROT?"), "0");
  EXPECT_EQ(Ask(":CHAN4:PROT?"), "1");
  EXPECT_EQ(Error(), 0);
}

TEST_F(SettingCommands, AChannelSetupAnswersOneLineAndLeavesTheSessionsOptions) {
  const std::string setup = Ask(":CHAN1:SET?");
  // A search that may match at position 0 only is a test of the start of the string: the setup has
  // to open with the display setting.
  EXPECT_EQ(setup.rfind(":CHAN1:DISP ", 0), 0u) << setup;
  EXPECT_NE(setup.find(";:CHAN1:SCAL "), std::string::npos) << setup;
  EXPECT_EQ(setup.find('\n'), std::string::npos) << setup;
  // A model without bandwidth-limit filters is not asked for one; one with them is.
  EXPECT_EQ(setup.find(":CHAN1:BWL"), std::string::npos) << setup;
  EXPECT_NE(setup.find(";:CHAN1:PROB:EXT:GAIN "), std::string::npos) << setup;
  UseModel(17);
  const std::string filtered = Ask(":CHAN1:SET?");
  EXPECT_NE(filtered.find(";:CHAN1:BWL "), std::string::npos) << filtered;
  Internal("*CLS");
  // The setup comes with headers in short form, whatever the session had chosen. Both options
  // still reading 0 shows that the handler left the session's choice as it was.
  EXPECT_EQ(Ask(":SYST:HEAD?"), "0");
  EXPECT_EQ(Ask(":SYST:LONG?"), "0");
  // The same check with both options on. The text after the last semicolon is the reply to the
  // final query: its long header shows that both options survived the setup, and its 1 confirms
  // the long form.
  const std::string longForm = Ask(":SYST:HEAD ON;LONG ON;:CHAN2:SET?;:SYST:LONG?");
  EXPECT_EQ(longForm.substr(longForm.rfind(';') + 1), ":SYSTEM:LONGFORM 1") << longForm;
}

// ---- every header of the four trees ---------------------------------------------------------

// Each form of every header of the CHANnel, EXTernal, ACQuire and TIMebase trees, with a
// parameter it takes, and the error it leaves: 0 where the header has a handler or a binding;
// -113 only where the model lacks the feature or the probe controls it reaches are not there yet
// (the stand-in probe groups hold the probe units alone); -221 where the probe refuses.
struct sHeaderCase {
  // Spelled exactly as the path of the command row, because the coverage check compares the
  // strings. A path may occur more than once, for instance where the set form and the query leave
  // different errors.
  const char* path;  // the row
  // A header after a semicolon without a leading colon continues in the branch of the header
  // before it, so ":ACQ:AVER:COUN 8;COUN?" sets a count and then queries that same count in one
  // message.
  const char* message;
  // Compared with the oldest error the message leaves, so for a message of a command and a query
  // an error of the command comes first.
  int error;
};
// On a four-channel model with digital channels and bandwidth-limit filters.
const sHeaderCase kChannelCases[] = {
    {"ACQuire:{AMSR|ALLOWMAXSR}", ":ACQ:AMSR CHAN1", 0},
    {"ACQuire:AVERage", ":ACQ:AVER OFF;AVER?", 0},
    {"ACQuire:AVERage:COUNt", ":ACQ:AVER:COUN 8;COUN?", 0},
    {"ACQuire:AVERage:COUNt:TESTLIMITS", ":ACQ:AVER:COUN:TESTLIMITS?", 0},
    {"ACQuire:AVERage:TESTLIMITS", ":ACQ:AVER:TESTLIMITS?", 0},
    {"ACQuire:BWLimit", ":ACQ:BWL OFF;BWL?", 0},
    {"ACQuire:BWLimit:TESTLIMITS", ":ACQ:BWL:TESTLIMITS?", 0},
    {"ACQuire:COMPlete", ":ACQ:COMP 50;COMP?", 0},
    {"ACQuire:COMPlete:STATe", ":ACQ:COMP:STAT ON;STAT?", 0},
    {"ACQuire:COMPlete:STATe:TESTLIMITS", ":ACQ:COMP:STAT:TESTLIMITS?", 0},
    {"ACQuire:COMPlete:TESTLIMITS", ":ACQ:COMP:TESTLIMITS?", 0},
    {"ACQuire:COUNt", ":ACQ:COUN MIN;COUN?", 0},
    {"ACQuire:COUNt:TESTLIMITS", ":ACQ:COUN:TESTLIMITS?", 0},
    {"ACQuire:DBANdwidth", ":ACQ:DBAN MAX;DBAN?", 0},
    {"ACQuire:EBANdwidth", ":ACQ:EBAN STAN;EBAN?", 0},
    {"ACQuire:INTerpolate", ":ACQ:INT OFF;INT?", 0},
    {"ACQuire:INTerpolate:TESTLIMITS", ":ACQ:INT:TESTLIMITS?", 0},
    {"ACQuire:MODE", ":ACQ:MODE RTIM;MODE?", 0},
    {"ACQuire:MODE:TESTLIMITS", ":ACQ:MODE:TESTLIMITS?", 0},
    {"ACQuire:POINts", ":ACQ:POIN 1000;POIN?", 0},
    {"ACQuire:POINts:AUTO", ":ACQ:POIN:AUTO ON;AUTO?", 0},
    {"ACQuire:POINts:AUTO:TESTLIMITS", ":ACQ:POIN:AUTO:TESTLIMITS?", 0},
    {"ACQuire:POINts:MAXimum", ":ACQ:POIN:MAX?", 0},
    {"ACQuire:POINts:TESTLIMITS", ":ACQ:POIN:TESTLIMITS?", 0},
    {"ACQuire:SRATe", ":ACQ:SRAT 1GS;SRAT?", 0},
    {"ACQuire:SRATe:AUTO", ":ACQ:SRAT:AUTO ON;AUTO?", 0},
    {"ACQuire:SRATe:AUTO:TESTLIMITS", ":ACQ:SRAT:AUTO:TESTLIMITS?", 0},
    {"ACQuire:SRATe:TESTLIMITS", ":ACQ:SRAT:TESTLIMITS?", 0},
    {"CHANnel<n>:BWLimit", ":CHAN2:BWL ON;BWL?", 0},
    {"CHANnel<n>:BWLimit:TESTLIMITS", ":CHAN2:BWL:TESTLIMITS?", 0},
    {"CHANnel<n>:DISPlay", ":CHAN2:DISP ON;DISP?", 0},
    {"CHANnel<n>:DISPlay:TESTLIMITS", ":CHAN2:DISP:TESTLIMITS?", 0},
    {"CHANnel<n>:ECL", ":CHAN2:ECL", 0},
    {"CHANnel<n>:INPut", ":CHAN2:INP DC50;INP?", 0},
    {"CHANnel<n>:INPut:TESTLIMITS", ":CHAN2:INP:TESTLIMITS?", 0},
    {"CHANnel<n>:LABel", ":CHAN2:LAB \"DATA\";LAB?", 0},
    {"CHANnel<n>:OFFSet", ":CHAN2:OFFS 0;OFFS?", 0},
    {"CHANnel<n>:OFFSet:TESTLIMITS", ":CHAN2:OFFS:TESTLIMITS?", 0},
    {"CHANnel<n>:PROBe", ":CHAN2:PROB?", 0},       // no probe controls: an empty answer
    {"CHANnel<n>:PROBe", ":CHAN2:PROB 10", -221},  // no probe to make user-defined here
    {"CHANnel<n>:PROBe:ATTenuation", ":CHAN2:PROB:ATT DIV10", -221},
    {"CHANnel<n>:PROBe:ATTenuation", ":CHAN2:PROB:ATT?", -221},
    {"CHANnel<n>:PROBe:EADapter", ":CHAN2:PROB:EAD DIV10", -221},
    {"CHANnel<n>:PROBe:EADapter", ":CHAN2:PROB:EAD?", 0},  // no slot controls: message 15
    {"CHANnel<n>:PROBe:ECOupling", ":CHAN2:PROB:ECO AC", -221},
    {"CHANnel<n>:PROBe:ECOupling", ":CHAN2:PROB:ECO?", -221},
    {"CHANnel<n>:PROBe:EXTernal", ":CHAN2:PROB:EXT ON;EXT?", 0},
    {"CHANnel<n>:PROBe:EXTernal:GAIN", ":CHAN2:PROB:EXT:GAIN?", 0},
    {"CHANnel<n>:PROBe:EXTernal:GAIN", ":CHAN2:PROB:EXT:GAIN 2", 0},
    {"CHANnel<n>:PROBe:EXTernal:OFFSet", ":CHAN2:PROB:EXT:OFFS 0", 0},
    {"CHANnel<n>:PROBe:EXTernal:OFFSet", ":CHAN2:PROB:EXT:OFFS?", 0},
    {"CHANnel<n>:PROBe:EXTernal:UNITs", ":CHAN2:PROB:EXT:UNIT VOLT", 0},
    {"CHANnel<n>:PROBe:EXTernal:UNITs", ":CHAN2:PROB:EXT:UNIT?", 0},
    {"CHANnel<n>:PROBe:GAIN", ":CHAN2:PROB:GAIN X10", -221},
    {"CHANnel<n>:PROBe:GAIN", ":CHAN2:PROB:GAIN?", -221},
    {"CHANnel<n>:PROBe:ID", ":CHAN2:PROB:ID?", 0},
    {"CHANnel<n>:PROBe:SKEW", ":CHAN2:PROB:SKEW 0;SKEW?", 0},
    {"CHANnel<n>:PROBe:SKEW:TESTLIMITS", ":CHAN2:PROB:SKEW:TESTLIMITS?", -113},
    {"CHANnel<n>:PROBe:STYPe", ":CHAN2:PROB:STYP SING", -113},
    {"CHANnel<n>:PROBe:STYPe", ":CHAN2:PROB:STYP?", -113},
    {"CHANnel<n>:PROBe:TESTLIMITS", ":CHAN2:PROB:TESTLIMITS?", -113},
    {"CHANnel<n>:PROTection", ":CHAN2:PROT?", 0},
    {"CHANnel<n>:PROTection:CLEar", ":CHAN2:PROT:CLE", 0},
    {"CHANnel<n>:RANGe", ":CHAN2:RANG 4;RANG?", 0},
    {"CHANnel<n>:RANGe:TESTLIMITS", ":CHAN2:RANG:TESTLIMITS?", 0},
    {"CHANnel<n>:SCALe", ":CHAN2:SCAL 0.5;SCAL?", 0},
    {"CHANnel<n>:SCALe:TESTLIMITS", ":CHAN2:SCAL:TESTLIMITS?", 0},
    {"CHANnel<n>:SETup", ":CHAN2:SET?", 0},
    {"CHANnel<n>:TTL", ":CHAN2:TTL", 0},
    {"CHANnel<n>:UNITs", ":CHAN2:UNIT?", 0},
    {"CHANnel<n>:UNITs", ":CHAN2:UNIT VOLT", -113},
    {"CHANnel<n>:UNITs:TESTLIMITS", ":CHAN2:UNIT:TESTLIMITS?", -113},
    {"TIMebase:DELay", ":TIM:DEL 0;DEL?", 0},
    {"TIMebase:DELay:TESTLIMITS", ":TIM:DEL:TESTLIMITS?", 0},
    {"TIMebase:POSition", ":TIM:POS 0;POS?", 0},
    {"TIMebase:RANGe", ":TIM:RANG 1MS;RANG?", 0},
    {"TIMebase:RANGe:TESTLIMITS", ":TIM:RANG:TESTLIMITS?", 0},
    {"TIMebase:REFClock", ":TIM:REFC OFF;REFC?", 0},
    {"TIMebase:REFerence", ":TIM:REF CENT;REF?", 0},
    {"TIMebase:REFerence:TESTLIMITS", ":TIM:REF:TESTLIMITS?", 0},
    {"TIMebase:ROLL:ENABle", ":TIM:ROLL:ENAB OFF;ENAB?", 0},
    {"TIMebase:SCALe", ":TIM:SCAL 1E-4;SCAL?", 0},
    {"TIMebase:SCALe:TESTLIMITS", ":TIM:SCAL:TESTLIMITS?", 0},
    {"TIMebase:SETup", ":TIM:SET?", 0},
    {"TIMebase:UNITs", ":TIM:UNIT TIME;UNIT?", 0},
    {"TIMebase:VIEW", ":TIM:VIEW MAIN;VIEW?", 0},
    {"TIMebase:VIEW:TESTLIMITS", ":TIM:VIEW:TESTLIMITS?", 0},
    {"TIMebase:WINDow:DELay", ":TIM:WIND:DEL 0;DEL?", 0},
    {"TIMebase:WINDow:DELay:TESTLIMITS", ":TIM:WIND:DEL:TESTLIMITS?", 0},
    {"TIMebase:WINDow:POSition", ":TIM:WIND:POS 0;POS?", 0},
    {"TIMebase:WINDow:POSition:TESTLIMITS", ":TIM:WIND:POS:TESTLIMITS?", 0},
    {"TIMebase:WINDow:RANGe", ":TIM:WIND:RANG 1E-5;RANG?", 0},
    {"TIMebase:WINDow:RANGe:TESTLIMITS", ":TIM:WIND:RANG:TESTLIMITS?", 0},
    {"TIMebase:WINDow:SCALe", ":TIM:WIND:SCAL 1E-6;SCAL?", 0},
    {"TIMebase:WINDow:SCALe:TESTLIMITS", ":TIM:WIND:SCAL:TESTLIMITS?", 0},
    {"TIMebase:WINDow:SOURce", ":TIM:WIND:SOUR ALL;SOUR?", 0},
};
// On a two-channel model with the external trigger input.
const sHeaderCase kExternalCases[] = {
    {"EXTernal:BWLimit", ":EXT:BWL OFF;BWL?", 0},
    {"EXTernal:HFReject", ":EXT:HFR ON", -113},
    {"EXTernal:HFReject", ":EXT:HFR?", -113},
    {"EXTernal:<item>", ":EXT:INP DC50;INP?", 0},
    {"EXTernal:<item>", ":EXT:COUP DC50", -113},
    {"EXTernal:<item>", ":EXT:COUP?", -113},
    {"EXTernal:PROBe", ":EXT:PROB?", 0},
    {"EXTernal:PROBe", ":EXT:PROB 10", -221},
    {"EXTernal:PROBe:ATTenuation", ":EXT:PROB:ATT DIV1", -221},
    {"EXTernal:PROBe:ATTenuation", ":EXT:PROB:ATT?", -221},
    {"EXTernal:PROBe:EADapter", ":EXT:PROB:EAD NONE", -221},
    {"EXTernal:PROBe:EADapter", ":EXT:PROB:EAD?", 0},
    {"EXTernal:PROBe:ECoupling", ":EXT:PROB:EC NONE", -221},
    {"EXTernal:PROBe:ECoupling", ":EXT:PROB:EC?", -221},
    {"EXTernal:PROBe:EXTernal", ":EXT:PROB:EXT OFF;EXT?", 0},
    {"EXTernal:PROBe:EXTernal:GAIN", ":EXT:PROB:EXT:GAIN 1,RAT", -113},
    {"EXTernal:PROBe:EXTernal:GAIN", ":EXT:PROB:EXT:GAIN?", 0},
    {"EXTernal:PROBe:EXTernal:OFFSet", ":EXT:PROB:EXT:OFFS 0", 0},
    {"EXTernal:PROBe:EXTernal:OFFSet", ":EXT:PROB:EXT:OFFS?", 0},
    {"EXTernal:PROBe:EXTernal:UNITs", ":EXT:PROB:EXT:UNIT AMP", 0},
    {"EXTernal:PROBe:EXTernal:UNITs", ":EXT:PROB:EXT:UNIT?", 0},
    {"EXTernal:PROBe:GAIN", ":EXT:PROB:GAIN X1", -221},
    {"EXTernal:PROBe:GAIN", ":EXT:PROB:GAIN?", -221},
    {"EXTernal:PROBe:ID", ":EXT:PROB:ID?", 0},
    {"EXTernal:PROBe:INPut", ":EXT:PROB:INP DC50;INP?", 0},
    {"EXTernal:PROBe:SKEW", ":EXT:PROB:SKEW 0;SKEW?", 0},
    {"EXTernal:PROBe:STYPe", ":EXT:PROB:STYP DIFF", -113},
    {"EXTernal:PROBe:STYPe", ":EXT:PROB:STYP?", -113},
    {"EXTernal:RANGe", ":EXT:RANG 5;RANG?", 0},
    {"EXTernal:SETup", ":EXT:SET?", 0},
    {"EXTernal:UNITs", ":EXT:UNIT?", 0},
    {"EXTernal:UNITs", ":EXT:UNIT VOLT", -113},
};

// Tells whether a row's path belongs to the trees tested here. The root must stand at the very
// start, and its colon is part of it, so "ACQuire:MODE" counts while a bare root does not.
bool OfTheFourTrees(const std::string& path) {
  for (const char* root : {"CHANnel<n>:", "EXTernal:", "ACQuire:", "TIMebase:"})
    if (path.rfind(root, 0) == 0) return true;
  return false;
}

// Works in two passes: each message is run on the model its table is written for, with its path
// noted, and then the command table is walked to find rows of the four trees that no message has
// reached. A row added to one of these trees fails here until it gets an entry in a table above.
TEST_F(SettingCommands, EveryHeaderOfTheFourTreesGivesItsReplyOrError) {
  struct sModelCases {
    int32_t model;
    const sHeaderCase* begin;
    const sHeaderCase* end;
  } runs[] = {{17, std::begin(kChannelCases), std::end(kChannelCases)},
              {5, std::begin(kExternalCases), std::end(kExternalCases)}};
  std::set<std::string> covered;
  for (const sModelCases& run : runs) {
    // The model is selected once for each table and not for each message, so settings carry over
    // from one entry to the next.
    UseModel(run.model);
    for (const sHeaderCase* c = run.begin; c != run.end; ++c) {
      Internal(c->message);
      EXPECT_EQ(Error(), c->error) << c->message << " on model " << run.model;
      // Empties the error queue, so that further errors of this message are not taken for the next
      // one's.
      Internal("*CLS");
      covered.insert(c->path);
    }
  }
  for (const sCommandRow& row : CommandRows())
    if (OfTheFourTrees(row.path)) EXPECT_TRUE(covered.count(row.path)) << row.path;
}

// ---- probes ---------------------------------------------------------------------------------

// A probe manager without hardware behind g_ProbeManager, every input without probe, and the
// probe controls of channel 2 (probe group 6) the probe commands reach.
class ProbeCommands : public SettingCommands {
 protected:
  // The base set-up comes first because it starts the database and selects the model; the probe
  // manager and the probe controls of channel 2 are put in place on top of that.
  void SetUp() override {
    SettingCommands::SetUp();
    saved_ = g_ProbeManager;
    manager_ = std::make_unique<cProbeManager>(nullptr, nullptr, nullptr, nullptr);
    g_ProbeManager = manager_.get();
    // Each input gets a probe object of the type for no probe, so the tests can ask GetProbe for a
    // type even where nothing is plugged in.
    for (int32_t n = 0; n < kProbeInputs; ++n) manager_->RecreateProbe(n, kProbeNone);
    units_ = kit_.OneOfN(6, 4, {0, 1, 2, 3}, 1, 1);
    db_ = kit_.Float(6, 5, -40, 40, 0.01f, 0);
    ratio_ = kit_.Float(6, 6, 1e-4f, 1e4f, 1e-4f, 1);
    // The choices are 7 for decibels and 16 for a ratio. The control starts at 16, and the
    // attenuation itself has two controls, db_ and ratio_, one for each kind of number.
    attenUnits_ = kit_.OneOfN(6, 7, {7, 16}, 16, 16, 0, nullptr, {"DECibel", "RATio"});
    // Five slot controls, kept in the order of their ids: slots_[0] is control 30 and slots_[4],
    // the last slot, is control 34. A slot holds a position in the probe's adapter list, with 0 as
    // the start value.
    for (int32_t id = 30; id <= 34; ++id) slots_.push_back(kit_.Int(6, id, 0, 4, 1, 0));
    ownGroup_ = kit_.Int(6, 35, 0, 2, 1, 0);  // the probe's first own settings group
    kit_.Install();
  }
  void TearDown() override {
    // The global pointer goes back before the base class reselects the model and rebuilds the
    // groups, and before manager_ is destroyed with the fixture; later tests would otherwise find
    // a dangling pointer.
    g_ProbeManager = saved_;
    SettingCommands::TearDown();
  }
  // Channel 2 gets a probe of `type`, with the adapters of the descriptor indices `adapters`.
  void Plug(int32_t type, std::vector<int32_t> adapters = {}) {
    // Inputs count from zero, so input 1 is channel 2. A failed assertion leaves this helper only;
    // the calling test goes on.
    ASSERT_EQ(manager_->RecreateProbe(1, type), 1);
    // The accessory list carries a pointer to these indices and not the indices themselves, so
    // they are kept in a member that outlasts this call.
    adapterList_ = std::move(adapters);
    const sProbeAccessoryList list{
        static_cast<int32_t>(adapterList_.size()), adapterList_.data(), 0, 0, nullptr, 0, 0};
    manager_->GetProbe(1)->SetAccessories(&list);
  }

  // Not owned: the manager that was in use before the test, put back in TearDown.
  cProbeManager* saved_ = nullptr;
  std::unique_ptr<cProbeManager> manager_;
  settings_test::Kit kit_;
  sControl *units_ = nullptr, *db_ = nullptr, *ratio_ = nullptr, *attenUnits_ = nullptr;
  sControl* ownGroup_ = nullptr;
  std::vector<sControl*> slots_;
  std::vector<int32_t> adapterList_;
};

// Adapter descriptors: none, and the divide-by-20 attenuator.
constexpr int32_t kNoAdapterDesc = 0, kDivide20Desc = 7;
// A resistor-coded probe the instrument identifies (10:1, 1 Mohm).
constexpr int32_t kIdentifiedProbe = 5;

TEST_F(ProbeCommands, AttenuationOnAnInputWithoutProbeMakesItUserDefined) {
  Internal(":CHAN2:PROB 10");
  EXPECT_EQ(Error(), 0);
  Settle();
  // Giving an attenuation to an empty input changes the type of its probe from none to
  // user-defined, and the number goes to the ratio control because a bare 10 is a ratio.
  EXPECT_EQ(manager_->GetProbe(1)->GetType(), kProbeUser);
  EXPECT_NEAR(F(ratio_), 10.0f, 1e-4);
  EXPECT_EQ(Ask(":CHAN2:PROB?"), "1.00000E+01,RAT");
  Internal(":CHAN2:PROB 20DB,DEC");
  EXPECT_EQ(Error(), 0);
  Settle();
  // The second command switches the units to decibels and stores 20 in the decibel control. It is
  // the same attenuation as before, as 20 * log10(10) = 20.
  EXPECT_EQ(V(attenUnits_), 7);
  EXPECT_NEAR(F(db_), 20.0f, 1e-4);
}

TEST_F(ProbeCommands, AnIdentifiedProbeKeepsItsAttenuation) {
  Plug(kIdentifiedProbe);
  Internal(":CHAN2:PROB 10");
  EXPECT_EQ(Error(), -221);
  Settle();
  // The refusal is complete: the probe keeps its type and the ratio its start value of 1.
  EXPECT_EQ(manager_->GetProbe(1)->GetType(), kIdentifiedProbe);
  EXPECT_NEAR(F(ratio_), 1.0f, 1e-6);
}

TEST_F(ProbeCommands, RatioOfANumberInDecibelsIsAnInvalidSuffix) {
  Internal(":CHAN2:PROB 20DB,RAT");
  // The suffix says decibels and the keyword says ratio. The contradiction has to be found before
  // the empty input is made user-defined, which the checks below confirm.
  EXPECT_EQ(Error(), -131);
  Settle();
  EXPECT_EQ(manager_->GetProbe(1)->GetType(), kProbeNone);  // nothing changed, not even that
  EXPECT_NEAR(F(ratio_), 1.0f, 1e-6);
}

TEST_F(ProbeCommands, OwnSettingsOfAProbeWithoutSettingsGroupsConflict) {
  // This probe is plugged in without any settings group of its own. The headers are still known,
  // so the answer is a settings conflict, -221, and not an undefined header, -113.
  Plug(kIdentifiedProbe);
  Internal(":CHAN2:PROB:GAIN X10");
  EXPECT_EQ(Error(), -221);
  Internal(":CHAN2:PROB:ATT DIV10");
  EXPECT_EQ(Error(), -221);
}

TEST_F(ProbeCommands, TheAdapterQueryScansTheSlotsBeforeTheLast) {
  // The list puts no adapter at position 0 and the divide-by-20 attenuator at position 1, so a
  // slot control of 1 selects the attenuator and 0 selects nothing.
  Plug(kIdentifiedProbe, {kNoAdapterDesc, kDivide20Desc});
  settings_test::SetI(slots_[0], 1);
  Settle();
  EXPECT_EQ(Ask(":CHAN2:PROB:EAD?"), "DIV20");
  settings_test::SetI(slots_[0], 0);
  // The attenuator is now selected in the last slot alone, which the query does not scan, hence
  // the answer NONE.
  settings_test::SetI(slots_[4], 1);
  Settle();
  EXPECT_EQ(Ask(":CHAN2:PROB:EAD?"), "NONE");
  // Selecting it clears the slots that hold attenuators, then selects it in its own slot.
  Internal(":CHAN2:PROB:EAD DIV20");
  EXPECT_EQ(Error(), 0);
  Settle();
  // The selection has moved from the last slot, which is cleared, to the first, where position 1
  // of the list is the attenuator.
  EXPECT_EQ(I(slots_[0]), 1);
  EXPECT_EQ(I(slots_[4]), 0);
  Internal(":CHAN2:PROB:EAD DIV100");  // the probe has none
  EXPECT_EQ(Error(), -221);
}

// The query always has a name to give: the fixed name of the type where nothing is plugged in, and
// the probe's own model name once there is one.
TEST_F(ProbeCommands, TheIdentityOfAnInputWithoutProbeIsTheNameOfNoProbe) {
  EXPECT_EQ(Ask(":CHAN2:PROB:ID?"), ProbeTypeName(kProbeNone));
  Plug(kIdentifiedProbe);
  EXPECT_EQ(Ask(":CHAN2:PROB:ID?"), manager_->GetProbe(1)->GetModelName());
}

TEST_F(ProbeCommands, TheExternalProbeSkewNeedsTheExternalTriggerInput) {
  // The default model has four channels and no external trigger input, so the header is undefined.
  // Channel 4 taking the same skew shows that the parameter is not the reason.
  Internal(":EXT:PROB:SKEW 1NS");
  EXPECT_EQ(Error(), -113);
  Internal(":CHAN4:PROB:SKEW 1NS");
  EXPECT_EQ(Error(), 0);
}

// A probe whose own input-mode group (kind 3) holds settings of `codes`, the first one current:
// its modes come from the group, not from the channel's coupling.
TEST_F(ProbeCommands, AProbeWithAnInputModeGroupTakesTheInputFromIt) {
  sControl* mode = ownGroup_;
  // The rows show the codes as 1 for DC, 2 for AC and 3 to 5 for LFR1 to LFR3. `entry` is a
  // position in `codes`, not a code: with {2, 1} the current entry 0 answers AC, and setting DC
  // finds code 1 at entry 1. AC works here although the default model refuses it without such a
  // probe.
  struct Case {
    std::vector<int32_t> codes;
    const char* reply;
    const char* set;
    int error;
    int32_t entry;  // the mode control afterwards
  } cases[] = {
      {{1, 2, 5}, "DC", ":CHAN2:INP AC", 0, 1},      {{1, 2, 5}, "DC", ":CHAN2:INP LFR3", 0, 2},
      {{1, 2, 5}, "DC", ":CHAN2:INP LFR1", -221, 0},  // no setting of that mode
      {{1, 2, 5}, "DC", ":CHAN2:INP DC50", -221, 0},  // no mode of the probe's at all
      {{2, 1}, "AC", ":CHAN2:INP DC", 0, 1},         {{5, 1}, "LFR3", ":CHAN2:INP LFR3", 0, 0},
      {{3, 4}, "LFR1", ":CHAN2:INP LFR2", 0, 1},
  };
  for (const Case& c : cases) {
    // The descriptors refer to one another by pointer, from the list to the group to these
    // settings, so they are declared here to stay in scope while this pass runs its commands. The
    // vector is filled before its data pointer is taken, since growing it could move the elements.
    std::vector<sProbeSettingDesc> settings;
    for (int32_t code : c.codes) settings.push_back({"mode", nullptr, 1, 1, 0, 0, code});
    const sProbeCtrlGrpDesc group{static_cast<int32_t>(settings.size()),
                                  "input",
                                  kSwitchGroupAddress,
                                  kGrpCoupling,
                                  kGrpWriteOnly,
                                  settings.data()};
    const sProbeCtrlGrpList list{1, &group};
    Plug(kIdentifiedProbe);
    manager_->GetProbe(1)->SetCtrlGrps(&list, 1);
    // The previous row may have selected another entry; each row starts again from the first,
    // which is what the reply column assumes.
    settings_test::SetI(mode, 0);
    Settle();
    EXPECT_EQ(Ask(":CHAN2:INP?"), c.reply) << c.set;
    Internal(c.set);
    EXPECT_EQ(Error(), c.error) << c.set;
    Settle();
    EXPECT_EQ(I(mode), c.entry) << c.set;
  }
}

// ---- acquisition ----------------------------------------------------------------------------

int32_t Acq(int32_t id) { return GetControlInt(2, id); }

TEST_F(SettingCommands, ModeSetsSamplingAndDecimationAndAnswersFolded) {
  UseModel(9);  // a Kandor model knows every mode
  // Control 4 is the sampling (1 real time, 0 equivalent time) and 6 the decimation (0 none, 1
  // peak detect, 2 high resolution). The query folds them into one word: the decimation decides
  // the reply in real time, while equivalent time answers ETIM. REP is a second keyword for ETIM
  // and does not come back in the reply.
  struct Case {
    const char* set;
    int32_t sampling, decimation;  // -1: unchanged
    const char* reply;
  } cases[] = {
      {":ACQ:MODE PDET", 1, 1, "PDET"}, {":ACQ:MODE HRES", 1, 2, "HRES"},
      {":ACQ:MODE RTIM", 1, 0, "RTIM"}, {":ACQ:MODE ETIM", 0, -1, "ETIM"},
      {":ACQ:MODE REP", 0, -1, "ETIM"}, {":ACQUIRE:MODE PDETECT", 1, 1, "PDET"},
  };
  for (const Case& c : cases) {
    // Noted before the command, because the rows for equivalent time must leave the decimation as
    // they find it.
    const int32_t decimation = Acq(6);
    Internal(c.set);
    EXPECT_EQ(Error(), 0) << c.set;
    Settle();
    EXPECT_EQ(Acq(4), c.sampling) << c.set;
    EXPECT_EQ(Acq(6), c.decimation < 0 ? decimation : c.decimation) << c.set;
    EXPECT_EQ(Ask(":ACQ:MODE?"), c.reply) << c.set;
  }
  // The last row left peak detect selected; the long form spells out the same mode.
  EXPECT_EQ(Ask(":SYST:LONG ON;:ACQ:MODE?"), "PDETECT");
  Internal(":SYST:LONG OFF");
}

TEST_F(SettingCommands, AVelmarModelHasNeitherEquivalentTimeNorHighResolution) {
  // Every decimation is allowed: each is listed.
  EXPECT_EQ(Ask(":ACQ:MODE:TESTLIMITS?"), "1,<enum>ETIMe|RTIMe|PDETect|HRESolution");
  // The list of choices above is not what decides here: the keywords are in it, yet this model
  // refuses them as illegal values. Peak detect is accepted.
  for (const char* set : {":ACQ:MODE ETIM", ":ACQ:MODE REP", ":ACQ:MODE HRES"}) {
    Internal(set);
    EXPECT_EQ(Error(), -224) << set;
  }
  Internal(":ACQ:MODE PDET");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(Ask(":ACQ:MODE?"), "PDET");
  UseModel(9);  // high resolution is not allowed here: not listed
  EXPECT_EQ(Ask(":ACQ:MODE:TESTLIMITS?"), "1,<enum>ETIMe|RTIMe|PDETect");
}

TEST_F(SettingCommands, AveragingConflictsWithPeakDetect) {
  Internal(":ACQ:MODE PDET");
  Settle();
  // Read after the mode has settled, so that anything the mode change itself does to averaging is
  // not taken for an effect of the refused command.
  const int32_t averaging = Acq(5);
  Internal(":ACQ:AVER ON");
  EXPECT_EQ(Error(), -221);
  Settle();
  EXPECT_EQ(Acq(5), averaging);
  // Leaving peak detect is enough to lift the conflict: the same averaging command now succeeds.
  Internal(":ACQ:MODE RTIM");
  Settle();
  Internal(":ACQ:AVER ON");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(Ask(":ACQ:AVER?"), "1");
}

TEST_F(SettingCommands, CountSetsTheEnsembleCountThenTheAverageCount) {
  Internal(":ACQ:COUN 16");
  EXPECT_EQ(Error(), 0);
  Settle();
  // One command has written two controls, 9 for the ensemble count and 8 for the average count.
  // The narrower header below reads the average count, and setting it to MAX takes that control's
  // upper limit.
  EXPECT_EQ(Acq(9), 16);
  EXPECT_EQ(Acq(8), 16);
  EXPECT_EQ(Ask(":ACQ:AVER:COUN?"), "16");
  Internal(":ACQ:AVER:COUN MAX");
  EXPECT_EQ(Error(), 0);
  Settle();
  double low = 0, high = 0;
  ASSERT_TRUE(ControlLimits(FindControl(2, 8), &low, &high));
  EXPECT_EQ(Acq(8), static_cast<int32_t>(high));
}

TEST_F(SettingCommands, TheAcquisitionFilterTakesAKeywordOrANumberInRealTime) {
  UseModel(9);
  // The filter command is refused outside real-time sampling, as the end of this test shows, so
  // the rows need this mode first.
  Internal(":ACQ:MODE RTIM");
  Settle();
  // Control 12 holds 7 for on and 6 for off, and 0.5 counts as on. The unknown keyword must change
  // nothing, so its reply is still the 1 of the row before.
  struct Case {
    const char* set;
    int error;
    int32_t mode;  // -1: unchanged
    const char* reply;
  } cases[] = {
      {":ACQ:BWL 1", 0, 7, "1"},   {":ACQ:BWL 0", 0, 6, "0"},   {":ACQ:BWL ON", 0, 7, "1"},
      {":ACQ:BWL OFF", 0, 6, "0"}, {":ACQ:BWL 0.5", 0, 7, "1"}, {":ACQ:BWL FAST", -224, -1, "1"},
  };
  for (const Case& c : cases) {
    const int32_t mode = Acq(12);
    Internal(c.set);
    EXPECT_EQ(Error(), c.error) << c.set;
    Settle();
    EXPECT_EQ(Acq(12), c.mode < 0 ? mode : c.mode) << c.set;
    EXPECT_EQ(Ask(":ACQ:BWL?"), c.reply) << c.set;
  }
  // ISI is a keyword of the list (this model's filter refuses it), and answers no text.
  Internal(":ACQ:BWL ISI");
  // Only the error for an unknown keyword is ruled out: ISI has to be recognised, whatever the
  // refusal by the filter then reports.
  EXPECT_NE(Error(), -224);
  // The two values tried below are written straight into the control, past the command and its
  // checks, to see what the query makes of them. The old value is put back before the next command
  // runs.
  int32_t* filter = FindControl(2, 12)->value->oneofn.current;
  const int32_t saved = *filter;
  *filter = 5;
  EXPECT_EQ(Ask(":ACQ:BWL?"), "");
  *filter = 3;
  EXPECT_EQ(Ask(":ACQ:BWL?"), "ROFF");
  *filter = saved;
  // Both commands are in one message with no Settle between them, so the filter command already
  // has to take the new sampling mode into account.
  Internal(":ACQ:MODE ETIM;:ACQ:BWL ON");
  EXPECT_EQ(Error(), -221);
}

TEST_F(SettingCommands, InterpolationNeedsRealTimeSampling) {
  UseModel(9);
  // The conflict has to show within a single message, and real time in the next message has to
  // lift it again.
  Internal(":ACQ:MODE ETIM;:ACQ:INT ON");
  EXPECT_EQ(Error(), -221);
  Internal(":ACQ:MODE RTIM;:ACQ:INT ON");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(Ask(":ACQ:INT?"), "1");
}

TEST_F(SettingCommands, PointsAndSampleRateSwitchToAutomaticOrTakeTheirValue) {
  // The automatic depth is switched off first, so that the 1 found in control 3 afterwards must
  // come from the command under test.
  Internal(":ACQ:POIN:AUTO OFF");
  Settle();
  Internal(":ACQ:POIN MAX");
  EXPECT_EQ(Error(), 0);
  Settle();
  // MAX for the points does not just store a large depth: it switches the automatic depth, control
  // 3, on.
  EXPECT_EQ(Acq(3), 1);
  Internal(":ACQ:SRAT:AUTO OFF");
  Internal(":ACQ:SRAT AUTO");
  EXPECT_EQ(Error(), 0);
  Settle();
  // AUTO in place of a number does for the sample rate what its own header does: it sets control
  // 1, which the AUTO query then reports.
  EXPECT_EQ(Acq(1), 1);
  EXPECT_EQ(Ask(":ACQ:SRAT:AUTO?"), "1");
  EXPECT_EQ(Ask(":ACQ:POIN:MAX?"), std::to_string(GetMaxMemoryDepth()));
}

TEST_F(SettingCommands, TheCommunicationTriggerLocksTheDepthAndTheRate) {
  // The advanced trigger in its communication mode (as the trigger set-up leaves it).
  settings_test::SetI(FindControl(3, 2), 2);
  Settle();
  // Written directly into the control, since the test needs just the state and not the trigger
  // commands that lead to it. Together with the trigger type 2 set above, the 5 selects the
  // communication mode. The saved value is put back at the end.
  int32_t* advanced = FindControl(3, 115)->value->oneofn.current;
  const int32_t saved = *advanced;
  *advanced = 5;
  const int32_t depth = Acq(2), automatic = Acq(3);
  // Both ways of changing each setting are tried, the value and its automatic switch, and all meet
  // the same conflict.
  for (const char* set : {":ACQ:POIN 1000", ":ACQ:POIN AUTO", ":ACQ:POIN:AUTO ON", ":ACQ:SRAT 1E9",
                          ":ACQ:SRAT:AUTO OFF"}) {
    Internal(set);
    EXPECT_EQ(Error(), -221) << set;
  }
  // Applied after the refusals, so that a change one of them had left pending would show up in the
  // depth or in the automatic switch.
  Settle();
  EXPECT_EQ(Acq(2), depth);
  EXPECT_EQ(Acq(3), automatic);
  *advanced = saved;
}

TEST_F(SettingCommands, PairingTheHighestRateChangesNothingForChannel2) {
  // The commands below are accepted without an error, so the control itself has to show that the
  // pairing stays as it was.
  const int32_t pairing = Acq(16);
  for (const char* set : {":ACQ:AMSR CHAN2", ":ACQ:ALLOWMAXSR CHAN4", ":ACQ:AMSR NONE"}) {
    Internal(set);
    EXPECT_EQ(Error(), 0) << set;
  }
  Settle();
  EXPECT_EQ(Acq(16), pairing);
}

// The reply is a keyword, not a number, and follows the session's form: NRED when short,
// NREDUCTION when long.
TEST_F(SettingCommands, EnhancedBandwidthAnswersItsKeyword) {
  Internal(":ACQ:EBAN NRED");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(Ask(":ACQ:EBAN?"), "NRED");
  EXPECT_EQ(Ask(":SYST:LONG ON;:ACQ:EBAN?"), "NREDUCTION");
  Internal(":SYST:LONG OFF");
}

// ---- timebase -------------------------------------------------------------------------------

TEST_F(SettingCommands, RangesAreTenDivisionsOfTheirScales) {
  // A time range is ten divisions, where a channel's is eight: 1 ms is stored as a scale of 1E-4.
  // Control 9 is the main scale and 4 the window's. The second row sets the range and asks for the
  // scale, to check the factor from outside.
  struct Case {
    const char* set;
    int32_t id;
    float scale;
    const char* query;
    const char* reply;
  } cases[] = {
      {":TIM:RANG 1MS", 9, 1e-4f, ":TIM:RANG?", "1.00E-03"},
      {":TIM:RANG 1E-3", 9, 1e-4f, ":TIM:SCAL?", "1.00E-04"},
      {":TIMEBASE:RANGE 20US", 9, 2e-6f, ":TIM:RANG?", "2.00E-05"},
      {":TIM:WIND:RANG 1US", 4, 1e-7f, ":TIM:WIND:RANG?", "1.00E-06"},
  };
  for (const Case& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Error(), 0) << c.set;
    Settle();
    // The tolerance is relative, because a fixed 1e-6 as used for the channels would be larger
    // than the window's scale of 1e-7 and would accept almost anything.
    EXPECT_NEAR(F(FindControl(4, c.id)), c.scale, c.scale * 1e-5) << c.set;
    EXPECT_EQ(Ask(c.query), c.reply) << c.set;
  }
  Internal(":TIM:RANG 1V");
  EXPECT_EQ(Error(), -131);
}

TEST_F(SettingCommands, UnitsAndWindowSourceAreAcceptedAndAnswerFixedTexts) {
  Internal(":TIM:UNIT TIME;:TIM:UNIT BITS;:TIM:WIND:SOUR ALL");
  EXPECT_EQ(Error(), 0);
  // The units are checked as keywords but do not show in the reply: after TIME and BITS the answer
  // is N/A, in either form, while SAMPLES below is refused.
  EXPECT_EQ(Ask(":TIM:UNIT?"), "N/A");
  EXPECT_EQ(Ask(":SYST:LONG ON;:TIM:UNIT?"), "N/A");
  EXPECT_EQ(Ask(":TIM:WIND:SOUR?"), "ALL");
  Internal(":SYST:LONG OFF");
  EXPECT_EQ(Ask(":TIM:WIND:SOUR?"), "ALL");
  // The options act on the header alone; the text ALL stays as it is.
  EXPECT_EQ(Ask(":SYST:HEAD ON;LONG ON;:TIM:WIND:SOUR?"), ":TIMEBASE:WINDOW:SOURCE ALL");
  Internal(":SYST:HEAD OFF;LONG OFF");
  Internal(":TIM:UNIT SAMPLES");
  EXPECT_EQ(Error(), -224);
}

TEST_F(SettingCommands, ViewIntensifiedIsViewWindow) {
  // INTensified is taken as another word for the window view, so the reply is WINDow's keyword and
  // never the one that was sent.
  Internal(":TIM:VIEW INT");
  Settle();
  EXPECT_EQ(Ask(":TIM:VIEW?"), "WIND");
  EXPECT_EQ(Ask(":SYST:LONG ON;:TIM:VIEW?"), "WINDOW");
  Internal(":SYST:LONG OFF");
}

TEST_F(SettingCommands, TheTimebaseSetupAnswersOneLineInShortFormWithHeaders) {
  const std::string setup = Ask(":TIM:SET?");
  // The session has headers off, yet the setup carries them. Its option still reads 0 at the end,
  // so the handler has not changed it for the queries that follow.
  EXPECT_EQ(setup.rfind(":TIM:RANG ", 0), 0u) << setup;
  EXPECT_NE(setup.find(";:TIM:WIND:DEL "), std::string::npos) << setup;
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":SYST:HEAD?"), "0");
}

}  // namespace setting_commands_test
