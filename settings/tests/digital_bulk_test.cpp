// Bulk digital settings, the digital summary entry and the explicit-time sample steps.
#include <gtest/gtest.h>

#include <string>

#include "core/signal_set.h"
#include "core/source_names.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_bulk.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"
#include "settings/neighbours.h"
#include "settings/tests/control_test_kit.h"

namespace digital_bulk_test {

using namespace settings_test;

// Pods count from 0 here but from 1 in the summary text: what Pod(1, ...) reads is printed there
// as "Pod 2".
int32_t Pod(int32_t pod, int32_t id) { return GetControlInt(PodGroup(pod), id); }

class DigitalBulk : public ::testing::Test {
 protected:
  // Null neighbours go in before the database starts, and an update pass closes the set-up, so a
  // test begins with the display off; PodPairs relies on that when it expects a state of 0 after
  // its first call.
  void SetUp() override {
    InstallDigitalNeighbours(nullptr);
    InstallPodNeighbours(nullptr);
    StartDatabase();
    TestSettingsNeighbours().digitalChannels = true;
    UpdateControls(0, 44);
  }
};

TEST_F(DigitalBulk, PodPairs) {
  // The first argument picks a pair of pods: 4 means pods 0 and 1, 5 means pods 2 and 3. With 6
  // the call returns 1 and the display stays off although "on" was asked for.
  EXPECT_EQ(SetDigitalPods(6, 1, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(GetControlInt(kGroupDigital, kDigState), 0);
  // Switching a pair off still writes the threshold mode to both of its pods, and it does not
  // switch the display on.
  SetDigitalPods(4, 0, 0, 0, THRESH_MODE_3_3_CMOS, 1, 0);
  EXPECT_EQ(GetControlInt(kGroupDigital, kDigState), 0);
  for (int32_t pod = 0; pod < 2; ++pod) {
    EXPECT_EQ(Pod(pod, kPodState), 2) << pod;  // left alone
    EXPECT_EQ(Pod(pod, kPodThresholdMode), THRESH_MODE_3_3_CMOS);
    for (int32_t n = 0; n < 8; ++n) EXPECT_LT(Pod(pod, kPodFirstChannelState + n), 2);
  }
  // Switching a pair on carries through three levels: the display goes to 1, the pod to 3 and its
  // channels to 3. Channel 31 is pod 3, place 7 (3 x 8 + 7); channel 0 belongs to the other pair
  // and stays hidden.
  SetDigitalPods(5, 1, 0, 2.2f, THRESH_MODE_VAR, 1, 0);
  EXPECT_EQ(GetControlInt(kGroupDigital, kDigState), 1);
  EXPECT_EQ(Pod(3, kPodState), 3);
  EXPECT_EQ(Pod(3, kPodFirstChannelState + 7), 3);
  EXPECT_FLOAT_EQ(GetControlDouble(PodGroup(2), kPodThresholdValue), 2.2f);
  EXPECT_TRUE(IsDigitalChannelShown(31));
  EXPECT_FALSE(IsDigitalChannelShown(0));
}

TEST_F(DigitalBulk, OneChannelAndSets) {
  // Digital channels start at signal 4, so signal 12 is D8: pod 8 / 8 = 1, place 8 % 8 = 0. The
  // one call has to bring up the display and the pod as well, or the channel would not be shown.
  SetDigitalChannel(12, 1, 1, 0);
  EXPECT_EQ(GetControlInt(kGroupDigital, kDigState), 1);
  EXPECT_EQ(Pod(1, kPodState), 3);
  EXPECT_EQ(Pod(1, kPodFirstChannelState), 3);
  EXPECT_TRUE(IsDigitalChannelShown(8));

  SetAllDigitalOff(1, 0);
  EXPECT_EQ(GetControlInt(kGroupDigital, kDigState), 0);
  EXPECT_FALSE(IsDigitalChannelShown(8));

  // An empty set returns 0 and must not switch the display on as a side effect.
  EXPECT_EQ(SetDigitalChannelsOn(sSignalSet(56), 1, 1, 0), 0);
  EXPECT_EQ(GetControlInt(kGroupDigital, kDigState), 0);
  sSignalSet set(56);
  // Signals 5 and 21 are D1 and D17, in different pods. Signal 2 lies below the first digital
  // signal and must not turn into a channel.
  set.Add(5).Add(21).Add(2);
  SetDigitalChannelsOn(set, 1, 1, 0);
  EXPECT_TRUE(IsDigitalChannelShown(1));
  EXPECT_TRUE(IsDigitalChannelShown(17));
  EXPECT_FALSE(IsDigitalChannelShown(0));

  SetPodThresholdVariable(1, -0.7f);
  EXPECT_EQ(Pod(1, kPodThresholdMode), THRESH_MODE_VAR);
  EXPECT_FLOAT_EQ(GetControlDouble(PodGroup(1), kPodThresholdValue), -0.7f);

  sSignalSet members(56);
  members.Add(50);
  // The bus members are added to what the set already holds: 50 stays and signals 12 to 19 join
  // it, which makes 1 + 8 = 9.
  GetBusMemberSet(&members, 1);
  EXPECT_TRUE(members.Contains(50));
  EXPECT_TRUE(members.Contains(12));
  EXPECT_EQ(members.Count(), 9);
}

TEST_F(DigitalBulk, ChannelsSwitchedOffWhileTheDisplayIsOnStayOff) {
  SetDigitalPods(4, 1, 0, 0, THRESH_MODE_TTL, 1, 0);
  ASSERT_TRUE(IsDigitalChannelShown(1));
  SetDigitalChannel(5, 0, 1, 0);
  // The update pass works out the states again from the stored switches. Running it before the
  // checks shows that a channel switched off by hand is not brought back by its pod, which is
  // still on.
  UpdateControls(0, 44);
  EXPECT_FALSE(IsDigitalChannelShown(1));
  EXPECT_EQ(Pod(0, kPodFirstChannelState + 1), 1) << "off, in the half the pod allows";
  EXPECT_TRUE(IsDigitalChannelShown(2));
  sSignalSet set(56);
  set.Add(6).Add(13);
  SetDigitalChannelsOn(set, 0, 1, 0);
  UpdateControls(0, 44);
  EXPECT_FALSE(IsDigitalChannelShown(2));
  EXPECT_FALSE(IsDigitalChannelShown(9));
  EXPECT_TRUE(IsDigitalChannelShown(3));
  SetDigitalPods(4, 0, 0, 0, THRESH_MODE_TTL, 1, 0);
  UpdateControls(0, 44);
  for (int32_t k = 0; k < 16; ++k) EXPECT_FALSE(IsDigitalChannelShown(k)) << k;
  EXPECT_EQ(Pod(0, kPodState), 3) << "the pods are left alone";
  // Back on: a channel of an enclosing pod that is on is shown at once.
  SetDigitalChannel(7, 1, 1, 0);
  EXPECT_TRUE(IsDigitalChannelShown(3));
}

TEST_F(DigitalBulk, SummaryIsEmptyWhileTheDisplayIsOff) {
  char text[600] = "x";
  EXPECT_EQ(FormatDigitalSummary(nullptr, text, sizeof text), text);
  EXPECT_STREQ(text, "");
  // Switching the channels off first means that turning the display on shows none of them, which
  // the search for "State on" below depends on.
  SetAllDigitalOff(1, 0);
  SetDigitalState(1, 1, 0);
  char* end = FormatDigitalSummary(nullptr, text, sizeof text);
  // The returned pointer is the end of the text, so the string is built from the range and its
  // size can be used for checks on the tail.
  const std::string s(text, end);
  EXPECT_NE(s.find("Digital Size Medium\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Pod 1 Threshold Mode TTL\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Digital Probe Skew"), std::string::npos) << s;
  EXPECT_EQ(s.find("State on"), std::string::npos) << s;
  SetDigitalChannel(5, 1, 1, 0);
  FormatDigitalSummary(nullptr, text, sizeof text);
  EXPECT_NE(std::string(text).find("D1 State on Label \"D1\" \n"), std::string::npos) << text;
}

TEST_F(DigitalBulk, SummaryListsPodsChannelsAndBuses) {
  SetDigitalState(1, 1, 0);
  SetPodThresholdVariable(1, 2.25f);
  SetDigitalChannel(4, 1, 1, 0);
  SetDigitalChannel(13, 1, 1, 0);
  SetControlPointerById(PodGroup(1), kPodFirstLabel + 1, "CLK");
  SetControlIntById(kGroupDigital, kDigFirstBusState + 1, 3);  // bus 2: D8-D15 at 2
  UpdateControls(0, 44);
  UpdateControls(0, 44);
  // A pod holds its member switches bus by bus, eight to a bus, so 8 + 2 is bus 2, channel 2 of
  // pod 1. Clearing it after the passes leaves the bits 8, 9 and 11 in the text without 10.
  SetControlIntById(PodGroup(1), kPodFirstBusMember + 8 + 2, 1);  // D10 leaves bus 2
  char text[2000];
  char* end = FormatDigitalSummary(nullptr, text, sizeof text);
  const std::string s(text, end);
  EXPECT_NE(s.find("Pod 2 Threshold Mode User Pod 2 Threshold Value 2.25"), std::string::npos) << s;
  EXPECT_NE(s.find("D0 State on Label \"D0\" \n"), std::string::npos) << s;
  EXPECT_NE(s.find("D9 State on Label \"CLK\" \n"), std::string::npos) << s;
  EXPECT_NE(s.find("\nDigital Bus2 State "), std::string::npos) << s;
  EXPECT_NE(s.find("Digital Bus2 Label \"\" \nBus 2 Bit8  on\nBus 2 Bit9  on\nBus 2 Bit11  on\n"),
            std::string::npos)
      << s;
  EXPECT_EQ(s.find("Bit10 "), std::string::npos) << s;
  EXPECT_EQ(s.find("Digital Bus1 State"), std::string::npos) << s;
  EXPECT_EQ(s.substr(s.size() - 2), " \n");
  // A short buffer holds the beginning, terminated.
  char small[8];
  // Of the eight bytes one is kept for the terminator, so seven characters fit and the returned
  // end points at that terminator.
  EXPECT_EQ(FormatDigitalSummary(nullptr, small, sizeof small), small + 7);
  EXPECT_EQ(std::string(small), s.substr(0, 7));
}

TEST_F(DigitalBulk, TheSummaryEntryGoesToSlotEight) {
  InstallDigitalSummary();
  const sLabelRecord* e = GetRecordTable(8);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->active, 1);
  EXPECT_EQ(e->phrase, 980);
  EXPECT_EQ(e->controls[0].group, kGroupDigital);
  EXPECT_EQ(e->controls[0].id, kDigState);
  for (int32_t i = 1; i < 10; ++i) EXPECT_EQ(e->controls[i].id, 255) << i;
  EXPECT_EQ(e[1].active, 0);
}

TEST(DigitalSampleSteps, SkipEmptyTimeWordsAndEnd) {
  const uint16_t data[] = {0x0F1, 0x0F2, 0x0F3, 0x0F4};
  const uint16_t time[] = {10, 0, 20, 30};
  // The offset starts at 0 and grows by 1 per sample, and the time word is scaled by 2: the first
  // position is 10 x 2 + 0 = 20. The mask 0x0F reduces 0x0F1 to 1.
  sExplicitSampleStep s{data, 4, {0, 0}, 0x0F, time, 0.0, 1.0, 2.0};
  struct Pair {
    int32_t x;
    uint32_t value;
  };
  auto* p = static_cast<const Pair*>(NextExplicitDigitalSample(&s));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 20);
  EXPECT_EQ(p->value, 1u);
  p = static_cast<const Pair*>(NextExplicitDigitalSample(&s));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 42);  // 20 x 2 + offset 2 (the skipped sample moved it too)
  EXPECT_EQ(p->value, 3u);
  p = static_cast<const Pair*>(NextExplicitDigitalSample(&s));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 63);
  // Running out is a lasting state: count drops to -1, the position becomes -999, and a further
  // call returns null again.
  EXPECT_EQ(NextExplicitDigitalSample(&s), nullptr);
  EXPECT_EQ(s.count, -1);
  EXPECT_EQ(s.out.x, -999);
  EXPECT_EQ(NextExplicitDigitalSample(&s), nullptr);

  // A position of -999 marks a sample outside the window: skipped like an empty time word.
  const uint16_t late[] = {10, 12};
  // With a fixed offset of -1009 and a scale of 1, the first time word gives 10 - 1009 = -999 and
  // is passed over; the second gives 12 - 1009 = -997.
  sExplicitSampleStep q{data, 2, {0, 0}, 0xFFFF, late, -1009.0, 0.0, 1.0};
  p = static_cast<const Pair*>(NextExplicitDigitalSample(&q));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, -997);
  EXPECT_EQ(p->value, 0x0F2u);

  // The mask is 0, yet the value comes out as 0x0F1 + 1, so the converter's result is used
  // unmasked.
  sExplicitSampleStep r{data, 1, {0, 0}, 0, time, 0.0, 1.0, 1.0};
  p = static_cast<const Pair*>(
      NextClockRecoveryDigitalSample(&r, [](const uint16_t* d) { return uint32_t{*d} + 1; }));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value, 0x0F2u);
}

}  // namespace digital_bulk_test
