// The channel control groups: coupling and impedance against the probe, the scale limits the
// probe and the front end give, the level ordering, switching a channel on and off, and the
// reset of the four channels.
#include <gtest/gtest.h>

#include <cstring>

#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/tests/control_test_kit.h"

namespace {

using namespace settings_test;

sProbeInputLimits g_probe{};
float g_factor = 1.0f;
sChannelRangeLimits g_range{0.008f, 8.0f, 0.001f};

sControl* Ch(int32_t n, int32_t id) { return FindControl(ChannelGroup(n), id); }
uint16_t Commit(uint16_t r) {
  UpdateControls(0, 44);
  return r;
}
uint16_t SetFAndCommit(sControl* c, float x) { return Commit(SetF(c, x)); }

class ChannelGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    g_probe = {};
    g_factor = 1.0f;
    g_range = {0.008f, 8.0f, 0.001f};
    g_pfnChannelProbeLimits = [](int32_t) { return g_probe; };
    g_pfnChannelProbeFactor = [](int32_t) { return g_factor; };
    g_pfnChannelRangeLimits = [](int32_t) { return g_range; };
    g_PresentInputs = sSignalSet(38, 0, 3);
    StartDatabase();
    for (int32_t n = 0; n < kChannelCount; ++n) ResetGroup(ChannelGroup(n), 0);
    UpdateControls(1, 44);
    Messages().clear();
  }
};

TEST_F(ChannelGroups, TheSettingsBlockIsTheChannelRecord) {
  for (int32_t n = 0; n < kChannelCount; ++n) {
    const sSettingsBlock b = GetGroupSettingsBlock(ChannelGroup(n));
    EXPECT_EQ(b.size, sizeof(sChannelSettings));
    EXPECT_EQ(b.current, reinterpret_cast<uint8_t*>(&ChannelCurrentRecord(n)));
  }
  SetFAndCommit(Ch(1, kChScale), 0.5f);
  float scale;
  std::memcpy(&scale, GetGroupSettingsBlock(ChannelGroup(1)).current + 40, 4);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  EXPECT_NE(GetChannelControlList(9), nullptr);
  EXPECT_EQ(GetChannelControlList(13), nullptr);
}

TEST_F(ChannelGroups, CouplingAndImpedanceAgainstTheProbe) {
  struct Case {
    const char* what;
    sProbeInputLimits probe;
    int32_t control, value;
    int32_t coupling, impedance, inputCode;
    bool told;
  };
  const Case cases[] = {
      {"AC never stands with 50 ohm", {}, kChCoupling, 2, 2, 1, 10, false},
      {"DC with 50 ohm stays", {}, kChCoupling, 1, 1, 0, 1, false},
      {"a 50 ohm probe forces DC", {true, 0, false, 0}, kChCoupling, 2, 1, 0, 1, true},
      {"a probe fixing the coupling forces it", {false, 0, true, 4}, kChCoupling, 1, 4, 1, 12,
       true},
      {"a probe fixing the impedance forces it", {true, 1, false, 0}, kChImpedance, 0, 1, 1, 9,
       true},
      {"an AC probe forces 1 Mohm", {false, 0, true, 2}, kChImpedance, 0, 1, 1, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_probe = {};
    SetOneOfNById(9, kChCoupling, 1);
    SetOneOfNById(9, kChImpedance, c.control == kChImpedance ? 1 : 0);
    UpdateControls(0, 44);
    Messages().clear();
    g_probe = c.probe;
    Commit(SetControlIntById(9, c.control, c.value));
    const sChannelSettings& rec = ChannelCurrentRecord(0);
    EXPECT_EQ(rec.coupling, c.coupling);
    EXPECT_EQ(rec.impedance, c.impedance);
    EXPECT_EQ(rec.inputCode, c.inputCode);
    EXPECT_EQ(GetChannelInputCode(0), c.inputCode);
    EXPECT_EQ(Shown(209), c.told);
  }
}

TEST_F(ChannelGroups, TogglesSwitchCouplingImpedanceAndDisplay) {
  Commit(SetControlIntById(9, kChCouplingToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).coupling, 2);
  EXPECT_EQ(ChannelCurrentRecord(0).impedance, 1);  // AC took 1 Mohm
  Commit(SetControlIntById(9, kChCouplingToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).coupling, 1);
  Commit(SetControlIntById(9, kChImpedanceToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).impedance, 0);
  Commit(SetControlIntById(9, kChDisplayToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).displayed, 0);
  Commit(SetControlIntById(9, kChDisplayToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).displayed, 1);
}

TEST_F(ChannelGroups, ScaleLimitsFollowTheProbeAndTheFrontEnd) {
  struct Case {
    float factor, rangeMin, rangeMax, request, expect;
    bool refused;  // clamped, and the user told
  };
  const Case cases[] = {
      {1, 0.008f, 8, 0.5f, 0.5f, false},
      {1, 0.008f, 8, 5, 1, true},        // above 8 V full scale
      {10, 0.008f, 8, 5, 5, false},      // a x10 probe reaches 10 V per division
      {10, 0.008f, 8, 0.005f, 0.01f, true},
      {1, 8, 8, 0.5f, 1, false},         // one fixed range refuses nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    g_factor = c.factor;
    g_range = {c.rangeMin, c.rangeMax, 0.001f};
    ResetGroup(9, 1);
    Messages().clear();
    SetFAndCommit(Ch(0, kChScale), c.request);
    EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).scale, c.expect);
    EXPECT_EQ(Shown(22) || Shown(24), c.refused);  // the user is told of a clamped scale
  }
}

TEST_F(ChannelGroups, TheLevelStaysAboveTheSupplementalLevel) {
  SetFAndCommit(Ch(0, kChLevel), 0.5f);
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).triggerLevel, 0.5f);
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).supplTriggerLevel, -0.2f);
  SetFAndCommit(Ch(0, kChLevel), -1.0f);
  EXPECT_LT(ChannelCurrentRecord(0).supplTriggerLevel, ChannelCurrentRecord(0).triggerLevel);
  SetFAndCommit(Ch(0, kChSupplLevel), 2.0f);
  EXPECT_GT(ChannelCurrentRecord(0).triggerLevel, ChannelCurrentRecord(0).supplTriggerLevel);
  // The hardware level follows the level at the probe tip (a x1 probe without offset).
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).hwTriggerLevel, ChannelCurrentRecord(0).triggerLevel);
}

TEST_F(ChannelGroups, AChannelThatCannotAcquireStaysOff) {
  g_PresentInputs.Remove(2);
  Commit(SetControlIntById(11, kChDisplay, 1));
  EXPECT_EQ(ChannelCurrentRecord(2).displayed, 0);
  EXPECT_TRUE(Shown(53));
  Messages().clear();
  Commit(SetControlIntById(10, kChDisplay, 1));
  EXPECT_EQ(ChannelCurrentRecord(1).displayed, 1);
  EXPECT_TRUE(g_DisplayedChannels.Contains(1));
  EXPECT_FALSE(Shown(53));
}

TEST_F(ChannelGroups, ResetTurnsChannelOneOnAndTheOthersOff) {
  for (int32_t n = 0; n < kChannelCount; ++n) {
    SetControlIntById(ChannelGroup(n), kChDisplay, n == 0 ? 0 : 1);
    SetFAndCommit(Ch(n, kChScale), 0.2f);
  }
  UpdateControls(0, 44);
  for (int32_t n = 0; n < kChannelCount; ++n) ResetGroup(ChannelGroup(n), 0);
  UpdateControls(1, 44);
  for (int32_t n = 0; n < kChannelCount; ++n) {
    SCOPED_TRACE(n);
    const sChannelSettings& rec = ChannelCurrentRecord(n);
    EXPECT_EQ(rec.displayed, n == 0 ? 1 : 0);
    EXPECT_FLOAT_EQ(rec.scale, 1.0f);
    EXPECT_FLOAT_EQ(rec.magnifyScale, 1.0f);
    EXPECT_FLOAT_EQ(rec.magnifyOffset, 0.0f);
    EXPECT_EQ(rec.inputCode, 1);
    EXPECT_EQ(rec.labels[n][0], '1' + n);
  }
}

TEST_F(ChannelGroups, SkewsAlignToTheTriggerSource) {
  static int32_t trigger = 1;
  g_pfnChannelTriggerSource = [] { return trigger; };
  trigger = 1;
  SetFAndCommit(Ch(0, kChSkew), 2e-9f);
  SetFAndCommit(Ch(1, kChSkew), 5e-9f);
  EXPECT_FLOAT_EQ(EffectiveSkew(1), 0.0f);  // the trigger source is the reference
  EXPECT_NEAR(EffectiveSkew(0), -3e-9f, 1e-12);
  trigger = 36;  // the external input: every channel keeps its own skew
  ApplyChannelSkews();
  EXPECT_NEAR(EffectiveSkew(0), 2e-9f, 1e-12);
  EXPECT_NEAR(EffectiveSkew(1), 5e-9f, 1e-12);
  g_pfnChannelTriggerSource = [] { return -1; };
}

TEST_F(ChannelGroups, ScaleAndOffsetInTheCallersReference) {
  struct Case {
    int32_t channelRef, position, callerRef;
    double offset, expect;  // full scale 4 V: k = (4 - position) x 0.5
  };
  // The top of the screen lies k above the middle and 2k above the bottom.
  const Case cases[] = {
      {1, 0, 1, 0.3, 0.3},   // same reference: unchanged
      {0, 0, 1, 0.3, 2.3},   // middle to top: O + k
      {2, 0, 0, 0.3, -3.7},  // top to bottom: O - 2k
      {0, 4, 2, 0.3, 0.3},   // position 4: no conversion term
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    Commit(SetControlIntById(9, kChOffsetReference, c.channelRef));
    Commit(SetControlIntById(9, kChReferencePosition, c.position));
    SetChannelScaleOffset(0, c.callerRef, 4.0, c.offset);
    UpdateControls(0, 44);
    EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).scale, 0.5f);
    EXPECT_NEAR(ChannelCurrentRecord(0).offset, c.expect, 1e-4);
  }
}

TEST_F(ChannelGroups, ExpandingAboutGroundKeepsTheOffsetInDivisions) {
  for (int32_t expand : {0, 1}) {
    SCOPED_TRACE(expand);
    SetOneOfNById(kGroupAcquisition, 18, expand);
    SetFAndCommit(Ch(0, kChScale), 0.5f);
    SetFAndCommit(Ch(0, kChOffset), 1.0f);
    SetFAndCommit(Ch(0, kChScale), 0.25f);
    EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).offset, expand ? 0.5f : 1.0f);
  }
}

}  // namespace
