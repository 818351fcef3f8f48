// The settings-change bracket, the front-panel bindings, the run controls of group 43 and the
// analysis requests, over the real control database.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_events.h"
#include "acquisition/acq_loop.h"
#include "app/core_wiring.h"
#include "app/run_control.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/startup_trace.h"
#include "core/user_messages.h"
#include "gui/scope_view.h"
#include "platform/os/sync.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

using namespace settings_test;

namespace run_control_test {

bool IsActiveMessage(int32_t n) {
  const std::vector<int32_t> a = ActiveUserMessages();
  return std::find(a.begin(), a.end(), n) != a.end();
}

// The bracket's neighbours as the tests script them: deferred commits and saves are noted, the
// knob delta is the test's, the waveform pane's repaints are counted.
class ScriptedBracket : public cBracketNeighbours {
 public:
  void PostDeferredCommit(int32_t save) override { posted.push_back(save); }
  void SaveCurrentSetup() override { ++saves; }
  int32_t KnobDelta() override { return knobDelta; }
  void RepaintWaveformPane() override { ++repaints; }

  std::vector<int32_t> posted;
  int saves = 0;
  int32_t knobDelta = 0;
  std::atomic<int> repaints{0};
};

class RunControl : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCoreContracts();  // core's partners as the application has them
    InitUserMessages();
    ClearKeyBindings();
    InitKeyQueue();
    InitSettingsBracket();
    auto bracket = std::make_unique<ScriptedBracket>();
    bracket_ = bracket.get();
    InstallBracketNeighbours(std::move(bracket));
    InstallRunControlNeighbours(nullptr);
    SetRunState(0);
    StartDatabase();
    TestSettingsNeighbours().showUserMessages = true;
    UpdateControls(0, 44);
  }
  void TearDown() override {
    InstallRunControlNeighbours(nullptr);
    InstallAnalysisNeighbours(nullptr);
    InstallBracketNeighbours(nullptr);
  }
  static uint16_t Press(int32_t id) {
    const uint16_t r = PressControlById(kGroupRunActions, id);
    UpdateControls(0, 44);
    return r;
  }

  ScriptedBracket* bracket_ = nullptr;
};

// ---- Key bindings and the key queue

TEST(KeyBindings, TableAndQueue) {
  ClearKeyBindings();
  for (int32_t code : {0, 48, 527}) {
    EXPECT_EQ(GetKeyBinding(code).mode, 0);
    EXPECT_EQ(GetKeyBinding(code).control, nullptr);
  }
  sControl dummy{};
  EXPECT_TRUE(BindFrontPanelKey(527, &dummy, kBindKnob));
  EXPECT_EQ(GetKeyBinding(527).control, &dummy);
  EXPECT_EQ(GetKeyBinding(527).mode, kBindKnob);
  for (int32_t code : {528, 1000, -1}) {
    EXPECT_FALSE(BindFrontPanelKey(code, &dummy, kBindKey));
    EXPECT_EQ(GetKeyBinding(code).control, nullptr);
  }
  ClearKeyBindings();
  EXPECT_EQ(GetKeyBinding(527).control, nullptr);

  InitKeyQueue();
  EXPECT_EQ(NextQueuedKey(), kNoQueuedKey);
  for (int32_t i = 0; i < kKeyQueueSize; ++i) EXPECT_TRUE(QueueKey(100 + i));
  EXPECT_FALSE(QueueKey(999));
  for (int32_t i = 0; i < kKeyQueueSize; ++i) EXPECT_EQ(NextQueuedKey(), 100 + i);
  EXPECT_EQ(NextQueuedKey(), 63);
}

TEST_F(RunControl, GroupBuildBindsTheRunKeys) {
  struct Case {
    int32_t code, id, mode;
  };
  const Case cases[] = {{48, 0, 0x20},     {49, 2, 0x20},     {50, 4, 0x20},
                        {52, 5, 0x20},     {462, 6, 0x20},    {400, 7, 0x10000},
                        {455, 1, 0x10000}, {443, 8, 0x10000}, {447, 31, 0x10000},
                        {423, 12, 0x20000}, {422, 13, 0x20000}};
  for (const Case& c : cases) {
    const sKeyBinding b = GetKeyBinding(c.code);
    EXPECT_EQ(b.control, FindControl(kGroupRunActions, c.id)) << c.code;
    EXPECT_EQ(b.mode, c.mode) << c.code;
  }
  EXPECT_EQ(g_GiveUpAllowed, 1);
}

// ---- The bracket

TEST_F(RunControl, TwoPausesAndOneResume) {
  g_AcqEnabled = 1;
  g_AcqRunning = 1;
  g_AnalyzerRunning = 1;
  SetRunState(1);
  g_AcqIdleEvent->Set();  // the loop reports idle after the stop request
  EXPECT_EQ(PauseAcquisition(), 0u);
  EXPECT_EQ(g_AcqRunning, 0);
  EXPECT_EQ(g_AnalyzerRunning, 0);
  EXPECT_EQ(PauseAcquisition(), 0u);  // nothing to wait for: returns at once
  ResumeAcquisition();
  EXPECT_EQ(g_AcqRunning, 1);
  EXPECT_EQ(g_AnalyzerRunning, 1);
  EXPECT_EQ(plat::WaitFor(g_AcqResumeEvent, 0), WAIT_OBJECT_0);
}

TEST_F(RunControl, ResumeWhileStoppedWakesOnlyTheAnalyzer) {
  cTestSettingsNeighbours& neighbours = TestSettingsNeighbours();
  neighbours.fullAnalyzerResets = 0;
  g_AcqEnabled = 1;
  SetRunState(0);
  ResumeAcquisition();
  EXPECT_EQ(g_AnalyzerRunning, 1);
  EXPECT_EQ(g_AcqRunning, 0);
  EXPECT_EQ(neighbours.fullAnalyzerResets, 1);
  EXPECT_EQ(plat::WaitFor(g_AcqResumeEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Without the enabled flag nothing restarts.
  g_AnalyzerRunning = 0;
  g_AcqEnabled = 0;
  ResumeAcquisition();
  EXPECT_EQ(g_AnalyzerRunning, 0);
}

TEST_F(RunControl, NestedCommitIsPostedAndRunsAfterTheOuterOne) {
  const std::vector<int32_t>& posted = bracket_->posted;
  const int& saves = bracket_->saves;
  Kit kit;
  sControl* c = kit.Int(19, 1, 0, 10, 1, 0);
  c->notify = [](sControl*, uint32_t) { CommitSettingChange(1); };
  kit.Install();
  UpdateControls(0, 44);
  SetI(c, 3);  // notify outside a commit: commits at once
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(saves, 1);
  *static_cast<int32_t*>(c->value->continuous.shadow) = 5;
  MarkControlChanged(c);
  CommitSettingChange(0);  // its update pass runs the notify, which commits again
  EXPECT_EQ(posted, std::vector<int32_t>{1});
  EXPECT_EQ(g_CommitBusy, 0);
  EXPECT_EQ(saves, 1);
  CommitSettingChange(posted[0]);  // the view's WM_USER+18 handler
  EXPECT_EQ(saves, 2);
}

TEST_F(RunControl, RemoteModeRefusesEverythingButGotoLocal) {
  sControl* remote = FindControl(kGroupRunActions, kRunCtlGotoRemote);
  sControl* local = FindControl(kGroupRunActions, kRunCtlGotoLocal);
  sControl* level = FindControl(kGroupAcquisition, 8);
  const int32_t before = I(level);
  EXPECT_NE(UiSetControl(remote), kResultNoControl);
  EXPECT_EQ(g_RemoteMode, 1);
  Messages().clear();
  EXPECT_EQ(UiSetControlValue(level, 7), 0);
  EXPECT_EQ(I(level), before);
  EXPECT_TRUE(IsActiveMessage(30));
  DispatchPanelCode(48, 1);  // the Run key
  EXPECT_EQ(GetRunState(), 0);
  EXPECT_TRUE(IsActiveMessage(30));
  // The Local key still works.
  DispatchPanelCode(423, 1);
  EXPECT_EQ(g_RemoteMode, 0);
  EXPECT_EQ(UiSetControlValue(level, 7), 0);
  EXPECT_EQ(I(level), 7);
  UiSetControl(remote);
  EXPECT_EQ(UiSetControl(local), kResultChanged);
  EXPECT_EQ(g_RemoteMode, 0);
}

struct KnobSeen {
  int32_t started, speed, clicks;
};
std::vector<KnobSeen> g_knob;
TEST_F(RunControl, KnobAccelerationRestartsOnDirectionOrControlChange) {
  g_knob.clear();
  int32_t& delta = bracket_->knobDelta;
  Kit kit;
  auto apply = [](sControl* c, sControlRequest* r) -> uint16_t {
    g_knob.push_back({r->knobStarted, r->knobSpeed, r->value.i});
    r->flags = 0;  // the recorder stores nothing
    (void)c;
    return kResultChanged;
  };
  sControl* a = kit.Int(19, 1, -1000, 1000, 1, 0);
  sControl* b = kit.Int(19, 2, -1000, 1000, 1, 0);
  a->apply = apply;
  b->apply = apply;
  kit.Install();
  UpdateControls(0, 44);
  BindFrontPanelKey(20, a, kBindKnob);
  BindFrontPanelKey(21, b, kBindKnob);
  delta = 1;
  DispatchPanelCode(20, 0);
  DispatchPanelCode(20, 0);
  delta = -1;
  DispatchPanelCode(20, 0);  // direction changed
  DispatchPanelCode(21, 0);  // another control
  DispatchPanelCode(21, 0);
  ASSERT_EQ(g_knob.size(), 5u);
  EXPECT_EQ(g_knob[0].started, 1);
  EXPECT_EQ(g_knob[1].started, 0);
  EXPECT_EQ(g_knob[2].started, 1);
  EXPECT_EQ(g_knob[3].started, 1);
  EXPECT_EQ(g_knob[4].started, 0);
  EXPECT_EQ(g_knob[2].clicks, -1);
  RestartKnobSequence();
  DispatchPanelCode(21, 0);
  EXPECT_EQ(g_knob.back().started, 1);
}

// ---- Run control

TEST_F(RunControl, RunStopAndStopWhileStopped) {
  ShowUserMessage(33);
  Press(kRunCtlRun);
  EXPECT_EQ(GetRunState(), 1);
  EXPECT_EQ(GetShownRunStopState(), 1);
  EXPECT_FALSE(IsActiveMessage(32));
  EXPECT_FALSE(IsActiveMessage(33));
  Press(kRunCtlRun);  // Run while running keeps running
  EXPECT_EQ(GetRunState(), 1);

  Press(kRunCtlStop);
  EXPECT_EQ(GetRunState(), 0);
  EXPECT_EQ(GetShownRunStopState(), 0);
  EXPECT_TRUE(IsActiveMessage(33));
  EXPECT_FALSE(IsActiveMessage(32));

  g_SingleArmed = 1;
  Press(kRunCtlStop);  // stop while stopped only clears single armed
  EXPECT_EQ(g_SingleArmed, 0);
  EXPECT_EQ(GetRunState(), 0);
}

int g_cycles = 0;
struct CountingCycles : cRunControlNeighbours {
  void SelectCycle(int32_t) override { ++g_cycles; }
};
TEST_F(RunControl, SingleAndAcquisitionDone) {
  int& cycles = g_cycles;
  cycles = 0;
  InstallRunControlNeighbours(std::make_unique<CountingCycles>());
  Press(kRunCtlSingle);
  EXPECT_EQ(GetRunState(), 1);
  EXPECT_EQ(g_SingleArmed, 1);
  EXPECT_EQ(cycles, 1);
  Press(kRunCtlSingle);  // Single while armed does nothing
  EXPECT_EQ(cycles, 1);

  g_AcqEnabled = 0;  // the acquisition thread cleared it when the single cycle completed
  Press(kRunCtlAcqDone);
  EXPECT_EQ(GetRunState(), 0);
  EXPECT_EQ(g_SingleArmed, 0);
  EXPECT_EQ(g_AcqEnabled, 1);
  EXPECT_TRUE(IsActiveMessage(32));
  EXPECT_TRUE(IsActiveMessage(33));

  g_AcqEnabled = 0;
  Press(kRunCtlAcqDone);  // stopped: only enables the acquisition again
  EXPECT_EQ(g_AcqEnabled, 1);
}

TEST_F(RunControl, SingleSweepMakesRunASingleAndRollModeArmsTheReapply) {
  SetControlIntById(kGroupTrigger, 0, 1);
  SetControlIntById(kGroupDisplayConfig, 5, 1);
  UpdateControls(0, 44);
  Press(kRunCtlRun);
  EXPECT_EQ(g_SingleArmed, 1);
  EXPECT_EQ(g_CurrentCycleIsSingle, 1);
  EXPECT_EQ(g_TimebaseReapply, 1);
}

struct DeepStopOn : cRunControlNeighbours {
  int32_t DeepStopOption() override { return 1; }
};
TEST_F(RunControl, DeepStopWaitsForTheTriggerUnlessAveraging) {
  InstallRunControlNeighbours(std::make_unique<DeepStopOn>());
  SetControlIntById(kGroupAcquisition, 4, 1);  // real time
  SetControlIntById(kGroupAcquisition, 5, 0);  // no averaging
  UpdateControls(0, 44);
  Press(kRunCtlRun);
  Press(kRunCtlStop);
  EXPECT_EQ(GetRunState(), 1);
  EXPECT_EQ(g_DeepStopArmed, 1);
  Press(kRunCtlStopNow);  // the trigger came
  EXPECT_EQ(GetRunState(), 0);
  EXPECT_EQ(g_DeepStopArmed, 0);

  SetControlIntById(kGroupAcquisition, 5, 1);  // averaging on
  UpdateControls(0, 44);
  Press(kRunCtlRun);
  Press(kRunCtlStop);
  EXPECT_EQ(GetRunState(), 0);
}

int g_ringRebuilds = 0;
struct CountingRing : cRunControlNeighbours {
  void RebuildRing() override { ++g_ringRebuilds; }
};
TEST_F(RunControl, SwitchingAveragingRebuildsTheRingForItsLoop) {
  // The ring's records take the plain or the averaging loop when they are built: a change of the
  // averaging must build them again, both ways.
  InstallRunControlNeighbours(std::make_unique<CountingRing>());
  for (const int32_t averaging : {1, 0}) {
    g_ringRebuilds = 0;
    SetControlIntById(kGroupAcquisition, 5, averaging);
    UpdateControls(0, 44);
    EXPECT_GE(g_ringRebuilds, 1) << averaging;
  }
}

TEST_F(RunControl, ShowRunStateMessageCodes) {
  struct Case {
    int32_t code;
    bool m32, m33;
  };
  const Case cases[] = {{32, true, true}, {33, false, true}, {0, false, false},
                        {32, true, true}, {-33, false, false}, {5, false, false}};
  for (const Case& c : cases) {
    ShowRunStateMessage(c.code);
    EXPECT_EQ(IsActiveMessage(32), c.m32) << c.code;
    EXPECT_EQ(IsActiveMessage(33), c.m33) << c.code;
  }
}

// ---- Analysis requests

int g_analyzed = 0;
int g_resets = 0;
class CountingAnalysis : public cAnalysisNeighbours {
 public:
  void AnalyzeChanged(const sSignalSet&) override { ++g_analyzed; }
  void ResetAnalyzer(int32_t) override { ++g_resets; }
};
TEST_F(RunControl, AnalyzeSetRunsOncePerPassAndResetsTheAnalyzerOnce) {
  g_analyzed = 0;
  g_resets = 0;
  InstallAnalysisNeighbours(std::make_unique<CountingAnalysis>());
  g_AnalyzerResetPending = 1;
  Press(kRunCtlRun);
  g_AnalysisRequests.changedData.Add(2);
  // Two controls whose links name AnalyzeSet, one pass.
  PressControlById(kGroupRunActions, kRunCtlClearDisplay);
  PressControlById(kGroupRunActions, kRunCtlMarkRing);
  UpdateControls(0, 44);
  EXPECT_EQ(g_analyzed, 1);
  EXPECT_EQ(g_resets, 1);
  EXPECT_TRUE(g_AnalysisRequests.changedData.IsEmpty());
  g_AnalysisRequests.changedData.Add(3);
  Press(kRunCtlMarkRing);
  EXPECT_EQ(g_analyzed, 2);
  EXPECT_EQ(g_resets, 1);
}

std::vector<int32_t> g_measured;
class MeasureRecorder : public cAnalysisNeighbours {
 public:
  void UpdateMarkerMeasure(int32_t s, uint32_t) override { g_measured.push_back(s); }
};
TEST_F(RunControl, SignalInBothSetsIsAnalysedAndNotMeasuredAgain) {
  std::vector<int32_t>& measured = g_measured;
  measured.clear();
  InstallAnalysisNeighbours(std::make_unique<MeasureRecorder>());
  g_AnalysisRequests.changedData.Add(1);
  g_AnalysisRequests.measureRequest.Add(1).Add(2);
  AnalyzeRequestedSignals();
  EXPECT_EQ(measured, std::vector<int32_t>{2});
  EXPECT_TRUE(g_AnalysisRequests.measureRequest.IsEmpty());
}

// Functions 44 and 45 read each other (and 45 also channel 1): the walk ends.
int32_t Mode(int32_t f, bool) { return f <= 1 ? 0 : f == 2 ? 3 : -1; }
int32_t Operand(int32_t f, int32_t which, bool) {
  if (f == 0) return which == 0 ? 45 : 44;
  if (f == 1) return which == 0 ? 44 : 1;
  return -1;
}
class SelfReadingFunctions : public cAnalysisNeighbours {
 public:
  int32_t FunctionOperandMode(int32_t f, bool pending) override { return Mode(f, pending); }
  int32_t FunctionOperand(int32_t f, int32_t which, bool pending) override {
    return Operand(f, which, pending);
  }
};
TEST_F(RunControl, SourcesOfFunctionsThatUseThemselves) {
  InstallAnalysisNeighbours(std::make_unique<SelfReadingFunctions>());
  struct Case {
    int32_t s1, s2;
    std::vector<int32_t> members;
  };
  const Case cases[] = {{44, -1, {1}}, {45, 2, {1, 2}}, {40, -1, {40}}, {46, -1, {}},
                        {52, 3, {3}}, {-1, -1, {}}, {99, -1, {}}};
  for (const Case& c : cases) {
    sSignalSet out;
    ResolveSourceSet(out, c.s1, c.s2);
    std::vector<int32_t> got;
    sSignalSetIter it(out);
    int32_t id = 0;
    while (it.Next(id)) got.push_back(id);
    EXPECT_EQ(got, c.members) << c.s1 << "," << c.s2;
    EXPECT_EQ(out.highest, 54u);
  }
}

TEST_F(RunControl, SourceUsageCounts) {
  UpdateSourceUsage(1, 2, -1);
  UpdateSourceUsage(1, 2, -1);
  EXPECT_EQ(GetSourceUsageCount(2, 2), 2);
  EXPECT_TRUE(GetSourceUsage(2).Test(2));
  UpdateSourceUsage(0, 2, -1);
  EXPECT_TRUE(GetSourceUsage(2).Test(2));
  UpdateSourceUsage(0, 2, -1);
  EXPECT_FALSE(GetSourceUsage(2).Test(2));
  UpdateSourceUsage(0, 2, -1);  // already 0: stays 0
  EXPECT_EQ(GetSourceUsageCount(2, 2), 0);
  EXPECT_EQ(GetSourceUsageCount(99, 2), 0);
  EXPECT_EQ(GetSourceUsageCount(2, 40), 0);
}

}  // namespace run_control_test

namespace run_control_test {

int32_t g_result = 0;
// The family's search: it moves the processing level and gives the scripted result.
struct ScriptedSearch : cRunControlNeighbours {
  int32_t AutoscaleSearch() override {
    SetControlIntById(kGroupAcquisition, 13, 2);
    return g_result;
  }
};
// The instrument without hardware: a model whose setups can be kept and recalled.
class RunControlWithSetups : public RunControl {
 protected:
  void SetUp() override {
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
    RunControl::SetUp();
  }
  void TearDown() override {
    RunControl::TearDown();
    g_InstrumentInfo.SetForcedModelId(0);
  }
};
TEST_F(RunControlWithSetups, AutoscaleKeepsTheSettingsItMustAndReports) {
  struct Case {
    int32_t result;
    int32_t message;
    int32_t succeeded;
    int recalls;
  };
  const Case cases[] = {{0, 0, 1, 0}, {1, 35, 0, 1}, {2, 126, 0, 1}, {7, 0, 1, 1}};
  InstallRunControlNeighbours(std::make_unique<ScriptedSearch>());
  // The recalls of the setup slots, seen in the trace.
  static int recalls = 0;
  SetStartupTraceSink([](const char* call) {
    if (std::string(call) == "RecallSetup") ++recalls;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    recalls = 0;
    g_result = c.result;
    ShowUserMessage(0);
    SetControlIntById(kGroupAcquisition, 13, 4);
    SetControlIntById(kGroupAcquisition, 8, 16);
    UpdateControls(0, 44);
    Press(kRunCtlAutoScale);
    EXPECT_EQ(recalls, c.recalls);
    if (c.recalls) {
      // The recalled setup is the one kept before the search (slot 11): the processing level the
      // search moved is back.
      EXPECT_EQ(GetControlInt(kGroupAcquisition, 13), 4);
    }
    EXPECT_EQ(g_AutoscaleSucceeded, c.succeeded);
    EXPECT_FALSE(IsActiveMessage(34));
    if (c.message) {
      EXPECT_TRUE(IsActiveMessage(c.message));
    }
    EXPECT_EQ(GetRunState(), 1);  // it ends running
    if (c.result == 0) {
      EXPECT_EQ(GetControlInt(kGroupAcquisition, 13), 4);
      EXPECT_EQ(GetControlInt(kGroupAcquisition, 8), 16);
      EXPECT_EQ(GetControlInt(kGroupAcquisition, 1), 1);
    }
  }
  // Undo AutoScale recalls the setup kept before the last search.
  recalls = 0;
  SetControlIntById(kGroupAcquisition, 13, 3);
  UpdateControls(0, 44);
  Press(kRunCtlUndoAutoScale);
  EXPECT_EQ(recalls, 1);
  EXPECT_EQ(GetControlInt(kGroupAcquisition, 13), 4);
  SetStartupTraceSink({});
}

}  // namespace run_control_test

#include <thread>

#include "platform/os/clock.h"
#include "testing/acq_status_fake.h"

namespace run_control_test {

// An acquisition loop that never reports idle: the pause gives up after the watchdog time
// instead of freezing the instrument, and repaints the waveform pane while it waits. It ends in
// a state that agrees with the loop: a running scope keeps its loop running and marked so (the
// stop taken back, the loop woken should it park meanwhile), so that a later pause waits for it
// again and nothing is left for a resume to start; a stopped scope keeps its stop, and the loop
// parks when it answers it.
TEST_F(RunControl, PauseWatchdogEndsAWaitThatNeverEndsInAConsistentState) {
  const struct {
    const char* name;
    int32_t runState;
    DWORD result;
    int32_t acqRunning, stopRequest;
    bool resumed;
  } cases[] = {
      {"running", 1, WAIT_TIMEOUT, 1, 0, true},
      {"stopped", 0, 0, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::clock::VirtualClock clock;
    fake::MemoryAcqStatus status;
    cAcqStatus* const savedStatus = g_pAcqStatus;
    g_pAcqStatus = &status;
    SetRunState(c.runState);
    const std::atomic<int>& repaints = bracket_->repaints;
    const int repaintsBefore = repaints;
    g_WaveformRepaintEvent = plat::Event::Create(false, false);
    g_AcqIdleEvent->Reset();
    g_AcqResumeEvent->Reset();
    g_AcqRunning = 1;
    std::atomic<bool> done{false};
    DWORD result = 1;
    std::thread pauser([&] {
      result = PauseAcquisition();
      done = true;
    });
    ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
    g_WaveformRepaintEvent->Set();  // another thread asks for a repaint
    ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
    EXPECT_EQ(repaints, repaintsBefore + 1);
    clock.Advance(kPauseWatchdogMs - 1);
    ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
    EXPECT_FALSE(done);
    clock.Advance(1);
    pauser.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_AcqRunning, c.acqRunning);
    EXPECT_EQ(status.GetStopRequest(), c.stopRequest);
    EXPECT_EQ(plat::WaitFor(g_AcqResumeEvent, 0) == WAIT_OBJECT_0, c.resumed);
    g_WaveformRepaintEvent.reset();
    g_AcqRunning = 0;
    SetRunState(0);
    g_pAcqStatus = savedStatus;
  }
}

// The program's start-up pauses for the acquisition thread's first idle while that thread still
// powers the board up and builds the signals, which takes long on a loaded machine. That wait is
// no loop failing to stop: the watchdog counts only from the end of the thread's start, so the
// start-up's next steps never run beside the thread's own (its ring and signals built after the
// start-up's left the loop parked on an empty ring, with no further record ever).
// A stopped instrument's pause on another thread while the acquisition thread is still starting;
// the pause is ended (the loop shown idle) and the globals given back when it goes.
struct PauseDuringTheThreadsStart {
  plat::clock::VirtualClock clock;
  fake::MemoryAcqStatus status;
  cAcqStatus* const savedStatus = g_pAcqStatus;
  std::atomic<bool> done{false};
  DWORD result = 1;
  std::thread pauser;
  PauseDuringTheThreadsStart() {
    g_pAcqStatus = &status;
    SetRunState(0);
    g_AcqIdleEvent->Reset();
    g_AcqResumeEvent->Reset();
    g_AcqRunning = 1;
    g_AcqThreadStarting = 1;
    pauser = std::thread([this] {
      result = PauseAcquisition();
      done = true;
    });
  }
  ~PauseDuringTheThreadsStart() {
    Finish();
    g_AcqThreadStarting = 0;
    g_pAcqStatus = savedStatus;
  }
  // The loop parks: the pause ends. Its result.
  DWORD Finish() {
    g_AcqIdleEvent->Set();
    if (pauser.joinable()) pauser.join();
    return result;
  }
};

TEST_F(RunControl, PauseWaitsOutTheAcquisitionThreadsStartBeforeItsWatchdogCounts) {
  PauseDuringTheThreadsStart p;
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  p.clock.Advance(3 * kPauseWatchdogMs);
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  EXPECT_FALSE(p.done) << "the pause gave up while the thread was still starting";
  // The start done, the watchdog counts from there: less than its time leaves the pause waiting.
  g_AcqThreadStarting = 0;
  p.clock.Advance(kPauseWatchdogMs - 1);
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  EXPECT_FALSE(p.done);
  EXPECT_EQ(p.Finish(), 0u);  // the thread parks after its start
  EXPECT_EQ(g_AcqRunning, 0);
  EXPECT_EQ(p.status.GetStopRequest(), 1);
}

// A set-up that never ends is bounded too: once past its own bound the pause gives up as for a loop
// that does not stop, and a stopped instrument's pause ends with the stop kept.
TEST_F(RunControl, PauseGivesUpOnAnAcquisitionThreadWhoseStartNeverEnds) {
  PauseDuringTheThreadsStart p;
  const ULONGLONG begun = plat::GetTickCount64();
  constexpr int kMostSteps = 100;  // 1000 s of the virtual clock: far past both bounds
  for (int step = 0; step < kMostSteps && !p.done; ++step)
    if (plat::clock::VirtualClock::AwaitBlocked(1, 200)) p.clock.Advance(kPauseWatchdogMs);
  ASSERT_TRUE(p.done) << "the pause still waits on a start that never ends";
  EXPECT_GE(plat::GetTickCount64() - begun, ULONGLONG{kAcqThreadStartWatchdogMs});
  EXPECT_EQ(p.status.GetStopRequest(), 1);
}

}  // namespace run_control_test

namespace run_control_test {

TEST_F(RunControl, KnobAtItsLimitShowsMessage23WithTheName) {
  bracket_->knobDelta = 1;
  Kit kit;
  sControl* c = kit.Int(19, 1, 0, 10, 1, 10, 0);
  static const char* kName = "Holdoff";
  c->name = &kName;
  kit.Install();
  UpdateControls(0, 44);
  BindFrontPanelKey(33, c, kBindKnob);
  Messages().clear();
  DispatchPanelCode(33, 0);
  EXPECT_EQ(I(c), 10);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), (Message{23, "Holdoff"}));
}

}  // namespace run_control_test

namespace run_control_test {

TEST_F(RunControl, ChoosingAmongAllowedEntries) {
  Kit kit;
  sControl* c = kit.OneOfN(19, 1, {0, 3, 5, 7}, 3, 0);
  kit.Install();
  UpdateControls(0, 44);
  sSignalSet allowed(8);
  allowed.Add(0).Add(5).Add(7);
  c->value->oneofn.allowed = &allowed;
  struct Case {
    int32_t n, value, found;
  };
  const Case nth[] = {{0, 0, 1}, {1, 5, 1}, {2, 7, 1}, {3, 0, 0}, {-1, 0, 0}};
  for (const Case& k : nth) {
    int32_t found = -1;
    EXPECT_EQ(FindNthAllowedChoice(c, k.n, &found), k.value) << k.n;
    EXPECT_EQ(found, k.found) << k.n;
  }
  int32_t found = 0;
  EXPECT_EQ(FindNextAllowedChoice(c, &found), 5);  // after 3
  c->value->oneofn.style = kOneOfNShowAll;
  EXPECT_EQ(FindNthAllowedChoice(c, 1, &found), 3);  // every entry counts
  c->value->oneofn.style = 0;
  // The panel key cycles through the allowed entries and wraps.
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    CyclePanelChoice(c);
    seen.push_back(V(c));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{5, 7, 0, 5}));
  allowed.Clear();
  CyclePanelChoice(c);
  EXPECT_EQ(V(c), 5);  // nothing allowed: nothing happens
  EXPECT_EQ(UiSelectNextChoice(nullptr), 0);
}

}  // namespace run_control_test

namespace run_control_test {

std::vector<std::pair<int32_t, uint32_t>> g_bits;
class ChangeBitsRecorder : public cAnalysisNeighbours {
 public:
  void AddChangeBits(int32_t s, uint32_t bits, int32_t context) override {
    if (context == 10) g_bits.push_back({s, bits});
  }
};
TEST_F(RunControl, ClearDisplayTakesTheInstalledChannels) {
  g_bits.clear();
  InstallAnalysisNeighbours(std::make_unique<ChangeBitsRecorder>());
  TakeFirstTrigAction();  // none armed before
  g_InstalledChannels = sSignalSet(36);
  g_InstalledChannels.Add(0).Add(2);
  SetControlIntById(kGroupAcquisition, 4, 1);
  UpdateControls(0, 44);
  Press(kRunCtlClearDisplay);
  EXPECT_EQ(g_ChannelsInUse, g_InstalledChannels);
  EXPECT_EQ(g_bits, (std::vector<std::pair<int32_t, uint32_t>>{{0, 130}, {2, 130}}));
  EXPECT_EQ(TakeFirstTrigAction(), 1);  // the find-first-trigger request in real time
}

}  // namespace run_control_test

namespace run_control_test {

std::vector<KnobSeen> g_spin;
TEST_F(RunControl, SpinStepsAccelerateByThePreferenceAndRestart) {
  g_spin.clear();
  SetControlIntById(kGroupPreferences, 16, 3);  // spin step preference
  UpdateControls(0, 44);
  Kit kit;
  sControl* c = kit.Int(19, 1, -1000, 1000, 1, 0);
  c->apply = [](sControl*, sControlRequest* r) -> uint16_t {
    g_spin.push_back({r->knobStarted, r->knobSpeed, r->value.i});
    return kResultChanged;
  };
  kit.Install();
  UpdateControls(0, 44);
  UiStepControl(c, 1, 0);
  UiStepControl(c, 1, 0);
  UiStepControl(c, 5, 0);
  UiStepControl(c, -1, 1);
  ASSERT_EQ(g_spin.size(), 4u);
  EXPECT_EQ(g_spin[0].started, 1);
  EXPECT_EQ(g_spin[0].speed, 3);
  EXPECT_EQ(g_spin[1].speed, 6);
  EXPECT_EQ(g_spin[2].speed, 9);
  EXPECT_EQ(g_spin[2].clicks, 1);  // the direction only, not the size
  EXPECT_EQ(g_spin[3].started, 1);
  EXPECT_EQ(g_spin[3].clicks, -1);
  // Refused while remote.
  g_RemoteMode = 1;
  UiStepControl(c, 1, 0);
  EXPECT_EQ(g_spin.size(), 4u);
  g_RemoteMode = 0;
}

TEST_F(RunControl, KnobOnAChoiceMovesTheSelectionList) {
  Kit kit;
  sControl* list = kit.OneOfN(19, 1, {0, 1, 2}, 0, 0);
  kit.Install();
  UpdateControls(0, 44);
  BindFrontPanelKey(240, list, kBindKey);
  BindFrontPanelKey(34, list, kBindKnob);
  int32_t& delta = bracket_->knobDelta;
  delta = -1;  // the list moves against the knob
  g_KnobSelection = 0;
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    DispatchPanelCode(34, 0);
    seen.push_back(g_KnobSelection);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 2, 2}));
  delta = 1;
  DispatchPanelCode(34, 0);
  EXPECT_EQ(g_KnobSelection, 1);
  EXPECT_EQ(g_KnobSelectionPrev, 2);
  EXPECT_EQ(V(list), 0);  // the setting itself does not change
}

}  // namespace run_control_test
