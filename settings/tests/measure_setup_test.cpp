// The measurement setup: thresholds by definition and their ordering, hysteresis levels, the
// automatic hysteresis, statistics labels, the engine's starting values and the Fleetrun text.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/registry_values.h"
#include "core/run_state.h"
#include "core/startup_state.h"
#include "core/user_messages.h"
#include "measure/eff_bits.h"
#include "measure/eye_state.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/measure_engine_if.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/vfs.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/fft_callbacks.h"
#include "settings/mask_polygons.h"
#include "settings/measure_setup.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/tests/control_test_kit.h"
#include "settings/tests/setup_slots_fixture.h"
#include "signals/measurement_state.h"
#include "testing/temp_root.h"

namespace measure_setup_test {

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

// Every signal is shown; the rest is the defaults.
struct AllShown : cMeasureSetupNeighbours {
  bool IsSignalDisplayed(int32_t) override { return true; }
};

// The group's blocks hold every source's thresholds and hysteresis: they are put back for the next
// test.
class MeasureSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMeasureSetupNeighbours(std::make_unique<AllShown>());
    StartDatabase();
    UpdateControls(0, 44);
    block_.emplace(GetGroupSettingsBlock(kGroupMeasureSetup));
    slotsBlock_.emplace(GetMeasureSetupSlotsBlock());
  }
  void TearDown() override {
    // The slots a test placed go first: the slot table and its block are put back together.
    ClearAllMeasurements(1);
    InstallMeasureSetupNeighbours(nullptr);
    slotsBlock_.reset();
    block_.reset();
  }

 private:
  std::optional<SettingsBlockKeeper> block_, slotsBlock_;
};

// `:MEASure:CLEar` and the Delete menu press (35, 0): every slot is emptied, the panels hidden.
TEST_F(MeasureSetup, TheClearPressEmptiesEverySlot) {
  struct Recording : AllShown {
    std::vector<int32_t>* resets;
    explicit Recording(std::vector<int32_t>* r) : resets(r) {}
    void ResetMeasurementSlots(int32_t refresh) override { resets->push_back(refresh); }
  };
  std::vector<int32_t> resets;
  InstallMeasureSetupNeighbours(std::make_unique<Recording>(&resets));
  PressControlById(kGroupMeasureSetup, kClearAllMeasurementsId);
  UpdateControls(0, 44);
  EXPECT_EQ(resets, std::vector<int32_t>{1});
}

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
  // The FFT peak controls belong to the group.
  for (int32_t id : {kFftCtlPeak1, kFftCtlPeak2, kFftCtlPeakLevel})
    EXPECT_EQ(FindControl(kGroupMeasureSetup, id), FftPeakControl(id)) << id;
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
  EXPECT_FLOAT_EQ(Thresholds().middlePct[kCommonThresholdEntry], 50);
  SetControlIntById(kGroupMeasureSetup, 84, 1);
  EXPECT_FLOAT_EQ(F(29), 50);  // the controls show source 1's entry
}

TEST_F(MeasureSetup, EveryTopBaseMethodReachesTheSignal) {
  SetControlIntById(kGroupMeasureSetup, 85, 1);
  SetControlIntById(kGroupMeasureSetup, 84, 2);
  for (int32_t method : {0, 1, 2, 3}) {
    SetControlIntById(kGroupMeasureSetup, 27, method);
    EXPECT_EQ(g_MeasurementSettings.auxDefinition[2], method);
  }
}

// The source swings from -1 V (V min) to 1 V (V max); `failure` non-zero: every measurement
// fails with it.
struct OneVoltSwing : AllShown {
  int32_t MeasureOnce(int32_t, int32_t m, double* v) override {
    if (failure) return failure;
    *v = m == 32 ? -1.0 : 1.0;
    return 0;
  }
  int32_t failure = 0;
};

TEST_F(MeasureSetup, AutoHysteresisFromAOneVoltSwing) {
  auto swing = std::make_unique<OneVoltSwing>();
  OneVoltSwing& source = *swing;
  InstallMeasureSetupNeighbours(std::move(swing));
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
  source.failure = 5;
  PressControlById(kGroupMeasureSetup, 112);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(109), 0.2f);
}

TEST(MeasureSettingsState, StartingValues) {
  const sMeasurementSettings saved = g_MeasurementSettings;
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
  g_MeasurementSettings = saved;  // the thresholds the later tests start from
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
  InstallMeasureSetupNeighbours(nullptr);
  ClearKeyBindings();
  g_StartupInProgress = 1;
  StartDatabase();
  g_StartupInProgress = 0;
  std::string stored;
  EXPECT_TRUE(ReadOrCreateRegistryString(stored, kFileDlgKey, kFleetexeArgsValue));
  EXPECT_EQ(stored, "C:\\scope\\util\\gpib.gpb DVALUE=%d");
  EXPECT_STREQ(GetTextBuffer(FindControl(kGroupMeasureSetup, 100)), stored.c_str());
  EXPECT_TRUE(std::filesystem::exists(root.Host("drives/c/scope/util/gpib.gpb")));
  EXPECT_EQ(root.ReadFile("drives/c/scope/util/gpib.gpb"), "");
  // The group's keys are bound by the same start.
  EXPECT_EQ(GetKeyBinding(456).control, FindControl(kGroupMeasureSetup, 0));
  EXPECT_EQ(GetKeyBinding(456).mode, kBindAction);
  EXPECT_EQ(GetKeyBinding(38).mode, kBindKey);
  EXPECT_EQ(GetKeyBinding(445).mode, kBindKey);

  // An existing data file is left as it is.
  root.WriteFile("drives/c/scope/util/gpib.gpb", "data");
  InitFleetrunSettings();
  EXPECT_EQ(root.ReadFile("drives/c/scope/util/gpib.gpb"), "data");

  // A stored text is taken as it is.
  ASSERT_TRUE(WriteRegistryString("X.gpb V=%d %s", kFileDlgKey, kFleetexeArgsValue));
  InitFleetrunSettings();
  EXPECT_STREQ(GetTextBuffer(FindControl(kGroupMeasureSetup, 100)), "X.gpb V=%d %s");
}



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


// ---- The group's values in the setup block


using namespace settings_test;

float Fv(int32_t id) {
  return *static_cast<float*>(FindControl(kGroupMeasureSetup, id)->value->continuous.current);
}
uint16_t SetFv(int32_t id, float x) {
  sControlRequest r{};
  r.value.f = x;
  return SetControl(FindControl(kGroupMeasureSetup, id), &r);
}
int32_t Iv(int32_t id) { return GetControlInt(kGroupMeasureSetup, id); }
void SetIv(int32_t id, int32_t v) { SetControlIntById(kGroupMeasureSetup, id, v); }

class MeasureSetupInSetups : public settings_test::SetupSlotsTest {
 protected:
  void SetUp() override {
    PrepareSetupSlots();
    InstallMeasureSetupNeighbours(std::make_unique<AllShown>());
    StartDatabase();
    UpdateControls(0, 44);
  }
  void TearDown() override {
    InstallMeasureSetupNeighbours(nullptr);
    SetupSlotsTest::TearDown();
  }

  // Per-source thresholds: source 3 custom 20/40/60, source 5 hysteresis about 0.5 by 0.25;
  // and the eye window, the start count and the correction tables.
  static void Change() {
    SetIv(85, 1);
    SetIv(84, 3);
    SetIv(35, kThresholdCustomPercent);
    SetFv(30, 20);
    SetFv(29, 40);
    SetFv(31, 60);
    SetIv(84, 5);
    SetIv(35, kThresholdHysteresis);
    SetFv(32, 0.5f);
    SetFv(109, 0.25f);
    SetIv(56, 10);
    SetIv(57, 90);
    SetIv(71, 7);
    SetIv(72, 2);
    SetFv(73, 12.5f);
    UpdateControls(0, 44);
  }
  static void Check() {
    const sThresholdRecords& t = Thresholds();
    EXPECT_EQ(Iv(85), 1);
    EXPECT_EQ(Iv(84), 5);
    EXPECT_EQ(t.definition[3], kThresholdCustomPercent);
    EXPECT_FLOAT_EQ(t.lowerPct[3], 20);
    EXPECT_FLOAT_EQ(t.middlePct[3], 40);
    EXPECT_FLOAT_EQ(t.upperPct[3], 60);
    EXPECT_EQ(t.definition[5], kThresholdHysteresis);
    EXPECT_FLOAT_EQ(t.middleAbs[5], 0.5f);
    EXPECT_FLOAT_EQ(t.hysteresis[5], 0.25f);
    EXPECT_EQ(t.definition[4], kThresholdStandard);
    // The controls show source 5's entry; the engine has every source's levels.
    EXPECT_FLOAT_EQ(Fv(109), 0.25f);
    const sMeasurementSettings& m = g_MeasurementSettings;
    EXPECT_FLOAT_EQ(m.lower[3], 0.2f);
    EXPECT_FLOAT_EQ(m.middle[3], 0.4f);
    EXPECT_FLOAT_EQ(m.upper[3], 0.6f);
    EXPECT_EQ(m.absolute[3], 0);
    EXPECT_FLOAT_EQ(m.lower[5], 0.25f);
    EXPECT_FLOAT_EQ(m.middle[5], 0.5f);
    EXPECT_FLOAT_EQ(m.upper[5], 0.75f);
    EXPECT_EQ(m.absolute[5], 1);
    EXPECT_FLOAT_EQ(m.middle[4], 0.5f);
    EXPECT_EQ(Iv(56), 10);
    EXPECT_EQ(Iv(57), 90);
    EXPECT_EQ(m.window56, 10);
    EXPECT_EQ(m.window57, 90);
    EXPECT_EQ(m.value71, 7);
    EXPECT_FLOAT_EQ(MeasureSetupRecord(0).table73[2], 12.5f);
  }
};

TEST_F(MeasureSetupInSetups, TheRecordIsTheGroupsSetupBlock) {
  const sSettingsBlock b = GetGroupSettingsBlock(kGroupMeasureSetup);
  ASSERT_EQ(b.size, kMeasureSetupBlockSize);
  EXPECT_EQ(b.current, reinterpret_cast<uint8_t*>(&MeasureSetupRecord(0)));
  EXPECT_EQ(b.shadow, reinterpret_cast<uint8_t*>(&MeasureSetupRecord(1)));
  EXPECT_EQ(b.defaults, reinterpret_cast<uint8_t*>(&MeasureSetupRecord(2)));
  // The factory template: 10/50/90 %, -1/0/1 V, hysteresis 0.1 in every entry.
  const sThresholdRecords& d = MeasureSetupRecord(2).t;
  for (int32_t i = 0; i < kThresholdEntries; ++i) {
    EXPECT_FLOAT_EQ(d.lowerPct[i], 10);
    EXPECT_FLOAT_EQ(d.upperAbs[i], 1);
    EXPECT_FLOAT_EQ(d.hysteresis[i], 0.1f);
  }
  // Every threshold control writes inside the block.
  EXPECT_EQ(SetFv(29, 55), 0);
  EXPECT_FLOAT_EQ(Fv(29), 55);
  EXPECT_FLOAT_EQ(Thresholds().middlePct[55], 55);
  float stored;
  std::memcpy(&stored, b.current + offsetof(sMeasureSetupRecord, t) +
                           offsetof(sThresholdRecords, middlePct) + 4 * kCommonThresholdEntry,
              4);
  EXPECT_FLOAT_EQ(stored, 55);
}

TEST_F(MeasureSetupInSetups, EverySourcesThresholdsComeBackFromASavedSetup) {
  Change();
  Check();
  ASSERT_EQ(SaveSetup(3, 0), 1);
  ASSERT_EQ(RecallSetup(kDefaultSetupSlot, 1, 0), 1);
  EXPECT_EQ(Iv(85), 0);
  EXPECT_EQ(Thresholds().definition[3], kThresholdStandard);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.middle[3], 0.5f);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.middle[5], 0.5f);
  EXPECT_EQ(g_MeasurementSettings.absolute[5], 0);
  EXPECT_EQ(Iv(56), 40);

  // Straight from the slot, and through the file.
  ASSERT_EQ(RecallSetup(3, 0, 0), 1);
  Check();
  ASSERT_EQ(RecallSetup(kDefaultSetupSlot, 1, 0), 1);
  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 1), 0);
  Check();
}

// While a recall reapplies the groups the FFT peak level takes any stored value (in unit
// intervals); once it is done the level reads in the unit of its source again, dB here.
TEST_F(MeasureSetupInSetups, ThePeakLevelTakesItsSourcesUnitAfterARecall) {
  for (const int32_t slot : {kDefaultSetupSlot, 3}) {
    if (slot == 3) {
      ASSERT_EQ(SaveSetup(3, 0), 1);
    }
    ASSERT_EQ(RecallSetup(slot, 1, 0), 1);
    EXPECT_EQ(FftPeakLevelUnits()->firstUnit, kUnitDecibel) << slot;
  }
}

TEST_F(MeasureSetupInSetups, ARecallTakesCommonThresholdsBack) {
  SetIv(35, kThresholdAbsolute);
  SetFv(34, 2.0f);
  UpdateControls(0, 44);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  SetIv(35, kThresholdStandard);
  SetFv(34, 1.5f);
  UpdateControls(0, 44);
  ASSERT_EQ(RecallSetup(3, 0, 0), 1);
  EXPECT_EQ(Iv(85), 0);
  EXPECT_EQ(Iv(35), kThresholdAbsolute);
  EXPECT_FLOAT_EQ(Fv(34), 2.0f);
  for (int32_t s : {0, 17, 54}) {
    EXPECT_FLOAT_EQ(g_MeasurementSettings.upper[s], 2.0f) << s;
    EXPECT_EQ(g_MeasurementSettings.absolute[s], 1) << s;
  }
}

// ---- Threshold sources and limits

struct ShownChannelsAndHistogram : cMeasureSetupNeighbours {
  bool IsSignalDisplayed(int32_t s) override { return s == 0 || s == 2 || s == 52; }
};

TEST_F(MeasureSetup, ThresholdSourceChoicesFollowTheShownSignals) {
  InstallMeasureSetupNeighbours(std::make_unique<ShownChannelsAndHistogram>());
  struct Case {
    int32_t perSource, reapply;
    std::vector<int32_t> allowed;
  } cases[] = {{0, 0, {0, 2, 55}}, {1, 0, {0, 2}}, {1, 1, {}}};
  for (const Case& c : cases) {
    SetIv(85, c.perSource);
    g_ReapplyFlag = c.reapply;
    UpdateThresholdSourceChoices();
    g_ReapplyFlag = 0;
    std::vector<int32_t> got;
    for (int32_t s = 0; s < kThresholdEntries; ++s)
      if (ThresholdSourceChoices().Contains(s)) got.push_back(s);
    if (c.reapply) {
      EXPECT_EQ(got.size(), 55u);  // every listed source during a recall, 52 as well
      EXPECT_TRUE(ThresholdSourceChoices().Contains(52));
    } else {
      EXPECT_EQ(got, c.allowed) << c.perSource;
    }
  }
  // A source that is not shown is refused and the choice falls back.
  SetIv(85, 1);
  UpdateThresholdSourceChoices();
  SetIv(84, 2);
  EXPECT_EQ(Iv(84), 2);
  SetIv(84, 7);
  EXPECT_NE(Iv(84), 7);
}

// Signal 1 covers -0.5 V to 0.5 V; no other signal has a range.
struct PlusMinusHalfVolt : AllShown {
  bool SignalRange(int32_t signal, float* low, float* high) override {
    if (signal != 1) return false;
    *low = -0.5f;
    *high = 0.5f;
    return true;
  }
};

TEST_F(MeasureSetup, AbsoluteLevelsStayInsideTheSourcesRange) {
  InstallMeasureSetupNeighbours(std::make_unique<PlusMinusHalfVolt>());
  SetIv(85, 1);
  SetIv(84, 1);
  SetIv(35, kThresholdAbsolute);
  SetFv(34, 2.0f);
  EXPECT_FLOAT_EQ(Fv(34), 0.5f);
  SetFv(109, 3.0f);
  EXPECT_FLOAT_EQ(Fv(109), 1.0f);  // at most the span
  // Without a range (another source, or common thresholds) the wide limits hold.
  SetIv(84, 2);
  SetFv(34, 2.0f);
  EXPECT_FLOAT_EQ(Fv(34), 2.0f);
  SetIv(85, 0);
  SetFv(33, -3.0f);
  EXPECT_FLOAT_EQ(Fv(33), -3.0f);
}

TEST_F(MeasureSetup, ThresholdHandlersDoNothingWithoutASource) {
  SetIv(85, 1);
  MeasureSetupRecord(0).thresholdSource = -1;
  RebindThresholdControls();
  const float before = g_MeasurementSettings.middle[0];
  SetIv(35, kThresholdAbsolute);
  SetFv(32, 0.3f);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.middle[0], before);
  PressControlById(kGroupMeasureSetup, 112);  // no source: nothing measured
  UpdateControls(0, 44);
}

// ---- The eye, jitter and measurement-list words

std::vector<int32_t> g_calls;
void Reset() { g_calls.clear(); }

sMeasurementWords Words(int32_t kind, int32_t s1, int32_t s2 = -1) {
  sMeasurementWords w{};
  w.kind = kind;
  w.source1 = s1;
  w.source2 = s2;
  return w;
}
void PutSlot(sMeasurementSlotTable& t, int32_t i, const sMeasurementWords& w) {
  t.slots[i].inUse = 1;
  t.slots[i].w = w;
  ++t.count;
}

TEST_F(MeasureSetup, ModeWordsReachTheEngineAndTheirSlots) {
  sMeasurementSettings& m = g_MeasurementSettings;
  PutSlot(m.active, 0, Words(95, 1));
  PutSlot(m.active, 1, Words(118, 2));
  PutSlot(m.active, 2, Words(30, 3));
  struct Case {
    int32_t id, value;
    int32_t* word;
    int32_t expected;
  } cases[] = {{60, 1, &m.code60, 7},   {60, 2, &m.code60, 8},   {60, 0, &m.code60, 12},
               {64, 1, &m.code64, 8},   {64, 0, &m.code64, 1},   {61, 1, &m.mode61, 1},
               {56, 25, &m.window56, 25}, {57, 75, &m.window57, 75}, {71, 99, &m.value71, 99},
               {53, 3, &m.value53, 3}};
  for (const Case& c : cases) {
    g_AnalysisRequests.changedData.Clear();
    SetIv(c.id, c.value);
    EXPECT_EQ(*c.word, c.expected) << c.id << "=" << c.value;
  }
  EXPECT_EQ(m.active.slots[0].w.option, 0);  // 60 is 0 now
  SetIv(60, 2);
  EXPECT_EQ(m.active.slots[0].w.option, 2);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(1));
  SetIv(64, 1);
  EXPECT_EQ(m.active.slots[1].w.option, 1);
  EXPECT_EQ(m.active.slots[2].w.option, 0);  // other kinds keep theirs
  // The eye-jitter form (RMS or p-p) reaches the eye jitter and its placed slots.
  PutSlot(m.active, 3, Words(100, 4));
  for (int32_t form : {1, 0}) {
    SetIv(kEyeJitterFormId, form);
    EXPECT_EQ(g_EyeJitterForm, form);
    EXPECT_EQ(m.active.slots[3].w.option, form);
  }
  EXPECT_EQ(m.active.slots[1].w.option, 1);
  // The window marks every slot's source for re-measurement.
  g_AnalysisRequests.changedData.Clear();
  SetIv(56, 30);
  for (int32_t s : {1, 2, 3}) EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(s)) << s;
}

TEST_F(MeasureSetup, TheCorrectionTablesFollowTheSelectedEntry) {
  SetIv(72, 1);
  SetFv(73, 5.0f);
  SetFv(74, -20.0f);
  SetIv(72, 3);
  EXPECT_FLOAT_EQ(Fv(73), 0.0f);
  SetFv(73, 7.5f);
  SetIv(72, 1);
  EXPECT_FLOAT_EQ(Fv(73), 5.0f);
  EXPECT_FLOAT_EQ(Fv(74), -20.0f);
  EXPECT_FLOAT_EQ(MeasureSetupRecord(0).table73[3], 7.5f);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.value73, 7.5f);
  EXPECT_FLOAT_EQ(g_MeasurementSettings.value74, -20.0f);

  // A new correction has the jitter function's channels measured again.
  sMeasurementSettings& m = g_MeasurementSettings;
  m.functionCount = 1;
  m.functions[0].kind = kMeasFunctionJitter;
  for (int32_t& s : m.functions[0].sources) s = kMeasNoSource;
  m.functions[0].sources[0] = 2;
  g_AnalysisRequests.changedData.Clear();
  SetFv(73, 1.0f);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(2));
  EXPECT_EQ(g_AnalysisRequests.changedData.Count(), 1);
}

// Signal 53 is a database signal; slot updates and re-installs are recorded.
struct DatabaseSignal : AllShown {
  int32_t SignalKind(int32_t s) override { return s == 53 ? 7 : 0; }
  int32_t UpdateMeasurementResult(int32_t slot) override {
    g_calls.push_back(slot);
    return 0;
  }
  void ReinstallMeasurements(int32_t s) override { g_calls.push_back(100 + s); }
};

TEST_F(MeasureSetup, DatabaseSlotsAreReevaluatedOnlyForEyeType2) {
  InstallMeasureSetupNeighbours(std::make_unique<DatabaseSignal>());
  sMeasurementSettings& m = g_MeasurementSettings;
  PutSlot(m.active, 1, Words(30, 53));
  PutSlot(m.active, 3, Words(30, 0));
  Reset();
  SetIv(61, 1);
  SetIv(53, 5);
  EXPECT_TRUE(g_calls.empty());
  SetIv(61, 2);
  SetIv(53, 6);
  EXPECT_EQ(g_calls, (std::vector<int32_t>{1, 155}));
}

// ---- Measurement modes on the slots

std::vector<int32_t> g_cleared;
// Every signal but 4 is shown; cleared readouts are recorded.
struct AllButFourShown : cMeasureSetupNeighbours {
  bool IsSignalDisplayed(int32_t s) override { return s != 4; }
  void ClearReadout(int32_t r) override { g_cleared.push_back(r); }
};

TEST_F(MeasureSetup, MeasurementModeReachesShownSlotsAndClearsTheOthers) {
  InstallMeasureSetupNeighbours(std::make_unique<AllButFourShown>());
  sMeasurementSettings& m = g_MeasurementSettings;
  PutSlot(m.active, 0, Words(30, 1));
  PutSlot(m.active, 2, Words(40, 1, 4));
  g_cleared.clear();
  // 42 starts with the choices 0 and 3 (the engine widens them).
  SetIv(42, 0);
  EXPECT_EQ(Iv(43), 0);
  EXPECT_EQ(GetMeasurementMode(), 1);
  EXPECT_EQ(m.active.slots[0].mode, 1);
  EXPECT_EQ(m.active.slots[2].mode, 0);
  EXPECT_EQ(g_cleared, (std::vector<int32_t>{7, 12}));
  SetIv(43, 1);
  EXPECT_EQ(Iv(42), 3);
  EXPECT_EQ(GetMeasurementMode(), 3);
  EXPECT_EQ(m.active.slots[0].mode, 3);
}

// ---- Re-creating the slots

int32_t g_counterSeen = -1;
// Every signal but 9 is shown, kind 40 takes two sources, and the source controls refuse
// source 3 (the re-creation counter they see is recorded).
struct RecreatedSlots : cMeasureSetupNeighbours {
  bool IsSignalDisplayed(int32_t s) override { return s != 9; }
  bool IsTwoSourceMeasurement(int32_t kind) override { return kind == 40; }
  uint16_t ApplySlotSources(const sMeasurementWords& w, bool) override {
    g_counterSeen = g_MeasurementSettings.recreationCounter;
    return w.source1 == 3 ? kResultNotValid : 0;
  }
};

TEST_F(MeasureSetup, SlotsAreRecreatedFromTheirTableLastFirst) {
  InstallMeasureSetupNeighbours(std::make_unique<RecreatedSlots>());
  sMeasurementSettings& m = g_MeasurementSettings;
  PutSlot(m.pending, 0, Words(30, 1));
  PutSlot(m.pending, 1, Words(40, 1, 9));   // a source not shown: added as it is
  PutSlot(m.pending, 2, Words(200, 1));     // an internal kind: never re-created
  PutSlot(m.pending, 3, Words(31, 3));      // refused: not added
  PutSlot(m.active, 4, Words(99, 2));       // the old active table is emptied
  m.current = Words(12, 5);
  m.selectedSlot = 3;
  PressControlById(kGroupMeasureSetup, 45);
  UpdateControls(0, 44);
  EXPECT_EQ(g_counterSeen, 1);
  EXPECT_EQ(m.recreationCounter, 0);
  EXPECT_EQ(m.current.kind, 12);  // the current measurement is put back
  // Re-added last first, each at slot 0: the table's order is kept.
  EXPECT_EQ(m.active.count, 2);
  EXPECT_EQ(m.active.slots[0].w.kind, 30);
  EXPECT_EQ(m.active.slots[1].w.kind, 40);
  EXPECT_EQ(m.active.slots[4].inUse, 0);
  EXPECT_FALSE(Messages().empty());  // the refusal is shown
}

// ---- Function records

TEST(MeasureFunctions, JitterSourceAndCollectedChannels) {
  InitMeasurementSettingsState();
  sMeasurementSettings& m = g_MeasurementSettings;
  int32_t result = 77;
  EXPECT_TRUE(IsSingleJitterSource(&result));  // no jitter function
  EXPECT_EQ(result, 77);
  m.functionCount = 2;
  m.functions[1].kind = kMeasFunctionJitter;
  for (int32_t& s : m.functions[1].sources) s = kMeasNoSource;
  m.functions[1].sources[0] = 2;
  m.functions[1].sources[3] = 2;
  EXPECT_TRUE(IsSingleJitterSource(&result));
  EXPECT_EQ(result, 2);
  m.functions[1].sources[4] = 44;
  EXPECT_FALSE(IsSingleJitterSource(&result));
  EXPECT_EQ(result, 0);

  // A function source (44-51) adds the channels it is computed from; a channel (0-3) adds itself.
  struct FunctionOfChannel2 : cMeasureSetupNeighbours {
    void AddFunctionChannelSources(int32_t, sSignalSet& set) override { set.Add(2); }
  };
  InstallMeasureSetupNeighbours(std::make_unique<FunctionOfChannel2>());
  sSignalSet set(55);
  EXPECT_TRUE(CollectFunctionSources(kMeasFunctionJitter, set));
  EXPECT_EQ(set.Count(), 1);
  m.functions[1].sources[5] = 1;
  m.functions[1].sources[6] = 40;  // a memory adds nothing
  sSignalSet two(55);
  EXPECT_FALSE(CollectFunctionSources(kMeasFunctionJitter, two));
  EXPECT_EQ(two.Count(), 2);
  sSignalSet none(55);
  EXPECT_FALSE(CollectFunctionSources(9, none));
  InstallMeasureSetupNeighbours(nullptr);
}

TEST(MeasureSettingsState, StartClearsTheAnalysisAndRollWords) {
  g_ResultsPanelFlag = 1;
  g_DigitizePassCounter = 3;
  g_MeasurementSettings.recreationCounter = 2;
  InitMeasurementSettingsState();
  EXPECT_EQ(g_ResultsPanelFlag, 0);
  EXPECT_EQ(g_DigitizePassCounter, 0);
  EXPECT_EQ(g_MeasurementSettings.recreationCounter, 0);
  EXPECT_EQ(GetRollStartFlag(), 0);
  EXPECT_EQ(GetRollRecordFlag(), 0);
  EXPECT_EQ(g_MeasurementSettings.toleranceHighF, 8e-5f);
  EXPECT_EQ(g_MeasurementSettings.limitLow, -2.0f);
  EXPECT_EQ(g_MeasurementSettings.unity, 1.0);
}

// The text may hold any "%" the character set allows; the argument list takes the value once.
TEST_F(MeasureSetup, FleetTextWithPercentsGivesOneValue) {
  sControl* c = FindControl(kGroupMeasureSetup, 100);
  ASSERT_EQ(SetT(c, "X.GPB %n%d %s%d"), 0);
  EXPECT_EQ(BuildFleetrunArguments(GetTextBuffer(c), 42),
            (std::vector<std::string>{"X.GPB", "%n42", "%s%d"}));
}



// The program gets the text as separate arguments with the value in place of "%d"; blanks,
// semicolons and other "%" reach it as plain characters of its arguments.
class FleetrunStart : public vantor::testing::TempRootTest {};

TEST_F(FleetrunStart, TheProgramGetsAnArgumentList) {
  InstallMeasureSetupNeighbours(nullptr);
  StartDatabase();
  UpdateControls(0, 44);
  ASSERT_EQ(SetT(FindControl(kGroupMeasureSetup, 100), "\"C:\\A B\\x.gpb\" V=%d;rm %s %d"), 0);
  plat::process::RegisterBuiltin("C:\\scope\\util\\fleetrun.exe",
                                 [](const std::vector<std::string>&, const std::atomic<bool>&)
                                     -> DWORD { return 0; });
  auto p = StartFleetrun("C:\\scope\\util\\fleetrun.exe", -3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Argv(), (std::vector<std::string>{"C:\\scope\\util\\fleetrun.exe",
                                                 "C:\\A B\\x.gpb", "V=-3;rm", "%s", "%d"}));
  EXPECT_EQ(plat::WaitFor(p, 10000), WAIT_OBJECT_0);
  plat::process::UnregisterBuiltin("C:\\scope\\util\\fleetrun.exe");
  // A program that is not there is refused, not looked for through a shell.
  EXPECT_EQ(StartFleetrun("C:\\scope\\util\\missing.exe", 1), nullptr);
}


TEST_F(MeasureSetup, TheEffectiveBitsFrequencyReachesTheMeasurement) {
  SetFv(86, 2500.0f);
  EXPECT_FLOAT_EQ(g_EffBitsFrequency, 2500.0f);
  SetFv(86, kEffBitsUseMeasuredPeriod);
  EXPECT_FLOAT_EQ(g_EffBitsFrequency, kEffBitsUseMeasuredPeriod);
}

// Without a hook of its own the automatic hysteresis asks the measurement engine; a status
// above 3 is a failed measurement.
int32_t g_engineStatus = 0;
TEST_F(MeasureSetup, AutoHysteresisThroughTheEngine) {
  struct ExtremesEngine : cMeasureEngineIF {
    int32_t MeasureOnce(int32_t kind, int32_t, double* v, int32_t* status) override {
      *v = kind == kMeasKindVmin ? 1.0 : 3.0;
      *status = g_engineStatus;
      return 0;
    }
  };
  InstallMeasureEngineIF(std::make_unique<ExtremesEngine>());
  SetIv(85, 1);
  SetIv(84, 0);
  g_engineStatus = 4;
  PressControlById(kGroupMeasureSetup, 112);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(Fv(32), 0.0f);
  EXPECT_FLOAT_EQ(Fv(109), 0.1f);
  g_engineStatus = 3;
  PressControlById(kGroupMeasureSetup, 112);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(Fv(32), 2.0f);
  EXPECT_FLOAT_EQ(Fv(109), 0.2f);
  InstallMeasureEngineIF(nullptr);
}



// A default setup puts the factory thresholds back into every entry but keeps the group's
// preferences.
TEST_F(MeasureSetupInSetups, DefaultSetupResetsEveryEntryAndKeepsPreferences) {
  sControl* pref = FindControl(kGroupMeasureSetup, 71);
  pref->flags |= kCtlPreference;
  Change();
  ASSERT_EQ(RecallSetup(kDefaultSetupSlot, 1, 0), 1);
  pref->flags &= ~kCtlPreference;
  const sThresholdRecords& t = Thresholds();
  for (int32_t i = 0; i < kThresholdEntries; ++i) {
    EXPECT_EQ(t.definition[i], kThresholdStandard) << i;
    EXPECT_FLOAT_EQ(t.lowerPct[i], 10) << i;
    EXPECT_FLOAT_EQ(t.middleAbs[i], 0) << i;
    EXPECT_FLOAT_EQ(t.hysteresis[i], 0.1f) << i;
  }
  EXPECT_EQ(Iv(71), 7);
  EXPECT_EQ(Iv(56), 40);
  EXPECT_FLOAT_EQ(MeasureSetupRecord(0).table73[2], 0);
}

// A default setup (*RST) puts the measurement selections and the kept edge settings back: a time
// or level given to one query, an edge number or a time key left by an earlier measurement is
// gone.
TEST_F(MeasureSetupInSetups, DefaultSetupRestoresTheSelectionsAndTheKeptEdgeSettings) {
  SetControlDoubleById(kGroupMeasureSetup, 21, 0.2);
  SetIv(22, 5);
  SetIv(24, 3);
  SetIv(113, 1);
  SetIv(18, 0);
  SetIv(17, 1);
  g_PrepareDefaults.edgeSettings.timeKey = 2e-6;
  g_PrepareDefaults.deltaEdge[1] = 4;
  ASSERT_EQ(RecallSetup(kDefaultSetupSlot, 1, 0), 1);
  const sMeasEdgeSettings defaults{};
  const sMeasEdgeSettings& e = g_PrepareDefaults.edgeSettings;
  EXPECT_EQ(e.timeKey, kNoEdgeTime);
  EXPECT_EQ(e.auxValue1, defaults.auxValue1);
  EXPECT_EQ(e.edgeNumber, defaults.edgeNumber);
  EXPECT_EQ(e.slope, defaults.slope);
  EXPECT_EQ(e.slopeMode, defaults.slopeMode);
  EXPECT_EQ(g_PrepareDefaults.deltaEdge[1], 1);
  EXPECT_EQ(Iv(22), 1);
  EXPECT_EQ(Iv(18), 1);
  EXPECT_EQ(Iv(17), 0);
}

}  // namespace measure_setup_test
