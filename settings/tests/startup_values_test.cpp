// The start-up records of the probe groups and of the self-test group: the attenuation limits
// that clamp to the nearer end, the units choice, the attenuator test's channel choices by model
// and the relay choice that has no entries until its dialog builds them.
#include "settings/startup_values.h"

#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace startup_values_test {

using namespace startup_item;

// A float control's request carries a float.
void SetFloat(int32_t group, int32_t id, double value) {
  sControlRequest r{};
  r.flags = kReqNoMessage;
  r.value.f = static_cast<float>(value);
  SetControl(FindControl(group, id), &r);
}

class StartupValues : public ::testing::Test {
 protected:
  void SetUp() override { settings_test::StartDatabase(); }
  void TearDown() override { g_InstrumentInfo.SetForceTwoChannel(0); }
};

TEST_F(StartupValues, ProbeAttenuationIsLimitedToTheNearerEnd) {
  struct {
    int32_t id;
    double asked, kept;
  } cases[] = {
      {kProbeAttenRatio, 0.0001, 0.001}, {kProbeAttenRatio, 20000.0, 10000.0},
      {kProbeAttenRatio, 10.0, 10.0},    {kProbeAttenDb, -61.0, -60.0},
      {kProbeAttenDb, 81.0, 80.0},       {kProbeAttenDb, 20.0, 20.0},
      {kProbeOffset, -2e4, -10000.0},    {kProbeOffset, 1.5, 1.5},
  };
  for (int32_t input = 0; input < 4; ++input) {
    const int32_t group = ProbeGroup(input);
    EXPECT_DOUBLE_EQ(GetControlDouble(group, kProbeAttenRatio), 1.0);
    EXPECT_EQ(GetControlInt(group, kProbeUnits), kProbeUnitDefault);
    for (const auto& c : cases) {
      SetFloat(group, c.id, c.asked);
      EXPECT_NEAR(GetControlDouble(group, c.id), c.kept, 1e-3)
          << "group " << group << " id " << c.id << " asked " << c.asked;
    }
  }
}

TEST_F(StartupValues, AttenChannelChoicesFollowTheModel) {
  // Every change is checked against the choices of the model it is made on, the first one too.
  struct {
    int32_t forceTwo;
    bool allowed[kAttenChannelChoices];
  } cases[] = {
      {0, {true, true, true, true, false, true}},
      {1, {true, true, false, false, true, true}},
  };
  ASSERT_NE(FindControl(kGroupSelfTest, kAttenChannelSelect), nullptr);
  for (const auto& c : cases) {
    g_InstrumentInfo.SetForceTwoChannel(c.forceTwo);
    for (int32_t entry = 0; entry < kAttenChannelChoices; ++entry) {
      SetControlIntById(kGroupSelfTest, kAttenChannelSelect, kAttenAll, kReqNoMessage);
      SetControlIntById(kGroupSelfTest, kAttenChannelSelect, entry, kReqNoMessage);
      EXPECT_EQ(GetControlInt(kGroupSelfTest, kAttenChannelSelect) == entry, c.allowed[entry])
          << "two-channel " << c.forceTwo << " entry " << entry;
    }
  }
}

TEST_F(StartupValues, TheRelayChoiceHasNoEntriesBeforeItsDialog) {
  sControl* relay = FindControl(kGroupSelfTest, kAttenRelaySelect);
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(relay->value->oneofn.count, 0);
  EXPECT_EQ(relay->value->oneofn.entries, nullptr);
}

}  // namespace startup_values_test
