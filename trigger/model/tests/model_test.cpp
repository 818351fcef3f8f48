// The trigger group over a test database: allowed values and limits of the controls, what their
// changes ask of the trigger driver and the services other subsystems call (an edge trigger
// reaching the chips through the application's wiring is in the application's tests).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"
#include "signals/sample_rate_ladder.h"
#include "signals/sample_rates.h"
#include "display/text_win.h"
#include "trigger/drivers/tests/trigger_fakes.h"
#include "trigger/model/tests/model_fixture.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"
#include "trigger/trig_driver.h"

using namespace settings_test;
using namespace trigger_model_test;

namespace {

// ---- the group

TEST_F(TriggerModel, TheGroupLivesInItsBlock) {
  Start(kVelmar);
  int32_t count = 0;
  GetGroupSlots(kGroupTrigger, &count);
  EXPECT_EQ(count, 128);
  const sSettingsBlock block = GetGroupSettingsBlock(kGroupTrigger);
  ASSERT_EQ(block.size, 528);
  // Every value cell of the group is a cell of the block, so setups keep the whole group.
  for (int32_t id = 0; id <= 134; ++id) {
    sControl* c = TrigControl(id);
    if (!c || !c->value) continue;
    const void* cell = c->kind == kControlOneOfN       ? static_cast<const void*>(c->value->oneofn.current)
                       : c->kind == kControlContinuous ? c->value->continuous.current
                                                       : static_cast<const void*>(c->value->text.buffer);
    const auto* p = static_cast<const uint8_t*>(cell);
    EXPECT_TRUE(p >= block.current && p < block.current + block.size) << id;
  }
}

TEST_F(TriggerModel, AModelWithoutTriggerSourcesOffersEdgeOnly) {
  Start(kVelmar);
  g_TriggerCapableSources.Clear();
  Set(kTrigMode, 1);
  EXPECT_EQ(TrigInt(kTrigMode), 0);
  g_TriggerCapableSources = sSignalSet(38, 0, 3);
  Set(kTrigMode, 1);
  EXPECT_EQ(TrigInt(kTrigMode), 1);
}

TEST_F(TriggerModel, AutoSweepIsRefusedWhileAChannelHoldsControl39) {
  Start(kVelmar);
  Set(kTrigSweep, 0);
  // Control 39 of the third channel's group (the group stands in for the channel's own here).
  sControl* lock = kit_.OneOfN(ChannelGroup(2), 39, {0, 1}, 1, 0);
  kit_.Install();
  EXPECT_NE(Set(kTrigSweep, 2), kResultChanged);
  EXPECT_EQ(TrigInt(kTrigSweep), 0);
  *lock->value->oneofn.current = 0;
  Set(kTrigSweep, 2);
  EXPECT_EQ(TrigInt(kTrigSweep), 2);
}

TEST_F(TriggerModel, AllowedValuesOfThePatternTypeAndStandard) {
  Start(kVelmar);
  // D0 is no trigger source here: its pattern takes only "X".
  const int32_t d0 = kTrigFirstPattern + 4;
  Set(d0, 0);
  EXPECT_EQ(TrigInt(d0), 2);
  Set(kTrigFirstPattern, 1);
  EXPECT_EQ(TrigInt(kTrigFirstPattern), 1);
  // "Both" only on a channel while every digital pattern is "X".
  Set(kTrigFirstPattern, 5);
  EXPECT_EQ(TrigInt(kTrigFirstPattern), 5);

  // The runt type is listed but never taken: a refused value is replaced by the default.
  ASSERT_NE(Entry(kTrigViolType, 0), nullptr);
  Set(kTrigViolType, 2);
  Set(kTrigViolType, 0);
  EXPECT_EQ(TrigInt(kTrigViolType), 1);

  // Without the secondary chip TV standard 2 is there.
  Set(kTrigTvStandard, 2);
  EXPECT_EQ(TrigInt(kTrigTvStandard), 2);
}

TEST_F(TriggerModel, TvStandardTwoIsRefusedWithTheSecondaryChip) {
  Start(kTolvi);
  ASSERT_TRUE(g_InstrumentInfo.HasKrnTrigger());
  Set(kTrigTvStandard, 1);
  Set(kTrigTvStandard, 2);
  EXPECT_EQ(TrigInt(kTrigTvStandard), 0) << "refused: the default";
  Set(kTrigTvStandard, 3);
  EXPECT_EQ(TrigInt(kTrigTvStandard), 3);
  // The secondary chip keeps the fine holdoff.
  EXPECT_DOUBLE_EQ(GetDefaultValue(TrigControl(kTrigHoldoffTime)), 5e-8);
}

TEST_F(TriggerModel, AResetToDefaultsReportsTheRangeMinimum) {
  Start(kVelmar);
  sControl* min = TrigControl(kTrigPatternRangeMin);
  const double def = GetDefaultValue(min);
  ASSERT_DOUBLE_EQ(D(min), def);
  // The shadow comes back to the default, the current value differs by 1 ns: a change.
  ResetGroup(kGroupTrigger, 0);
  int32_t count = 0;
  const sControlSlot* slots = GetGroupSlots(kGroupTrigger, &count);
  bool pending = false;
  for (int32_t i = 0; i < count; ++i)
    if (slots[i].control == min) pending = slots[i].pending != 0;
  EXPECT_TRUE(pending);
  UpdateControls(0, 44);
  EXPECT_DOUBLE_EQ(D(min), def);
  EXPECT_GT(driver_.Count("Apply"), 0) << "its links reprogram the trigger";
}

TEST_F(TriggerModel, TheExternalInputAsChannelFourCarriesItsDisplayCode) {
  Start(kKandorTwoChannel);
  ASSERT_TRUE(g_InstrumentInfo.HasExtTriggerChannel());
  for (int32_t id : {kTrigEdgeSource, kTrigTvSource, kTrigClockSource}) {
    SCOPED_TRACE(id);
    ASSERT_NE(Entry(id, 3), nullptr);
    EXPECT_EQ(Entry(id, 3)->word, 0x2037);
    EXPECT_EQ(Entry(id, 0)->word, 0x2015);
  }
  EXPECT_STREQ(*Entry(kTrigClockSource, 3)->name, "aux");
}

TEST_F(TriggerModel, SensitivityByFamily) {
  struct Case {
    int32_t model;
    const char* zeroName;
    int32_t allowed, refused;
  };
  for (const Case& c : {Case{kVelmar, "low", 3, 1}}) {
    Start(c.model);
    ASSERT_TRUE(g_InstrumentInfo.IsVelmarModel());
    Set(kTrigSensitivity, c.allowed);
    EXPECT_EQ(TrigInt(kTrigSensitivity), c.allowed);
    Set(kTrigSensitivity, c.refused);
    EXPECT_EQ(TrigInt(kTrigSensitivity), 0) << "refused: the default";
    EXPECT_STREQ(*Entry(kTrigSensitivity, 0)->name, c.zeroName);
  }
}

TEST_F(TriggerModel, KandorSensitivityIsNormalOrNoiseReject) {
  Start(kKandorFourChannel);
  Set(kTrigSensitivity, 1);
  EXPECT_EQ(TrigInt(kTrigSensitivity), 1);
  Set(kTrigSensitivity, 3);
  EXPECT_EQ(TrigInt(kTrigSensitivity), 0);
  EXPECT_STREQ(*Entry(kTrigSensitivity, 0)->name, "normal");
}

// ---- modes and limits

TEST_F(TriggerModel, AutoTriggerTimeOut) {
  Start(kVelmar);
  SetControlNumber(kGroupTimebase, kTbScale, 1e-3);
  UpdateControls(0, 44);
  ASSERT_NEAR(GetControlDouble(kGroupTimebase, kTbScale), 1e-3, 1e-9);
  Set(kTrigMode, 0);
  Set(kTrigHoldoffKind, 0);
  SetTime(kTrigHoldoffTime, 1e-3);
  Set(kTrigSweep, 2);
  const Call* c = driver_.Last("SetAutoTrigger");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->a, 2);
  EXPECT_NEAR(c->x, 0.026, 1e-7);
  EXPECT_EQ(AutoTriggerOverrideState().type, 1);

  // Holdoff by events: the time-out starts from 0.02 s.
  Set(kTrigHoldoffKind, 1);
  c = driver_.Last("SetAutoTrigger");
  EXPECT_NEAR(c->x, 0.025, 1e-7);

  // Triggered: auto trigger off.
  Set(kTrigSweep, 0);
  EXPECT_EQ(driver_.Last("SetAutoTrigger")->a, 0);
  EXPECT_EQ(AutoTriggerOverrideState().type, 0);
}

TEST_F(TriggerModel, LeavingSinglePressesRun) {
  Start(kVelmar);
  struct Step {
    int32_t sweep;
    int32_t runs, stops;
  };
  // Auto -> Single (Stop) -> Triggered (Run) -> Auto (nothing) -> Single (Stop) -> Auto (Run).
  const Step steps[] = {{1, 0, 1}, {0, 1, 0}, {2, 0, 0}, {1, 0, 1}, {2, 1, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.sweep);
    Notifies().clear();
    Set(kTrigSweep, s.sweep);
    EXPECT_EQ(CountNotifies(kGroupRunActions, 0), s.runs);
    EXPECT_EQ(CountNotifies(kGroupRunActions, 1), s.stops);
    if (FindControl(1, 0)) {
      EXPECT_EQ(GetControlInt(1, 0), s.sweep == 1 ? 1 : 0);
    }
  }
}

TEST_F(TriggerModel, VelmarWidthsRoundToTheFineOrHalfNanosecondStep) {
  Start(kVelmar);
  Set(kTrigMode, 1);  // glitch
  struct Case {
    double in, stored, resolution;
  };
  const Case cases[] = {
      {5.04e-9, 5.0e-9, 1e-10},
      {15.26e-9, 15.5e-9, 5e-10},
      // From 2e-8 - 1e-10 on the width rule leaves the value and gives it the coarse resolution;
      // the ordinary apply then rounds it to that resolution.
      {19.95e-9, 2e-8, 1e-8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    SetTime(kTrigWidth, c.in);
    EXPECT_NEAR(TrigDouble(kTrigWidth), c.stored, 1e-15);
    EXPECT_DOUBLE_EQ(Resolution(kTrigWidth), c.resolution);
    const Call* w = driver_.Last("SetWidthTime");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x, c.stored, 1e-15);
    EXPECT_EQ(w->a, 1) << "glitch widths are upper bounds";
  }
}

TEST_F(TriggerModel, TheRangeMinimumPushesTheMaximum) {
  Start(kVelmar);
  SetTime(kTrigPatternRangeMax, 6e-8);
  SetTime(kTrigPatternRangeMin, 8e-8);
  EXPECT_GT(TrigDouble(kTrigPatternRangeMax), TrigDouble(kTrigPatternRangeMin));
  SetTime(kTrigPatternRangeMax, 4e-8);
  EXPECT_LT(TrigDouble(kTrigPatternRangeMin), TrigDouble(kTrigPatternRangeMax));
}

TEST_F(TriggerModel, ThePatternSubModeClearsTheClockAndItsEdges) {
  Start(kVelmar);
  Set(kTrigMode, 2);
  Set(kTrigAdvSelect, 2);  // delay
  EXPECT_EQ(TrigInt(kTrigAdvMode), 2);
  EXPECT_EQ(driver_.Last("SetMode")->b, 2);
  Set(kTrigClockSource, 1);
  Set(kTrigFirstPattern + 1, 3);  // channel 2 rising: the clock
  Set(kTrigAdvSelect, 0);
  EXPECT_EQ(TrigInt(kTrigAdvMode), 1) << "with a clock, pattern/state is the state sub-mode";
  // The pattern sub-mode itself drops the clock and every edge.
  Set(kTrigAdvMode, 0);
  EXPECT_EQ(TrigInt(kTrigClockSource), 36);
  EXPECT_EQ(TrigInt(kTrigFirstPattern + 1), 2);
  EXPECT_EQ(GetCurrentTrigSource(), -1);
}

TEST_F(TriggerModel, TheSourceKeyStepsThroughTheListedSources) {
  struct Case {
    int32_t model, mode, from;
    std::vector<int32_t> steps;
  };
  // Four channels: 1-2-3-4-aux-line-1; glitch mode goes from channel 4 back to channel 1, and the
  // glitch list has no external input, so the step passes over it.
  const Case cases[] = {{kKandorFourChannel, 0, 0, {1, 2, 3, 36, 37, 0}},
                        {kKandorFourChannel, 1, 2, {3, 0}}};
  for (const Case& c : cases) {
    Start(c.model);
    Set(kTrigMode, c.mode);
    const int32_t id = c.mode == 0 ? kTrigEdgeSource : kTrigGlitchSource;
    Set(id, c.from);
    for (int32_t expected : c.steps) {
      SetI(TrigControl(kTrigKeySource), 1);
      UpdateControls(0, 44);
      EXPECT_EQ(TrigInt(id), expected);
    }
  }
}

TEST_F(TriggerModel, TheSourceKeyGivesUpWhenNothingElseIsListed) {
  Start(kKandorTwoChannel);
  Set(kTrigMode, 1);
  Set(kTrigGlitchSource, 0);
  g_TriggerCapableSources = sSignalSet(38, 0);  // only channel 1 left
  SetI(TrigControl(kTrigKeySource), 1);
  UpdateControls(0, 44);
  EXPECT_EQ(TrigInt(kTrigGlitchSource), 0);
}

TEST_F(TriggerModel, SourcesOutsideTheirListChangeNothing) {
  Start(kVelmar);
  Set(kTrigEdgeSource, 1);
  for (int32_t bad : {-7, 38, 40, 1000}) {
    SCOPED_TRACE(bad);
    Set(kTrigEdgeSource, bad);
    EXPECT_EQ(TrigInt(kTrigEdgeSource), 1) << "a refused source keeps the previous one";
  }
}

// ---- services

TEST_F(TriggerModel, SetEdgeTriggerWritesTheEdgeSettings) {
  Start(kVelmar);
  SetControlIntById(ChannelGroup(0), kChSlope, 0);
  SetControlNumber(ChannelGroup(0), kChLevel, 0.25);
  Set(kTrigExtSlope, 0);
  Set(kTrigMode, 1);
  Set(kTrigHoldoffKind, 1);
  UpdateControls(0, 44);
  const double level = GetControlDouble(ChannelGroup(0), kChLevel);

  SetEdgeTrigger(37, 1, 1.5f, 0, 3);
  UpdateControls(0, 44);
  EXPECT_EQ(TrigInt(kTrigMode), 0);
  EXPECT_EQ(TrigInt(kTrigEdgeSource), 37);
  EXPECT_EQ(TrigInt(kTrigSweep), 0);
  EXPECT_EQ(TrigInt(kTrigSensitivity), 3);
  EXPECT_EQ(TrigInt(kTrigHoldoffKind), 0);
  EXPECT_DOUBLE_EQ(TrigDouble(kTrigHoldoffTime), 8e-8) << "the default without the secondary chip";
  // No slope or level anywhere.
  EXPECT_EQ(GetControlInt(ChannelGroup(0), kChSlope), 0);
  EXPECT_DOUBLE_EQ(GetControlDouble(ChannelGroup(0), kChLevel), level);
  EXPECT_EQ(TrigInt(kTrigExtSlope), 0);

  SetEdgeTrigger(0, 1, 0.5f, 2, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(TrigInt(kTrigEdgeSource), 0);
  EXPECT_EQ(GetControlInt(ChannelGroup(0), kChSlope), 1);
  EXPECT_NEAR(GetControlDouble(ChannelGroup(0), kChLevel), 0.5, 1e-6);
}

TEST_F(TriggerModel, SetEdgeTriggerOnADigitalSourceWritesItsSlopeOnly) {
  Start(kKandorMixed);
  ASSERT_TRUE(g_InstrumentInfo.IsMixedSignal());
  g_TriggerCapableSources.Add(4).Add(5);
  NotifyGroupInit(kGroupTrigger);  // the digital level source's choices follow
  ASSERT_NE(FindControl(kGroupDigital, 35), nullptr);
  SetControlIntById(kGroupDigital, 35, 0);
  UpdateControls(0, 44);
  const double level0 = GetControlDouble(ChannelGroup(0), kChLevel);
  SetEdgeTrigger(5, 1, 2.0f, 0, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(TrigInt(kTrigEdgeSource), 5);
  EXPECT_EQ(GetControlInt(kGroupDigital, 35), 1);
  EXPECT_DOUBLE_EQ(GetControlDouble(ChannelGroup(0), kChLevel), level0);
  EXPECT_EQ(TrigInt(kTrigKnobLevel), 14);
  EXPECT_EQ(TrigInt(kTrigDigitalLevelSource), 5);
}

TEST_F(TriggerModel, TheCurrentSourceByModeAndSubMode) {
  Start(kVelmar);
  Set(kTrigViolSource, 2);
  Set(kTrigClockSourceSH, 1);
  Set(kTrigDelaySource, 3);
  Set(kTrigMode, 2);
  struct Case {
    int32_t sub, type, shMode, source;
    bool dual2;
  };
  const Case cases[] = {
      {0, 1, 2, -1, false},  // pattern
      {1, 1, 2, 36, false},  // state without a clock: 36
      {2, 1, 2, 3, false},   // delay
      {3, 1, 0, 1, true},    // setup time: the clock
      {3, 1, 1, 2, true},    // hold time: the data
      {3, 1, 2, 2, true},    // setup and hold: the data
      {3, 2, 2, 2, true},    // transition
      {3, 3, 2, 2, false},   // pulse width: one level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sub << "/" << c.type << "/" << c.shMode);
    Set(kTrigViolType, c.type);
    Set(kTrigSetupHoldMode, c.shMode);
    *TrigControl(kTrigAdvMode)->value->oneofn.current = c.sub;
    EXPECT_EQ(GetCurrentTrigSource(), c.source);
    EXPECT_EQ(UsesDualTrigLevels(2), c.dual2);
    EXPECT_FALSE(UsesDualTrigLevels(0));
  }
  Set(kTrigMode, 0);
  EXPECT_FALSE(UsesDualTrigLevels(2)) << "outside advanced mode";
}

TEST_F(TriggerModel, LevelIndexes) {
  Start(kVelmar);
  struct Case {
    int32_t index, source, role;
  };
  const Case cases[] = {{0, 0, 0},  {3, 3, 0},   {4, 0, 2},   {7, 3, 2},  {9, 1, 1},
                        {11, 3, 1}, {12, 36, 0}, {13, 37, 0}, {14, 4, 0}, {-5, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(GetLevelIndexSource(c.index), c.source);
    EXPECT_EQ(GetLevelIndexRole(c.index), c.role);
  }
}

TEST_F(TriggerModel, TheSerialTriggerAsksForTwoHundredSamplesPerBit) {
  static cAcqSmplRate table;
  // Ladder rates 1, 2, 4 and 5 GSa/s.
  const int32_t indices[] = {47, 48, 49, 50};
  table.SetAllowedRates(indices, 4);
  struct Rates : cAcqSettingsNeighbours {
    const cAcqSmplRate* RateTable(int32_t) override { return &table; }
  };
  InstallAcqSettingsNeighbours(std::make_unique<Rates>());
  Start(kVelmar);
  ASSERT_FLOAT_EQ(RateLadderAt(48), 2e9f);
  SetTime(kTrigSerialBitTime, 1e-7);
  EXPECT_FLOAT_EQ(GetSerialSampleRate(), 4e9f) << "the first rate above 2e9";
  SetTime(kTrigSerialBitTime, 1.01e-7);
  EXPECT_FLOAT_EQ(GetSerialSampleRate(), 2e9f);
  InstallAcqSettingsNeighbours(nullptr);
}

}  // namespace

namespace {
// The self-test dialog hides the diagnostics' text panel through the trigger services.
TEST(TriggerServices, HideDiagTextPanelHidesTheDiagnosticsWindow) {
  HideDiagTextPanel();  // before start-up: no panel, nothing happens
  InitTextWins();
  ASSERT_NE(g_pDiagTextPanel, nullptr);
  ShowTextWin(g_pDiagTextPanel);
  ASSERT_FALSE(IsTextWinHidden(g_pDiagTextPanel));
  HideDiagTextPanel();
  EXPECT_TRUE(IsTextWinHidden(g_pDiagTextPanel));
}
}  // namespace
