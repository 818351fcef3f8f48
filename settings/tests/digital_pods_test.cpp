// The digital pod groups: logic-family thresholds, the pair rule of the state controls, the
// defaults of the four pods and the bus members.
#include <gtest/gtest.h>

#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"
#include "settings/neighbours.h"
#include "settings/tests/control_test_kit.h"
#include "signals/signal_set.h"

namespace {

using namespace settings_test;

float Threshold(int32_t pod) {
  return *static_cast<float*>(
      FindControl(PodGroup(pod), kPodThresholdValue)->value->continuous.current);
}

std::vector<std::pair<int32_t, float>> g_dac;

class DigitalPods : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPodNeighbours();
    g_dac.clear();
    PodNeighbours().setPodThresholdDac = [](int32_t pod, float v) { g_dac.push_back({pod, v}); };
    StartDatabase();
    SettingsNeighbours().hasDigitalChannels = [] { return true; };
    UpdateControls(0, 44);
  }
};

TEST_F(DigitalPods, ThresholdModesSetTheirLogicFamilyLevels) {
  struct Case {
    int32_t mode;
    float volts;
  } cases[] = {{THRESH_MODE_ECL, -1.3f},   {THRESH_MODE_TTL, 1.4f},  {THRESH_MODE_5_0_CMOS, 2.5f},
               {THRESH_MODE_3_3_CMOS, 1.65f}, {THRESH_MODE_2_5_CMOS, 1.25f},
               {THRESH_MODE_PECL, 3.7f}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetControlIntById(PodGroup(1), kPodThresholdMode, c.mode), kResultChanged);
    EXPECT_FLOAT_EQ(Threshold(1), c.volts) << c.mode;
    ASSERT_FALSE(g_dac.empty());
    EXPECT_EQ(g_dac.back().first, 1);
    EXPECT_FLOAT_EQ(g_dac.back().second, c.volts);
  }
  // The user-defined level keeps the value.
  SetControlIntById(PodGroup(1), kPodThresholdMode, THRESH_MODE_VAR);
  EXPECT_FLOAT_EQ(Threshold(1), 3.7f);
  EXPECT_EQ(ControlName(FindControl(PodGroup(1), kPodThresholdMode)), "Pod 2 Threshold Mode");
  EXPECT_EQ(ControlName(FindControl(PodGroup(1), kPodThresholdValue)), "Pod 2 Threshold Value");
}

TEST_F(DigitalPods, Defaults) {
  for (int32_t pod = 0; pod < kPodCount; ++pod) {
    const int32_t on = pod < 2 ? 2 : 0;
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodState), on) << pod;
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodFirstChannelState + 5), on) << pod;
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodFirstPosition), pod % 2 == 0 ? 16 : 8);
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodFirstPosition + 7), pod % 2 == 0 ? 9 : 1);
    EXPECT_FLOAT_EQ(Threshold(pod), 1.4f);
    EXPECT_NE(FindControl(PodGroup(pod), kPodFirstLabel + 7), nullptr);
    EXPECT_EQ(FindControl(PodGroup(pod), kPodFirstGeometry) != nullptr, pod < 2);
  }
  EXPECT_EQ(ControlName(FindControl(PodGroup(0), kPodFirstChannelState + 3)), "Pod 1 D3 State");
  EXPECT_EQ(ControlName(FindControl(PodGroup(2), kPodFirstBusMember + 8 * 3 + 7)),
            "Pod 3 D7 In Bus 4 State");
  EXPECT_EQ(FindSignalLabelControl(4 + 8 * 3 + 2), FindControl(PodGroup(3), kPodFirstLabel + 2));
}

TEST_F(DigitalPods, ARecalledStateOfTheWrongHalfMovesToItsPartner) {
  sControl* c = FindControl(PodGroup(0), kPodFirstChannelState + 1);
  *c->value->oneofn.shadow = 3;  // recalled "on, pod was on" while the pod is not at 3
  sControlRequest r{};
  r.flags = kReqUseStored;
  SetControl(c, &r);
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState + 1), 2);
  // A plain request for the wrong half is refused to the default.
  SetControlIntById(PodGroup(0), kPodFirstChannelState + 1, 1);
  EXPECT_NE(GetControlInt(PodGroup(0), kPodFirstChannelState + 1), 1);
}

TEST_F(DigitalPods, BusMembers) {
  sSignalSet set;
  ASSERT_EQ(GetBusMembers(0, &set), 1);
  for (int32_t id = 4; id < 12; ++id) EXPECT_TRUE(set.Contains(id)) << id;
  EXPECT_EQ(set.Count(), 8);
  ASSERT_EQ(GetBusMembers(1, &set), 1);
  EXPECT_TRUE(set.Contains(12));
  EXPECT_EQ(set.Count(), 8);
  ASSERT_EQ(GetBusMembers(2, &set), 1);
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(GetBusMembers(4, &set), 0);
  *PodValueCell(3, kPodFirstBusMember + 8 * 3 + 1) = 7;
  EXPECT_EQ(GetBusMembers(3, &set), 0);
}

TEST(DigitalPodsModel, WithoutDigitalChannelsNothingChanges) {
  StartDatabase();
  SettingsNeighbours().hasDigitalChannels = [] { return false; };
  EXPECT_EQ(SetControlIntById(PodGroup(0), kPodThresholdMode, THRESH_MODE_ECL), kResultConflict);
  EXPECT_FLOAT_EQ(Threshold(0), 1.4f);
}

}  // namespace
