// The DIGital, POD and BUS trees, ENABle and DISable, the digital activity query and the
// channel-list parser, in process.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/instrument_info.h"
#include "remote/commands/channel_list.h"
#include "remote/commands/tests/trigger_fixture.h"
#include "remote/lang/pxl_param.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/digital_states.h"
#include "settings/tests/control_test_kit.h"

namespace digital_commands_test {

using settings_test::V;

// The tests send remote commands through Run and Ask, then read the control database with Value,
// so a command is judged both by its answer and by the control it moved. Every fixture test starts
// on the mixed-signal model; two of them change to kVelmarModel partway to see the digital
// functions refused. The channel-list parser is also tested directly, without the fixture: each
// parse leaves its result in one shared list, which ChannelList and ForEachListedChannel then
// read. BLANk and VIEW close the circle by taking such lists as remote parameters.
class DigitalCommands : public setting_test::TriggerFixture {
 protected:
  void SetUp() override {
    TriggerFixture::SetUp();
    UseModel(kMixedSignalModel);
  }
  static int32_t Value(int32_t group, int32_t id) { return V(FindControl(group, id)); }
};

// Channels 0 to 7 keep their threshold choice in control 1 of group 14, channels 8 to 15 in
// control 1 of group 15. So DIG5 moves group 14, and DIG12 moves group 15 and is read back through
// POD2.
TEST_F(DigitalCommands, AChannelsThresholdIsItsPods) {
  EXPECT_EQ(Run(":DIG5:THR CMOS33"), 0);
  EXPECT_EQ(Value(14, 1), 2);
  EXPECT_EQ(Run(":DIG12:THR ECL"), 0);
  EXPECT_EQ(Value(15, 1), 4);
  EXPECT_EQ(Ask(":POD2:THR?"), "ECL");
  // A number is the user threshold.
  EXPECT_EQ(Run(":POD1:THR 1.2"), 0);
  // The number lands in two controls: the choice in control 1 becomes 6 and the level itself goes
  // to control 2. The level is held as a float, hence the tolerance in the comparisons.
  EXPECT_EQ(Value(14, 1), 6);
  EXPECT_NEAR(settings_test::F(FindControl(14, 2)), 1.2f, 1e-6);
  EXPECT_NEAR(std::stod(Ask(":DIG0:THR?")), 1.2, 1e-6);
  // The pattern trigger's threshold is pod 1's.
  EXPECT_EQ(Run(":TRIG:ADV:PATT:THR:LOW TTL"), 0);
  EXPECT_EQ(Value(14, 1), 0);
  // Set as LOW under PATTern but read as UPPer under STATe: both headers must lead to the same pod
  // control.
  EXPECT_EQ(Ask(":TRIG:ADV:STAT:THR:UPP?"), "TTL");
}

TEST_F(DigitalCommands, ThePodsLastShownChannelTakesThePodOff) {
  // On/off states hold 2 or 3 for on (3 while the enclosing item is on), 0 or 1 for off.
  ASSERT_EQ(Run(":POD1:DISP OFF"), 0);
  EXPECT_LT(Value(14, 0), 2);
  EXPECT_EQ(Run(":DIG3:DISP ON"), 0);
  EXPECT_EQ(Value(13, 0), 1);
  // Only the channel was switched on; its pod, switched off above, must come on with it.
  EXPECT_EQ(Value(14, 0), 3);
  // A channel's display control has the id 3 plus its number in the pod, so channel 3 is id 6.
  EXPECT_EQ(Value(14, 3 + 3), 3);
  EXPECT_EQ(Ask(":DIG3:DISP?"), "1");
  EXPECT_EQ(Ask(":POD1:DISP?"), "1");
  EXPECT_EQ(Run(":DIG3:DISP OFF"), 0);
  EXPECT_EQ(Ask(":DIG3:DISP?"), "0");
  EXPECT_LT(Value(14, 3 + 3), 2);
  // Channel 3 was the only one shown, so hiding it takes the pod off without a POD command.
  EXPECT_EQ(Value(14, 0), 1);
  EXPECT_EQ(Ask(":POD1:DISP?"), "0");
}

TEST_F(DigitalCommands, BusBitsByMaskOrChannelList) {
  // The bus goes on first because the exact values 3 and 1 checked below hold only while the
  // enclosing item is on.
  ASSERT_EQ(Run(":BUS1:DISP ON"), 0);
  EXPECT_EQ(Run(":BUS1:BITS 255"), 0);
  // Mask bit c stands for channel c. Bus 1 keeps its bits at ids 27 to 34 of each pod's group:
  // channel 13 is group 14 + 1, id 27 + 5 = 32.
  for (int32_t c = 0; c < 16; ++c)
    EXPECT_EQ(Value(14 + c / 8, 27 + c % 8), c < 8 ? 3 : 1) << c;
  EXPECT_EQ(Ask(":BUS1:BITS?"), "(@0:7),1");
  // A list changes only the channels it names, so 0 to 7 stay on; a mask, as in BITS 0 further
  // down, sets all sixteen.
  EXPECT_EQ(Run(":BUS1:BITS \"@9,12:14\",ON"), 0);
  EXPECT_EQ(Ask(":BUS1:BITS?"), "(@0:7,9,12:14),1");
  EXPECT_EQ(Ask(":BUS1:BIT13?"), "1");
  EXPECT_EQ(Run(":BUS1:BIT13 OFF"), 0);
  EXPECT_EQ(Ask(":BUS1:BITS?"), "(@0:7,9,12,14),1");
  EXPECT_EQ(Run(":BUS1:BITS 0"), 0);
  // With no bit on, the answer names all sixteen channels with a 0 instead of giving an empty
  // list.
  EXPECT_EQ(Ask(":BUS1:BITS?"), "(@0:15),0");
  // Bus 2 keeps bits of its own.
  EXPECT_EQ(Run(":BUS2:BITS 3"), 0);
  // Bus 2's ids follow bus 1's, so channel 0 is at 27 + 8 = 35. This test never switches bus 2 on,
  // so either on value, 2 or 3, is accepted.
  EXPECT_GE(Value(14, 35), 2);
  EXPECT_EQ(Ask(":BUS2:BITS?"), "(@0:1),1");
  // A list needs its Boolean, a mask takes none; bad lists change nothing.
  EXPECT_EQ(Run(":BUS1:BITS \"@0:3\""), -109);
  EXPECT_EQ(Run(":BUS1:BITS 3,ON"), -108);
  // Channel 0 is valid and 16 is not. The next query shows channel 0 still off, so the whole list
  // is checked before any bit is set.
  EXPECT_EQ(Run(":BUS1:BITS \"@0,16\",ON"), -171);
  EXPECT_EQ(Ask(":BUS1:BITS?"), "(@0:15),0");
}

TEST_F(DigitalCommands, BusDisplayAndLabels) {
  EXPECT_EQ(Run(":BUS2:DISP ON"), 0);
  EXPECT_EQ(Value(13, 3), 3);
  EXPECT_EQ(Ask(":BUS2:DISP?"), "1");
  EXPECT_EQ(Ask(":BUS2:DISP:TESTLIMITS?"), "1,<enum>0|1");
  EXPECT_EQ(Run(":BUS1:LAB \"ADDR\""), 0);
  EXPECT_EQ(Ask(":BUS1:LAB?"), "\"ADDR\"");
  EXPECT_EQ(Run(":DIG9:LAB \"CLK\""), 0);
  EXPECT_EQ(Ask(":DIG9:LAB?"), "\"CLK\"");
}

TEST_F(DigitalCommands, TheDisplaySizeTakesItsKeywords) {
  EXPECT_EQ(Run(":DIG3:SIZE LARG"), 0);
  EXPECT_EQ(Value(13, 27), 2);
  // One control holds the size for all digital channels: what DIG3 sets, DIG0 reads.
  EXPECT_EQ(Ask(":DIG0:SIZE?"), "LARG");
  EXPECT_EQ(Run(":DIGITAL1:SIZE SMALL"), 0);
  EXPECT_EQ(Value(13, 27), 0);
  EXPECT_EQ(Ask(":DIG3:SIZE:TESTLIMITS?"), "1,<enum>SMALl|MEDium|LARGe");
}

TEST_F(DigitalCommands, EnableAndDisableSwitchTheDigitalState) {
  EXPECT_EQ(Run(":DIS DIG"), 0);
  EXPECT_EQ(Value(13, 0), 0);
  EXPECT_EQ(Run(":ENAB DIG"), 0);
  EXPECT_EQ(Value(13, 0), 1);
  UseModel(kVelmarModel);
  for (const char* command : {":ENAB DIG", ":DIS DIG", ":DIG3:DISP ON", ":POD1:THR?",
                              ":BUS1:BITS?", ":SERV:ACT?", ":DIG1:SIZE?"})
    EXPECT_EQ(Run(command), -113) << command;
}

// The activity reading goes through the memory-controller debug controls: a stand-in group
// whose activity word says channel 0 toggles, channel 1 sits low and channel 2 high.
TEST_F(DigitalCommands, TheActivityQueryAnswersTheActiveAndTheLevelMasks) {
  settings_test::Kit kit;
  kit.OneOfN(41, 7, {0, 1, 2, 3, 4, 5}, 0, 0);
  kit.OneOfN(41, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 0);
  kit.OneOfN(41, 9, {0, 1, 2, 3, 4, 5}, 0, 0);
  // Each channel has a bit in the low half and one in the high half. Channel 0 has both set and
  // counts as active, channel 1 only the low one, channel 2 only the high one. Channels 3 to 15
  // have neither and are still answered as high, so the level mask is 0xFFFC, or 65532.
  constexpr int32_t kWord = (1 << 0) | (1 << 1) | (1 << 16) | (1 << 18);
  kit.Int(41, 86, INT32_MIN, INT32_MAX, 1, kWord);
  kit.Momentary(41, 97);
  kit.Install();
  EXPECT_EQ(Ask(":SERV:ACT?"), "1,65532");
  // The query itself moves these three selectors before it reads the activity word, and leaves
  // them where it put them.
  EXPECT_EQ(Value(41, 7), 4);
  EXPECT_EQ(Value(41, 9), 5);
  EXPECT_EQ(Value(41, 8), 10);
  const std::string hex = Ask(":SERV:ACT? HEX");
  EXPECT_TRUE(std::regex_match(hex, std::regex("#H[0-9A-F]{8},#H[0-9A-F]{8}"))) << hex;
  EXPECT_EQ(hex, "#H00000001,#H0000FFFC");
  // The second parameter is the number of digits: the low four bits of 0xFFFC are 1100.
  EXPECT_EQ(Ask(":SERV:ACT? BIN,4"), "#B0001,#B1100");
  EXPECT_EQ(Run(":SERV:ACT"), 0);
}

TEST_F(DigitalCommands, TheDigitalStatesTextGoesFromTheHighestChannel) {
  std::string text;
  // Both pods go off first, so that the sixteen digits depend only on the two channels switched on
  // here.
  ASSERT_EQ(Run(":POD1:DISP OFF;:POD2:DISP OFF;:DIG0:DISP ON;:DIG15:DISP ON"), 0);
  ASSERT_EQ(FormatDigitalStates(&text), 0);
  EXPECT_EQ(text, "1000000000000001");
  UseModel(kVelmarModel);
  EXPECT_EQ(FormatDigitalStates(&text), -32);
}

// ---- channel lists ----------------------------------------------------------------------------

TEST(ChannelList, ParsesItemsAndRefusesBadLists) {
  const std::string longList = "@" + std::string(260, ' ') + "1";  // 262 characters, 2 after blanks
  // The length limit counts what remains after blanks are dropped: longList has 262 characters and
  // parses, while this one, with 261 and no blanks, gives -24.
  const std::string tooLong = "@" + std::string(258, '0') + "1,";   // 261 characters
  struct Case {
    std::string text;
    pxl_status status;
    int32_t count;
  } cases[] = {
      {"@0:7", 0, 1},
      {"@ 0 : 7", 0, 1},
      {"@\t0:7,9,\t12:15", 0, 3},
      {"@15:8", 0, 1},
      {longList, 0, 1},
      {"@", -25, -1},
      {"0:7", -25, -1},
      {"@a", -26, -1},
      {"@1:x", -26, -1},
      {"@16", -25, -1},
      {"@3:20", -25, -1},
      {tooLong, -24, -1},
      {"@0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", 0, 16},
      {"@0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0", -24, -1},
  };
  // The count is of items, not channels, so "@0:7" gives 1. A failed parse leaves -1, not the
  // count of the good list before it. Sixteen items fit; a seventeenth gives -24 even though it
  // only repeats channel 0.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseChannelList(c.text.c_str()), c.status) << c.text;
    EXPECT_EQ(ChannelList().count, c.count) << c.text;
  }
  ASSERT_EQ(ParseChannelList("@ 0 : 7"), 0);
  EXPECT_EQ(ChannelList().items[0].first, 0);
  EXPECT_EQ(ChannelList().items[0].last, 7);
  ASSERT_EQ(ParseChannelList("@9"), 0);
  // A last of -1 marks a single channel, as opposed to a range.
  EXPECT_EQ(ChannelList().items[0].last, -1);
  // A range runs either way.
  ASSERT_EQ(ParseChannelList("@3:1,5"), 0);
  std::string seen;
  EXPECT_EQ(ForEachListedChannel([&seen](int32_t c) {
              seen += std::to_string(c);
              return 0;
            }),
            0);
  // Channels come in the order written, not sorted: 3:1 gives 3, 2, 1, and then 5 follows.
  EXPECT_EQ(seen, "3215");
  ResetChannelList();
  EXPECT_EQ(ChannelList().count, -1);
  EXPECT_EQ(ChannelList().items[0].used, -1);
}

// BLANk and VIEW reach the digital channels, pods and buses as their own DISPlay commands do.
TEST_F(DigitalCommands, BlankAndViewShowDigitalSources) {
  struct Step {
    const char* command;
    int status;
    const char* query;
    const char* answer;
  } steps[] = {
      {":VIEW DIG3", 0, ":DIG3:DISP?", "1"},
      {":BLAN DIGITAL3", 0, ":DIG3:DISP?", "0"},
      {":VIEW POD2", 0, ":POD2:DISP?", "1"},
      {":VIEW POD2", 0, ":DIG15:DISP?", "1"},
      {":BLAN POD2", 0, ":POD2:DISP?", "0"},
      {":BLAN POD2", 0, ":DIG8:DISP?", "0"},
      {":VIEW BUS1", 0, ":BUS1:DISP?", "1"},
      {":BLAN BUS1", 0, ":BUS1:DISP?", "0"},
      {":VIEW BUS2", 0, ":BUS2:DISP?", "1"},
      {":VIEW \"@0:2,9\"", 0, ":DIG9:DISP?", "1"},
      {":VIEW \"@0:2,9\"", 0, ":DIG2:DISP?", "1"},
      {":VIEW \"@0:2,9\"", 0, ":DIG3:DISP?", "0"},
      {":BLAN \"@ 2 : 1\"", 0, ":DIG1:DISP?", "0"},
      {":BLAN \"@ 2 : 1\"", 0, ":DIG0:DISP?", "1"},
      // The list parser's errors, nothing changed.
      {":BLAN \"@16\"", -171, ":DIG0:DISP?", "1"},
      {":BLAN \"0:7\"", -171, ":DIG0:DISP?", "1"},
      {":BLAN \"@x\"", -171, ":DIG0:DISP?", "1"},
  };
  // The steps build on each other and must keep their order. DIG3 is dark under "@0:2,9" because
  // the second step blanked it, and DIG0, left on by "@ 2 : 1", is what the refused lists must not
  // change.
  for (const Step& s : steps) {
    // The parser's own statuses, -25 for "@16" and -26 for a letter, both reach the client as
    // -171.
    EXPECT_EQ(Run(s.command), s.status) << s.command;
    EXPECT_EQ(Ask(s.query), s.answer) << s.command << " then " << s.query;
  }
}

}  // namespace digital_commands_test
