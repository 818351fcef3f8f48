// :MEASure:DEFine with the measurement setup in-process: what each definition sets, what its
// query answers, and the combinations it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "remote/tests/remote_test_support.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"

namespace meas_define_test {

// Sends :MEASure:DEFine texts through the internal remote session and checks their effect in
// control group 35, in the error queue and in the user messages shown. The tests send a definition
// with Internal, read the controls back through small accessors and compare the query's reply.
// Shown messages travel from the installed recorder through a global pointer to the running
// fixture's own list. The fixture therefore sets that pointer before the recorder goes in and
// clears it before the list is destroyed.
std::vector<int32_t>* g_shown = nullptr;
class cRecordShown : public cUserMessageNeighbours {
 public:
  void ReportShownMessage(int32_t n) override {
    if (g_shown) g_shown->push_back(n);
  }
};

int32_t Int(int32_t id) { return settings_test::I(FindControl(35, id)); }
int32_t Choice(int32_t id) { return settings_test::V(FindControl(35, id)); }
// The id must name an existing continuous control whose cell holds a float, because the cast
// checks neither.
float Float(int32_t id) {
  return *static_cast<float*>(FindControl(35, id)->value->continuous.current);
}

class MeasDefine : public remote_test::RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    settings_test::StartDatabase();
    InitRemoteEnumTables();
    g_shown = &shown_;
    InitUserMessages();
    InstallUserMessageNeighbours(std::make_unique<cRecordShown>());
    ASSERT_EQ(Start(), 0);
    // Clears whatever the start-up queued, so the first Error() of a test speaks of that test's
    // own command.
    Internal("*CLS");
  }
  void TearDown() override {
    InstallUserMessageNeighbours(nullptr);
    g_shown = nullptr;
    RemoteTest::TearDown();
  }
  // std::stoi stops at the comma, so a reply beginning "-224," gives -224. Reading takes the entry
  // off the queue, so a second call reports the next one.
  static int Error() { return std::stoi(Internal(":SYST:ERR? STR")); }
  // Whether the definition message was shown (errors also show their own line).
  bool Refused() const { return std::count(shown_.begin(), shown_.end(), 25) > 0; }
  // Message numbers in order of arrival. They accumulate over a test, so one that judges several
  // commands must clear the list between them.
  std::vector<int32_t> shown_;
};

TEST_F(MeasDefine, PercentThresholdsAreSetAndAnswered) {
  Internal(":MEAS:DEF THR,PERC,90,50,10");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Choice(35), 2);
  // The ids do not follow the argument order: 90, 50 and 10 land in controls 31, 29 and 30.
  EXPECT_FLOAT_EQ(Float(31), 90);
  EXPECT_FLOAT_EQ(Float(29), 50);
  EXPECT_FLOAT_EQ(Float(30), 10);
  Internal(":MEAS:DEF THR,PERC,90,50,10,ALL");
  const std::string reply = Internal(":MEAS:DEF? THR");
  EXPECT_EQ(reply.rfind("THR,PERC,", 0), 0u) << reply;
  EXPECT_NE(reply.find(",ALL\n"), std::string::npos) << reply;
  // Six fields, THR, PERC, three levels and ALL, make five commas.
  EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), 5) << reply;
}

// The numbers of a definition's reply after its leading keywords: "THR,VOLT,0.3,..." from the
// third field on, up to the scope.
std::vector<double> ReplyNumbers(const std::string& reply, size_t skip) {
  std::vector<double> numbers;
  size_t at = 0;
  for (size_t field = 0; at <= reply.size(); ++field) {
    const size_t comma = reply.find(',', at);
    const std::string text = reply.substr(at, comma == std::string::npos ? comma : comma - at);
    // Keywords drop out by their first character: with skip 1, "THR,VOLT,0.3,0.1,-0.3,ALL" yields
    // 0.3, 0.1 and -0.3.
    if (field >= skip && !text.empty() && (std::isdigit(text[0]) || text[0] == '-'))
      numbers.push_back(std::stod(text));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return numbers;
}

TEST_F(MeasDefine, VoltLevelsAnswerAsSet) {
  struct Case {
    const char* command;
    const char* query;
    std::vector<double> levels;
  } cases[] = {
      {":MEAS:DEF THR,VOLT,0.3,0.1,-0.3", ":MEAS:DEF? THR", {0.3, 0.1, -0.3}},
      {":MEAS:DEF THR,VOLT,0.0125,0.005,-0.0025", ":MEAS:DEF? THR", {0.0125, 0.005, -0.0025}},
      {":MEAS:DEF THR,VOLT,3,1,-3", ":MEAS:DEF? THR", {3, 1, -3}},
      {":MEAS:DEF TOPB,0.25,-0.25", ":MEAS:DEF? TOPB", {0.25, -0.25}},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), 0) << c.command;
    const std::string reply = Internal(c.query);
    const std::vector<double> got = ReplyNumbers(reply, 1);
    // Must stop the test on a mismatch, since the loop below indexes the expected levels by the
    // reply's count.
    ASSERT_EQ(got.size(), c.levels.size()) << c.command << " -> " << reply;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.levels[i], 1e-6) << c.command << " -> " << reply;
  }
}

TEST_F(MeasDefine, AThresholdSourceIsAnsweredByItsKeyword) {
  // The definitions apply to channel 2 alone (as the Measurement Thresholds dialog sets them).
  *FindControl(35, 85)->value->oneofn.current = 1;
  *FindControl(35, 84)->value->oneofn.current = 1;
  // The cells hold 1 and the reply says CHAN2, so stored channels count from zero.
  EXPECT_EQ(Internal(":MEAS:DEF? THR"), "THR,STAN,CHAN2\n");
  EXPECT_EQ(Internal(":MEAS:DEF? TOPB"), "TOPB,STAN,CHAN2\n");
  Internal(":MEAS:DEF THR,STAN,ALL");
  EXPECT_EQ(Internal(":MEAS:DEF? THR"), "THR,STAN,ALL\n");
}

// The command is not all or nothing: the method and the 90 stay written although it ends in an
// error and a message.
TEST_F(MeasDefine, AMissingLevelStopsAfterTheLevelsBeforeIt) {
  Internal(":MEAS:DEF THR,PERC,90");
  EXPECT_EQ(Error(), -224);
  EXPECT_EQ(Choice(35), 2);
  EXPECT_FLOAT_EQ(Float(31), 90);
  EXPECT_TRUE(Refused());
}

TEST_F(MeasDefine, StandardAndTenNinetyAreOneState) {
  Internal(":MEAS:DEF THR,VOLT,1,0.5,0.1");
  Internal(":MEAS:DEF THR,T1090");
  EXPECT_EQ(Choice(35), 0);
  const std::string t1090 = Internal(":MEAS:DEF? THR");
  Internal(":MEAS:DEF THR,STAN");
  // Both keywords store 0, so the query cannot tell them apart and answers STAN for either.
  EXPECT_EQ(Internal(":MEAS:DEF? THR"), t1090);
  EXPECT_EQ(t1090.rfind("THR,STAN,", 0), 0u) << t1090;
  Internal(":MEAS:DEF THR,T2080");
  EXPECT_EQ(Choice(35), 1);
  EXPECT_EQ(Error(), 0);
}

TEST_F(MeasDefine, TheEdgeWindowTakesWholeNumbers) {
  const int32_t third = Int(71);
  Internal(":MEAS:DEF EWIN,1.9,3.2");
  EXPECT_EQ(Error(), 0);
  // The fraction is cut, not rounded: 1.9 becomes 1. The omitted third number leaves control 71 as
  // it was.
  EXPECT_EQ(Int(56), 1);
  EXPECT_EQ(Int(57), 3);
  EXPECT_EQ(Int(71), third);
  EXPECT_EQ(Internal(":MEAS:DEF? EWIN"), "EWIN,1,3," + std::to_string(third) + "\n");
}

TEST_F(MeasDefine, TopBaseMethodsAndUserValues) {
  Internal(":MEAS:DEF TOPB,MINM");
  EXPECT_EQ(Choice(27), 3);
  EXPECT_EQ(Internal(":MEAS:DEF? TOPB").rfind("TOPB,MINM,", 0), 0u);
  Internal(":MEAS:DEF TOPB,HISTONLY");
  EXPECT_EQ(Choice(27), 2);
  // Two bare numbers select method 1 without a keyword, the top going to control 25 and the base
  // to 26.
  Internal(":MEAS:DEF TOPB,2.5,0.5");
  EXPECT_EQ(Choice(27), 1);
  EXPECT_FLOAT_EQ(Float(25), 2.5f);
  EXPECT_FLOAT_EQ(Float(26), 0.5f);
  EXPECT_EQ(Error(), 0);
}

// In this table a refusal either queues an error or shows the message, not both; a missing
// threshold level, tested above, does both.
TEST_F(MeasDefine, BadCombinationsAreRefused) {
  struct Case {
    const char* command;
    int error;  // 0: the screen message alone tells (status -55)
    bool message;
  } cases[] = {
      {":MEAS:DEF EWIN,1,2,3,4", -108, false},  // a fourth window number
      {":MEAS:DEF EWIN,RIS,2", 0, true},        // the window takes numbers
      {":MEAS:DEF TOPB,PERC", 0, true},         // no such top-base method
      {":MEAS:DEF TOPB,STAN,CHAN1,CHAN2", -108, false},
      {":MEAS:DEF TOPB,1", -109, false},  // a top without a base
      {":MEAS:DEF THR,PULS", 0, true},    // no such threshold method
      {":MEAS:DEF THR,STAN,CHAN1,CHAN2", -108, false},
      {":MEAS:DEF DELT", -109, false},
      {":MEAS:DEF DELT,RIS,1,UPP,RIS,1", -109, false},
      {":MEAS:DEF DELT,RIS,UPP,UPP,RIS,1,LOW", -224, false},
      {":MEAS:DEF? DEL", 0, true},  // no query of that definition
  };
  for (const Case& c : cases) {
    shown_.clear();
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
    EXPECT_EQ(Refused(), c.message) << c.command;
  }
}

}  // namespace meas_define_test
