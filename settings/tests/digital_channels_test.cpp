// The digital channel and bus settings: the display switch and its exclusions (message 177),
// the toggle, position levels, the display order, reordering and bus clearing.
#include <gtest/gtest.h>

#include <cstring>

#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"
#include "settings/neighbours.h"
#include "settings/tests/control_test_kit.h"

namespace {

using namespace settings_test;

int32_t Dig(int32_t id) { return GetControlInt(kGroupDigital, id); }
int32_t ChannelPos(int32_t k) { return GetControlInt(PodGroup(k / 8), kPodFirstPosition + k % 8); }

class DigitalChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDigitalNeighbours();
    ResetPodNeighbours();
    StartDatabase();
    SettingsNeighbours().hasDigitalChannels = [] { return true; };
    UpdateControls(0, 44);
  }
  // Display on, pod 1 on, and channels D0..D(n-1) shown.
  static void ShowChannels(int32_t n) {
    SetControlIntById(kGroupDigital, kDigState, 1);
    UpdateControls(0, 44);
    SetControlIntById(PodGroup(0), kPodState, 3);
    for (int32_t k = 0; k < 8; ++k)
      SetControlIntById(PodGroup(0), kPodFirstChannelState + k, k < n ? 3 : 1);
    UpdateControls(0, 44);
  }
};

TEST_F(DigitalChannels, TheDisplayIsRefusedWithAnExcludingDisplayMode) {
  SetOneOfNById(kGroupDisplayConfig, 3, 1);  // color grade
  SetControlIntById(kGroupDigital, kDigState, 1);
  EXPECT_EQ(Dig(kDigState), 0);
  EXPECT_TRUE(Shown(177));
  Messages().clear();
  SetControlIntById(kGroupDigital, kDigState, 1, kReqQuiet);
  EXPECT_FALSE(Shown(177));
  SetOneOfNById(kGroupDisplayConfig, 3, 0);
  SetControlIntById(kGroupDigital, kDigState, 1);
  EXPECT_EQ(Dig(kDigState), 1);
}

TEST_F(DigitalChannels, TheToggleTwiceReturnsToTheFirstValue) {
  PressControlById(kGroupDigital, kDigToggle);
  EXPECT_EQ(Dig(kDigState), 1);
  PressControlById(kGroupDigital, kDigToggle);
  EXPECT_EQ(Dig(kDigState), 0);
}

TEST_F(DigitalChannels, PositionLevelsAndLanes) {
  EXPECT_NEAR(DigitalPositionLevel(0), 0.4363f, 1e-4);
  EXPECT_NEAR(DigitalPositionLevel(18), -0.4363f, 1e-4);
  EXPECT_EQ(LaneOfPosition(0.49f), 0);
  EXPECT_EQ(LaneOfPosition(-0.49f), 18);
  const float mid = (DigitalPositionLevel(4) + DigitalPositionLevel(5)) / 2;
  EXPECT_EQ(LaneOfPosition(mid), 4);
  EXPECT_EQ(LaneOfPosition(DigitalPositionLevel(9)), 9);
  EXPECT_FLOAT_EQ(DigitalTraceHeight(2), 3.0f / 19);
}

TEST_F(DigitalChannels, DisplayOrderPutsHigherPositionsFirstAndEndsWithNone) {
  EXPECT_EQ(GetDigitalDisplayOrder()[0], -1);
  ShowChannels(3);
  PressControlById(kGroupDigital, kDigComputeOrder);
  UpdateControls(0, 44);
  const int32_t* order = GetDigitalDisplayOrder();
  // Default positions: D0 16, D1 15, D2 14.
  EXPECT_EQ(std::vector<int32_t>(order, order + 5), (std::vector<int32_t>{4, 5, 6, 55, -1}));
  SetControlValueById(PodGroup(0), kPodFirstPosition + 2, 18);
  PressControlById(kGroupDigital, kDigComputeOrder);
  UpdateControls(0, 44);
  EXPECT_EQ(std::vector<int32_t>(order, order + 5), (std::vector<int32_t>{6, 4, 5, 55, -1}));
}

TEST_F(DigitalChannels, ReorderUpAndDownSpreadTheChannels) {
  SetControlIntById(kGroupDigital, kDigAutoSize, 0);
  ShowChannels(3);
  ASSERT_EQ(Dig(kDigState), 1);
  ASSERT_EQ(GetControlInt(PodGroup(0), kPodState), 3);
  ASSERT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState + 2), 3);
  ASSERT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState + 3), 1);
  PressControlById(kGroupDigital, kDigReorderUp);
  UpdateControls(0, 44);
  EXPECT_EQ(ChannelPos(0), 18);
  EXPECT_EQ(ChannelPos(1), 17);
  EXPECT_EQ(ChannelPos(2), 16);
  PressControlById(kGroupDigital, kDigReorderDown);
  UpdateControls(0, 44);
  EXPECT_EQ(ChannelPos(0), 16);
  EXPECT_EQ(ChannelPos(1), 17);
  EXPECT_EQ(ChannelPos(2), 18);
}

TEST_F(DigitalChannels, AutoSizeChoosesTheSizeByTheNumberShown) {
  ShowChannels(8);  // 8 x 0.6 x 3/19 = 0.76: large, step -2
  PressControlById(kGroupDigital, kDigReorderUp);
  UpdateControls(0, 44);
  EXPECT_EQ(Dig(kDigSize), 2);
  EXPECT_EQ(ChannelPos(0), 18);
  EXPECT_EQ(ChannelPos(1), 16);
  EXPECT_EQ(ChannelPos(7), 4);
}

TEST_F(DigitalChannels, ClearingABusEmptiesItsMembers) {
  sSignalSet members;
  ASSERT_EQ(GetBusMembers(0, &members), 1);
  ASSERT_FALSE(members.IsEmpty());
  PressControlById(kGroupDigital, kDigFirstBusClear);
  ASSERT_EQ(GetBusMembers(0, &members), 1);
  EXPECT_TRUE(members.IsEmpty());
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodFirstBusMember + 3), 0);
}

TEST_F(DigitalChannels, BusStatePairRuleAndTheRecord) {
  sControl* bus = FindControl(kGroupDigital, kDigFirstBusState);
  *bus->value->oneofn.shadow = 3;  // recalled "on" while the display is off
  sControlRequest r{};
  r.flags = kReqUseStored;
  SetControl(bus, &r);
  EXPECT_EQ(Dig(kDigFirstBusState), 2);
  EXPECT_FALSE(IsDigitalBusMode3(0));
  const sSettingsBlock b = GetGroupSettingsBlock(kGroupDigital);
  ASSERT_EQ(b.size, 152);
  int32_t word;
  std::memcpy(&word, b.current + 8, 4);
  EXPECT_EQ(word, 2);
  EXPECT_EQ(GetBusClockSource(0), -1);
  EXPECT_EQ(ControlName(FindControl(kGroupDigital, kDigFirstBusClockSlope + 3)),
            "Digital Bus4 Clock Slope");
  EXPECT_EQ(ControlName(FindControl(kGroupDigital, kDigAutoSize)), "Digital Reorder Auto Size");
}

}  // namespace

#include "core/key_bindings.h"

namespace {

TEST_F(DigitalChannels, PanelKeys) {
  EXPECT_EQ(GetKeyBinding(39).control, FindControl(kGroupDigital, kDigToggle));
  EXPECT_EQ(GetKeyBinding(62).control, FindControl(kGroupDigital, kDigSize));
  EXPECT_EQ(GetKeyBinding(240).control, FindControl(kGroupDigital, kDigSelect));
}

}  // namespace
