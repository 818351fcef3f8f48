/*
 * Checks how channels are paired when the acquisition is multiplexed, and how a window template
 * decides its record mode, places its output words and commits its timing. The multiplexing tests
 * switch modes on a configuration object and read back the channel modes, depths and rates, with a
 * recording subclass catching the notifications it sends. The template tests feed in settings,
 * entry ranges and a timing table from outside and look at what the template makes of them.
 * Live-object counts are shared by the whole process, so those tests compare with a count taken
 * first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/acq_hw_vars.h"
#include "acquisition/muxing_config.h"
#include "acquisition/window_template.h"

namespace muxing_window_base_test {

// Records each notification. The answer 7 is no mode used here, so a caller that returns it must
// have passed on this result.
struct CountingVars : cAcqHwVars {
  int32_t SetMuxingFlag(int32_t muxed) override {
    flags.push_back(muxed);
    return 7;
  }
  std::vector<int32_t> flags;
};

TEST(HwMuxingConfig, AnUnchangedModeIsNotNotified) {
  CountingVars vars;
  cHwMuxingConfig m(&vars, 10, 100);
  // Even mode 0 is notified the first time, so a new object does not count as being in mode 0
  // already.
  EXPECT_EQ(m.SetMuxingMode(0), 7);
  EXPECT_EQ(m.SetMuxingMode(0), 0) << "the unchanged mode comes back as it is";
  EXPECT_EQ(vars.flags, (std::vector<int32_t>{0}));
}

TEST(HwMuxingConfig, ModesPairAndSwitchOffChannelsAndModeZeroTurnsThemBackOn) {
  CountingVars vars;
  cHwMuxingConfig m(&vars, 10, 100);
  m.SetMuxingMode(0);
  m.SetMuxingMode(2);
  EXPECT_TRUE(m.IsMuxed());
  const int32_t modes2[] = {kChannelPaired, kChannelOff, kChannelOff, kChannelPaired};
  for (int32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(m.GetChannelMode(ch), modes2[ch]) << ch;
  // Pairing doubles the depth from 100 to 200 and the rate from 10 to 20, while a switched-off
  // channel has depth 0.
  EXPECT_EQ(m.GetChannelDepth(0), 200);
  EXPECT_EQ(m.GetChannelRate(3), 20);
  EXPECT_EQ(m.GetChannelDepth(2), 0);
  EXPECT_EQ(m.GetCurrentDepth(), 200);
  EXPECT_EQ(m.GetCurrentRate(), 20);

  m.SetMuxingMode(0);
  EXPECT_FALSE(m.IsMuxed());
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(m.GetChannelMode(ch), kChannelNormal) << ch;
    EXPECT_EQ(m.GetChannelDepth(ch), 100) << ch;
    EXPECT_EQ(m.GetChannelRate(ch), 10) << ch;
  }
  EXPECT_EQ(m.GetCurrentDepth(), 100);
  // The notification carries whether the channels are multiplexed, not the mode number: mode 2
  // arrives as 1.
  EXPECT_EQ(vars.flags, (std::vector<int32_t>{0, 1, 0}));
}

TEST(HwMuxingConfig, TheChannelTableOfEveryMode) {
  const struct {
    int32_t mode;
    int32_t channels[4];
  } cases[] = {
      {1, {kChannelPaired, kChannelOff, kChannelPaired, kChannelOff}},
      {2, {kChannelPaired, kChannelOff, kChannelOff, kChannelPaired}},
      {3, {kChannelOff, kChannelPaired, kChannelPaired, kChannelOff}},
      {4, {kChannelOff, kChannelPaired, kChannelOff, kChannelPaired}},
  };
  for (const auto& c : cases) {
    // The channel table is worked out without anyone to notify.
    cHwMuxingConfig m(nullptr, 1, 1);
    m.SetMuxingMode(0);
    m.SetMuxingMode(c.mode);
    for (int32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(m.GetChannelMode(ch), c.channels[ch]) << c.mode;
  }
  // Another value pairs nothing but still counts as muxed.
  cHwMuxingConfig m(nullptr, 1, 1);
  m.SetMuxingMode(0);
  m.SetMuxingMode(9);
  EXPECT_TRUE(m.IsMuxed());
  EXPECT_EQ(m.GetChannelMode(1), kChannelNormal);
  // The base depth of 1 is doubled even though this mode pairs no channel.
  EXPECT_EQ(m.GetCurrentDepth(), 2);
}

TEST(HwMuxingConfig, PartnerChannels) {
  // The arguments are channel and mode. In modes 1 to 4 the partner is the other channel of 0 and
  // 1 or of 2 and 3, whichever of the two is switched off; other modes and channel 5 return the
  // channel unchanged.
  EXPECT_EQ(SwapChannelPair(1, 3), 0);
  EXPECT_EQ(SwapChannelPair(1, 0), 1);
  EXPECT_EQ(SwapChannelPair(2, 1), 3);
  EXPECT_EQ(SwapChannelPair(3, 4), 2);
  EXPECT_EQ(SwapChannelPair(5, 2), 5);
  EXPECT_EQ(SwapChannelPair(0, 5), 0);
}

TEST(HwMuxingConfig, LiveObjectsAreCounted) {
  const int32_t before = HwMuxingConfigCount();
  {
    cHwMuxingConfig a(nullptr, 1, 1), b(nullptr, 1, 1);
    EXPECT_EQ(HwMuxingConfigCount(), before + 2);
  }
  EXPECT_EQ(HwMuxingConfigCount(), before);
}

TEST(WindowTemplateBase, LiveCountFollowsConstructionAndDeletion) {
  const int32_t before = WindowTemplateCount();
  // Created on the heap so that it outlives the block below, where only the second template is
  // destroyed.
  auto* a = new cWindowTemplate;
  {
    cWindowTemplate b;
    EXPECT_EQ(WindowTemplateCount(), before + 2);
  }
  EXPECT_EQ(WindowTemplateCount(), before + 1);
  delete a;
}

TEST(WindowTemplateBase, FixedRecordModeRules) {
  int32_t override = 0, disable = 0, fixed = 0, r5 = 0, r5sub = 0, r3 = 0;
  // The template reads its settings through these pointers on each call, so changing a local takes
  // effect at once, and the locals must outlive the template.
  const sTemplateSettings s{&override, &disable, &fixed, &r5, &r5sub, &r3};
  cWindowTemplate t(nullptr, nullptr, s);
  EXPECT_FALSE(t.IsFixedRecordMode());
  r3 = 1;
  EXPECT_TRUE(t.IsFixedRecordMode());
  r3 = 0;
  r5 = 1;
  r5sub = 1;
  EXPECT_TRUE(t.IsFixedRecordMode());
  r5 = 0;
  fixed = 1;
  EXPECT_TRUE(t.IsFixedRecordMode());
  // The fixed setting is still 1 here, so this shows that disable wins over it.
  disable = 1;
  EXPECT_FALSE(t.IsFixedRecordMode());
  disable = 0;
  override = 1;
  r3 = 1;
  r5 = 1;
  EXPECT_FALSE(t.IsFixedRecordMode()) << "the global override wins over every setting";
}

TEST(WindowTemplateBase, OutputWordsAndEntryPointCount) {
  const sAcqSetEntry sets[] = {{0, 99}, {10, 10}};
  cWindowTemplate t(nullptr, nullptr, {}, sets, 2);
  EXPECT_EQ(t.Output(8), 1) << "word 8 starts at 1";
  intptr_t args[14];
  // Each argument holds 101 plus its index, so an output word tells which argument it came from.
  for (int32_t i = 0; i < 14; ++i) args[i] = 100 + i + 1;
  args[0] = 1;  // selects entry 1
  t.SetOutputs(args);
  EXPECT_EQ(t.Output(1), 1);
  EXPECT_EQ(t.Output(6), 106);
  // The order breaks after word 6: arguments 6, 7 and 8 go to words 8, 9 and 10, and argument 9
  // goes to word 7.
  EXPECT_EQ(t.Output(8), 107);
  EXPECT_EQ(t.Output(9), 108);
  EXPECT_EQ(t.Output(10), 109);
  EXPECT_EQ(t.Output(7), 110);
  EXPECT_EQ(t.Output(14), 114);
  EXPECT_EQ(t.GetEntryPointCount(), 1) << "an entry from 10 to 10 covers one point";
  // There are only two entries, so index 5 selects none and the count is 0.
  args[0] = 5;
  t.SetOutputs(args);
  EXPECT_EQ(t.GetEntryPointCount(), 0);
}

TEST(WindowTemplateBase, CommitCopiesTheCurrentColumnAndTheWindowRecord) {
  cSourceTimingTable table;
  cWindowTemplate t(&table);
  // Column 0 holds the values being edited and column 1 the committed ones. CommitTiming copies
  // the first to the second and saves window record 0.
  table.SetInterval(3, 0, 1e-9);
  table.SetLastIndex(5, 0, 999);
  table.SetFirstIndex(0, 0, 135);
  table.SetTime2(2, 0, 4e-9);
  t.GetWindowRecord(0)->recordLength[2] = 4001;
  t.CommitTiming();
  EXPECT_EQ(table.Interval(3, 1), 1e-9);
  EXPECT_EQ(table.LastIndex(5, 1), 999);
  EXPECT_EQ(table.FirstIndex(0, 1), 135);
  EXPECT_EQ(table.Time2(2, 1), 4e-9);
  EXPECT_EQ(t.SavedWindowRecord().recordLength[2], 4001);
  // Cells outside the table neither crash nor reach a real cell.
  table.SetInterval(6, 0, 1.0);
  table.SetInterval(0, 2, 1.0);
  // Neither the row past the end nor the column past the end ended up in the first cell.
  EXPECT_EQ(table.Interval(0, 0), 0.0);
  EXPECT_EQ(t.GetWindowRecord(2), nullptr);
}

}  // namespace muxing_window_base_test
