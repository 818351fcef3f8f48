// The measurement setup: thresholds by definition and their ordering, hysteresis levels, the
// automatic hysteresis, statistics labels, the engine's starting values and the Fleetrun text.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/registry_values.h"
#include "core/startup.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace {

using namespace settings_test;

uint16_t SetF(int32_t id, float x, uint16_t flags = 0) {
  sControlRequest r{};
  r.value.f = x;
  r.flags = flags;
  return SetControl(FindControl(kGroupMeasureSetup, id), &r);
}
float F(int32_t id) {
  return *static_cast<float*>(FindControl(kGroupMeasureSetup, id)->value->continuous.current);
}

class MeasureSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMeasureSetupNeighbours();
    StartDatabase();
    UpdateControls(0, 44);
  }
};

TEST_F(MeasureSetup, FactoryThresholds) {
  EXPECT_FLOAT_EQ(F(30), 10);
  EXPECT_FLOAT_EQ(F(29), 50);
  EXPECT_FLOAT_EQ(F(31), 90);
  EXPECT_FLOAT_EQ(F(33), -1);
  EXPECT_FLOAT_EQ(F(34), 1);
  EXPECT_FLOAT_EQ(F(109), 0.1f);
  EXPECT_EQ(ControlName(FindControl(kGroupMeasureSetup, 109)), "Hysteresis");
  EXPECT_EQ(ControlName(FindControl(kGroupMeasureSetup, 100)), "Fleetexe Args");
  EXPECT_STREQ(GetTextDefault(FindControl(kGroupMeasureSetup, 100)),
               "C:\\scope\\util\\gpib.gpb DVALUE=%d");
  // The stand-ins the rest of the system addresses are still in the group.
  EXPECT_NE(FindControl(kGroupMeasureSetup, 134), nullptr);
  EXPECT_NE(FindControl(kGroupMeasureSetup, 0), nullptr);
}

TEST_F(MeasureSetup, AMiddleAtTheUpperPushesTheUpperOneStepAndReachesEverySignal) {
  SetControlIntById(kGroupMeasureSetup, 35, kThresholdCustomPercent);
  SetF(29, 95);
  EXPECT_FLOAT_EQ(F(29), 95);
  EXPECT_FLOAT_EQ(F(31), 96);
  for (int32_t s = 0; s < kCommonThresholdEntry; ++s) {
    EXPECT_FLOAT_EQ(g_MeasurementSettings.middle[s], 0.95f) << s;
    EXPECT_FLOAT_EQ(g_MeasurementSettings.upper[s], 0.96f) << s;
    EXPECT_EQ(g_MeasurementSettings.absolute[s], 0) << s;
  }
  // And the lower side.
  SetF(29, 5);
  EXPECT_FLOAT_EQ(F(30), 4);
  SetF(30, 50);
  EXPECT_FLOAT_EQ(F(29), 51);
}

TEST_F(MeasureSetup, DefinitionsGiveTheirLevels) {
  struct Case {
    int32_t definition;
    float lower, middle, upper;
    int32_t absolute;
  } cases[] = {{kThresholdStandard, 0.1f, 0.5f, 0.9f, 0},
               {kThreshold205080, 0.2f, 0.5f, 0.8f, 0},
               {kThresholdAbsolute, -1.0f, 0.0f, 1.0f, 1},
               {kThresholdHysteresis, -0.1f, 0.0f, 0.1f, 1}};
  for (const Case& c : cases) {
    SetControlIntById(kGroupMeasureSetup, 35, c.definition);
    EXPECT_FLOAT_EQ(g_MeasurementSettings.lower[7], c.lower) << c.definition;
    EXPECT_FLOAT_EQ(g_MeasurementSettings.middle[7], c.middle) << c.definition;
    EXPECT_FLOAT_EQ(g_MeasurementSettings.upper[7], c.upper) << c.definition;
    EXPECT_EQ(g_MeasurementSettings.absolute[7], c.absolute) << c.definition;
  }
  SetF(109, 0.25f);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.upper[3], 0.25f);
}

TEST_F(MeasureSetup, PerSourceThresholdsEditOneSignal) {
  SetControlIntById(kGroupMeasureSetup, 85, 1);
  SetControlIntById(kGroupMeasureSetup, 84, 2);
  SetControlIntById(kGroupMeasureSetup, 35, kThresholdCustomPercent);
  SetMeasureThresholds(20, 40, 60);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.lower[2], 0.2f);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.middle[2], 0.4f);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.middle[1], 0.5f);
  EXPECT_FLOAT_EQ(g_Thresholds.middlePct[kCommonThresholdEntry], 50);
  SetControlIntById(kGroupMeasureSetup, 84, 1);
  EXPECT_FLOAT_EQ(F(29), 50);  // the controls show source 1's entry
}

TEST_F(MeasureSetup, AutoHysteresisFromAOneVoltSwing) {
  MeasureSetupNeighbours().measureOnce = [](int32_t, int32_t m, double* v) {
    *v = m == 32 ? -1.0 : 1.0;
    return 0;
  };
  SetControlIntById(kGroupMeasureSetup, 85, 1);
  SetControlIntById(kGroupMeasureSetup, 84, 0);
  SetControlIntById(kGroupMeasureSetup, 35, kThresholdHysteresis);
  SetF(32, 0.5f);
  PressControlById(kGroupMeasureSetup, 112);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(32), 0.0f);
  EXPECT_FLOAT_EQ(F(109), 0.2f);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.upper[0], 0.2f);

  // A failed measurement changes nothing.
  MeasureSetupNeighbours().measureOnce = [](int32_t, int32_t, double*) { return 5; };
  PressControlById(kGroupMeasureSetup, 112);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(109), 0.2f);
}

TEST(MeasureSettingsState, StartingValues) {
  g_MeasurementSettings.middle[3] = 7;
  InitMeasurementSettingsState();
  EXPECT_EQ(g_MeasurementSettings.middle[3], 0);
  EXPECT_EQ(g_MeasurementSettings.mode61, 2);
  EXPECT_EQ(g_MeasurementSettings.window56, 40);
  EXPECT_EQ(g_MeasurementSettings.window57, 60);
  EXPECT_EQ(g_MeasurementSettings.value71, 1);
  EXPECT_EQ(g_MeasurementSettings.rangeMode, 1);
  EXPECT_EQ(g_MeasurementSettings.toleranceLow, -8e-5);
  EXPECT_EQ(g_MeasurementSettings.largeLimit, 1.0e9f);
}

TEST(StatisticsLabels, PaddedTexts) {
  const char* expected[] = {"  Current", "     Mean", "      Min", "      Max",
                            "    Range", "  Std Dev", "# of Meas"};
  for (int32_t i = 0; i < kStatisticsRows; ++i) EXPECT_STREQ(StatisticsLabel(i), expected[i]);
  EXPECT_STREQ(StatisticsLabel(7), "");
}

TEST(Fleetrun, ArgumentsTakeTheValueOnceAndNeverAFormat) {
  struct Case {
    const char* text;
    int32_t value;
    std::vector<std::string> args;
  } cases[] = {
      {"C:\\scope\\util\\gpib.gpb DVALUE=%d", 7, {"C:\\scope\\util\\gpib.gpb", "DVALUE=7"}},
      {"%d %d %s %n", 3, {"3", "%d", "%s", "%n"}},
      {"a;rm -rf / %d", 1, {"a;rm", "-rf", "/", "1"}},
      {"\"C:\\my dir\\x.gpb\"  V=%d%%", -2, {"C:\\my dir\\x.gpb", "V=-2%%"}},
      {"", 1, {}},
      {"no value", 9, {"no", "value"}},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildFleetrunArguments(c.text, c.value), c.args) << c.text;
  EXPECT_TRUE(BuildFleetrunArguments(nullptr, 1).empty());
}

class FleetrunFiles : public vantor::testing::TempRootTest {};

TEST_F(FleetrunFiles, StartCreatesTheRegistryValueAndTheEmptyFile) {
  ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\util"));
  ResetMeasureSetupNeighbours();
  g_StartupInProgress = 1;
  StartDatabase();
  g_StartupInProgress = 0;
  std::string stored;
  EXPECT_TRUE(ReadOrCreateRegistryString(stored, kFileDlgKey, kFleetexeArgsValue));
  EXPECT_EQ(stored, "C:\\scope\\util\\gpib.gpb DVALUE=%d");
  EXPECT_STREQ(GetTextBuffer(FindControl(kGroupMeasureSetup, 100)), stored.c_str());
  EXPECT_TRUE(std::filesystem::exists(root.Host("drives/c/scope/util/gpib.gpb")));
  EXPECT_EQ(root.ReadFile("drives/c/scope/util/gpib.gpb"), "");

  // A stored text is taken as it is.
  ASSERT_TRUE(WriteRegistryString("X.gpb V=%d %s", kFileDlgKey, kFleetexeArgsValue));
  InitFleetrunSettings();
  EXPECT_STREQ(GetTextBuffer(FindControl(kGroupMeasureSetup, 100)), "X.gpb V=%d %s");
}

}  // namespace

namespace {

TEST_F(MeasureSetup, ModeControlsFollowEachOther) {
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 42), 3);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 43), 1);
  SetControlIntById(kGroupMeasureSetup, 42, 0);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 43), 0);
  EXPECT_EQ(GetMeasurementMode(), 1);
  SetControlIntById(kGroupMeasureSetup, 43, 1);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 42), 3);  // the remembered choice
  EXPECT_EQ(GetMeasurementMode(), 3);
  ClearAnalysisSetup(0);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 43), 0);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 42), 0);
  EXPECT_EQ(GetControlInt(kGroupHistogram, 0), 0);
}

}  // namespace
