// The measurement setup's selection controls: they are the measurement settings' own fields, and
// their presses take one measurement or add one to the list.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "measure/meas_prepare_hooks.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "measure/one_shot.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/tests/control_test_kit.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace measure_command_controls_test {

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

// The level of a time-at-level type and the time of a level-at-time type are the edge settings'
// own word: writing them leaves the edge's time key unset, so the next period, frequency or duty
// cycle still measures at its type's edges.
TEST_F(MeasureCommandControls, TheLevelOrTimeOfATypeLeavesTheEdgesTimeKeyUnset) {
  g_PrepareDefaults = sPrepareDefaults{};
  for (double value : {0.2, -1.5e-6}) {
    ASSERT_EQ(SetControlDoubleById(35, 21, value), kResultChanged);
    EXPECT_EQ(g_PrepareDefaults.edgeSettings.auxValue1, value);
    EXPECT_EQ(g_PrepareDefaults.edgeSettings.timeKey, kNoEdgeTime);
  }
}

// Adding a measurement first checks that its source suits the type: a refused source is the
// add's result and takes no slot; a suitable one is placed.
TEST_F(MeasureCommandControls, AnAddWithARefusedSourceTakesNoSlot) {
  constexpr int32_t kVpp = 34, kDeltaTime = 43, kChannel1 = 0, kChannel2 = 1;
  EnsureSignalMgr(sSignalMgrConfig());
  for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
  SignalAnalysisRecord(kChannel1)->displayWord[0] = 1;  // channel 2 is off
  ClearAllMeasurements(1);
  struct Case {
    const char* what;
    int32_t type, source1, source2, press;
    uint16_t result;
    int32_t slots;
  } cases[] = {
      {"a source that is off", kVpp, kChannel2, kChannel2, 48, kSlotSettingsRefused, 0},
      {"a two-source type with one source off", kDeltaTime, kChannel1, kChannel2, 48,
       kSlotSettingsRefused, 0},
      {"the pair check refuses it too", kDeltaTime, kChannel2, kChannel1, 11,
       kSlotSettingsRefused, 0},
      {"a shown source", kVpp, kChannel1, kChannel1, 48, kResultChanged, 1},
  };
  for (const Case& c : cases) {
    SetControlValueById(35, 13, c.type);
    SetControlValueById(35, 46, c.source1);
    SetControlValueById(35, 7, c.source2);
    EXPECT_EQ(PressControlById(35, c.press), c.result) << c.what;
    EXPECT_EQ(MeasurementSlotCount(), c.slots) << c.what;
  }
  ClearAllMeasurements(1);
  for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
  DeleteSignalMgr();
}

// The lists and buttons of the measurement screens show the choices by name, the edges in the
// order of their buttons (rising, falling, either).
TEST_F(MeasureCommandControls, TheChoicesCarryTheNamesTheScreensShow) {
  struct Case {
    int32_t id;
    std::vector<std::string> firstNames;
  } cases[] = {
      {46, {"channel 1", "channel 2"}}, {7, {"channel 1", "channel 2"}}, {5, {"channel 1"}},
      {24, {"Rising", "Falling", "Either"}}, {105, {"Rising", "Falling", "Either"}},
      {38, {"Rising", "Falling", "Either"}}, {39, {"Rising", "Falling", "Either"}},
      {37, {"Lower", "Middle", "Upper"}}, {41, {"Lower", "Middle", "Upper"}},
      {23, {"Lower", "Middle", "Upper"}},
  };
  for (const Case& c : cases) {
    sControl* control = FindControl(35, c.id);
    ASSERT_NE(control, nullptr) << c.id;
    const sOneOfNValue& v = control->value->oneofn;
    ASSERT_GE(v.count, static_cast<int32_t>(c.firstNames.size())) << c.id;
    for (size_t k = 0; k < c.firstNames.size(); ++k) {
      const char* const* name = v.entries[k].name;
      ASSERT_TRUE(name && *name) << c.id << " " << k;
      std::string shown = *name;
      for (char& ch : shown) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::string wanted = c.firstNames[k];
      for (char& ch : wanted) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(shown, wanted) << c.id << " " << k;
    }
  }
  // The type list names each type by its definition.
  const sOneOfNValue& types = FindControl(35, 13)->value->oneofn;
  EXPECT_STREQ(*types.entries[34].name, "V p-p");
  // The edge order changes no value: rising is still 2.
  SetControlValueById(35, 24, 2);
  EXPECT_EQ(g_PrepareDefaults.edgeSettings.slope, 2);
}

}  // namespace measure_command_controls_test
