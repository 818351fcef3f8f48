// The jitter side of :MEASure over test controls: which controls the time-interval errors, the
// clock-recovery method, the recovered clock, the jitter displays and the edge-search mode set,
// the refusals, and the replies of their queries.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/signal_set.h"
#include "remote/commands/tests/kit_commands_fixture.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace jitter_commands_test {

// Sends jitter commands through the internal session and then checks the controls they set, the
// number in the error queue and the reply of the matching query. Declare builds the controls with
// known start values, so a refusal shows as those values being still in place. RecordPress notes
// momentary presses in g_presses, and Value flushes pending changes before it reads a control. The
// commands of a table run one after another on the same controls, so a case can depend on what an
// earlier one left.
constexpr int32_t kGroup = 35;
using Key = std::pair<int32_t, int32_t>;

// A press callback receives just the control and a number, so the record of ids is a global;
// Declare empties it for each test.
std::vector<int32_t> g_presses;
void RecordPress(sControl* c, uint32_t) { g_presses.push_back(c->id); }

class JitterCommands : public kit_test::KitCommands {
 protected:
  void Declare(settings_test::Kit& kit) override {
    std::vector<int32_t> signals(56);
    std::iota(signals.begin(), signals.end(), 0);
    // The sources start at 3, which no command here selects (CHAN1 is 0, CHAN2 is 1), so a 3 read
    // later means the source was left alone or put back.
    for (int32_t id : {6, 7, 8, 9, 46, 47, 136}) kit.OneOfN(kGroup, id, signals, 3, 3);
    kit.OneOfN(26, 1, signals, 3, 3);
    std::vector<int32_t> types(194);
    std::iota(types.begin(), types.end(), 0);
    kit.OneOfN(kGroup, 13, types, 0, 0);
    kit.OneOfN(kGroup, 17, {0, 1}, 0, 0);
    for (int32_t id : {103, 111, 120, 129})
      kit.OneOfN(kGroup, id, {0, 1}, 0, 0, 0, nullptr, {"OFF", "ON"});
    kit.OneOfN(kGroup, 24, {1, 2, 3}, 2, 2);
    kit.OneOfN(kGroup, 113, {0, 1, 2}, 0, 0);
    kit.OneOfN(kGroup, 52, {11, 31}, 11, 11);
    kit.OneOfN(kGroup, 107, {1, 2}, 2, 2);
    kit.OneOfN(kGroup, 121, {0, 1, 2, 3, 4, 5, 6}, 0, 0);
    // A label's position is the stored value: FC,FC2125 puts 1 into control 127.
    kit.OneOfN(kGroup, 127, {0, 1, 2}, 0, 0, 0, nullptr, {"FC1063", "FC2125", "FC425"});
    kit.OneOfN(kGroup, 133, {1, 2, 3}, 3, 3);
    kit.OneOfN(23, 82, {0, 1, 2}, 0, 0);
    // These start at 7, a number none of the commands sends, so a matching value must have come
    // from the command.
    for (int32_t id : {83, 108, 125, 126, 128}) kit.Double(kGroup, id, 0, 1e12, 1e-12, 7);
    for (int32_t id : {69, 70, 152}) kit.Int(kGroup, id, 0, 1000, 1, 5);
    kit.OneOfN(29, 18, {0, 1}, 0, 0);
    for (int32_t group : {26, 28, 29}) kit.OneOfN(group, 16, {0, 1}, 0, 0);
    kit.OneOfN(29, 19, {0, 1, 2}, 1, 1);
    kit.Double(29, 8, 0, 1e12, 1e-3, 1);
    for (int32_t id : {1, 48}) kit.Momentary(kGroup, id, RecordPress);
    g_presses.clear();
  }
  // Doubles serve both kinds of control: one-of-n selections are read as integers and widened
  // without loss, while the rest, Int controls among them, go through GetControlDouble. The
  // control has to be one that Declare made, since the pointer is used at once.
  static double Value(int32_t group, int32_t id) {
    FlushControlChanges();
    const sControl* c = FindControl(group, id);
    return c->kind == kControlOneOfN ? GetControlInt(group, id) : GetControlDouble(group, id);
  }
};

// Case order matters for control 24: AUTO without an edge leaves 3, and it is this 3 that makes
// the change to 2 by the following RIS case visible, as 2 is also the start value. CUST with a
// rate sets 107 to 1 and 129 to 0, AUTO sets both to 1, and VAR sets 107 to 2.
TEST_F(JitterCommands, TimeIntervalErrorsSetTheirClockAndEdges) {
  struct Case {
    const char* command;
    std::map<Key, double> values;
  } cases[] = {
      {":MEAS:TIED CHAN1,UNIT,CUST,2.5E9",
       {{{35, 52}, 31}, {{35, 107}, 1}, {{35, 129}, 0}, {{35, 126}, 2.5e9}, {{35, 103}, 1}}},
      {":MEAS:TIED CHAN1,SEC,VAR,1E9,2E6",
       {{{35, 52}, 11}, {{35, 107}, 2}, {{35, 126}, 1e9}, {{35, 125}, 2e6}}},
      {":MEAS:TIEC CHAN1,SEC,AUTO", {{{35, 24}, 3}, {{35, 107}, 1}, {{35, 129}, 1}}},
      {":MEAS:TIEC CHAN1,SEC,AUTO,RIS", {{{35, 24}, 2}}},
      {":MEAS:TIEC CHAN2,SEC,CUST,1E6,EITH", {{{35, 24}, 1}, {{35, 108}, 1e6}, {{35, 129}, 0}}},
      {":MEAS:NCJ CHAN1,FALL,3,2", {{{35, 69}, 3}, {{35, 70}, 2}, {{35, 24}, 3}}},
  };
  for (const Case& c : cases) {
    g_presses.clear();
    Internal(c.command);
    EXPECT_EQ(Error(), 0) << c.command;
    // Exactly one press is accepted, that of the add control; a second one, or a press of control
    // 1, fails here.
    EXPECT_EQ(g_presses, std::vector<int32_t>{48}) << c.command;
    for (const auto& [key, value] : c.values)
      EXPECT_DOUBLE_EQ(Value(key.first, key.second), value)
          << c.command << " " << key.first << "," << key.second;
  }
}

// The refused lists are AUTO with a rate, CUST without one, VAR with a single number, and CUST
// with an edge where its rate belongs. The values compared are Declare's start values, which hold
// for all four because none may change anything.
TEST_F(JitterCommands, RefusedParametersLeaveTheSelections) {
  for (const char* command : {":MEAS:TIED CHAN1,UNIT,AUTO,1E9", ":MEAS:TIED CHAN1,SEC,CUST",
                              ":MEAS:TIEC CHAN1,SEC,VAR,1E6", ":MEAS:TIEC CHAN1,SEC,CUST,RIS"}) {
    g_presses.clear();
    Internal(command);
    EXPECT_EQ(Error(), -224) << command;
    EXPECT_TRUE(g_presses.empty()) << command;
    EXPECT_EQ(Value(35, 13), 0) << command;
    EXPECT_EQ(Value(35, 46), 3) << command;
    EXPECT_EQ(Value(35, 24), 2) << command;
  }
}

TEST_F(JitterCommands, ClockRecoveryMethodsAndTheirReplies) {
  struct Case {
    const char* command;
    int error;
    // For a refused command these show what must survive from an earlier case: after FC without
    // its speed, control 121 still holds the 4 that FC,FC2125 stored.
    std::map<Key, double> values;
    // Null skips the query, as for the refused commands and those with a numeric rate in force.
    const char* reply;
  } cases[] = {
      {":MEAS:CLOC:METH SATA", 0, {{{35, 121}, 3}}, "SATA"},
      {":MEAS:CLOC:METH FC,FC2125", 0, {{{35, 121}, 4}, {{35, 127}, 1}}, "FC,FC2125"},
      {":MEAS:CLOC:METH FC", -224, {{{35, 121}, 4}}, nullptr},
      {":MEAS:CLOC:METH EXP,CHAN2,RIS",
       0,
       {{{35, 136}, 1}, {{35, 133}, 2}, {{35, 152}, 1}},
       "EXP,CHAN2,RIS"},
      {":MEAS:CLOC:METH EXP,CHAN2", -224, {{{35, 121}, 6}}, nullptr},
      {":MEAS:CLOC:METH PCIE,TRAN", 0, {{{23, 82}, 2}}, "PCIE,TRAN"},
      {":MEAS:CLOC:METH PCIE,BOTH", 0, {{{23, 82}, 0}}, "PCIE,BOTH"},
      {":MEAS:CLOC:METH PCIE,DEEM", 0, {{{23, 82}, 1}}, "PCIE,DEEM"},
      {":MEAS:CLOC:METH FIX,AUTO", 0, {{{35, 129}, 1}}, "FIX,AUTO"},
      {":MEAS:CLOC:METH FIX,3E9", 0, {{{35, 129}, 0}, {{35, 126}, 3e9}}, nullptr},
      // Without a rate the stored one stays the fixed rate.
      {":MEAS:CLOC:METH FIX", 0, {{{35, 129}, 0}, {{35, 126}, 3e9}}, nullptr},
      {":MEAS:CLOC:METH SOPLL,1E9,1E6,0.7",
       0,
       {{{35, 126}, 1e9}, {{35, 125}, 1e6}, {{35, 128}, 0.7}},
       nullptr},
      {":MEAS:CLOC:METH FOPLL,1E9,AUTO", -224, {}, nullptr},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
    for (const auto& [key, value] : c.values)
      EXPECT_DOUBLE_EQ(Value(key.first, key.second), value)
          << c.command << " " << key.first << "," << key.second;
    if (c.reply) {
      EXPECT_EQ(Ask(":MEAS:CLOC:METH?"), c.reply) << c.command;
    }
  }
}

// A method the instrument does not offer is an error, not a silent no.
TEST_F(JitterCommands, AMethodNotOfferedIsRefused) {
  Internal(":MEAS:CLOC:METH FOPLL");
  sControl* method = FindControl(kGroup, 121);
  ASSERT_NE(method, nullptr);
  // The set leaves out 3, the value of SATA in control 121. It is static because the control keeps
  // a pointer to it.
  static sSignalSet offered = sSignalSet(7).Add(0).Add(2);
  method->value->oneofn.allowed = &offered;
  Internal(":MEAS:CLOC:METH SATA");
  EXPECT_NE(Error(), 0);
  // rfind with position 0 tests for a prefix, so the numbers after the method name are left open.
  EXPECT_EQ(Ask(":MEAS:CLOC:METH?").rfind("FOPLL", 0), 0u);
  method->value->oneofn.allowed = nullptr;
}

// ON requires a source and OFF takes none, hence -109 for a missing parameter and -108 for one too
// many. The first refusal also has to leave control 120 off.
TEST_F(JitterCommands, TheRecoveredClockNeedsItsSourceToGoOn) {
  Internal(":MEAS:CLOC ON");
  EXPECT_EQ(Error(), -109);
  EXPECT_EQ(Value(35, 120), 0);
  Internal(":MEAS:CLOC OFF,CHAN1");
  EXPECT_EQ(Error(), -108);
  Internal(":MEAS:CLOC ON,CHAN2");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Value(26, 1), 1);
  EXPECT_EQ(Value(35, 120), 1);
}

TEST_F(JitterCommands, TheSpectrumSpanIsTenDivisions) {
  Internal(":MEAS:JITT:SPEC:HOR:RANG 1E9");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Value(29, 18), 1);
  // The control holds the span of one division: 1E9 over ten divisions is 1e8, and the query
  // multiplies it back.
  EXPECT_DOUBLE_EQ(Value(29, 8), 1e8);
  EXPECT_NEAR(std::stod(Ask(":MEAS:JITT:SPEC:HOR:RANG?")), 1e9, 1);
}

TEST_F(JitterCommands, TheEdgeModeIsRememberedBeforeItsValueIsTested) {
  Internal(":MEAS:INT:EMOD ETIM");
  EXPECT_EQ(Error(), -109);
  EXPECT_EQ(Ask(":MEAS:INT:EMOD?").rfind("ETIM,", 0), 0u);
  Internal(":MEAS:INT:EMOD EREF,ON");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":MEAS:INT:EMOD?"), "EREF,ON");
  // ENUM takes no value, so the 5 is refused, yet the mode has already been stored and the query
  // answers it without a comma.
  Internal(":MEAS:INT:EMOD ENUM,5");
  EXPECT_EQ(Error(), -108);
  EXPECT_EQ(Ask(":MEAS:INT:EMOD?"), "ENUM");
}

// The scaling switches of the recovered clock, the trend and the spectrum, and the spectrum's
// window, answer the keyword they were set with.
TEST_F(JitterCommands, TheScalingSwitchesAndTheWindowAnswerTheirKeywords) {
  const struct {
    const char* command;
    const char* query;
    const char* answer;
  } cases[] = {
      {":MEAS:CLOC:VERT MAN", ":MEAS:CLOC:VERT?", "MAN"},
      {":MEAS:CLOC:VERT AUTO", ":MEAS:CLOC:VERT?", "AUTO"},
      {":MEAS:JITT:TREN:VERT MAN", ":MEAS:JITT:TREN:VERT?", "MAN"},
      {":MEAS:JITT:SPEC:VERT MAN", ":MEAS:JITT:SPEC:VERT?", "MAN"},
      {":MEAS:JITT:SPEC:HOR MAN", ":MEAS:JITT:SPEC:HOR?", "MAN"},
      {":MEAS:JITT:SPEC:HOR AUTO", ":MEAS:JITT:SPEC:HOR?", "AUTO"},
      {":MEAS:JITT:SPEC:WIND FLAT", ":MEAS:JITT:SPEC:WIND?", "FLAT"},
      {":MEAS:JITT:SPEC:WIND RECT", ":MEAS:JITT:SPEC:WIND?", "RECT"},
  };
  // MAN is followed by AUTO, and FLAT by RECT, on the same header where both are listed, so a
  // switch stuck at one setting fails one of the two.
  for (const auto& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), 0) << c.command;
    EXPECT_EQ(Ask(c.query), c.answer) << c.command;
  }
}

}  // namespace jitter_commands_test
