// The measurement keywords of :MEASure over a measurement setup made of test controls: which
// controls each command and query sets, what the add and measure-now presses see, what the
// selections are afterwards, and the replies without a result.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "remote/tests/remote_test_support.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

namespace meas_commands_test {

// Checks measurement commands at two moments, because a command sets the type and sources, presses
// a control and then puts the selections back. RecordPress copies the selections while the press
// is handled, and Value reads them after the command. Control 48 is the press that adds a
// measurement, 1 the one that measures for a query, and 11 comes before 48 for a pair of sources.
// The sources start at 3 and the type at 0, so leftovers are easy to tell from what a command set.
constexpr int32_t kGroup = 35;

// What a press saw: the type and the sources at the moment of the press.
struct Press {
  // RecordPress fills these by position from controls 13, 46, 47, 6, 7, 8 and 9, so the order here
  // and there must stay the same.
  int32_t id, type, addSource, querySource, add1, add2, query1, query2;
};
std::vector<Press> g_presses;
// Reads the current cell as an int32_t without flushing, which suits a call from inside a press.
// It does not fit the double control 21, which Double reads.
int32_t Stored(int32_t id) {
  return *static_cast<int32_t*>(GetControlCells(FindControl(kGroup, id)).current);
}
void RecordPress(sControl* c, uint32_t) {
  g_presses.push_back(
      {c->id, Stored(13), Stored(46), Stored(47), Stored(6), Stored(7), Stored(8), Stored(9)});
}

class MeasCommands : public remote_test::RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    settings_test::StartDatabase();
    InitRemoteEnumTables();
    std::vector<int32_t> signals(56);
    std::iota(signals.begin(), signals.end(), 0);
    const std::vector<const char*> names = {"CHANnel1", "CHANnel2", "CHANnel3", "CHANnel4"};
    for (int32_t id : {6, 7, 8, 9, 46, 47})
      kit_.OneOfN(kGroup, id, signals, 3, 3, 0, nullptr, names);
    std::vector<int32_t> types(194);
    std::iota(types.begin(), types.end(), 0);
    kit_.OneOfN(kGroup, 13, types, 0, 0);
    kit_.OneOfN(kGroup, 17, {0, 1}, 0, 0, 0, nullptr, {"OFF", "ON"});
    for (int32_t id : {18, 19, 103}) kit_.OneOfN(kGroup, id, {0, 1}, 0, 0);
    kit_.Double(kGroup, 21, -1e3, 1e3, 1e-6, 0);
    // The upper limit of 1000 is what MAX stores as the edge number.
    kit_.Int(kGroup, 22, 1, 1000, 1, 1);
    kit_.OneOfN(kGroup, 23, {2, 3, 4}, 3, 3);
    kit_.OneOfN(kGroup, 24, {1, 2, 3}, 2, 2);
    kit_.OneOfN(kGroup, 105, {1, 2, 3}, 2, 2);
    kit_.OneOfN(kGroup, 113, {0, 1, 2}, 0, 0);
    for (int32_t id : {1, 11, 12, 48}) kit_.Momentary(kGroup, id, RecordPress);
    kit_.Install();
    // A global shared with other tests, set before the interface starts; TearDown restores it from
    // saved_.
    g_InstalledChannels = sSignalSet(36, 0, 3);  // the four channels acquire
    ASSERT_EQ(Start(), 0);
    Internal("*CLS");
    FlushControlChanges();
    g_presses.clear();
  }
  static int Error() { return std::stoi(Internal(":SYST:ERR? STR")); }
  // Flushes first, so it shows the state after the command, unlike Stored.
  static int32_t Value(int32_t id) {
    FlushControlChanges();
    return Stored(id);
  }
  static double Double(int32_t id) {
    return *static_cast<double*>(FindControl(kGroup, id)->value->continuous.current);
  }
  void TearDown() override {
    g_InstalledChannels = saved_;
    RemoteTest::TearDown();
  }
  settings_test::Kit kit_;
  // Initialised when the fixture object is constructed, which is before SetUp replaces the global.
  sSignalSet saved_ = g_InstalledChannels;
};

TEST_F(MeasCommands, AddingPressesTheAddControlWithTheTypeAndSourceAndPutsTheSelectionBack) {
  Internal(":MEAS:VPP CHAN1");
  EXPECT_EQ(Error(), 0);
  ASSERT_EQ(g_presses.size(), 1u);
  EXPECT_EQ(g_presses[0].id, 48);
  EXPECT_EQ(g_presses[0].type, 34);
  // Channels count from 0, so CHAN1 is 0 during the press, while the same control reads 3 again
  // below.
  EXPECT_EQ(g_presses[0].addSource, 0);
  EXPECT_EQ(Value(13), 0);   // the type as it was
  EXPECT_EQ(Value(46), 3);   // the setup source as it was
  EXPECT_EQ(Value(113), 0);  // no edge number: the measurement's own edges
}

// SOUR with one channel sets both query sources, 8 and 9, which is why its reply names CHAN2
// twice. The add must then take the source held in control 47.
TEST_F(MeasCommands, AnAddWithoutSourceUsesTheLastQuerySource) {
  Internal(":MEAS:SOUR CHAN2");
  EXPECT_EQ(Value(8), 1);
  EXPECT_EQ(Value(9), 1);
  Internal(":MEAS:VTOP");
  ASSERT_EQ(g_presses.size(), 1u);
  EXPECT_EQ(g_presses[0].type, 37);
  EXPECT_EQ(g_presses[0].addSource, Value(47));
  EXPECT_EQ(Internal(":MEAS:SOUR?"), "CHAN2,CHAN2\n");
}

// The sign of the number picks the edge, not the name of the measurement: RIS CHAN1,-2 stores 2 in
// control 22 and 3 in control 24, while FALL CHAN1,3 stores 3 and 2. In control 113, 1 goes with a
// given edge number or keyword, and PHAS with an edge gives 2.
TEST_F(MeasCommands, EdgeNumbersAndEdgeKeywordsSetTheEdgeControls) {
  struct Case {
    const char* command;
    // Only the listed controls are compared. The rest may hold values from earlier cases: VAV CYCL
    // has to bring control 18 back to 0 after VRMS set it to 1.
    std::map<int32_t, int32_t> values;
  } cases[] = {
      {":MEAS:RIS CHAN1,-2", {{22, 2}, {113, 1}, {24, 3}}},
      {":MEAS:FALL CHAN1,3", {{22, 3}, {113, 1}, {24, 2}}},
      {":MEAS:FREQ CHAN1,FALL", {{103, 1}, {113, 1}, {24, 3}}},
      {":MEAS:PER CHAN1,EITH", {{103, 1}, {113, 1}, {24, 1}}},
      {":MEAS:RIS CHAN1,MAX", {{22, 1000}, {113, 1}, {24, 2}}},  // the edge number's limit
      {":MEAS:TEDG MIDD,1", {{23, 3}, {22, 1}, {113, 1}}},
      {":MEAS:TEDG UPP,-4,CHAN2", {{23, 4}, {22, 4}, {24, 3}}},
      {":MEAS:VRMS DISP,DC,CHAN1", {{18, 1}, {19, 1}}},
      {":MEAS:VAV CYCL", {{18, 0}}},
      {":MEAS:PHAS CHAN1,CHAN2,RIS", {{113, 2}, {24, 2}}},
      {":MEAS:DELT CHAN1,CHAN2,FALL", {{113, 0}}},
  };
  for (const Case& c : cases) {
    g_presses.clear();
    Internal(c.command);
    EXPECT_EQ(Error(), 0) << c.command;
    ASSERT_FALSE(g_presses.empty()) << c.command;
    // Only the last press is fixed, since two-source measurements press control 11 first.
    EXPECT_EQ(g_presses.back().id, 48) << c.command;
    for (const auto& [id, value] : c.values) EXPECT_EQ(Value(id), value) << c.command << " " << id;
  }
}

// The parameters come as voltage, edge number, source: 0.5 goes to control 21, 2 to control 22,
// and CHAN2 is source 1 during the press. The positive number means edge value 2 in control 24.
TEST_F(MeasCommands, TimeAtVoltageTakesItsVoltageEdgeAndSource) {
  Internal(":MEAS:TVOL 0.5,2,CHAN2");
  ASSERT_EQ(g_presses.size(), 1u);
  EXPECT_EQ(g_presses[0].type, 41);
  EXPECT_EQ(g_presses[0].addSource, 1);
  EXPECT_DOUBLE_EQ(Double(21), 0.5);
  EXPECT_EQ(Value(22), 2);
  EXPECT_EQ(Value(24), 2);
}

// The press of 11 must come before the add, and by the add the pair 0 and 1 stands in controls 6
// and 7; afterwards both are 3 again.
TEST_F(MeasCommands, TwoSourceMeasurementsCheckTheirPairBeforeTheyAdd) {
  Internal(":MEAS:DELT CHAN1,CHAN2");
  ASSERT_EQ(g_presses.size(), 2u);
  EXPECT_EQ(g_presses[0].id, 11);
  EXPECT_EQ(g_presses[1].id, 48);
  EXPECT_EQ(g_presses[1].type, 43);
  EXPECT_EQ(g_presses[1].add1, 0);
  EXPECT_EQ(g_presses[1].add2, 1);
  EXPECT_EQ(Value(6), 3);  // put back
  EXPECT_EQ(Value(7), 3);
}

TEST_F(MeasCommands, AQueryMeasuresOnceAndLeavesTheSelectionsAsItFoundThem) {
  EXPECT_EQ(Internal(":MEAS:VPP? CHAN1"), "9.99999E+37\n");  // no result in this setup
  ASSERT_EQ(g_presses.size(), 1u);
  EXPECT_EQ(g_presses[0].id, 1);
  EXPECT_EQ(g_presses[0].type, 34);
  EXPECT_EQ(g_presses[0].querySource, 0);
  for (int32_t id : {6, 7, 8, 9, 46, 47}) EXPECT_EQ(Value(id), 3) << id;
  EXPECT_EQ(Value(13), 0);
  Internal(":MEAS:SEND ON");
  EXPECT_EQ(Internal(":MEAS:SEND?"), "1\n");  // a Boolean answers 1 or 0
  // With SEND on, the reply carries a second field after the value, here 4 for a measurement
  // without a result.
  EXPECT_EQ(Internal(":MEAS:VPP? CHAN1"), "9.99999E+37,4\n");
  EXPECT_EQ(Error(), 0);
  // An edge given to a query is the query's own: the edge controls are as they were.
  const int32_t edges[] = {22, 23, 24, 113};
  // Taken once before the loop, so a change left by one query would also show in the checks of the
  // next.
  int32_t before[4];
  for (int32_t k = 0; k < 4; ++k) before[k] = Value(edges[k]);
  for (const char* query :
       {":MEAS:RIS? CHAN1,-3", ":MEAS:TEDG? UPP,-2,CHAN1", ":MEAS:FREQ? CHAN1,FALL"}) {
    g_presses.clear();
    Internal(query);
    ASSERT_EQ(g_presses.size(), 1u) << query;
    for (int32_t k = 0; k < 4; ++k)
      EXPECT_EQ(Value(edges[k]), before[k]) << query << " " << edges[k];
  }
}

TEST_F(MeasCommands, IllFormedMeasurementsChangeNothing) {
  struct Case {
    const char* command;
    // SET? CHAN1 is the accepted case, with error 0 and the no-result number, whereas the same
    // parameters without the question mark are refused.
    int error;
    const char* reply;
  } cases[] = {
      {":MEAS:RIS? 2", -224, ""},  // an edge number without a source
      {":MEAS:RIS 2", -224, ""},
      {":MEAS:SET CHAN1", -224, ""},  // a source without its edge
      {":MEAS:SET? CHAN1", 0, "9.99999E+37\n"},
      {":MEAS:RIS CHAN9", -224, ""},  // no such source keyword
      {":MEAS:TVOL 0.5", -109, ""},   // the edge number is required
  };
  for (const Case& c : cases) {
    g_presses.clear();
    EXPECT_EQ(Internal(c.command), c.reply) << c.command;
    EXPECT_EQ(Error(), c.error) << c.command;
    // Just the add press is ruled out, because the accepted query may press other controls.
    for (const Press& p : g_presses) EXPECT_NE(p.id, 48) << c.command;
    for (int32_t id : {6, 7, 8, 9, 46, 47}) EXPECT_EQ(Value(id), 3) << c.command << " " << id;
    EXPECT_EQ(Value(13), 0) << c.command;
  }
}

TEST_F(MeasCommands, UserMeasurementsAreAcceptedAndDoNothing) {
  Internal(":MEAS:USER2 CHAN1");
  EXPECT_EQ(Error(), 0);
  EXPECT_TRUE(g_presses.empty());
  // The reply is a bare line end, not the number that stands for a missing result.
  EXPECT_EQ(Internal(":MEAS:USER1?"), "\n");
}

}  // namespace meas_commands_test
