// Trigger levels, hardware levels and the skew alignment.
#include <gtest/gtest.h>

#include "settings/channel_levels.h"
#include "settings/channel_vertical.h"
#include "settings/control.h"

namespace channel_levels_test {

TEST(ChannelLevels, HardwareValues) {
  EXPECT_FLOAT_EQ(HardwareValueOf(1.0f, 10.0f, 0.0f), 0.1f);
  EXPECT_FLOAT_EQ(HardwareValueOf(1.5f, 10.0f, 0.5f), 0.1f);
  EXPECT_FLOAT_EQ(HardwareValueOf(2.0f, 0.0f, 0.0f), 2.0f);
}

// The level stays above the supplemental level; collapsed limits keep the other where it is.
TEST(ChannelLevels, LevelOrdering) {
  struct Case {
    const char* what;
    bool levelChanged;
    float value, other, minimum, maximum, expect;
  };
  const Case cases[] = {
      {"level above: nothing moves", true, 0.5f, -0.2f, -5, 5, -0.2f},
      {"level onto the supplemental", true, -0.2f, -0.2f, -5, 5, -0.3f},
      {"level below the supplemental", true, -1.0f, -0.2f, -5, 5, -1.1f},
      {"supplemental limits collapsed", true, -1.0f, -0.2f, 1, 1, -0.2f},
      {"supplemental below: nothing moves", false, -0.5f, 0.0f, -5, 5, 0.0f},
      {"supplemental onto the level", false, 0.0f, 0.0f, -5, 5, 0.1f},
      {"level at its maximum", false, 5.0f, 0.0f, -5, 5, 5.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(OtherLevelAfterChange(c.levelChanged, c.value, c.other, 0.1f, c.minimum,
                                          c.maximum),
                    c.expect)
        << c.what;
  // The defaults are in order.
  EXPECT_LT(ChannelDefaultRecord().supplTriggerLevel, ChannelDefaultRecord().triggerLevel);
  EXPECT_LT(ChannelDefaultRecord().hwSupplTriggerLevel, ChannelDefaultRecord().hwTriggerLevel);
}

TEST(ChannelLevels, SkewAlignedToTheTriggerSource) {
  const bool member[kSkewSourceCount] = {true, true, true, true, false, false};
  const float probe[kSkewSourceCount] = {1e-9f, 0, 0, 0, 0, 0};
  const float setting[kSkewSourceCount] = {0, 2e-9f, 3e-9f, -1e-9f, 0, 0};
  sSkewState state{};
  for (int32_t s = 0; s < 4; ++s) state.pending[s] = 1;
  float shift[kSkewSourceCount];

  // Trigger on channel 2 (index 1): it has no skew, the others the difference to it.
  AlignSkews(1, member, probe, setting, state, shift);
  EXPECT_FLOAT_EQ(state.effective[1], 0.0f);
  EXPECT_FLOAT_EQ(state.effective[0], 1e-9f - 2e-9f);
  EXPECT_FLOAT_EQ(state.effective[2], 1e-9f);
  EXPECT_FLOAT_EQ(state.effective[3], -3e-9f);
  EXPECT_FLOAT_EQ(shift[2], 1e-9f);
  for (int32_t s = 0; s < kSkewSourceCount; ++s) EXPECT_EQ(state.pending[s], 0);

  // Nothing pending: nothing shifts again.
  AlignSkews(1, member, probe, setting, state, shift);
  for (float f : shift) EXPECT_FLOAT_EQ(f, 0.0f);

  // The external trigger: every source by its own skew.
  for (int32_t s = 0; s < 4; ++s) state.pending[s] = 1;
  AlignSkews(36, member, probe, setting, state, shift);
  EXPECT_FLOAT_EQ(state.effective[0], 1e-9f);
  EXPECT_FLOAT_EQ(state.effective[1], 2e-9f);
  EXPECT_FLOAT_EQ(shift[1], 2e-9f);
  EXPECT_FLOAT_EQ(state.effective[3], -1e-9f);
  EXPECT_FLOAT_EQ(state.effective[4], 0.0f);
}

TEST(ChannelLevels, SkewReference) {
  const int32_t cases[][2] = {{-1, 0}, {0, 0}, {3, 3}, {4, 4}, {19, 4}, {20, 5}, {35, 5}};
  for (const auto& c : cases) EXPECT_EQ(SkewReferenceOf(c[0]), c[1]) << c[0];
}

// A knob change of a hidden channel's level is reported; remote and stored-value changes are not.
TEST(ChannelLevels, MessagesForLevelChangesOnHiddenChannels) {
  struct Case {
    uint16_t flags;
    bool displayed, canDisplay;
    int32_t message;
  };
  const Case cases[] = {
      {kReqStep, false, true, 77},          {kReqStep | kReqKnob, false, false, 78},
      {kReqStep, true, true, 0},            {0, false, true, 0},
      {kReqStep | kReqQuiet, false, true, 0}, {kReqStep | kReqUseStored, false, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TriggerLevelChangeMessage(c.flags, c.displayed, c.canDisplay), c.message)
        << c.flags << " " << c.displayed << " " << c.canDisplay;
}

}  // namespace channel_levels_test
