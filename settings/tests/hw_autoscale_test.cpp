// The steps of the hardware-assisted autoscale on their own: rescaling an analog channel from
// its last ADC codes, the digital state word, the trigger choice after the search, the trigger
// period from the secondary trigger chip's counters, and the horizontal search by measurement
// with a scripted measurement engine. (The whole search against scripted memory-controller chips
// is tested with the memory controller.)
#include "settings/hw_autoscale.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "acquisition/acq_factory.h"
#include "acquisition/front_end.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "measure/measure_engine_if.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"

namespace hw_autoscale_test {

using namespace settings_test;

double Scale(int32_t n) { return GetControlDouble(ChannelGroup(n), kChScale); }
double Offset(int32_t n) { return GetControlDouble(ChannelGroup(n), kChOffset); }

// Inputs whose full-scale range reaches from 16 mV to 80 V.
class WideRangeFrontEnd : public cChannelFrontEndOps {
 public:
  sChannelRangeLimits RangeLimits(int32_t) override { return {0.016f, 80.0f, 0.001f}; }
};

class HwAutoscale : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallChannelFrontEndOps(std::make_unique<WideRangeFrontEnd>());
    InstallHwAutoscaleNeighbours(nullptr);
    InstallMeasureEngineIF(nullptr);
    CreateFrontEnds();  // the channels' offset limits come from their front ends
    StartDatabase();
    std::vector<int32_t> sources;
    for (int32_t i = 0; i <= 55; ++i) sources.push_back(i);
    kit_.OneOfN(kGroupTrigger, 7, sources, 0, 0);
    kit_.Install();
    UpdateControls(0, 44);
    g_pDigitalAutoscale->Reset();
  }
  void TearDown() override {
    InstallChannelFrontEndOps(nullptr);
    InstallHwAutoscaleNeighbours(nullptr);
    InstallMeasureEngineIF(nullptr);
    InstallAutoscaleNeighbours(nullptr);
    DeleteFrontEnds();
    g_CmdSwitches.krn = 0;
  }
  // Channel n at scale s and offset o, with a reading of codes min..max.
  static void Reading(int32_t n, float s, float o, uint32_t min, uint32_t max) {
    SetChannelScaleOffset(n, 1, 8.0 * s, o);
    UpdateControls(0, 44);
    cDigitalAutoscale& a = *g_pDigitalAutoscale;
    a.minCode[n] = min;
    a.maxCode[n] = max;
    a.swing[n] = max - min;
    a.centre[n] = (max + min) / 2;
    const bool top = max > 253, bottom = min == 0;
    a.levelState[n] = top && bottom ? kLevelBothClipped
                      : top         ? kLevelTopClipped
                      : bottom      ? kLevelBottomClipped
                                    : kLevelInRange;
  }
  Kit kit_;
};

TEST_F(HwAutoscale, ChannelResultsFromTheirCodes) {
  struct {
    const char* what;
    float scale, offset;
    uint32_t min, max;
    int32_t result;
  } cases[] = {
      {"inside the settling window", 1.0f, 0.0f, 32, 224, kHwChannelSettled},
      {"flat at 0 V", 0.01f, 0.0f, 126, 128, kHwChannelNoSignal},
      {"flat a volt away from 0 V", 0.01f, 0.9f, 126, 128, kHwChannelDc},
      {"flat less than a division from 0 V", 0.01f, 0.005f, 126, 128, kHwChannelNoSignal},
      {"60 codes at the smallest scale", 0.002f, 0.0f, 97, 157, kHwChannelNoSignal},
      {"70 codes at the smallest scale", 0.002f, 0.0f, 80, 150, kHwChannelSmall},
      {"130 codes at the smallest scale", 0.002f, 0.0f, 60, 190, kHwChannelSettled},
      {"off centre", 0.1f, 0.0f, 180, 220, kHwChannelAdjusting},
  };
  for (const auto& c : cases) {
    Reading(0, c.scale, c.offset, c.min, c.max);
    EXPECT_EQ(AdjustChannelFromLevels(0), c.result) << c.what;
  }
}

TEST_F(HwAutoscale, ClippedReadingsOpenTheScaleAndMoveTheSignalOnScreen) {
  // Top clipped: eight times the scale, the signal's bottom three divisions below the centre.
  Reading(0, 0.1f, 0.0f, 64, 255);
  EXPECT_EQ(AdjustChannelFromLevels(0), kHwChannelAdjusting);
  UpdateControls(0, 44);
  EXPECT_NEAR(Scale(0), 0.8, 1e-6);
  EXPECT_NEAR(Offset(0), 0.1 * (64 - 127) / 32.0 + 3 * 0.8, 1e-4);
  // Bottom clipped: the signal's top three divisions above it.
  Reading(1, 0.1f, 0.0f, 0, 190);
  EXPECT_EQ(AdjustChannelFromLevels(1), kHwChannelAdjusting);
  UpdateControls(0, 44);
  EXPECT_NEAR(Scale(1), 0.8, 1e-6);
  EXPECT_NEAR(Offset(1), 0.1 * (190 - 127) / 32.0 - 3 * 0.8, 1e-4);
  // Both: halfway to the largest scale, the offset kept.
  Reading(2, 0.1f, 0.5f, 0, 255);
  AdjustChannelFromLevels(2);
  UpdateControls(0, 44);
  EXPECT_NEAR(Scale(2), (0.1 + 10.0) / 2, 1e-4);
  EXPECT_NEAR(Offset(2), 0.5, 1e-6);
  // In range but off centre: only the offset moves.
  Reading(3, 0.1f, 0.0f, 180, 220);
  AdjustChannelFromLevels(3);
  UpdateControls(0, 44);
  EXPECT_NEAR(Scale(3), 0.1, 1e-6);
  EXPECT_NEAR(Offset(3), 0.1 * 73 / 32.0, 1e-5);
  // A tiny swing at the centre: an eighth of the scale.
  Reading(3, 0.8f, 0.0f, 125, 129);
  AdjustChannelFromLevels(3);
  UpdateControls(0, 44);
  EXPECT_NEAR(Scale(3), 0.1, 1e-6);
}

TEST_F(HwAutoscale, SavedSettingsAndResetValues) {
  cDigitalAutoscale& a = *g_pDigitalAutoscale;
  a.Reset();
  EXPECT_EQ(a.IsActive(), 0);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(a.pods[p].state, FINAL_STATE);
    EXPECT_EQ(a.podSavedMode[p], 6);
  }
  EXPECT_EQ(a.savedSelections[0], 4);
  EXPECT_EQ(a.savedSelections[1], 5);
  EXPECT_EQ(a.savedSelections[2], 10);
  EXPECT_FLOAT_EQ(a.savedScale[2], 1.0f);
  EXPECT_FLOAT_EQ(a.staticLowLimit, -0.5f);
  EXPECT_TRUE(gHwAnalogFound.IsEmpty() && gHwExtCandidates.IsEmpty());
  a.SetActive(1);
  EXPECT_EQ(g_pDigitalAutoscale->IsActive(), 1);
  a.SetActive(0);
}

TEST_F(HwAutoscale, StateWordGivesTogglingAndStaticLevels) {
  static uint32_t word = 0;
  static bool fail = false;
  Kit debug;
  sControl* w = debug.Double(kGroupMemCtlDebug, 86, 0, 4294967295.0, 1, 0);
  w->flags |= kCtlQueryApply;
  w->apply = [](sControl*, sControlRequest* r) -> uint16_t {
    return (r->flags & kReqQuery) && fail ? kResultDeferred : kResultChanged;
  };
  static sControl* cell = w;
  debug.Momentary(kGroupMemCtlDebug, 97, [](sControl*, uint32_t) {
    *static_cast<double*>(cell->value->continuous.current) = word;
  });
  debug.Install();
  // D0 only seen low, D1 only high, D2 both, D3 neither (read as high).
  word = 0x1u | 0x20000u | 0x4u | 0x40000u;
  uint32_t toggling = 0, high = 0;
  ASSERT_EQ(ReadDigitalStateWord(&toggling, &high), 1);
  EXPECT_EQ(toggling, 0x4u);
  EXPECT_EQ(high, 0xFFFAu);
  fail = true;
  toggling = high = 7;
  EXPECT_EQ(ReadDigitalStateWord(&toggling, &high), 0);
  EXPECT_EQ(toggling, 7u);
  EXPECT_EQ(high, 7u);
}

TEST_F(HwAutoscale, TriggerChoiceFollowsThePriorityOfTheResults) {
  struct {
    sSignalSet ext, settled, small, podsToggling, shown;
    int32_t source;
  } cases[] = {
      {sSignalSet(128, 36), sSignalSet(36, 1), sSignalSet(36), sSignalSet(4), sSignalSet(36), 36},
      {sSignalSet(128), sSignalSet(36, 0, 2), sSignalSet(36, 3), sSignalSet(4), sSignalSet(36), 2},
      {sSignalSet(128), sSignalSet(36), sSignalSet(36, 1, 3), sSignalSet(4, 0), sSignalSet(36, 4), 3},
      {sSignalSet(128), sSignalSet(36), sSignalSet(36), sSignalSet(4, 1), sSignalSet(36, 4, 13), 13},
  };
  for (const auto& c : cases) {
    SetControlIntById(kGroupTrigger, 7, 0);
    gHwExtFound = c.ext;
    gHwAnalogSettled = c.settled;
    gHwAnalogSmall = c.small;
    gHwPodsToggling = c.podsToggling;
    gHwDigitalShown = c.shown;
    SetChannelScaleOffset(c.source & 3, 1, 8.0, 0.25);
    UpdateControls(0, 44);
    SelectTriggerAfterHardwareSearch();
    EXPECT_EQ(GetControlInt(kGroupTrigger, 7), c.source);
    if (c.source <= 3) {
      EXPECT_NEAR(GetControlDouble(ChannelGroup(c.source), kChLevel), 0.25, 1e-5);
    }
  }
}

constexpr uint64_t kFull = (uint64_t{1} << 36) - 1;
uint64_t g_events, g_time;
bool g_counterRead;

// The secondary trigger chip's counters read as the case sets them.
class ScriptedCounters : public cHwAutoscaleNeighbours {
 public:
  bool ReadTriggerCounters(uint64_t* e, uint64_t* t) override {
    *e = g_events;
    *t = g_time;
    return g_counterRead;
  }
};

TEST_F(HwAutoscale, TriggerPeriodFromTheSecondaryTriggerChipsCounters) {
  // Without the chip: 30 ms.
  EXPECT_DOUBLE_EQ(MeasureTriggerPeriod(), 0.03);
  g_CmdSwitches.krn = 1;
  InstallHwAutoscaleNeighbours(std::make_unique<ScriptedCounters>());
  struct {
    uint64_t events, time;
    bool read;
    double period;
  } cases[] = {
      {kFull - 50 + 3, kFull - 5000000 + 3, true, 1e-3},  // 50 triggers in 50 ms
      {kFull, kFull - 5000000, true, 0.03},                // no trigger counted
      {kFull - 50, kFull, true, 0.03},                     // the time counter did not run
      {kFull - 50, kFull - 5000000, false, 0.03},          // the chip could not be read
  };
  for (const auto& c : cases) {
    g_events = c.events;
    g_time = c.time;
    g_counterRead = c.read;
    EXPECT_NEAR(MeasureTriggerPeriod(), c.period, c.period * 1e-9);
  }
}

// ---- horizontal search

struct Script {
  std::map<std::pair<int32_t, int32_t>, sMeasurementResult> results;  // (definition, edge)
  std::vector<int32_t> digitize;  // results in turn (0 when used up)
  std::vector<int32_t> definitions;
} g_script;

// The digitize passes give the script's results in turn.
class ScriptedDigitize : public cAutoscaleNeighbours {
 public:
  int32_t Digitize() override {
    if (g_script.digitize.empty()) return 0;
    const int32_t r = g_script.digitize.front();
    g_script.digitize.erase(g_script.digitize.begin());
    return r;
  }
};

// The measurements give the script's results (by definition and edge) and are recorded.
class ScriptedEngine : public cMeasureEngineIF {
 public:
  void EvaluateMeasurement(int32_t d, int32_t, const sMeasureEvalSettings* s, sMeasurementResult* r,
                           sMeasurementSideResults*) override {
    g_script.definitions.push_back(d);
    const int32_t edge = d == kMeasDefTEdge && s ? s->edge : 0;
    auto it = g_script.results.find({d, edge});
    *r = it == g_script.results.end() ? sMeasurementResult{} : it->second;
  }
};

void InstallEngine() {
  g_script = Script{};
  InstallMeasureEngineIF(std::make_unique<ScriptedEngine>());
  InstallAutoscaleNeighbours(std::make_unique<ScriptedDigitize>());
}

double Range() { return 10 * GetControlDouble(kGroupTimebase, kTbScale); }

TEST_F(HwAutoscale, SquareWaveOnTheTriggerChannelShowsTwoAndAHalfPeriods) {
  InstallEngine();
  g_script.results[{kMeasDefPeriod, 0}] = {1e-3, 0};
  g_script.results[{kMeasDefDutyCycle, 0}] = {50, 0};
  SetControlIntById(kGroupTrigger, 7, 5);
  UpdateControls(0, 44);
  AutoscaleDigitalTimebase(sSignalSet(36, 4, 7));
  EXPECT_NEAR(Range(), 5e-3, 1e-9);
  EXPECT_NEAR(GetControlDouble(kGroupTimebase, kTbPosition), 0, 1e-12);
  // Only the trigger channel was measured.
  EXPECT_EQ(g_script.definitions, (std::vector<int32_t>{kMeasDefPeriod, kMeasDefDutyCycle}));
  EXPECT_EQ(GetControlInt(kGroupAcquisition, 6), 0);
}

TEST_F(HwAutoscale, SinglePulseIsShownByItsWidthAndCentredBetweenItsEdges) {
  InstallEngine();
  g_script.results[{kMeasDefPeriod, 0}] = {2e-6, kMeasStatusEdgeOnlyA};
  g_script.results[{kMeasDefMinusWidth, 0}] = {1e-6, 0};
  g_script.results[{kMeasDefTEdge, 2}] = {1e-6, 0};
  g_script.results[{kMeasDefTEdge, 3}] = {3e-6, 0};
  AutoscaleDigitalHorizontal(sSignalSet(36, 9));
  EXPECT_NEAR(Range(), 1e-5, 1e-12);
  EXPECT_NEAR(GetControlDouble(kGroupTimebase, kTbPosition), 1e-6, 1e-12);
}

TEST_F(HwAutoscale, FailedAcquisitionEndsTheHorizontalSearchAtOnce) {
  InstallEngine();
  g_script.digitize = {1};
  SetTimebaseState(1, 2e-3, 0);
  UpdateControls(0, 44);
  AutoscaleDigitalHorizontal(sSignalSet(36, 4, 5));
  EXPECT_TRUE(g_script.definitions.empty());
  EXPECT_NEAR(Range(), 2e-3, 1e-9);
  // The acquisition settings of its preparation stay as they were written.
  EXPECT_EQ(GetControlInt(kGroupAcquisition, 6), 1);
}

TEST_F(HwAutoscale, ExternalTriggerSearchesEveryChannelAndTakesTheShortestSpan) {
  InstallEngine();
  g_script.results[{kMeasDefPeriod, 0}] = {1e-6, 0};
  g_script.results[{kMeasDefDutyCycle, 0}] = {50, 0};
  SetControlIntById(kGroupTrigger, 7, kExternalTriggerSource);
  UpdateControls(0, 44);
  AutoscaleDigitalTimebase(sSignalSet(36, 4, 6));
  int periods = 0;
  for (int32_t d : g_script.definitions) periods += d == kMeasDefPeriod;
  EXPECT_EQ(periods, 3);
  EXPECT_NEAR(Range(), 5e-6, 1e-12);
}

}  // namespace hw_autoscale_test
