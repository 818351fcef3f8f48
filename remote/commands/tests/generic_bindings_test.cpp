// The headers bound straight to controls, with the settings in-process: a set followed by its
// query, the values the parameters hand the controls, presses, the computed bindings, and what
// bad values and absent controls give.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "remote/commands/command_rows.h"
#include "remote/commands/tests/header_text.h"
#include "remote/control_handlers.h"
#include "remote/tests/remote_test_support.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

namespace generic_bindings_test {

using settings_test::D;
using settings_test::I;
using settings_test::V;

std::vector<int32_t>* g_shown = nullptr;
class cRecordShown : public cUserMessageNeighbours {
 public:
  void ReportShownMessage(int32_t n) override {
    if (g_shown) g_shown->push_back(n);
  }
};

float F(sControl* c) { return *static_cast<float*>(c->value->continuous.current); }

class GenericBindings : public remote_test::RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    settings_test::StartDatabase();
    InitRemoteEnumTables();
    ASSERT_EQ(Start(), 0);
    Internal("*CLS");
  }
  void TearDown() override {
    InstallUserMessageNeighbours(nullptr);
    g_shown = nullptr;
    RemoteTest::TearDown();
  }
  // The number of the oldest error of the internal session (0: none).
  static int Error() { return std::stoi(Internal(":SYST:ERR? STR")); }
  // Applies the pending changes, as a query does before it reads.
  static void Settle() { FlushControlChanges(); }
  static std::string Ask(const std::string& query) {
    std::string r = Internal(query);
    if (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
  }
};

// A set followed by its query answers the value set, or what the control's steps and limits
// make of it.
TEST_F(GenericBindings, ASetFollowedByItsQueryAnswersTheValueTheControlKeeps) {
  struct Case {
    const char* set;
    const char* query;
    const char* reply;
  } cases[] = {
      // timebase
      {":TIM:SCAL 2US", ":TIM:SCAL?", "2.00E-06"},
      {":TIMEBASE:SCALE 1E-3", ":TIMEBASE:SCALE?", "1.00E-03"},
      {":TIM:POS 1E-6", ":TIM:DEL?", "1.000000E-06"},
      {":TIM:DEL -2E-7", ":TIM:POS?", "-2.00000E-07"},
      {":TIM:REF LEFT", ":TIM:REF?", "LEFT"},
      {":TIM:REF CENT", ":TIMEBASE:REFERENCE?", "CENT"},
      {":TIM:REFERENCE RIGHT", ":TIM:REF?", "RIGH"},
      {":TIM:VIEW WIND", ":TIM:VIEW?", "WIND"},
      {":TIM:VIEW MAIN", ":TIM:VIEW?", "MAIN"},
      {":TIM:WIND:SCAL 1US", ":TIM:WIND:SCAL?", "1.00E-06"},
      // the delayed window cannot start before the main one
      {":TIM:WIND:POS 0", ":TIM:WIND:DEL?", "-2.00000E-07"},
      {":TIM:ROLL:ENAB ON", ":TIM:ROLL:ENAB?", "1"},
      {":TIM:ROLL:ENAB 0", ":TIM:ROLL:ENAB?", "0"},
      // acquisition
      {":ACQ:COMP:STAT ON", ":ACQ:COMP:STAT?", "1"},
      {":ACQ:COMP:STAT OFF", ":ACQ:COMP:STAT?", "0"},
      // trigger
      {":TRIG:SWE AUTO", ":TRIG:SWE?", "AUTO"},
      {":TRIG:SWE TRIG", ":TRIG:SWE?", "TRIG"},
      {":TRIG:HOLD 1US", ":TRIG:HOLD?", "1.00E-06"},
      {":TRIG:GLIT:POL NEG", ":TRIG:GLIT:POL?", "NEG"},
      {":TRIG:GLIT:WIDT 5NS", ":TRIG:GLIT:WIDT?", "5.0E-09"},
      {":TRIG:ADV:DEL:MODE EDLY", ":TRIG:ADV:DEL:MODE?", "EDLY"},
      {":TRIG:ADV:DEL:MODE DTIM", ":TRIG:ADV:DEL:MODE?", "TDLY"},
      {":TRIG:ADV:TV:STV:STAN 625", ":TRIG:ADV:TV:STV:STAN?", "625"},
      {":TRIG:ADV:TV:STV:FIEL 2", ":TRIG:ADV:TV:STV:FIEL?", "2"},
      {":TRIG:ADV:VIOL:MODE TRAN", ":TRIG:ADV:VIOL:MODE?", "TRAN"},
      {":TRIG:ADV:VIOL:TRAN:TYPE FALL", ":TRIG:ADV:VIOL:TRAN:TYPE?", "FALL"},
  };
  for (const Case& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Ask(c.query), c.reply) << c.set;
    EXPECT_EQ(Error(), 0) << c.set;
  }
}

TEST_F(GenericBindings, ParametersHandTheControlsTheirValues) {
  struct Case {
    const char* set;
    int32_t group, id;
    double value;
  } cases[] = {
      {":TIM:SCAL 2US", 4, 9, 2e-6},
      {":TIM:SCAL 2E-3", 4, 9, 2e-3},
      {":TIM:POS 1E-6", 4, 10, 1e-6},
      {":TIM:DEL 3E-6", 4, 10, 3e-6},
      {":TIM:REF RIGH", 4, 3, 2},
      {":TIM:REF LEFT", 4, 3, 0},
      {":TRIG:ADV:TV:STV:STAN 875", 3, 79, 2},
      {":TRIG:ADV:TV:STV:STAN 625", 3, 79, 1},
      {":TRIG:ADV:TV:STV:STAN 525", 3, 79, 0},
      {":TRIG:ADV:TV:STV:FIEL 2", 3, 77, 1},
      {":TRIG:ADV:TV:STV:FIEL 1", 3, 77, 0},
  };
  for (const Case& c : cases) {
    Internal(c.set);
    Settle();
    sControl* control = FindControl(c.group, c.id);
    ASSERT_NE(control, nullptr) << c.set;
    const double v = IsOneOfN(control)                                     ? V(control)
                     : control->value->continuous.subtype == kSubtypeFloat ? F(control)
                                                                           : D(control);
    EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-6) << c.set;
  }
  EXPECT_EQ(Error(), 0);
}

TEST_F(GenericBindings, GraticuleIntensityTakesTheWholePartOfTheNumber) {
  settings_test::Kit kit;
  sControl* c = kit.Int(24, 14, -10, 10, 1, 5);
  kit.Install();
  struct Case {
    const char* set;
    int32_t value;
    int error;
  } cases[] = {{":DISP:GRAT:INT 7.9", 7, 0},
               {":DISP:GRAT:INT -0.5", 0, 0},
               {":DISP:GRAT:INT 3", 3, 0},
               {":DISP:GRAT:INT MAX", 10, 0},
               {":DISP:GRAT:INT 5E9", 10, -222}};  // no whole number: nothing changes
  for (const Case& k : cases) {
    Internal(k.set);
    Settle();
    EXPECT_EQ(I(c), k.value) << k.set;
    EXPECT_EQ(Error(), k.error) << k.set;
  }
}

// MINimum and MAXimum stand for the control's own limits.
TEST_F(GenericBindings, MinimumAndMaximumApplyTheControlsLimits) {
  struct Case {
    const char* set;
    int32_t group, id;
    bool high;
  } cases[] = {{":TIM:SCAL MAX", 4, 9, true},
               {":TIM:SCAL MIN", 4, 9, false},
               {":TRIG:HOLD MAX", 3, 4, true},
               {":TRIG:HOLD MINIMUM", 3, 4, false},
               {":TIM:POS MAX", 4, 10, true}};
  for (const Case& k : cases) {
    Internal(k.set);
    Settle();
    sControl* c = FindControl(k.group, k.id);
    double low = 0, high = 0;
    ASSERT_TRUE(ControlLimits(c, &low, &high)) << k.set;
    const double v = c->value->continuous.subtype == kSubtypeFloat ? F(c) : D(c);
    EXPECT_NEAR(v, k.high ? high : low, std::fabs(k.high ? high : low) * 1e-6) << k.set;
    EXPECT_EQ(Error(), 0) << k.set;
  }
}

TEST_F(GenericBindings, RunStopClearAndAutoscalePressTheirFrontPanelKeys) {
  settings_test::Kit kit;
  for (int32_t id : {0, 1, 4, 5}) kit.Momentary(43, id);
  kit.Install();
  settings_test::Notifies().clear();
  struct Case {
    const char* command;
    int32_t id;
  } cases[] = {{":RUN", 0}, {":STOP", 1}, {":CDIS", 4}, {":AUT", 5}, {":AUTOSCALE", 5}};
  for (const Case& c : cases) {
    const int before = settings_test::CountNotifies(43, c.id);
    Internal(c.command);
    EXPECT_EQ(settings_test::CountNotifies(43, c.id), before + 1) << c.command;
  }
  EXPECT_EQ(Error(), 0);
}

TEST_F(GenericBindings, AChannelTheModelLacksShowsMessage5AndIsAnUndefinedHeader) {
  std::vector<int32_t> shown;
  g_shown = &shown;
  InstallUserMessageNeighbours(std::make_unique<cRecordShown>());
  const sSignalSet saved = g_InstalledChannels;
  g_InstalledChannels = sSignalSet(36, 0, 1);          // channels 1 and 2 only
  EXPECT_EQ(Internal(":CHAN3:RANG:TESTLIMITS?"), "");  // no reply at all
  EXPECT_EQ(Error(), -113);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 5);
  // A present channel answers ten times the limits of its scale control.
  EXPECT_EQ(Internal(":CHAN2:RANG:TESTLIMITS?").rfind("1,<numeric>", 0), 0u);
  g_InstalledChannels = saved;
}

// A (group, id) the model does not register touches nothing and is an undefined header.
TEST_F(GenericBindings, ABindingWithoutItsControlIsAnUndefinedHeader) {
  int tried = 0;
  for (const sCommandRow& row : CommandRows()) {
    if (row.query.kind != kBindQuery || FindControl(row.query.group, row.query.id)) continue;
    const std::string path = row.path;
    if (path.find('<') != std::string::npos || path[0] == '*') continue;
    const std::string written = header_text::ShortHeader(path);
    EXPECT_EQ(Internal(written + "?"), "") << written;
    EXPECT_EQ(Error(), -113) << written;
    if (++tried == 5) break;
  }
  EXPECT_GT(tried, 0);
}

TEST_F(GenericBindings, BadValuesAreRefusedBeforeAnythingChanges) {
  Internal(":TIM:SCAL 1US;:TIM:REF CENT;:TRIG:SWE AUTO");
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {":TIM:SCAL 1E39", -222},  // beyond what a number may be
      {":TIM:SCAL 1V", -131},    // a unit the parameter does not take
      {":TIM:REF UP", -224},     // a keyword the parameter does not take
      {":TRIG:SWE 3", -128},     // a number where a keyword is wanted
      {":TIM:SCAL", -109},       // no value
      {":TIM:SCAL 1,2", -108},   // one too many
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
  }
  EXPECT_EQ(Ask(":TIM:SCAL?"), "1.00E-06");
  EXPECT_EQ(Ask(":TIM:REF?"), "CENT");
  EXPECT_EQ(Ask(":TRIG:SWE?"), "AUTO");
}

}  // namespace generic_bindings_test
