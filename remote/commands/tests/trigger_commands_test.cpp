// The TRIGger tree in process: modes, edge, sources and levels, the advanced modes, the pattern
// and state triggers, the TV trigger and the setup query.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/instrument_info.h"
#include "core/options.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/setup_query.h"
#include "remote/commands/tests/trigger_fixture.h"
#include "remote/commands/trigger_support.h"
#include "remote/control_handlers.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace trigger_commands_test {

using settings_test::D;
using settings_test::F;
using settings_test::I;
using settings_test::V;

class TriggerCommands : public setting_test::TriggerFixture {
 protected:
  static int32_t Trig(int32_t id) { return V(FindControl(3, id)); }
  static double TrigD(int32_t id) { return D(FindControl(3, id)); }
  // A value straight into a trigger control, past the model's allowed values.
  static void Force(int32_t id, int32_t value) {
    sControl* c = FindControl(3, id);
    *c->value->oneofn.current = *c->value->oneofn.shadow = value;
  }
  // The message of queries the setup query replays.
  static std::string SetupMessage() {
    const sCommandHandler* h = FindCommandHandler(455);
    const char* message = nullptr;
    EXPECT_TRUE(h && h->query);
    if (!h || !h->query || h->query(nullptr, nullptr, &message) != 0 || !message) return "";
    return message;
  }
};

// ---- mode, edge and levels ------------------------------------------------------------------

TEST_F(TriggerCommands, ModeTakesEdgeGlitchAndAdvancedOnly) {
  EXPECT_EQ(Run(":TRIG:MODE GLIT"), 0);
  EXPECT_EQ(Trig(2), 1);
  EXPECT_EQ(Ask(":TRIG:MODE?"), "GLIT");
  EXPECT_EQ(Ask(":SYST:LONG ON;:TRIG:MODE?"), "GLITCH");
  for (const char* refused : {":TRIG:MODE TV", ":TRIG:MODE PATT", ":TRIG:MODE EDLY"}) {
    EXPECT_EQ(Run(refused), -224) << refused;
    EXPECT_EQ(Trig(2), 1) << refused;
  }
  EXPECT_EQ(Run(":TRIG:MODE EDGE"), 0);
  EXPECT_EQ(Trig(2), 0);
}

TEST_F(TriggerCommands, HysteresisStoresItsValuesAndAnswersTheirKeywords) {
  UseModel(kFourChannelModel);
  EXPECT_EQ(Run(":TRIG:HYST NREJ"), 0);
  EXPECT_EQ(Trig(6), 1);
  EXPECT_EQ(Run(":TRIG:HYST NORM"), 0);
  EXPECT_EQ(Trig(6), 0);
  // The Velmar family's high sensitivity.
  UseModel(kVelmarModel);
  EXPECT_EQ(Run(":TRIG:HYST HSEN"), 0);
  EXPECT_EQ(Trig(6), 3);
  EXPECT_EQ(Ask(":SYST:LONG ON;:TRIG:HYST?"), "HSENSITIVITY");
}

// The slope goes to the control of the edge source's kind.
TEST_F(TriggerCommands, EdgeSlopeWritesTheSlopeOfTheEdgeSourcesKind) {
  UseModel(kMixedSignalModel);
  struct Case {
    const char* source;
    int32_t group, id;
  } cases[] = {{"DIG3", 13, 35}, {"AUX", 3, 103}, {"CHAN2", 10, 16}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run(std::string(":TRIG:EDGE:SOUR ") + c.source), 0) << c.source;
    EXPECT_EQ(Run(":TRIG:EDGE:SLOP POS"), 0) << c.source;
    EXPECT_EQ(V(FindControl(c.group, c.id)), 1) << c.source;
    EXPECT_EQ(Run(":TRIG:EDGE:SLOP NEG"), 0) << c.source;
    EXPECT_EQ(V(FindControl(c.group, c.id)), 0) << c.source;
    EXPECT_EQ(Ask(":SYST:LONG ON;:TRIG:EDGE:SLOP?"), "NEGATIVE") << c.source;
    Internal(":SYST:LONG OFF");
  }
  // The digital and AUX slopes have no "either": the control database refuses it.
  for (const char* source : {"DIG3", "AUX"}) {
    ASSERT_EQ(Run(std::string(":TRIG:EDGE:SOUR ") + source), 0);
    EXPECT_NE(Run(":TRIG:EDGE:SLOP EITH"), 0) << source;
  }
}

TEST_F(TriggerCommands, TheLineHasNoSlope) {
  ASSERT_EQ(Run(":TRIG:EDGE:SOUR LINE"), 0);
  ASSERT_EQ(Trig(7), 37);
  const int32_t slopes[] = {V(FindControl(9, 16)), V(FindControl(3, 103))};
  EXPECT_EQ(Run(":TRIG:EDGE:SLOP POS"), -221);
  EXPECT_EQ(V(FindControl(9, 16)), slopes[0]);
  EXPECT_EQ(V(FindControl(3, 103)), slopes[1]);
  EXPECT_EQ(Ask(":SYST:LONG ON;:TRIG:EDGE:SLOP?"), "UNDEFINED");
  EXPECT_EQ(Error(), -221);
}

TEST_F(TriggerCommands, LevelsAnswerTheInputsNameWithHeadersOn) {
  EXPECT_EQ(Run(":TRIG:LEV CHAN1,0.2"), 0);
  EXPECT_NEAR(F(FindControl(9, 17)), 0.2f, 1e-6);
  const std::string bare = Ask(":TRIG:LEV? CHAN1");
  EXPECT_NEAR(std::stod(bare), 0.2, 1e-6) << bare;
  const std::string named = Ask(":SYST:HEAD ON;LONG ON;:TRIG:LEV? CHAN1");
  EXPECT_EQ(named.rfind(":TRIGGER:LEVEL CHANNEL1,", 0), 0u) << named;
  EXPECT_EQ(named.substr(named.find(',') + 1), bare) << named;
  const std::string shortName = Ask(":SYST:HEAD ON;:TRIG:LEV? CHAN1");
  EXPECT_EQ(shortName.rfind(":TRIG:LEV CHAN1,", 0), 0u) << shortName;
  // The AUX input's level is the trigger group's own.
  EXPECT_EQ(Run(":TRIG:LEV AUX,0.5"), 0);
  EXPECT_NEAR(F(FindControl(3, 104)), 0.5f, 1e-6);
  EXPECT_EQ(Run(":TRIG:HTHR CHAN2,-0.1"), 0);
  EXPECT_NEAR(F(FindControl(10, 17)), -0.1f, 1e-6);
}

// A level command without its level changes nothing.
TEST_F(TriggerCommands, ALevelCommandWithoutItsLevelIsMissingAParameter) {
  ASSERT_EQ(Run(":TRIG:LEV CHAN1,0.3;:TRIG:MODE ADV;:TRIG:ADV:MODE VIOL;:TRIG:ADV:VIOL:MODE TRAN"),
            0);
  for (const char* command :
       {":TRIG:LEV CHAN1", ":TRIG:HTHR CHAN1", ":TRIG:LTHR CHAN1",
        ":TRIG:ADV:VIOL:SET:SET:CSO:LEV CHAN1"}) {
    EXPECT_EQ(Run(command), -109) << command;
    EXPECT_NEAR(F(FindControl(9, 17)), 0.3f, 1e-6) << command;
  }
}

// A level query that names no source answers for the source of the trigger in force, as the
// query naming that source does.
TEST_F(TriggerCommands, ALevelQueryWithoutASourceAsksTheTriggersOwnSource) {
  UseModel(kFourChannelModel);
  ASSERT_EQ(Run(":TRIG:LEV CHAN1,0.1;:TRIG:LEV CHAN2,0.2;:TRIG:LEV CHAN3,0.3;"
                ":TRIG:LEV CHAN4,0.4;:TRIG:LEV AUX,0.5"),
            0);
  struct Case {
    const char* setup;  // the trigger in force
    const char* bare;   // the query without a source
    const char* named;  // the same query naming the source it must answer for
    int32_t advancedMode = -1;  // put straight into the advanced mode (one the model offers not)
  } cases[] = {
      {":TRIG:MODE EDGE;:TRIG:EDGE:SOUR CHAN2", ":TRIG:LEV?", ":TRIG:LEV? CHAN2"},
      {":TRIG:MODE EDGE;:TRIG:EDGE:SOUR AUX", ":TRIG:LEV?", ":TRIG:LEV? AUX"},
      {":TRIG:MODE EDGE;:TRIG:EDGE:SOUR CHAN3", ":TRIG:HTHR?", ":TRIG:HTHR? CHAN3"},
      {":TRIG:MODE EDGE;:TRIG:EDGE:SOUR CHAN2", ":TRIG:LEV:LIM?", ":TRIG:LEV:LIM? CHAN2"},
      {":TRIG:MODE EDGE;:TRIG:EDGE:SOUR CHAN2", ":TRIG:LEV:TESTLIMITS?",
       ":TRIG:LEV:TESTLIMITS? CHAN2"},
      {":TRIG:MODE GLIT;:TRIG:GLIT:SOUR CHAN4", ":TRIG:LEV?", ":TRIG:LEV? CHAN4"},
      {":TRIG:MODE ADV;:TRIG:ADV:COMM:SOUR CHAN3", ":TRIG:ADV:COMM:LEV?",
       ":TRIG:ADV:COMM:LEV? CHAN3", kAdvComm},
      {":TRIG:MODE ADV;:TRIG:ADV:MODE VIOL;:TRIG:ADV:VIOL:MODE TRAN;"
       ":TRIG:ADV:VIOL:TRAN:SOUR CHAN4;:TRIG:LTHR CHAN4,-0.2",
       ":TRIG:LTHR?", ":TRIG:LTHR? CHAN4"},
      {":TRIG:MODE ADV;:TRIG:ADV:MODE VIOL;:TRIG:ADV:VIOL:MODE SET;"
       ":TRIG:ADV:VIOL:SET:SET:CSO CHAN3;:TRIG:ADV:VIOL:SET:SET:DSO CHAN1",
       ":TRIG:ADV:VIOL:SET:SET:CSO:LEV?", ":TRIG:ADV:VIOL:SET:SET:CSO:LEV? CHAN3"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.setup), 0) << c.setup;
    if (c.advancedMode >= 0) Force(115, c.advancedMode);
    for (const char* headers : {":SYST:HEAD OFF;", ":SYST:HEAD ON;"}) {
      const std::string named = Ask(std::string(headers) + c.named);
      ASSERT_FALSE(named.empty()) << c.named;
      EXPECT_EQ(Ask(std::string(headers) + c.bare), named) << c.setup << " " << c.bare;
    }
    EXPECT_EQ(Error(), 0) << c.bare;
  }
}

TEST_F(TriggerCommands, TheLowThresholdServesTheViolationModesOnly) {
  const float before = F(FindControl(10, 20));
  EXPECT_EQ(Run(":TRIG:LTHR CHAN2,0.1"), -221);
  EXPECT_EQ(F(FindControl(10, 20)), before);
  EXPECT_EQ(Ask(":TRIG:LTHR? CHAN2"), "");
  EXPECT_EQ(Error(), -221);
  ASSERT_EQ(Run(":TRIG:MODE ADV;:TRIG:ADV:MODE VIOL;:TRIG:ADV:VIOL:MODE TRAN"), 0);
  EXPECT_EQ(Run(":TRIG:LTHR CHAN2,0.1"), 0);
  EXPECT_NEAR(F(FindControl(10, 20)), 0.1f, 1e-6);
}

TEST_F(TriggerCommands, MissingInputsAndFeaturesAreRefused) {
  UseModel(kTwoChannelModel);
  EXPECT_EQ(Run(":TRIG:LEV CHAN3,0"), -224);
  EXPECT_EQ(Ask(":TRIG:LEV? CHAN3"), "");  // the level query answers nothing
  UseModel(kVelmarModel);
  EXPECT_EQ(Run(":TRIG:EDGE:COUP AC"), -113);
  EXPECT_EQ(Run(":TRIG:EDGE:COUP?"), -113);
  EXPECT_EQ(Run(":TRIG:EDGE:SOUR DIG3"), -224);  // no digital channels
  UseModel(kFourChannelModel);
  EXPECT_EQ(Run(":TRIG:EDGE:COUP AC"), 0);
  EXPECT_EQ(Trig(102), 1);
}

TEST_F(TriggerCommands, TheModeCodeFollowsModeSubModeAndVariant) {
  struct Case {
    int32_t mode, advanced, variantId, variant;
    int32_t code;
  } cases[] = {
      {0, 0, 0, 0, 0},     {1, 0, 0, 0, 1},     {2, 0, 0, 0, 4},     {2, 1, 0, 0, 5},
      {2, 2, 90, 0, 8},    {2, 2, 90, 1, 7},    {2, 3, 91, 0, 13},   {2, 3, 91, 2, 17},
      {2, 3, 91, 3, 18},   {2, 4, 79, 0, 10},   {2, 4, 79, 2, 10},   {2, 4, 79, 3, 11},
      {2, 5, 0, 0, 19},
  };
  // The values go straight into the controls: every model allows only some of them.
  for (const Case& c : cases) {
    Force(2, c.mode);
    Force(115, c.advanced);
    if (c.variantId) Force(c.variantId, c.variant);
    EXPECT_EQ(GetTriggerModeCode(), c.code) << c.mode << "/" << c.advanced << "/" << c.variant;
  }
  // The setup/hold kinds under the violation mode, and values outside every list.
  Force(115, 3);
  Force(91, 1);
  for (int32_t kind : {0, 1, 2}) {
    Force(96, kind);
    EXPECT_EQ(GetTriggerModeCode(), 14 + kind);
  }
  Force(96, 9);
  EXPECT_EQ(GetTriggerModeCode(), 20);
  Force(2, 9);
  EXPECT_EQ(GetTriggerModeCode(), 20);
  Force(2, 0);
  Settle();
}

// ---- advanced modes ---------------------------------------------------------------------------

TEST_F(TriggerCommands, PatternAndStateKeepPatternsOfTheirOwn) {
  ASSERT_EQ(Run(":TRIG:MODE ADV;:TRIG:ADV:MODE PATT;:TRIG:ADV:PATT:LOG CHAN1,HIGH"), 0);
  EXPECT_EQ(Trig(14), 0);
  EXPECT_EQ(Run(":TRIG:ADV:MODE STAT"), 0);
  EXPECT_EQ(Trig(115), 1);
  // The state trigger starts from its own set (don't care; the model gives its clock an edge).
  EXPECT_NE(Trig(14), 0);
  EXPECT_EQ(Run(":TRIG:ADV:MODE PATT"), 0);
  EXPECT_EQ(Trig(14), 0);
}

TEST_F(TriggerCommands, AdvancedModeTvIsRefusedOnVelmar) {
  EXPECT_EQ(Run(":TRIG:ADV:MODE TV"), -224);
  EXPECT_NE(Trig(115), 4);
}

TEST_F(TriggerCommands, CommPatternStoresOneMinusEachNumberAndItsCount) {
  EXPECT_EQ(Run(":TRIG:ADV:COMM:PATT 1,0,1"), 0);
  EXPECT_EQ(Trig(123), 0);
  EXPECT_EQ(Trig(124), 1);
  EXPECT_EQ(Trig(125), 0);
  EXPECT_EQ(I(FindControl(3, 129)), 3);
  EXPECT_EQ(Ask(":TRIG:ADV:COMM:PATT?"), "1,0,1");
  // Symbols outside the three, and more than six bits, are refused.
  EXPECT_NE(Run(":TRIG:ADV:COMM:PATT 5"), 0);
  EXPECT_EQ(Run(":TRIG:ADV:COMM:PATT 1,0,1,0,1,0,1"), -108);
  // A number no integer holds is out of range, and changes nothing.
  EXPECT_EQ(Run(":TRIG:ADV:COMM:PATT 8888888888888888888"), -222);
  EXPECT_EQ(Run(":TRIG:ADV:COMM:PATT -1E20,1"), -222);
}

TEST_F(TriggerCommands, ViolationSettings) {
  EXPECT_EQ(Run(":TRIG:ADV:VIOL:TRAN:LTH 2E-9"), 0);
  EXPECT_EQ(Trig(97), 0);
  EXPECT_NEAR(std::stod(Ask(":TRIG:ADV:VIOL:TRAN:GTH?")), 2e-9, 1e-15);
  EXPECT_EQ(Run(":TRIG:ADV:VIOL:TRAN:GTH 3E-9"), 0);
  EXPECT_EQ(Trig(97), 1);
  EXPECT_EQ(Run(":TRIG:ADV:VIOL:PWID:POL POS"), 0);
  EXPECT_EQ(Trig(117), 1);
  EXPECT_EQ(Run(":TRIG:ADV:VIOL:PWID:POL POS"), 0);
  EXPECT_EQ(Run(":TRIG:ADV:VIOL:PWID:POL 1E20"), 0);
  EXPECT_EQ(Trig(117), 0);
  EXPECT_EQ(Run(":TRIG:ADV:VIOL:PWID:POL 1.5"), 0);
  EXPECT_EQ(Trig(117), 1);
  EXPECT_EQ(Run(":TRIG:ADV:VIOL:PWID:POL 7"), 0);
  EXPECT_EQ(Trig(117), 0);
  EXPECT_EQ(Ask(":TRIG:ADV:VIOL:PWID:POL?"), "NEG");
  EXPECT_EQ(Run(":TRIG:ADV:VIOL:SET:MODE HOLD"), 0);
  EXPECT_EQ(Trig(96), 1);
}

// ---- pattern and state ------------------------------------------------------------------------

TEST_F(TriggerCommands, PatternConditionTakesItsTimes) {
  UseModel(kMixedSignalModel);
  EXPECT_EQ(Run(":TRIG:ADV:PATT:COND GT,5E-9,TIM"), 0);
  EXPECT_EQ(Trig(59), 2);
  EXPECT_NEAR(TrigD(60), 5e-9, 1e-15);
  EXPECT_EQ(Trig(118), 1);
  const std::string reply = Ask(":SYST:LONG ON;:TRIG:ADV:PATT:COND?");
  EXPECT_EQ(reply.substr(0, 3), "GT,") << reply;
  EXPECT_EQ(reply.substr(reply.rfind(',')), ",TIMEOUT") << reply;
  // GT alone changes only the condition.
  ASSERT_EQ(Run(":TRIG:ADV:PATT:COND ENT"), 0);
  EXPECT_EQ(Run(":TRIG:ADV:PATT:COND GT"), 0);
  EXPECT_NEAR(TrigD(60), 5e-9, 1e-15);
  EXPECT_EQ(Trig(118), 1);
  // RANGe with one time keeps the upper one.
  const double upper = TrigD(63);
  EXPECT_EQ(Run(":TRIG:ADV:PATT:COND RANG,2E-8"), 0);
  EXPECT_EQ(Trig(59), 4);
  EXPECT_NEAR(TrigD(62), 2e-8, 1e-15);
  EXPECT_EQ(TrigD(63), upper);
}

TEST_F(TriggerCommands, StateLogicAllLeavesTheClockEdge) {
  UseModel(kMixedSignalModel);
  ASSERT_EQ(Run(":TRIG:MODE ADV;:TRIG:ADV:STAT:CLOC CHAN2,RIS"), 0);
  ASSERT_EQ(Trig(50), 1);
  EXPECT_EQ(Run(":TRIG:ADV:STAT:LOG ALL,HIGH"), 0);
  EXPECT_EQ(Trig(15), 3);
  for (int32_t s : {0, 2, 3, 4, 19}) EXPECT_EQ(Trig(14 + s), 0) << s;
}

TEST_F(TriggerCommands, ChannelListsSetDigitalInputsOnMixedSignalModelsOnly) {
  UseModel(kMixedSignalModel);
  EXPECT_EQ(Run(":TRIG:ADV:PATT:LOG \"@0:3\",LOW"), 0);
  for (int32_t d = 0; d < 4; ++d) EXPECT_EQ(Trig(18 + d), 1) << d;
  EXPECT_EQ(Trig(22), 2);
  EXPECT_EQ(Run(":TRIG:ADV:PATT:LOG \"@4,16\",LOW"), -171);
  EXPECT_EQ(Trig(22), 2);
  UseModel(kVelmarModel);
  EXPECT_EQ(Run(":TRIG:ADV:PATT:LOG \"@0:3\",LOW"), -224);
}

TEST_F(TriggerCommands, StateConditionAndClock) {
  UseModel(kMixedSignalModel);
  EXPECT_EQ(Run(":TRIG:ADV:STAT:COND PRES"), 0);
  EXPECT_EQ(Trig(64), 1);
  EXPECT_EQ(Ask(":TRIG:ADV:STAT:COND?"), "TRUE");
  EXPECT_EQ(Run(":TRIG:ADV:STAT:COND NOTP"), 0);
  EXPECT_EQ(Trig(64), 0);
  // The clock on DIG5 takes the last edge used and switches to the state trigger.
  const int32_t lastEdge = Trig(134);
  EXPECT_EQ(Run(":TRIG:ADV:STAT:CLOC DIG5"), 0);
  EXPECT_EQ(Trig(115), 1);
  EXPECT_EQ(Trig(14 + 9), lastEdge);
  EXPECT_EQ(Trig(50), 9);
  EXPECT_EQ(Run(":TRIG:ADV:STAT:CLOC DIG6,FALL"), 0);
  EXPECT_EQ(Trig(50), 10);
  EXPECT_EQ(Ask(":SYST:LONG ON;:TRIG:ADV:STAT:CLOC?"), "DIGITAL6");
  EXPECT_EQ(Ask(":TRIG:ADV:STAT:SLOP?"), "FALL");
}

// ---- TV and the setup query -------------------------------------------------------------------

TEST_F(TriggerCommands, TheSecondaryChipLacksL875AndTheUserPulseSettings) {
  UseModel(kFourChannelModel);
  const int32_t saved = g_CmdSwitches.krn;
  g_CmdSwitches.krn = 1;
  EXPECT_EQ(Run(":TRIG:ADV:TV:MODE L875"), -224);
  EXPECT_EQ(Run(":TRIG:ADV:TV:UDTV:PLTH 2E-5"), -113);
  EXPECT_EQ(Run(":TRIG:ADV:TV:UDTV:EDGE RIS"), -113);
  EXPECT_EQ(Run(":TRIG:ADV:TV:MODE UDTV"), 0);
  EXPECT_EQ(Trig(79), 3);
  g_CmdSwitches.krn = saved;
  EXPECT_EQ(Run(":TRIG:ADV:TV:UDTV:EDGE RIS"), 0);
  EXPECT_EQ(Trig(82), 1);
}

TEST_F(TriggerCommands, TheSetupMessageFitsTheTriggerInForce) {
  constexpr const char* kHead = ":SYST:HEAD ON;LONG OFF;:TRIG:MODE?;";
  UseModel(kFourChannelModel);
  ASSERT_EQ(Run(":TRIG:EDGE:SOUR CHAN2"), 0);
  EXPECT_EQ(SetupMessage(),
            std::string(kHead) + "HOLD?;SWE?;LEV? CHAN2;EDGE:COUP?;SOUR?;SLOP?;\n");
  // A delay mode other than time and events asks only the mode.
  ASSERT_EQ(Run(":TRIG:MODE ADV;:TRIG:ADV:MODE DEL"), 0);
  Force(90, 7);
  EXPECT_EQ(SetupMessage(), std::string(kHead) + "\n");
  Force(90, 0);
  // The communication trigger asks its source's level.
  Force(115, 5);
  Force(121, 2);
  const std::string comm = SetupMessage();
  EXPECT_NE(comm.find(":TRIG:ADV:COMM:SOURCE?;POL?;LEV? CHAN3;"), std::string::npos) << comm;
  // A two-channel state trigger clocked on channel 1.
  UseModel(kTwoChannelModel);
  ASSERT_EQ(Run(":TRIG:MODE ADV;:TRIG:ADV:STAT:CLOC CHAN1,RIS"), 0);
  const std::string state = SetupMessage();
  const std::string tail = "CLOC?;LOG? CHAN2;LOG? EXT\n";
  EXPECT_EQ(state.substr(state.size() - tail.size()), tail) << state;
  // Clocked on the external input, which the state clock answers by its name.
  ASSERT_EQ(Run(":TRIG:ADV:STAT:CLOC EXT,RIS"), 0);
  EXPECT_EQ(Ask(":SYST:LONG ON;:TRIG:ADV:STAT:CLOC?"), "EXTERNAL");
  const std::string external = SetupMessage();
  const std::string externalTail = "CLOC?;LOG? CHAN1;LOG? CHAN2\n";
  EXPECT_EQ(external.substr(external.size() - externalTail.size()), externalTail) << external;
}

TEST_F(TriggerCommands, AMixedSignalStateSetupLeavesOutTheDigitalClock) {
  UseModel(kMixedSignalModel);
  ASSERT_EQ(Run(":TRIG:MODE ADV;:TRIG:ADV:STAT:CLOC DIG3,RIS"), 0);
  const std::string m = SetupMessage();
  EXPECT_NE(m.find("CLOC?;LOG? CHAN1;LOG? CHAN2;LOG? CHAN3;LOG? CHAN4;LOG? DIG0;"),
            std::string::npos)
      << m;
  EXPECT_EQ(m.find("LOG? DIG3;"), std::string::npos) << m;
  EXPECT_NE(m.find("LOG? DIG2;LOG? DIG4;"), std::string::npos) << m;
  EXPECT_NE(m.find("LOG? DIG15;\n"), std::string::npos) << m;
  // The longest message there is fits the setup query's message whole.
  EXPECT_LT(m.size(), kSetupMessageSize) << m;
  // The replay answers every query of it, whole, and leaves no error.
  const std::string reply = Ask(":TRIG:SET?");
  EXPECT_EQ(Error(), 0) << reply;
  EXPECT_EQ(Error(), 0) << reply;
  EXPECT_NE(reply.find(":TRIG:ADV:STAT:LOG DIG15,"), std::string::npos) << reply;
  EXPECT_EQ(reply.find('\n'), std::string::npos) << reply;
}

// A digital or line edge source has no level: its setup asks none, and the replay answers
// without the error of an undefined header (the line's slope query answers its own conflict).
TEST_F(TriggerCommands, AnEdgeSourceWithoutALevelAsksNoLevel) {
  UseModel(kMixedSignalModel);
  struct Case {
    const char* source;
    int error;
  } cases[] = {{"DIG3", 0}, {"LINE", -221}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run(std::string(":TRIG:EDGE:SOUR ") + c.source), 0) << c.source;
    const std::string m = SetupMessage();
    EXPECT_EQ(m.find("LEV?"), std::string::npos) << m;
    const std::string reply = Ask(":TRIG:SET?");
    EXPECT_EQ(Error(), c.error) << c.source << ": " << reply;
    EXPECT_EQ(Error(), 0) << c.source << ": " << reply;
    EXPECT_NE(reply.find(":TRIG:EDGE:SOUR "), std::string::npos) << reply;
  }
}

}  // namespace trigger_commands_test
