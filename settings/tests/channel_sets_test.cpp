// The channel sets built for each kind of model.
#include <gtest/gtest.h>

#include "acquisition/front_end.h"
#include "core/instrument_info.h"
#include "settings/channel_sets.h"
#include "signals/constant_sets.h"

namespace {

class ChannelSets : public ::testing::Test {
 protected:
  void TearDown() override {
    DeleteFrontEnds();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  static void Build(int32_t model) {
    g_InstrumentInfo.SetForcedModelId(model);
    g_InstrumentInfo.SelectModel();
    CreateFrontEnds();
    // A fresh program: the ever-installed set keeps its members across rebuilds.
    g_EverInstalledChannels = sSignalSet(38, 37);
    BuildChannelSets();
  }
};

TEST_F(ChannelSets, ModelsGiveTheirInputsPodsAndSkewSources) {
  struct Case {
    int32_t model;
    bool fourChannel, digital, secondGroup;
  };
  const Case cases[] = {{5, false, false, false}, {9, true, false, false},
                        {13, false, true, false}, {17, true, true, false}};
  for (const Case& c : cases) {
    Build(c.model);
    // Two-channel models: {0, 1, 3}, the fourth input standing in for the external trigger.
    EXPECT_TRUE(g_ModelAnalogInputs.Contains(0) && g_ModelAnalogInputs.Contains(1) &&
                g_ModelAnalogInputs.Contains(3))
        << c.model;
    EXPECT_EQ(g_ModelAnalogInputs.Contains(2), c.fourChannel) << c.model;
    EXPECT_EQ(g_ModelAnalogInputsCopy, g_ModelAnalogInputs);
    EXPECT_EQ(g_EverInstalledChannels.Contains(36), c.fourChannel) << c.model;
    if (!c.fourChannel) {
      EXPECT_FALSE(g_InstalledChannels.Contains(2)) << c.model;
    }
    EXPECT_EQ(g_InstalledChannels.Contains(4), c.digital) << c.model;
    EXPECT_EQ(g_InstalledChannels.Contains(19), c.digital) << c.model;
    EXPECT_EQ(g_InstalledChannels.Contains(20), c.secondGroup) << c.model;
    EXPECT_EQ(g_ChannelSetPods.Contains(1), c.digital) << c.model;
    EXPECT_EQ(g_SkewSources.Contains(4), c.digital) << c.model;
    EXPECT_TRUE(g_SkewSources.Contains(3)) << c.model;
    EXPECT_EQ(g_InstalledChannelsCopy.Contains(4), c.digital) << c.model;
    EXPECT_TRUE(g_DisplayedChannels.IsEmpty());
    EXPECT_TRUE(g_NotInstalledScratch.IsEmpty());
    // Whatever is installed is also active and was ever installed.
    for (int32_t s = 0; s < 36; ++s)
      if (g_InstalledChannels.Contains(s)) {
        EXPECT_TRUE(g_ActiveInputs.Contains(s)) << s;
        EXPECT_TRUE(g_EverInstalledChannels.Contains(s)) << s;
      }
    DeleteFrontEnds();
  }
}

TEST(ChannelSourceClass, Classes) {
  const int32_t cases[][2] = {{0, 0}, {3, 3}, {4, 4}, {19, 4}, {20, 5}, {35, 5},
                              {36, 4}, {39, 4}, {40, 5}, {54, 4}, {55, 5}};
  for (const auto& c : cases) EXPECT_EQ(SourceClass(c[0]), c[1]) << c[0];
  EXPECT_TRUE(IsDigitalSource(4));
  EXPECT_FALSE(IsDigitalSource(36));
  EXPECT_TRUE(IsAnalogSource(3));
  EXPECT_FALSE(IsAnalogSource(-1));
}

}  // namespace
