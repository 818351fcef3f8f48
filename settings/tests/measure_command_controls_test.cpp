// The measurement setup's selection controls: they are the measurement settings' own fields, and
// their presses take one measurement or add one to the list.
#include <gtest/gtest.h>

#include "measure/meas_prepare_hooks.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "measure/one_shot.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/tests/control_test_kit.h"

namespace {

class MeasureCommandControls : public ::testing::Test {
 protected:
  void SetUp() override { settings_test::StartDatabase(); }
};

TEST_F(MeasureCommandControls, TheControlsAreTheMeasurementSettingsFields) {
  struct Case {
    int32_t id, value;
    const int32_t* field;
  } cases[] = {
      {13, 34, &g_MeasurementSettings.current.kind},
      {46, 2, &g_MeasurementSettings.current.source1},
      {7, 1, &g_MeasurementSettings.current.source2},
      {47, 3, &g_MeasurementSettings.oneShotSources[0]},
      {9, 2, &g_MeasurementSettings.oneShotSources[1]},
      {22, 5, &g_PrepareDefaults.edgeSettings.edgeNumber},
      {24, 3, &g_PrepareDefaults.edgeSettings.slope},
      {113, 1, &g_PrepareDefaults.edgeSettings.slopeMode},
      {23, 4, &g_PrepareDefaults.edgeSettings.level},
  };
  for (const Case& c : cases) {
    ASSERT_NE(FindControl(35, c.id), nullptr) << c.id;
    SetControlValueById(35, c.id, c.value);
    UpdateControls(0, 44);
    EXPECT_EQ(*c.field, c.value) << c.id;
  }
  // Ids that share one value read each other's.
  SetControlValueById(35, 8, 1);
  EXPECT_EQ(settings_test::V(FindControl(35, 47)), 1);
  SetControlValueById(35, 5, 0);
  EXPECT_EQ(settings_test::V(FindControl(35, 131)), 0);
}

TEST_F(MeasureCommandControls, MeasureNowFillsTheOneShotResult) {
  OneShotResult.groups[0].records[0].status = -99;
  SetControlValueById(35, 13, 34);
  SetControlValueById(35, 8, 0);
  PressControlById(35, 1);
  EXPECT_NE(OneShotResult.groups[0].records[0].status, -99);
}

}  // namespace
