// The hardware-assisted autoscale search against scripted chips: the analog chips' activity
// monitors give the lowest and highest ADC code of a signal at the channel's present scale and
// offset, the digital chip's gives which channels were low, high or both at the pods' present
// thresholds, and the primary trigger chip latches when the external level lies inside the
// external signal. The readings reach the search through the memory-controller debug controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_factory.h"
#include "acquisition/front_end.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_util.h"
#include "hardware/memctl/tests/quillon_test_rig.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_bulk.h"
#include "settings/digital_pods.h"
#include "settings/hw_autoscale.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace hw_autoscale_search_test {

using namespace settings_test;

struct Swing {
  float low, high;  // equal for a level that does not move
};

// A channel whose codes follow a rule of its own instead of a signal.
using CodeRule = bool (*)(int32_t n, uint16_t* word);

struct Bench {
  Swing analog[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  CodeRule rule[4] = {};
  int captureReads[4] = {};
  Swing digital[16];  // channels D0-D15 (pods 1 and 2)
  Swing ext{-100, -100};
  std::vector<double> extLevels;  // the external level at each latch read
  Bench() {
    for (Swing& s : digital) s = {0, 0};
  }
};
Bench* g_bench = nullptr;

double Scale(int32_t n) { return GetControlDouble(ChannelGroup(n), kChScale); }
double Offset(int32_t n) { return GetControlDouble(ChannelGroup(n), kChOffset); }

uint16_t Code(int32_t n, double v) {
  const double c = std::lround(127 + (v - Offset(n)) / Scale(n) * 32);
  return static_cast<uint16_t>(std::clamp(c, 0.0, 255.0));
}

// The voltage that gives ADC code c on channel n now.
float VoltsAtCode(int32_t n, int32_t c) {
  return static_cast<float>(Offset(n) + (c - 127) * Scale(n) / 32);
}

bool ReadCapture(int32_t slot, int32_t input, uint16_t* w) {
  if (input != 0 || slot > 3) return false;
  ++g_bench->captureReads[slot];
  if (g_bench->rule[slot]) return g_bench->rule[slot](slot, w);
  const Swing& s = g_bench->analog[slot];
  *w = static_cast<uint16_t>(Code(slot, s.high) << 8 | Code(slot, s.low));
  return true;
}

bool ReadActivity(int32_t slot, uint32_t* w) {
  if (slot != kQuillonFirstDigitalSlot) return false;
  uint32_t word = 0;
  for (int32_t i = 0; i < 16; ++i) {
    const double t = GetControlDouble(PodGroup(i / 8), kPodThresholdValue);
    const Swing& s = g_bench->digital[i];
    if (s.low < t) word |= 1u << i;
    if (s.high >= t) word |= 1u << (16 + i);
  }
  *w = word;
  return true;
}

// The memory-controller chips of the bench: the analog chips' capture registers, the digital
// chips' activity words and an empty read-out activity, as their register windows answer them.
bool BenchRegisters(int32_t slot, uint32_t chip, uint32_t, uint32_t* v) {
  uint16_t w16 = 0;
  uint32_t w32 = 0;
  switch (chip) {
    case 508:
      if (!ReadCapture(slot, 0, &w16)) return false;
      *v = w16;
      return true;
    case 504:
    case 506:
      if (!ReadActivity(slot, &w32)) return false;
      *v = chip == 504 ? quillon_test::InterleaveBits(w32) & 0xFFFF
                       : quillon_test::InterleaveBits(w32) >> 16;
      return true;
    case 32:
      *v = 0;
      return true;
    default:
      return false;
  }
}

class ExtChip : public cVexIIIF {
 public:
  int32_t IsTriggerLatched() override {
    const double level = GetControlDouble(kGroupTrigger, 104);
    g_bench->extLevels.push_back(level);
    return g_bench->ext.low < level && level < g_bench->ext.high ? 1 : 0;
  }
};
ExtChip g_extChip;

// Inputs whose full-scale range reaches from 16 mV to 80 V.
class WideRangeFrontEnd : public cChannelFrontEndOps {
 public:
  sChannelRangeLimits RangeLimits(int32_t) override { return {0.016f, 80.0f, 0.001f}; }
};

class HwAutoscaleSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bench = &bench_;
    g_InstrumentInfo.SetForcedModelId(17);  // four channels, two pods
    g_InstrumentInfo.SelectModel();
    g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
    g_CmdSwitches.krn = 1;
    InstallChannelFrontEndOps(std::make_unique<WideRangeFrontEnd>());
    CreateFrontEnds();
    g_EverInstalledChannels = sSignalSet(38, 37);
    BuildChannelSets();

    rig_ = std::make_unique<quillon_test::cRig>(std::vector<int32_t>{0, 1, 2, 3, 4, 5}, nullptr,
                                                &BenchRegisters);
    PrimaryTriggerChip().SetChipIF(&g_extChip);

    InstallQuillonDebugGroup();
    StartDatabase();
    TestSettingsNeighbours().digitalChannels = true;
    // The trigger group's source and external level.
    std::vector<int32_t> sources;
    for (int32_t i = 0; i <= 55; ++i) sources.push_back(i);
    kit_.OneOfN(kGroupTrigger, 0, {0, 1, 2, 3}, 2, 2);
    kit_.OneOfN(kGroupTrigger, 2, {0, 1}, 0, 0);
    kit_.OneOfN(kGroupTrigger, 6, {0, 1}, 0, 0);
    kit_.OneOfN(kGroupTrigger, 7, sources, 0, 0);
    kit_.OneOfN(kGroupTrigger, 103, {0, 1}, 1, 1);
    kit_.Double(kGroupTrigger, 104, -8, 8, 0.001, 5.0);
    kit_.Install();
    // Every test starts from the channels' default settings, whatever an earlier search left.
    for (int32_t n = 0; n < 4; ++n) ResetGroup(ChannelGroup(n), 0);
    UpdateControls(0, 44);
    RefreshAutoscaleSets(0);
    g_pDigitalAutoscale->Reset();
  }
  void TearDown() override {
    InstallChannelFrontEndOps(nullptr);
    rig_.reset();
    AutoTriggerOverrideState() = sAutoTriggerOverride{};
    PrimaryTriggerChip().SetChipIF(nullptr);
    DeleteFrontEnds();
    g_CmdSwitches.krn = 0;
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    g_bench = nullptr;
  }

  int32_t Run() { return g_pDigitalAutoscale->Run(sSignalSet(36)); }

  // The distinct external levels the search set after its first reading.
  std::vector<double> ExtLevelsTried() const {
    std::vector<double> out;
    for (double l : bench_.extLevels)
      if (l != 5.0 && (out.empty() || std::fabs(out.back() - l) > 1e-6)) out.push_back(l);
    return out;
  }

  Bench bench_;
  std::unique_ptr<quillon_test::cRig> rig_;
  Kit kit_;
};

struct CodeSpan {
  int32_t min, max;
};
class HwAutoscaleSettle : public HwAutoscaleSearch,
                          public ::testing::WithParamInterface<CodeSpan> {};

TEST_P(HwAutoscaleSettle, CodesInsideTheSettlingWindowSettleInTheFirstRound) {
  const CodeSpan c = GetParam();
  const double before = Scale(0);
  bench_.analog[0] = {VoltsAtCode(0, c.min), VoltsAtCode(0, c.max)};
  Run();
  EXPECT_TRUE(gHwAnalogSettled.Contains(0));
  EXPECT_TRUE(gHwAnalogFound.Contains(0));
  EXPECT_EQ(bench_.captureReads[0], 2) << "one round, two readings";
  // Only a small correction: the swing then fills six divisions.
  EXPECT_NEAR(Scale(0) / before, (c.max - c.min) / 192.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Codes, HwAutoscaleSettle,
                         ::testing::Values(CodeSpan{32, 224}, CodeSpan{17, 239}, CodeSpan{47, 209},
                                           CodeSpan{20, 230}),
                         [](const ::testing::TestParamInfo<CodeSpan>& i) {
                           return "From" + std::to_string(i.param.min) + "To" +
                                  std::to_string(i.param.max);
                         });

TEST_F(HwAutoscaleSearch, DcLevelAwayFromZeroIsReportedAsDcAndNothingIsFound) {
  bench_.analog[1] = {0.9f, 0.9f};
  bench_.analog[2] = {0.0f, 0.0f};
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(gHwAnalogDc.Contains(1));
  EXPECT_FALSE(gHwAnalogFound.Contains(1));
  EXPECT_FALSE(gHwAnalogDc.Contains(2));
  EXPECT_FALSE(gHwAnalogFound.Contains(2));
  // The channel came down to the search's smallest scale with the level at the screen centre.
  EXPECT_NEAR(Scale(1), 0.01, 1e-6);
  EXPECT_NEAR(Offset(1), 0.9, 0.01);
}

TEST_F(HwAutoscaleSearch, ExternalInputIsTriedAtTheLogicFamilyLevelsInOrder) {
  Run();
  const std::vector<double> expected{1.4, 2.5, 1.65, 1.25, -1.3, 3.7};
  const std::vector<double> tried = ExtLevelsTried();
  ASSERT_EQ(tried.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(tried[i], expected[i], 1e-5);
  EXPECT_TRUE(gHwExtFound.IsEmpty());
}

TEST_F(HwAutoscaleSearch, ExternalInputKeepsTheFirstLevelAtWhichItLatches) {
  bench_.ext = {2.0f, 3.0f};
  EXPECT_EQ(Run(), 1);  // a trigger alone is no signal
  EXPECT_TRUE(gHwExtFound.Contains(kExternalTriggerSource));
  const std::vector<double> tried = ExtLevelsTried();
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_NEAR(tried.back(), 2.5, 1e-5);
  EXPECT_NEAR(GetControlDouble(kGroupTrigger, 104), 2.5, 1e-5);
  EXPECT_EQ(GetControlInt(kGroupTrigger, 7), kExternalTriggerSource);
}

TEST_F(HwAutoscaleSearch, PodOutcomesAndTheDigitalChannelsShown) {
  // Pod 1: D0-D3 toggle at the present TTL threshold, D4-D7 are not connected. Pod 2: nothing.
  for (int i = 0; i < 4; ++i) bench_.digital[i] = {0.0f, 3.3f};
  SetControlIntById(PodGroup(1), kPodThresholdMode, THRESH_MODE_2_5_CMOS);
  UpdateControls(0, 44);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_pDigitalAutoscale->pods[0].state, FINAL_STATE);
  EXPECT_EQ(g_pDigitalAutoscale->pods[1].state, NO_SIG_EARLY_OUT);
  EXPECT_EQ(gHwPodsDone, sSignalSet(4, 0));
  EXPECT_EQ(gHwDigitalToggling, sSignalSet(36, 4, 7));
  EXPECT_EQ(gHwDigitalShown, sSignalSet(36, 4, 7));
  EXPECT_EQ(gHwPodsToggling, sSignalSet(4, 0));
  // The toggling channels are shown, the others not.
  EXPECT_EQ(GetControlInt(kGroupDigital, 0), 1);
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState + k) >= 2, k < 4) << k;
  // The pod that found nothing gets its threshold mode back; the done pod keeps TTL.
  EXPECT_EQ(GetControlInt(PodGroup(1), kPodThresholdMode), THRESH_MODE_2_5_CMOS);
  EXPECT_NEAR(GetControlDouble(PodGroup(1), kPodThresholdValue), 1.25, 1e-5);
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodThresholdMode), THRESH_MODE_TTL);
}

TEST_F(HwAutoscaleSearch, StaticChannelsAreShownOnlyAtTheirPodsExpectedLevel) {
  // Pod 1 at TTL: D0 toggles, D1 stays at a logic high, D2 sits at 0 V as an open input does.
  bench_.digital[0] = {0.0f, 3.3f};
  bench_.digital[1] = {3.3f, 3.3f};
  // Pod 2 at ECL: D8 toggles, D9 stays at the ECL low, D10 sits at 0 V (above an ECL threshold).
  bench_.digital[8] = {-1.8f, -0.8f};
  bench_.digital[9] = {-1.7f, -1.7f};
  SetControlIntById(PodGroup(1), kPodThresholdMode, THRESH_MODE_ECL);
  UpdateControls(0, 44);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(gHwPodsDone, sSignalSet(4, 0, 1));
  EXPECT_EQ(gHwDigitalToggling, sSignalSet(36, 4).Add(12));
  EXPECT_EQ(gHwDigitalStatic, sSignalSet(36, 5).Add(13));
  EXPECT_EQ(gHwDigitalShown, sSignalSet(36, 4, 5).Add(12).Add(13));
  EXPECT_LT(GetControlInt(PodGroup(0), kPodFirstChannelState + 2), 2);  // off
  EXPECT_LT(GetControlInt(PodGroup(1), kPodFirstChannelState + 2), 2);
  EXPECT_GE(GetControlInt(PodGroup(1), kPodFirstChannelState + 1), 2);
}

TEST_F(HwAutoscaleSearch, PodSearchWritesItsThresholdOrGivesUpOnASmallSwing) {
  // Pod 1 swings 0.4-3.0 V, below its PECL threshold; pod 2 only 0.9-1.2 V.
  for (int i = 0; i < 8; ++i) bench_.digital[i] = {0.4f, 3.0f};
  for (int i = 8; i < 16; ++i) bench_.digital[i] = {0.9f, 1.2f};
  SetControlIntById(PodGroup(0), kPodThresholdMode, THRESH_MODE_PECL);
  UpdateControls(0, 44);
  Run();
  EXPECT_EQ(g_pDigitalAutoscale->pods[0].state, FINAL_STATE);
  EXPECT_EQ(g_pDigitalAutoscale->pods[1].state, SIG_TOO_SMALL);
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodThresholdMode), THRESH_MODE_VAR);
  EXPECT_NEAR(GetControlDouble(PodGroup(0), kPodThresholdValue), 1.7, 0.2);
  EXPECT_EQ(gHwDigitalToggling, sSignalSet(36, 4, 11));
}

// Bottom-clipped at the small scale, a tiny swing at the large one: the scale jumps between the
// two for ever.
bool Oscillate(int32_t n, uint16_t* w) {
  *w = Scale(n) < 2.0 ? (100 << 8 | 0) : (129 << 8 | 125);
  return true;
}

TEST_F(HwAutoscaleSearch, ChannelThatNeverSettlesIsGivenUpAfterTwentyRounds) {
  bench_.rule[3] = Oscillate;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(bench_.captureReads[3], 2 * kHwAutoscaleRounds);
  for (const sSignalSet* s : {&gHwAnalogFound, &gHwAnalogDc, &gHwAnalogSettled, &gHwAnalogSmall})
    EXPECT_FALSE(s->Contains(3));
}

TEST_F(HwAutoscaleSearch, ChannelThatCannotBeReadKeepsItsSettingsAndOthersGoOn) {
  rig_->vars.windows[0] = nullptr;  // channel 0's chip is not mapped: it cannot be read
  bench_.analog[1] = {VoltsAtCode(1, 32), VoltsAtCode(1, 224)};
  const double scale0 = Scale(0), offset0 = Offset(0);
  Run();
  EXPECT_TRUE(gHwAnalogSettled.Contains(1));
  EXPECT_FALSE(gHwAnalogFound.Contains(0));
  EXPECT_FALSE(gHwAnalogDc.Contains(0));
  EXPECT_EQ(bench_.captureReads[0], 0);  // its register was never touched
  EXPECT_GT(bench_.captureReads[1], 0);
  EXPECT_DOUBLE_EQ(Scale(0), scale0);
  EXPECT_DOUBLE_EQ(Offset(0), offset0);
}

TEST_F(HwAutoscaleSearch, PodsAreNotSteppedOnAStateWordThatCannotBeRead) {
  for (int i = 0; i < 8; ++i) bench_.digital[i] = {0.4f, 3.0f};
  SetControlIntById(PodGroup(0), kPodThresholdMode, THRESH_MODE_PECL);
  UpdateControls(0, 44);
  rig_->vars.windows[4] = nullptr;  // the pod's chip cannot be read
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(g_pDigitalAutoscale->pods[0].state, TRIG_AT_PRESENT_THRES);
  EXPECT_TRUE(gHwPodsDone.IsEmpty());
  // The pod keeps its logic family.
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodThresholdMode), THRESH_MODE_PECL);
  EXPECT_NEAR(GetControlDouble(PodGroup(0), kPodThresholdValue), 3.7, 1e-5);
}

TEST_F(HwAutoscaleSearch, SavedChannelSettingsComeBackForChannelsNotFound) {
  g_pDigitalAutoscale->SaveChannelSettings();
  const double scale2 = Scale(2);
  bench_.analog[0] = {VoltsAtCode(0, 32), VoltsAtCode(0, 224)};
  Run();
  EXPECT_NE(Scale(2), scale2);  // searched down to nothing
  g_pDigitalAutoscale->RestoreUnfoundChannels(gHwAnalogFound);
  UpdateControls(0, 44);
  EXPECT_DOUBLE_EQ(Scale(2), scale2);
}

}  // namespace hw_autoscale_search_test

namespace hw_autoscale_search_test {

struct NoRecordArrives : cAutoscaleNeighbours {
  int32_t Digitize() override { return 1; }
};

// The whole autoscale takes the hardware-assisted path on this instrument.
class HwAutoscaleWhole : public HwAutoscaleSearch {
 protected:
  void SetUp() override {
    HwAutoscaleSearch::SetUp();
    // No record arrives for the horizontal search: the range stays the one from the period.
    InstallAutoscaleNeighbours(std::make_unique<NoRecordArrives>());
  }
  void TearDown() override {
    InstallAutoscaleNeighbours(nullptr);
    HwAutoscaleSearch::TearDown();
  }
};

TEST_F(HwAutoscaleWhole, SignalOnAChannelIsFoundAndBecomesTheTrigger) {
  ASSERT_EQ(IsHardwareAutoscaleAvailable(), 1);
  bench_.analog[1] = {VoltsAtCode(1, 40), VoltsAtCode(1, 210)};
  EXPECT_EQ(Autoscale(), 0);
  EXPECT_EQ(gHwAnalogSettled, sSignalSet(36, 1));
  EXPECT_EQ(GetControlInt(kGroupTrigger, 7), 1);
  EXPECT_TRUE(g_DisplayedChannels.Contains(1));
  EXPECT_EQ(g_pDigitalAutoscale->IsActive(), 0);
}

TEST_F(HwAutoscaleWhole, NothingConnectedFindsNothing) {
  EXPECT_EQ(Autoscale(), 1);
  EXPECT_TRUE(gHwAnalogFound.IsEmpty());
  EXPECT_TRUE(gHwPodsDone.IsEmpty());
  EXPECT_EQ(g_pDigitalAutoscale->IsActive(), 0);
}

}  // namespace hw_autoscale_search_test
