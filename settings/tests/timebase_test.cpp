// The horizontal settings: the window the main timebase gives, the twins, the zoom window's
// limits, the delayed sweep's exclusions and the external reference's fall-back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "acquisition/acq_loop.h"
#include "settings/acquisition_settings.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"

namespace timebase_test {

using namespace settings_test;

sControl* Tb(int32_t id) { return FindControl(kGroupTimebase, id); }

class Timebase : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTimebaseNeighbours(nullptr);
    StartDatabase();
    UpdateControls(0, 44);
  }
  void TearDown() override { InstallTimebaseNeighbours(nullptr); }
};

TEST_F(Timebase, DefaultsGiveACentredMicrosecondWindow) {
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 1e-7f);
  EXPECT_EQ(D(Tb(kTbPosition)), 0.0);
  EXPECT_EQ(V(Tb(kTbReference)), 1);
  EXPECT_FLOAT_EQ(F(Tb(kTbRange)), 1e-6f);
  double start = 1, span = 0;
  GetWindowTimeRange(0, &start, &span);
  EXPECT_NEAR(start, -5e-7, 1e-18);
  EXPECT_NEAR(span, 1e-6, 1e-18);
}

TEST(TimebaseWindow, ReferenceSetsTheLeftEdge) {
  struct Case {
    int32_t reference;
    double position, scale, start, span;
  } cases[] = {{0, 0, 1e-7, 0, 1e-6},
               {1, 0, 1e-7, -5e-7, 1e-6},
               {2, 0, 1e-7, -1e-6, 1e-6},
               {1, 2e-6, 1e-6, -3e-6, 1e-5},
               {2, 1e-3, 1e-4, 0, 1e-3}};
  for (const Case& c : cases) {
    double start, span;
    ComputeMainWindow(c.reference, c.position, c.scale, &start, &span);
    EXPECT_NEAR(start, c.start, 1e-15) << c.reference << " " << c.position;
    EXPECT_NEAR(span, c.span, 1e-15);
  }
}

TEST_F(Timebase, ScaleAndRangeFollowEachOther) {
  SetF(Tb(kTbScale), 2e-6f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbRange)), 2e-5f);
  double start, span;
  GetWindowTimeRange(0, &start, &span);  // the main apply ran again
  EXPECT_NEAR(span, 2e-5, 1e-15);
  EXPECT_NEAR(start, -1e-5, 1e-15);
  double loopStart = 0, loopSpan = 0;  // and gave the run loop the same window
  ASSERT_TRUE(TakeWindowTimeRange(0, &loopStart, &loopSpan));
  EXPECT_EQ(loopStart, start);
  EXPECT_EQ(loopSpan, span);

  SetF(Tb(kTbRange), 5e-3f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 5e-4f);
  SetD(Tb(kTbPosition), 1e-4);
  UpdateControls(0, 44);
  EXPECT_DOUBLE_EQ(D(Tb(kTbPositionUnit)), 1e-4);
}

TEST_F(Timebase, DelayedScaleEqualToTheMainScaleLeavesTheZoomNoFreedom) {
  SetF(Tb(kTbDelayedScale), 1e-7f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbDelayedScale)), 1e-7f);
  // With the delayed sweep off an out-of-window position is clamped silently.
  EXPECT_EQ(SetD(Tb(kTbDelayedPosition), 3e-8), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(D(Tb(kTbDelayedPosition)), 0.0);
  EXPECT_FALSE(Shown(24));

  // A smaller zoom can move within the main window only.
  SetF(Tb(kTbDelayedScale), 1e-8f);
  UpdateControls(0, 44);
  SetD(Tb(kTbDelayedPosition), 1e-6);
  UpdateControls(0, 44);
  EXPECT_NEAR(D(Tb(kTbDelayedPosition)), 4.5e-7, 1e-15);  // 5 x (1e-7 - 1e-8)
}

TEST_F(Timebase, DelayedSweepIsRefusedWhileAnExcludingAnalysisRuns) {
  SetOneOfNById(kGroupDisplayConfig, 4, 1);  // "Cfg Hist Mode"
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbDelayedSweep)), 0);
  EXPECT_TRUE(Shown(142));

  SetOneOfNById(kGroupDisplayConfig, 4, 0);
  Messages().clear();
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbDelayedSweep)), 1);
  EXPECT_FALSE(Shown(142));
}

TEST_F(Timebase, TheToggleTwiceReturnsToOneWindow) {
  // The view follows each switch-over.
  struct SwitchRecorder : cTimebaseNeighbours {
    void DelayedSweepSwitched(int32_t on, int32_t) override { seen.push_back(on); }
    std::vector<int32_t> seen;
  };
  auto recorder = std::make_unique<SwitchRecorder>();
  const std::vector<int32_t>& seen = recorder->seen;
  InstallTimebaseNeighbours(std::move(recorder));
  PressControlById(kGroupTimebase, kTbToggleDelayed);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbDelayedSweep)), 1);
  PressControlById(kGroupTimebase, kTbToggleDelayed);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbDelayedSweep)), 0);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 0}));
}

TEST_F(Timebase, ExternalReferenceFallsBackToInternal) {
  SetControlIntById(kGroupTimebase, kTbExternalReference, 1);
  EXPECT_EQ(V(Tb(kTbExternalReference)), 0);
  EXPECT_TRUE(Shown(98));
}

TEST_F(Timebase, RollModeWhileRunningHoldsTheScaleAndThePosition) {
  struct Acquisition : cTimebaseNeighbours {
    bool AcquisitionRunning() override { return running; }
    bool running = true;
  };
  auto acquisition = std::make_unique<Acquisition>();
  bool& running = acquisition->running;
  InstallTimebaseNeighbours(std::move(acquisition));
  SetOneOfNById(kGroupDisplayConfig, 5, 1);
  EXPECT_EQ(SetF(Tb(kTbScale), 1e-3f), kResultChanged);  // deferred
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 0.2f);
  SetD(Tb(kTbPosition), 1.0);
  UpdateControls(0, 44);
  EXPECT_EQ(D(Tb(kTbPosition)), 0.0);

  // Stopped, the limits are the family's again.
  running = false;
  SetF(Tb(kTbScale), 1e-3f);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 1e-3f);
}

TEST_F(Timebase, MaskTestHoldsTheReferenceAtTheCentre) {
  SetOneOfNById(kGroupMaskTest, 81, 1);
  SetControlIntById(kGroupTimebase, kTbReference, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbReference)), 1);
  SetOneOfNById(kGroupMaskTest, 81, 0);
  SetControlIntById(kGroupTimebase, kTbReference, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbReference)), 0);
  EXPECT_NEAR(GetZoomGeometry().start, 0.0, 1e-12);  // delayed position 0 at the left edge
}

TEST_F(Timebase, SetTimebaseStateAndSummary) {
  SetTimebaseState(0, 1e-3, 2e-4);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbReference)), 0);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 1e-4f);
  EXPECT_DOUBLE_EQ(D(Tb(kTbPosition)), 2e-4);
  char text[200];
  FormatHorizontalSummary(text, sizeof text);
  EXPECT_EQ(std::string(text).rfind("Timebase:\nScale ", 0), 0u) << text;
  EXPECT_NE(std::string(text).find("Reference left"), std::string::npos) << text;
  char tiny[4];
  FormatHorizontalSummary(tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "Tim");
}

TEST_F(Timebase, TheHorizontalRecordRoundTripsThroughItsBlock) {
  SetD(Tb(kTbPosition), 3e-7);
  UpdateControls(0, 44);
  const sSettingsBlock b = GetGroupSettingsBlock(kGroupTimebase);
  ASSERT_EQ(b.size, 92);
  double position;
  std::memcpy(&position, b.current + 20, 8);
  EXPECT_DOUBLE_EQ(position, 3e-7);
  float scale;
  std::memcpy(&scale, b.defaults + 16, 4);
  EXPECT_FLOAT_EQ(scale, 1e-7f);
  // A recall writes the shadow and lets the group reapply it.
  const double recalled = -2e-7;
  std::memcpy(b.shadow + 20, &recalled, 8);
  ReapplyGroup(kGroupTimebase, 1, 0);
  UpdateControls(0, 44);
  EXPECT_DOUBLE_EQ(D(Tb(kTbPosition)), -2e-7);
}

TEST(TimebaseTriggerWindow, CoversTheHoldoffSpan) {
  double width, centre;
  ComputeWindowTriggerSpan(1e-6, -5e-7, -1e-6, 2e-6, 1e-7, &width, &centre);
  EXPECT_NEAR(width, 3e-6, 1e-15);
  EXPECT_NEAR(centre, 5e-7, 1e-15);
  ComputeWindowTriggerSpan(1e-5, -5e-6, -1e-6, 1e-6, 1e-7, &width, &centre);
  EXPECT_NEAR(width, 1e-5, 1e-15);
  EXPECT_NEAR(centre, 0, 1e-15);
}

}  // namespace timebase_test

namespace timebase_test {

TEST_F(Timebase, AutomaticRateFollowsTheScale) {
  // 4096 points over 10 x 1e-3 s: at most 409.5 kSa/s, so 400 kSa/s.
  sControlRequest r{};
  r.value.f = 1e-3f;
  SetControl(Tb(kTbScale), &r);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate)), 4e5f);
  EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqRateMode), 1);
  // Fast timebases run at the table's top rate.
  r.value.f = 1e-8f;
  SetControl(Tb(kTbScale), &r);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate)), 1e9f);
  // A manual rate stays.
  SetControlIntById(kGroupAcquisition, kAcqRateMode, 0);
  UpdateControls(0, 44);
  r.value.f = 1e-3f;
  SetControl(Tb(kTbScale), &r);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate)), 1e9f);
}

}  // namespace timebase_test

#include "core/key_bindings.h"

namespace timebase_test {

TEST_F(Timebase, TheKnobsFollowTheDelayedSweep) {
  EXPECT_EQ(GetKeyBinding(40).control, Tb(kTbToggleDelayed));
  EXPECT_EQ(GetKeyBinding(208).control, Tb(kTbScale));
  EXPECT_EQ(GetKeyBinding(192).control, Tb(kTbPosition));
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(GetKeyBinding(208).control, Tb(kTbDelayedScale));
  EXPECT_EQ(GetKeyBinding(192).control, Tb(kTbDelayedPosition));
  EXPECT_EQ(GetKeyBinding(433).control, FindControl(kGroupAcquisition, kAcqPollStatus));
}

}  // namespace timebase_test

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "core/analysis_requests.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "signals/base_signal.h"
#include "signals/constant_sets.h"
#include "signals/display_settings.h"
#include "signals/signal_mgr.h"

namespace timebase_test {

bool Pending(int32_t group, int32_t id) {
  int32_t n = 0;
  const sControlSlot* slots = GetGroupSlots(group, &n);
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].control && slots[i].control->id == id) return slots[i].pending != 0;
  return false;
}

// What the horizontal settings told their neighbours.
struct Calls {
  std::vector<std::pair<int32_t, int32_t>> bits;  // (bit, on)
  std::vector<int32_t> selector, graticule, labels, rebased;
  std::vector<std::pair<int32_t, uint32_t>> changeWords;
  std::vector<std::pair<int32_t, int32_t>> zoom, analysisWindow;
  int32_t windowFlags = 0, zoomHistory = 0, triggerRefresh = 0;
  std::vector<sWindowConfig> configs;
  sSignalSet analyzed{55};
  std::vector<std::pair<double, double>> templateWindows;  // (start, span) the template saw
  std::vector<double> firstChannelOffsets;  // the first channel's total time offset it saw
  bool configureAnswer = false;
  int32_t newDepth = 0, maxDepth = INT32_MAX;
  // What a test scripts beyond the recording (null: the defaults answer).
  int32_t (*category)(int32_t signal) = nullptr;
  bool (*steppedTrigger)(double* step, int32_t* index, int32_t* count) = nullptr;
  double (*recomputeTriggerStep)(double width) = nullptr;
};
Calls g;

// Records what the horizontal settings tell the trigger, the board, the display and the
// acquisition, and answers as the test scripts it.
class RecordingNeighbours : public cTimebaseNeighbours {
 public:
  void RefreshTriggerSources() override { ++g.triggerRefresh; }
  void SetControlBit(int32_t bit, int32_t on) override { g.bits.push_back({bit, on}); }
  void RecomputeWindowFlags() override { ++g.windowFlags; }
  void SetAcqWindowSelector(int32_t w) override { g.selector.push_back(w); }
  void ShowGraticuleBarState(int32_t z) override { g.graticule.push_back(z); }
  int32_t RebaseSignalWindow(int32_t w, int32_t s) override {
    g.rebased.push_back(s);
    return w;
  }
  void MarkChangeWord(int32_t s, uint32_t bits) override { g.changeWords.push_back({s, bits}); }
  void SetSignalInZoom(int32_t s, int32_t on) override { g.zoom.push_back({s, on}); }
  void SetAnalysisWindow(int32_t s, int32_t w) override { g.analysisWindow.push_back({s, w}); }
  void ClearZoomHistory() override { ++g.zoomHistory; }
  void ResetLabelPositions(int32_t w) override { g.labels.push_back(w); }
  // Channel 1 is an analog record, signal 50 the vertical histogram, the rest stored signals.
  int32_t SignalKind(int32_t s) override { return s == 0 ? 0 : s == 50 ? 5 : s < 36 ? -1 : 7; }
  bool ConfigureWindow(const sWindowConfig& c, int32_t* depth, float*,
                       int32_t* maxDepth) override {
    g.configs.push_back(c);
    g.firstChannelOffsets.push_back(GetTotalTimeOffset(0));
    if (g_pSignalMgr)
      g.templateWindows.push_back({g_pSignalMgr->GetTimeStart(c.window),
                                   g_pSignalMgr->GetTimeSpan(c.window)});
    if (g.newDepth) *depth = g.newDepth;
    *maxDepth = g.maxDepth;
    return g.configureAnswer;
  }
  int32_t SignalCategory(int32_t s) override {
    return g.category ? g.category(s) : cTimebaseNeighbours::SignalCategory(s);
  }
  bool SteppedTrigger(double* step, int32_t* index, int32_t* count) override {
    return g.steppedTrigger ? g.steppedTrigger(step, index, count)
                            : cTimebaseNeighbours::SteppedTrigger(step, index, count);
  }
  double RecomputeTriggerStep(double width) override {
    return g.recomputeTriggerStep ? g.recomputeTriggerStep(width)
                                  : cTimebaseNeighbours::RecomputeTriggerStep(width);
  }
};

class AnalysisRecorder : public cAnalysisNeighbours {
 public:
  void AnalyzeChanged(const sSignalSet& set) override { g.analyzed.UnionWith(set); }
};

class TimebaseNeighbourhood : public Timebase {
 protected:
  void SetUp() override {
    g = Calls{};
    Timebase::SetUp();
    InstallTimebaseNeighbours(std::make_unique<RecordingNeighbours>());
    g_AnalysisRequests.changedData.Clear();
    g_VerticalChangedChannels.Clear();
    // The update pass ends with the analysis of the changed signals.
    InstallAnalysisNeighbours(std::make_unique<AnalysisRecorder>());
  }
  void TearDown() override {
    InstallAnalysisNeighbours(nullptr);
    Timebase::TearDown();
  }
  static void Delayed(int32_t on) {
    SetControlIntById(kGroupTimebase, kTbDelayedSweep, on);
    UpdateControls(0, 44);
  }
};

TEST_F(TimebaseNeighbourhood, TheDelayedSweepSwitchesTheDisplayTheLoopAndTheSignals) {
  g_InstalledChannels.Add(0);
  Delayed(1);
  EXPECT_EQ(g.bits, (std::vector<std::pair<int32_t, int32_t>>{{27, 1}}));  // the key's light
  EXPECT_EQ(g.selector, std::vector<int32_t>{1});
  EXPECT_EQ(g.graticule, std::vector<int32_t>{1});
  EXPECT_EQ(g.windowFlags, 1);
  EXPECT_EQ(GetControlInt(kGroupDisplay, 2), 2);  // two windows
  EXPECT_EQ(g.triggerRefresh, 1);
  // Only the analog record is re-based and marked; the vertical histogram stays out of the zoom.
  EXPECT_EQ(g.rebased, std::vector<int32_t>{0});
  EXPECT_EQ(g.changeWords, (std::vector<std::pair<int32_t, uint32_t>>{{0, 6u}}));
  EXPECT_TRUE(g_VerticalChangedChannels.Contains(0));
  EXPECT_EQ(std::count(g.zoom.begin(), g.zoom.end(), std::make_pair(50, 1)), 0);
  EXPECT_EQ(std::count(g.zoom.begin(), g.zoom.end(), std::make_pair(49, 1)), 1);
  EXPECT_EQ(std::count(g.analysisWindow.begin(), g.analysisWindow.end(), std::make_pair(7, 3)), 1);
  for (int32_t id : {0, 20, 54}) EXPECT_TRUE(g.analyzed.Contains(id)) << id;
  EXPECT_EQ(g.zoomHistory, 1);
  EXPECT_TRUE(g.labels.empty());  // the zoom's labels stay while it is shown

  g = Calls{};
  Delayed(0);
  EXPECT_EQ(g.bits, (std::vector<std::pair<int32_t, int32_t>>{{27, 0}}));
  EXPECT_EQ(g.selector, std::vector<int32_t>{0});
  EXPECT_EQ(GetControlInt(kGroupDisplay, 2), 1);  // one window again
  EXPECT_EQ(std::count(g.zoom.begin(), g.zoom.end(), std::make_pair(49, 0)), 1);
  EXPECT_EQ(std::count(g.analysisWindow.begin(), g.analysisWindow.end(), std::make_pair(7, 1)), 1);
  EXPECT_EQ(g.labels, std::vector<int32_t>{1});
}

// A board whose first channel's time offset the test moves, as a new trigger source moves it.
class MovingFirstChannel : public cAcqIF {
 public:
  double GetChannelTimeOffset(int32_t source) override { return source == 0 ? offset : 0.0; }
  double offset = 0;
};

// A change that moves the channels' time offsets (a new trigger source) marks a window's apply and
// the offsets' in one pass, the window's first: the window is configured with the offsets of its
// own pass, not with those of the pass before.
TEST_F(TimebaseNeighbourhood, AWindowTakesTheTimeOffsetsOfItsOwnPass) {
  g_SkewSources.Add(0);
  MovingFirstChannel board;
  g_pAcqIF = &board;
  const struct {
    const char* window;
    int32_t delayed, apply;
  } cases[] = {{"main", 0, kTbMainApply}, {"delayed", 1, kTbDelayedApply}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    Delayed(c.delayed);
    board.offset += 1e-10;
    g.configs.clear();
    g.firstChannelOffsets.clear();
    PressControlById(kGroupTimebase, c.apply);
    PressControlById(kGroupTimebase, kTbTimeOffsets);
    UpdateControls(0, 44);
    ASSERT_EQ(g.configs.size(), 1u);
    EXPECT_EQ(g.configs[0].window, c.delayed);
    EXPECT_DOUBLE_EQ(g.firstChannelOffsets[0], board.offset + EffectiveSkew(0));
  }
  g_pAcqIF = nullptr;
}

TEST_F(TimebaseNeighbourhood, AMainSweepAskedForAgainLeavesTheLayoutAlone) {
  SetControlIntById(kGroupDisplay, 2, 2);
  UpdateControls(0, 44);
  SetI(Tb(kTbDelayedSweep), 0, kReqUseStored | kReqForce);  // runs the switch-over again
  UpdateControls(0, 44);
  EXPECT_EQ(g.windowFlags, 0);
  EXPECT_EQ(GetControlInt(kGroupDisplay, 2), 2);
  EXPECT_EQ(g.selector, std::vector<int32_t>{0});  // the rest of the switch-over still runs
}

// Runs a Momentary control's notify as the update pass would, without the pass itself.
void RunNotify(int32_t id) {
  sControl* c = Tb(id);
  c->notify(c, 0);
}

// The acquisition rolls as its window is configured: switching roll mode on or off applies the
// window again at the next update pass, with nothing else changed.
TEST_F(TimebaseNeighbourhood, SwitchingRollModeConfiguresTheWindowAgain) {
  for (const int32_t roll : {1, 0, 1}) {
    g.configs.clear();
    SetOneOfNById(kGroupDisplayConfig, 5, roll);  // "Cfg RollMode"
    UpdateControls(0, 44);
    ASSERT_FALSE(g.configs.empty()) << roll;
    EXPECT_EQ(g.configs.back().window, 0);
    EXPECT_EQ(g.configs.back().rollMode, roll);
  }
  SetOneOfNById(kGroupDisplayConfig, 5, 0);
  UpdateControls(0, 44);
}

TEST_F(TimebaseNeighbourhood, TheMainApplyConfiguresTheTemplateAndTakesItsAnswers) {
  g_InstalledChannels.Add(1);
  g.configureAnswer = true;
  g.newDepth = 8192;
  RunNotify(kTbMainApply);
  ASSERT_EQ(g.configs.size(), 1u);
  const sWindowConfig& c = g.configs.front();
  EXPECT_EQ(c.window, 0);
  EXPECT_EQ(c.reference, 1);
  EXPECT_EQ(c.samplingMode, GetControlInt(kGroupAcquisition, kAcqSamplingMode));
  EXPECT_EQ(c.automatic, 1);
  // The vertical apply of the installed channels runs again at the next pass, and the depth the
  // template chose is applied.
  EXPECT_TRUE(Pending(ChannelGroup(1), 28));
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqMemoryDepth), 8192);

  // A template that asks nothing leaves the channels alone.
  g = Calls{};
  UpdateControls(0, 44);
  RunNotify(kTbMainApply);
  EXPECT_FALSE(Pending(ChannelGroup(1), 28));
}

TEST_F(TimebaseNeighbourhood, TheModeSwitchLetsTheTemplateChooseInEquivalentTime) {
  SetControlIntById(kGroupAcquisition, kAcqRateMode, 0);  // manual rate
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 0);  // equivalent time
  UpdateControls(0, 44);
  struct Case {
    int32_t mode, automatic;
  } cases[] = {{0, 1}, {1, 0}};
  for (const Case& k : cases) {
    SetControlIntById(kGroupTimebase, kTbMode, k.mode);
    UpdateControls(0, 44);
    g.configs.clear();
    RunNotify(kTbMainApply);
    ASSERT_EQ(g.configs.size(), 1u);
    EXPECT_EQ(g.configs[0].automatic, k.automatic) << k.mode;
    EXPECT_EQ(g.configs[0].samplingMode, 0);
  }
}

TEST_F(TimebaseNeighbourhood, TheDelayedApplyConfiguresTheZoomWindowAndRedrawsStoredSignals) {
  g.category = [](int32_t s) {
    return s < 4 ? kCategoryAnalog : s < 36 ? kCategoryDigital : s == 48 ? kCategoryBus
                                                                         : kCategoryMemory;
  };
  SetF(Tb(kTbDelayedScale), 2e-8f);
  UpdateControls(0, 44);
  g.configs.clear();
  g_AnalysisRequests.changedData.Clear();
  RunNotify(kTbDelayedApply);
  ASSERT_EQ(g.configs.size(), 1u);
  EXPECT_EQ(g.configs[0].window, 1);
  double start, span;
  GetWindowTimeRange(1, &start, &span);
  EXPECT_NEAR(span, 2e-7, 1e-18);
  EXPECT_NEAR(start, -1e-7, 1e-18);  // centred on the delayed position 0
  const sSignalSet& changed = g_AnalysisRequests.changedData;
  EXPECT_FALSE(changed.Contains(0));
  EXPECT_FALSE(changed.Contains(20));
  EXPECT_TRUE(changed.Contains(40));
  EXPECT_EQ(changed.Contains(48), ModelHasDigitalChannels());  // buses only on mixed-signal models
}

class TimebaseWithSignals : public TimebaseNeighbourhood {
 protected:
  void SetUp() override {
    TimebaseNeighbourhood::SetUp();
    EnsureSignalMgr(sSignalMgrConfig());
  }
  void TearDown() override { DeleteSignalMgr(); }
};

TEST_F(TimebaseWithSignals, TheSteppedTriggerWidensOnlyTheTemplatesWindow) {
  // Four steps of 1 us from -0.5 us; in equivalent time the shortest record is 1450 quarter steps.
  g.steppedTrigger = [](double* step, int32_t* index, int32_t* count) {
    *step = 1e-6;
    *index = 1;
    *count = 4;
    return true;
  };
  SetControlIntById(kGroupAcquisition, kAcqSamplingMode, 0);
  UpdateControls(0, 44);
  g.templateWindows.clear();
  RunNotify(kTbMainApply);
  ASSERT_EQ(g.templateWindows.size(), 1u);
  const double width = 1e-6 / 4 * 1450;
  // (the span rounded to the scale's three digits)
  EXPECT_NEAR(g.templateWindows[0].second, width, width * 0.01);
  EXPECT_NEAR(g.templateWindows[0].first, -g.templateWindows[0].second / 2, 1e-10);  // float span
  // The screen keeps the asked window.
  EXPECT_NEAR(g_pSignalMgr->GetTimeSpan(0), 1e-6, 1e-12);
  EXPECT_NEAR(g_pSignalMgr->GetTimeStart(0), -5e-7, 1e-18);

  // A record too short for every step: the trigger takes a new step and the window the steps.
  static double s_asked;
  g.recomputeTriggerStep = [](double w) {
    s_asked = w;
    return 1e-3;
  };
  double w = 0, c = 0;
  g.steppedTrigger = [](double* step, int32_t* index, int32_t* count) {
    *step = 1e-3;
    *index = 2;
    *count = 1000;
    return true;
  };
  ASSERT_TRUE(ComputeWindowTriggerSpan(1e-6, -5e-7, &w, &c));
  EXPECT_NEAR(s_asked, 1e-3 / 4 * 1450, 1e-12);
  EXPECT_NEAR(w, 1.0, 1e-9);
  EXPECT_NEAR(c, 1.0 / 2 - 1.5e-3, 1e-9);
  g.steppedTrigger = [](double*, int32_t*, int32_t*) { return false; };
  EXPECT_FALSE(ComputeWindowTriggerSpan(1e-6, -5e-7, &w, &c));
}

TEST_F(Timebase, DelayedScaleEqualToMainCollapsesTheZoomWindowForEveryReference) {
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  SetD(Tb(kTbPosition), 2e-7);
  SetF(Tb(kTbDelayedScale), 1e-7f);
  UpdateControls(0, 44);
  for (int32_t reference : {0, 1, 2}) {
    SetControlIntById(kGroupTimebase, kTbReference, reference);
    UpdateControls(0, 44);
    // Anywhere asked, the delayed position can only be the main position.
    SetD(Tb(kTbDelayedPosition), 1e-6, kReqQuiet);
    UpdateControls(0, 44);
    EXPECT_NEAR(D(Tb(kTbDelayedPosition)), 2e-7, 1e-18) << reference;
    EXPECT_NEAR(GetZoomGeometry().start, 0.0, 1e-9) << reference;
    EXPECT_DOUBLE_EQ(GetZoomGeometry().ratio, 1.0);
    // The signals place the zoom records from the same numbers.
    EXPECT_DOUBLE_EQ(g_ZoomRatio, 1.0);
    EXPECT_NEAR(g_ZoomOffsetRatio, 0.0, 1e-9);
  }
}

TEST_F(Timebase, TheZoomWindowFollowsTheDelayedValues) {
  // From the start: the default 10 ns zoom centred in the 100 ns/div main window.
  EXPECT_NEAR(g_ZoomRatio, 0.1, 1e-6);
  EXPECT_NEAR(g_ZoomOffsetRatio, 0.45, 1e-6);
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  SetF(Tb(kTbDelayedScale), 1e-8f);
  SetD(Tb(kTbDelayedPosition), 2e-7);
  UpdateControls(0, 44);
  // Centre reference: ((2e-7 - 5e-8) - (0 - 5e-7)) / 1e-6.
  EXPECT_NEAR(g_ZoomOffsetRatio, 0.65, 1e-6);
  EXPECT_NEAR(g_ZoomRatio, 0.1, 1e-6);
}

TEST_F(Timebase, TheSummaryListsTheDelayedValuesOnlyWithTheDelayedSweep) {
  char text[256];
  FormatHorizontalSummary(text, sizeof text);
  std::string t = text;
  EXPECT_EQ(t.rfind("Timebase:\nScale ", 0), 0u) << t;
  EXPECT_NE(t.find(" Position "), std::string::npos) << t;
  EXPECT_EQ(t.substr(t.size() - 19), "Reference center \n\n") << t;
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
  UpdateControls(0, 44);
  FormatHorizontalSummary(text, sizeof text);
  t = text;
  EXPECT_NE(t.find("Reference center \nDelayed scale "), std::string::npos) << t;
  EXPECT_NE(t.find(" Delayed position "), std::string::npos) << t;
  EXPECT_EQ(t.back(), '\n');
}

TEST_F(Timebase, TheJitterFreeSwitchReachesTheAcquisition) {
  EXPECT_EQ(GetJitterFreeFlag(), 1);
  SetControlIntById(kGroupTimebase, kTbJitterFree, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(GetJitterFreeFlag(), 0);
  SetControlIntById(kGroupTimebase, kTbJitterFree, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(GetJitterFreeFlag(), 1);
}

// A board whose channels come late by 1 ns per input number.
class LateChannels : public cAcqIF {
 public:
  double GetChannelTimeOffset(int32_t source) override { return 1e-9 * (source + 1); }
};

TEST_F(Timebase, ChannelTimeOffsetsAddTheBoardsOffsetToTheSkew) {
  for (int32_t s = 0; s < 4; ++s) g_SkewSources.Add(s);
  LateChannels board;
  g_pAcqIF = &board;
  PressControlById(kGroupTimebase, kTbTimeOffsets);
  UpdateControls(0, 44);
  g_pAcqIF = nullptr;
  for (int32_t s = 0; s < 6; ++s) {
    const double expected = g_SkewSources.Contains(s) ? 1e-9 * (s + 1) + EffectiveSkew(s) : 0.0;
    EXPECT_NEAR(GetTotalTimeOffset(s), expected, 1e-15) << s;
  }
  EXPECT_EQ(GetTotalTimeOffset(-1), 0.0);
  EXPECT_EQ(GetTotalTimeOffset(6), 0.0);
}

TEST_F(Timebase, TheBitRateIsFixedAndKeepsTheTwinsEqual) {
  SetF(Tb(kTbScale), 5e-6f);
  SetD(Tb(kTbPosition), -1e-5);
  UpdateControls(0, 44);
  sControlRequest r{};
  r.value.i = 1;
  r.flags = kReqStep;
  EXPECT_EQ(SetControl(Tb(kTbBitRate), &r), kResultSetToMax);
  EXPECT_FLOAT_EQ(F(Tb(kTbBitRate)), 1.0f);
  SetF(Tb(kTbBitRate), 1.0f, kReqForce);
  UpdateControls(0, 44);
  EXPECT_FLOAT_EQ(F(Tb(kTbRange)), 5e-5f);
  EXPECT_DOUBLE_EQ(D(Tb(kTbPositionUnit)), -1e-5);
  EXPECT_FLOAT_EQ(F(Tb(kTbScale)), 5e-6f);
}

}  // namespace timebase_test

#include "settings/setup_slots.h"

namespace timebase_test {

TEST_F(TimebaseNeighbourhood, DuringARecallTheRecalledMaskTestAndNoLayoutChangeCount) {
  sControl* mask = FindControl(kGroupMaskTest, 81);
  ASSERT_NE(mask, nullptr);
  ASSERT_NE(mask->value->oneofn.shadow, nullptr);
  {
    cRecallDepthGuard recall(true);
    *mask->value->oneofn.shadow = 1;  // the recalled setup runs the mask test
    SetControlIntById(kGroupTimebase, kTbReference, 0, kReqQuiet);
    SetControlIntById(kGroupTimebase, kTbDelayedSweep, 1);
    UpdateControls(0, 44);
    EXPECT_EQ(V(Tb(kTbReference)), 1);
    // The recall sets the layout itself.
    EXPECT_EQ(g.windowFlags, 0);
    EXPECT_EQ(g.selector, std::vector<int32_t>{1});
    *mask->value->oneofn.shadow = 0;
  }
  SetControlIntById(kGroupTimebase, kTbReference, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(V(Tb(kTbReference)), 0);
}

}  // namespace timebase_test
