// The acquisition engine over the test family: start, arm and abort, the cycles and the ring, the
// trigger search and its no-trigger notice on the virtual clock, and the acquisition thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_events.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_thread.h"
#include "acquisition/hw_faults.h"
#include "acquisition/tests/acq_test_family.h"
#include "acquisition/trigger_search.h"
#include "acquisition/window_template.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/startup_trace.h"
#include "core/system_action.h"
#include "core/thread_control.h"
#include "core/user_messages.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/window.h"
#include "signals/acq_record_words.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "trigger/trig_driver.h"

namespace acq_engine_test {

// A view window on this thread: the actions the engine posts wait in its queue.
HWND MakeView() {
  WNDCLASS probe;
  if (!ui::GetClassInfo("AcqEngineTestView", &probe)) {
    WNDCLASS wc;
    wc.lpfnWndProc = ui::DefWindowProc;
    wc.lpszClassName = "AcqEngineTestView";
    ui::RegisterClass(wc);
  }
  return ui::CreateWindowEx(0, "AcqEngineTestView", "view", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                            nullptr, nullptr, nullptr, nullptr);
}

std::vector<WPARAM> Posted(UINT message) {
  std::vector<WPARAM> codes;
  for (const MSG& m : ui::inspect::Queue(plat::CurrentThreadId()).posted)
    if (m.message == message) codes.push_back(m.wParam);
  return codes;
}
std::vector<WPARAM> PostedActions() { return Posted(kSystemActionMessage); }

// What a test posted stays in this thread's queue when it ends: it is thrown away before and after
// each test, so that a test sees only its own postings.
void DiscardPosted() {
  constexpr int kMostDiscarded = 100000;  // a message that keeps coming back ends it too
  MSG m;
  for (int n = 0; n < kMostDiscarded && ui::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
  }
}

// The shown messages with the virtual time they came at; message 171 may stop the run.
struct sShown {
  int32_t n;
  double at;
};
class RecordingMessages : public cUserMessageNeighbours {
 public:
  explicit RecordingMessages(testfamily::Counter* counter) : counter_(counter) {}
  void ReportShownMessage(int32_t n) override {
    shown.push_back({n, counter_->Now()});
    if (n == stopAt && g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
  }
  std::vector<sShown> shown;
  int32_t stopAt = -1;

 private:
  testfamily::Counter* counter_;
};

constexpr int32_t kMsgDataLost = 171;

class AcqEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscardPosted();
    g_HwPresent = 1;
    g_pTimerIF = &counter;
    g_pAcqStatus = &status;
    g_pAcqIF = &acqIF;
    auto n = std::make_unique<testfamily::Neighbours>(&status);
    nb = n.get();
    InstallAcqLoopNeighbours(std::move(n));
    auto m = std::make_unique<RecordingMessages>(&counter);
    messages = m.get();
    InstallUserMessageNeighbours(std::move(m));
    for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &main);
    BuildAcqRing(1);
    SetSystemActionWindow(MakeView());
    AutoTriggerOverrideState() = {0, 0};
  }
  void TearDown() override {
    g_ScopeTimerTable.StopSet(sSignalSet(cScopeTimerTable::kTimerCount, 0, 39));
    InitAcqRing();
    for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, nullptr);
    SetSystemActionWindow(HWND());
    InstallUserMessageNeighbours(nullptr);
    InstallAcqLoopNeighbours(nullptr);
    g_pAcqIF = nullptr;
    g_pAcqStatus = nullptr;
    g_pTimerIF = nullptr;
    g_HwPresent = 0;
    DiscardPosted();
    EXPECT_FALSE(status.watchdog) << "the run never ended by itself";
  }
  sAcqRecord* Rec() { return g_pCurrentAcqRecord.load(); }
  bool Shown(int32_t n) const {
    for (const sShown& s : messages->shown)
      if (s.n == n) return true;
    return false;
  }
  double ShownAt(int32_t n) const {
    for (const sShown& s : messages->shown)
      if (s.n == n) return s.at;
    return -1;
  }

  testfamily::Counter counter;
  testfamily::ScriptedStatus status{counter};
  testfamily::AcqIF acqIF;
  testfamily::MainLoop main;
  testfamily::Neighbours* nb = nullptr;
  RecordingMessages* messages = nullptr;
};

// ---- Start, arm and abort

TEST_F(AcqEngine, AutoTriggerTimerOnlyWithAutoTriggerOn) {
  StartTriggeredAcquisition(Rec());
  EXPECT_EQ(nb->chipStarts, 1);
  EXPECT_FALSE(g_ScopeTimerTable.IsEnabled(kTimerAutoTrigger)) << "auto trigger off";

  AbortAcquisition();
  AutoTriggerOverrideState() = {2, 0.02};
  StartTriggeredAcquisition(Rec());
  ASSERT_TRUE(g_ScopeTimerTable.IsEnabled(kTimerAutoTrigger));
  // Record time 0: the chips' time-out plus the extra time; nobody triggers, so the timer forces
  // the trigger then.
  const double period = GetTriggerTimeoutPeriod() + 0.02;
  counter.Advance(period - 1e-4);
  EXPECT_EQ(status.forces, 0);
  counter.Advance(2e-4);
  EXPECT_EQ(status.forces, 1);
}

TEST_F(AcqEngine, ChipTimeOutFollowsTheStopwatchWithinItsBounds) {
  struct Case {
    double elapsed, expected;
  } cases[] = {{1.0, 0.1}, {0.0, 1e-5}, {0.1, 0.03}};
  for (const Case& c : cases) {
    DisarmAutoTrigTimeout(true);
    StartAutoTrigStopwatch();
    counter.Advance(c.elapsed);
    const size_t before = nb->timeouts.size();
    StartTriggeredAcquisition(Rec());
    ASSERT_EQ(nb->timeouts.size(), before + 1) << c.elapsed;
    EXPECT_NEAR(nb->timeouts.back(), c.expected, 1e-9) << c.elapsed;
    // The stopwatch stopped: the next start programs nothing.
    AbortAcquisition();
    StartTriggeredAcquisition(Rec());
    EXPECT_EQ(nb->timeouts.size(), before + 1);
    AbortAcquisition();
  }
}

TEST_F(AcqEngine, ASecondStartWhileArmedDoesNothing) {
  status.SetArmedWord(1);
  StartTriggeredAcquisition(Rec());
  EXPECT_EQ(nb->chipStarts, 0);
  EXPECT_EQ(ArmAcqStatusIfIdle(Rec()), 1);
  EXPECT_EQ(status.arms, 0) << "armed already";
}

TEST_F(AcqEngine, AbortWithoutHandshakeStopsTheChipsAndCancelsTimer7) {
  g_ScopeTimerTable.Start(kTimerAbort, 1.0, nullptr);
  status.SetArmedWord(1);
  AbortAcquisition();
  EXPECT_EQ(status.aborts, 0) << "no handshake polling";
  EXPECT_EQ(nb->chipStops, 1);
  EXPECT_EQ(status.arms, 1);
  EXPECT_EQ(status.GetArmedWord(), 0);
  EXPECT_FALSE(g_ScopeTimerTable.IsEnabled(kTimerAbort));
}

TEST_F(AcqEngine, TheRunCycleStartsWithTheAbortWordsCleared) {
  AbortAcquisition();
  EXPECT_EQ(g_AcqAborted.load(), 1);
  g_AcqAbortTimedOut = 1;  // as an abort whose handshake ran out leaves it
  // What the family's loop sees of them once the run has started.
  struct WordsLoop : testfamily::MainLoop {
    int32_t Run(sAcqRecord* r) override {
      seen.push_back(g_AcqAborted.load() + 2 * g_AcqAbortTimedOut.load());
      return MainLoop::Run(r);
    }
    std::vector<int32_t> seen;
  } loop;
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &loop);
  BuildAcqRing(1);
  status.triggers = {0.002};
  void* hook = AddAcqHook([] { return kAcqHookEnd; });
  EXPECT_EQ(RunAcqCycle(), kAcqGoOn);
  EXPECT_EQ(loop.seen, std::vector<int32_t>{0});
  RemoveAcqHook(hook);
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &main);
}

TEST_F(AcqEngine, AStartWhoseChipsStayBusyIsReportedAndCounted) {
  nb->chipsBusy = true;
  const uint64_t before = HwTimeoutCount(eHwTimeout::kStart);
  StartAcquisitionBoards();
  EXPECT_EQ(HwTimeoutCount(eHwTimeout::kStart), before + 1);
  nb->chipsBusy = false;
  StartAcquisitionBoards();
  EXPECT_EQ(HwTimeoutCount(eHwTimeout::kStart), before + 1);
}

// ---- Cycles and ring

TEST_F(AcqEngine, EachCompletedSinglePostsOneAcquisitionDone) {
  g_AcqEnabled = 1;
  status.triggers = {0.005};
  SetAcqCycle(SingleAcqCycle);
  EXPECT_EQ(SingleAcqCycle(), kAcqGoOn);
  EXPECT_EQ(main.runs, 1);
  EXPECT_EQ(PostedActions(), std::vector<WPARAM>{400});
  EXPECT_EQ(g_AcqEnabled.load(), 0);
  EXPECT_EQ(status.GetStopRequest(), 1) << "the thread parks after it";
}

// The record of an averaging loop: each acquisition counts towards the signal's averaging count
// and marks its record an average.
class AveragingLoop : public testfamily::MainLoop {
 public:
  int32_t Run(sAcqRecord* r) override {
    const int32_t code = MainLoop::Run(r);
    cScopeSignal* s = g_pSignalMgr->Signal(0);
    const int32_t limit = s->GetAveragingCount(kContextIncoming1);
    s->SetAcquisitionCount(std::min(s->GetAcquisitionCount() + 1, limit));
    AcqRecordWords(0).statusWord = kAcquiredAveraged;
    return code;
  }
  static constexpr uint32_t kAcquiredAveraged = 0x10 | 0x20 | 0x400 | 0x800 | kRecordAveraged;
};

// A single with averaging on takes a whole average of its own: it goes on until the average is
// full, starting again though a run before it had filled one (it used to stop after one
// acquisition, and its measurements answered "no result yet").
TEST_F(AcqEngine, ASingleWithAveragingTakesAWholeAverage) {
  constexpr int32_t kAverages = 4;
  EnsureSignalMgr(sSignalMgrConfig());
  AveragingLoop averaging;
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &averaging);
  BuildAcqRing(1);
  cScopeSignal* s = g_pSignalMgr->Signal(0);
  for (const sContext c : {kContextIncoming1, kContextIncoming2, kContextCurrent})
    s->SetAveragingCount(kAverages, c);
  s->SetSignalFlagBits(kRecordAveraged, kContextCurrent);
  s->SetAcquisitionCount(kAverages);
  status.triggers = {0.005, 0.005, 0.005, 0.005, 0.005};
  g_AcqEnabled = 1;
  SetAcqCycle(SingleAcqCycle);
  RestartRingAverages();  // as the Single action does
  EXPECT_EQ(s->GetAcquisitionCount(), 0);
  EXPECT_EQ(SingleAcqCycle(), kAcqGoOn);
  EXPECT_EQ(averaging.runs, kAverages);
  EXPECT_EQ(s->GetAcquisitionCount(), kAverages);
  EXPECT_EQ(PostedActions(), std::vector<WPARAM>{400}) << "one single, done once";
  // Without averaging a single is one acquisition.
  DiscardPosted();
  averaging.runs = 0;
  for (const sContext c : {kContextIncoming1, kContextIncoming2, kContextCurrent})
    s->SetAveragingCount(1, c);
  g_AcqEnabled = 1;
  status.SetStopRequest(0);
  EXPECT_EQ(SingleAcqCycle(), kAcqGoOn);
  EXPECT_EQ(averaging.runs, 1);
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &main);
  InitAcqRing();
  DeleteSignalMgr();
}

TEST_F(AcqEngine, ABeforeCycleHookAnsweringNineEndsEveryCycle) {
  void* hook = AddCycleHook([] { return kAcqHookEnd; });
  EXPECT_EQ(RunAcqCycle(), kAcqGoOn);
  EXPECT_EQ(SingleAcqCycle(), kAcqGoOn);
  g_DigitizeResult = 0;
  EXPECT_EQ(DigitizeAcqCycle(), kAcqGoOn);
  EXPECT_EQ(g_DigitizeResult.load(), kDigitizeDone);
  EXPECT_EQ(status.starts, 0) << "nothing was started";
  EXPECT_TRUE(PostedActions().empty());
  RemoveCycleHook(hook);
}

// A digitize pass whose record keeps a source (its signal took no record) acquires it again: the
// next acquisition is started before the record's loop waits for it.
TEST_F(AcqEngine, ADigitizePassWhoseRecordKeepsASourceStartsTheNextAcquisition) {
  status.triggers = {0.002, 0.002};
  static int records = 0;
  records = 0;
  void* hook = AddAcqHook([] { return ++records == 2 ? kAcqHookEnd : 0; });
  g_DigitizeResult = 0;
  EXPECT_EQ(DigitizeAcqCycle(), kAcqGoOn);
  EXPECT_EQ(g_DigitizeResult.load(), kDigitizeDone);
  EXPECT_EQ(records, 2);
  EXPECT_EQ(status.starts, 2) << "each record's acquisition was started";
  RemoveAcqHook(hook);
}

// A roll pass raises the roll stop flag once every source holds a whole record, as the family's
// roll loop does; until then a digitize in roll mode goes on taking passes.
class RollLoop : public testfamily::MainLoop {
 public:
  int32_t Run(sAcqRecord* r) override {
    const int32_t code = MainLoop::Run(r);
    if (runs >= wholeAfter) g_RollStopFlag.store(1);
    return code;
  }
  int wholeAfter = 3;
};

// A digitize in roll mode ends when its own record is whole: a stop flag an earlier roll (or roll
// mode switched off) left raised does not end it at its first pass, and the passes before the
// record is whole do not end it either (it used to wait for a flag nothing raised: a measurement
// query then never answered).
TEST_F(AcqEngine, ADigitizeInRollModeEndsOnceItsRecordIsWhole) {
  RollLoop roll;
  sWindowRecord window;
  window.rollFlag = 1;
  sAcqRecord* r = AcqRingRecord(0);
  r->windowRecord = &window;
  r->mainLoops[0] = r->mainLoops[1] = &roll;
  r->mainLoopSlot = kLoopImplRoll;
  status.triggers = {0.001, 0.001, 0.001, 0.001, 0.001};
  // The record is taken (its signals analysed) only once it is whole; this family's signals
  // never leave the record, so the hook ends the pass there (and, as a watchdog, after ten).
  static int passes = 0;
  passes = 0;
  void* hook = AddAcqHook([] {
    return !ChipsStartedSinceRecordTaken() || ++passes >= 10 ? kAcqHookEnd : 0;
  });
  g_RollStopFlag.store(1);
  g_DigitizeResult = 0;
  EXPECT_EQ(DigitizeAcqCycle(), kAcqGoOn);
  EXPECT_EQ(g_DigitizeResult.load(), kDigitizeDone);
  EXPECT_EQ(roll.runs, roll.wholeAfter);
  RemoveAcqHook(hook);
  r->windowRecord = nullptr;
  g_RollStopFlag.store(0);
}

// A record clears the pending changes of the channels it carries. A channel the ring does not
// acquire (switched off) keeps its changes for its own next record, and must not leave changes
// pending for ever: an on-demand measurement would then take a new record at every query.
TEST_F(AcqEngine, AfterARecordNoChangeIsPendingAlthoughAChannelTheRingSkipsKeepsItsChanges) {
  EnsureSignalMgr(sSignalMgrConfig());
  BuildAcqRing(1);  // the sources of the test family: channel 1 alone
  constexpr uint32_t kTimebaseChange = 0x63;
  constexpr uint32_t kZoomChange = 0x23;
  g_pSignalMgr->SetChangeBits(kTimebaseChange, 0);
  g_pSignalMgr->SetChangeBits(kZoomChange, 1);
  EXPECT_TRUE(g_pSignalMgr->AnyChangeBits(0xFFF, 0));
  MarkAcquiredChannels(Rec());
  EXPECT_FALSE(g_pSignalMgr->AnyChangeBits(0xFFF, 0));
  EXPECT_FALSE(g_pSignalMgr->AnyChangeBits(0xFFF, 1));
  const cScopeSignal* skipped = g_pSignalMgr->Signal(2);
  EXPECT_EQ(skipped->GetHorizontalChangeBits(kContextIncoming1) & 0xFFF, kTimebaseChange);
  EXPECT_EQ(skipped->GetHorizontalChangeBits(kContextIncoming2) & 0xFFF, kZoomChange);
  // The channel's next change counts again.
  g_pSignalMgr->SetChangeBits(0x1, 0);
  EXPECT_TRUE(g_pSignalMgr->AnyChangeBits(0xFFF, 0));
  DeleteSignalMgr();
}

// The acquisition memory holds the record the channels show only while the chips have not been
// started since the cycles took it: a stop aborts the record they were writing, which may have
// completed (and replaced the shown one) meanwhile.
TEST_F(AcqEngine, TheChipsStartedSinceTheLastTakenRecordUntilTheCyclesTakeOne) {
  EnsureSignalMgr(sSignalMgrConfig());
  BuildAcqRing(1);
  status.triggers = {testfamily::ScriptedStatus::kNever};
  MarkAcquiredChannels(Rec());
  EXPECT_FALSE(ChipsStartedSinceRecordTaken());
  StartAcquisitionBoards();
  EXPECT_TRUE(ChipsStartedSinceRecordTaken());
  AbortAcquisition();
  EXPECT_TRUE(ChipsStartedSinceRecordTaken()) << "the stop leaves the memory as the chips left it";
  MarkAcquiredChannels(Rec());
  EXPECT_FALSE(ChipsStartedSinceRecordTaken());
  StartAcquisitionBoards();
  CompleteDigitizedRecord(Rec());
  EXPECT_FALSE(ChipsStartedSinceRecordTaken()) << "a digitize pass takes its record too";
  DeleteSignalMgr();
}

// The trigger actions (mail and quick action on trigger) are noted once for every record of a
// run: the first found by the trigger search, the next ones read by the main loop itself.
TEST_F(AcqEngine, EveryRecordOfARunNotesTheTriggerActionsOnce) {
  status.triggers = {0.002, 0.002, 0.002};
  void* hook = AddAcqHook([] { return kAcqHookEnd; });
  for (int record = 1; record <= 3; ++record) {
    EXPECT_EQ(RunAcqCycle(), kAcqGoOn);
    EXPECT_EQ(main.runs, record);
    EXPECT_EQ(nb->triggerNotes, record);
  }
  EXPECT_EQ(Rec()->currentLoop, &main) << "the records after the first take the main loop";
  main.codes = {kAcqStopped};  // a stopped pass read no record
  EXPECT_EQ(RunAcqCycle(), kAcqStopped);
  EXPECT_EQ(nb->triggerNotes, 3);
  RemoveAcqHook(hook);
}

// A record whose family has no loop for it is not acquired, and says so: once per run, with the
// slot it lacked.
TEST_F(AcqEngine, TheFirstRecordOfARunWithoutALoopIsReportedWithItsSlot) {
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, nullptr);
  for (int32_t run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    BuildAcqRing(1);
    status.triggers = {0.002, 0.002};
    void* hook = AddAcqHook([] { return kAcqHookEnd; });
    testing::internal::CaptureStderr();
    RunAcqCycle();
    RunAcqCycle();
    const std::string said = testing::internal::GetCapturedStderr();
    RemoveAcqHook(hook);
    ASSERT_NE(Rec(), nullptr);
    EXPECT_EQ(Rec()->mainLoopSlot, kLoopImplNorm);
    const std::string slot = "slot " + std::to_string(kLoopImplNorm);
    const size_t first = said.find(slot);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(slot, first + 1), std::string::npos) << said;
    EXPECT_EQ(main.runs, 0);
  }
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &main);
}

// A Stop asked for while a record is analysed and drawn ends the run after it: no acquisition is
// started only to be aborted (one that completed first would replace the record in the memory).
TEST_F(AcqEngine, AStopDuringARecordStartsNoFurtherAcquisition) {
  status.triggers = {0.002, 0.002};
  static testfamily::ScriptedStatus* stopped = nullptr;
  stopped = &status;
  void* hook = AddAcqHook([] {
    stopped->SetStopRequest(1);
    return 0;
  });
  EXPECT_EQ(RunAcqCycle(), kAcqStopped);
  EXPECT_EQ(main.runs, 1);
  EXPECT_EQ(status.starts, 1) << "only the record's own acquisition";
  RemoveAcqHook(hook);
  status.SetStopRequest(0);
}

TEST_F(AcqEngine, SelfCalibrationDueEndsTheRunAfterTheRecord) {
  status.triggers = {0.002};
  nb->selfCalDue = true;
  EXPECT_EQ(RunAcqCycle(), kAcqSelfCalDue);
  EXPECT_EQ(main.runs, 1);
  EXPECT_EQ(Rec()->pending, 0) << "the record was completed";
}

// A rolling record rolls on past a due self-calibration (each step used to start it afresh, so
// that at slow timebases the screen never filled); here the run ends by its hook.
TEST_F(AcqEngine, ARollingRecordRollsOnPastADueSelfCalibration) {
  sWindowRecord window;
  window.rollFlag = 1;
  Rec()->windowRecord = &window;
  Rec()->mainLoopSlot = kLoopImplRoll;
  status.triggers = {0.002, 0.002, 0.002};
  nb->selfCalDue = true;
  static int records = 0;
  records = 0;
  void* hook = AddAcqHook([] { return ++records == 3 ? kAcqHookEnd : 0; });
  EXPECT_EQ(RunAcqCycle(), kAcqGoOn);
  EXPECT_EQ(records, 3);
  RemoveAcqHook(hook);
  Rec()->windowRecord = nullptr;
}

// A rolling window on the current record with the thread's own cycle installed (a held cycle goes
// on only while it is), fresh idle and resume events and the thread marked running; all given back
// when it goes.
struct RollCycleRig {
  sAcqRecord* rec;
  sWindowRecord window;
  const std::shared_ptr<plat::Event> idle = g_AcqIdleEvent, resume = g_AcqResumeEvent;
  const int32_t runFlag = GetThreadRunFlag(kThreadAcquisition);
  const AcqCycleFn cycle = GetAcqCycle();
  explicit RollCycleRig(sAcqRecord* r) : rec(r) {
    window.rollFlag = 1;
    rec->windowRecord = &window;
    rec->mainLoopSlot = kLoopImplRoll;
    g_AcqIdleEvent = plat::Event::Create(false, false);
    g_AcqResumeEvent = plat::Event::Create(false, false);
    SetThreadRunFlag(kThreadAcquisition, 1);
    SetAcqCycle(RunAcqCycle);
  }
  ~RollCycleRig() {
    SetThreadRunFlag(kThreadAcquisition, runFlag);
    SetAcqCycle(cycle);
    g_AcqIdleEvent = idle;
    g_AcqResumeEvent = resume;
    rec->windowRecord = nullptr;
  }
};

// A pause that only reads (a measurement query) keeps a rolling record: the run cycle that meets
// its stop after a roll pass waits in place for the resume, the chips rolling on, and goes on with
// its record; a plain stop there ends the cycle and the roll starts afresh at the next one.
TEST_F(AcqEngine, APauseToReadKeepsARollingRecordThroughTheResume) {
  constexpr DWORD kResumeWatchdogMs = 10000;
  RollCycleRig rig(Rec());
  static testfamily::ScriptedStatus* scripted = nullptr;
  static int32_t hold = 0;
  static int records = 0;
  scripted = &status;
  void* hook = AddAcqHook([] {
    if (++records == 1) {
      g_RollHoldRequest.store(hold);
      scripted->SetStopRequest(1);
    }
    return records == 3 ? kAcqHookEnd : 0;
  });
  const struct {
    int32_t hold;
    int32_t code, records;
  } cases[] = {{1, kAcqGoOn, 3}, {0, kAcqStopped, 1}};
  for (const auto& c : cases) {
    status.triggers = {0.002, 0.002, 0.002};
    status.SetStopRequest(0);
    records = 0;
    hold = c.hold;
    // The resume of the pause: once the held cycle is idle (the watchdog ends the thread's wait
    // should it never be).
    std::thread resumer;
    if (c.hold)
      resumer = std::thread([this] {
        if (plat::WaitFor(g_AcqIdleEvent, kResumeWatchdogMs) != WAIT_OBJECT_0)
          SetThreadRunFlag(kThreadAcquisition, 0);
        status.SetStopRequest(0);
        g_AcqResumeEvent->Set();
      });
    EXPECT_EQ(RunAcqCycle(), c.code) << c.hold;
    if (resumer.joinable()) resumer.join();
    EXPECT_EQ(records, c.records) << c.hold;
    EXPECT_EQ(g_RollHoldRequest.load(), 0) << "taken back by the cycle, or never raised";
  }
  RemoveAcqHook(hook);
  status.SetStopRequest(0);
}

// A second read right behind the first (its pause comes before the held cycle woke to the
// resume): the cycle stays held and signals idle again, else the second pause would wait for an
// idle that never comes.
TEST_F(AcqEngine, AReadRightBehindAReadFindsTheRollRecordStillHeld) {
  constexpr DWORD kIdleWatchdogMs = 10000;
  RollCycleRig rig(Rec());
  static testfamily::ScriptedStatus* scripted = nullptr;
  static int records = 0;
  scripted = &status;
  records = 0;
  void* hook = AddAcqHook([] {
    if (++records == 1) {
      g_RollHoldRequest.store(1);
      scripted->SetStopRequest(1);
    }
    return records == 2 ? kAcqHookEnd : 0;
  });
  status.triggers = {0.002, 0.002};
  status.SetStopRequest(0);
  bool heldAgain = false;
  std::thread reader([&] {
    if (plat::WaitFor(g_AcqIdleEvent, kIdleWatchdogMs) != WAIT_OBJECT_0)
      SetThreadRunFlag(kThreadAcquisition, 0);
    // The first read's resume, the second read's pause already behind it.
    g_AcqIdleEvent->Reset();
    g_AcqResumeEvent->Set();
    heldAgain = plat::WaitFor(g_AcqIdleEvent, kIdleWatchdogMs) == WAIT_OBJECT_0 && RollRecordHeld();
    if (!heldAgain) SetThreadRunFlag(kThreadAcquisition, 0);
    status.SetStopRequest(0);
    g_AcqResumeEvent->Set();
  });
  EXPECT_EQ(RunAcqCycle(), kAcqGoOn);
  reader.join();
  EXPECT_TRUE(heldAgain);
  EXPECT_EQ(records, 2) << "the record rolled on after the second read";
  EXPECT_FALSE(RollRecordHeld());
  RemoveAcqHook(hook);
  status.SetStopRequest(0);
}

TEST_F(AcqEngine, AnAfterAcquisitionHookAnsweringNineEndsTheRunQuietly) {
  status.triggers = {0.002, 0.002};
  void* hook = AddAcqHook([] { return kAcqHookEnd; });
  EXPECT_EQ(RunAcqCycle(), kAcqGoOn);
  EXPECT_EQ(nb->chipStops, 0) << "no abort";
  RemoveAcqHook(hook);
}

TEST_F(AcqEngine, APauseWhileChannelsSettleGivesSixThenTheRunStops) {
  // While the first record is read, a pause arrives and channel 0 starts settling again.
  struct SettlingLoop : testfamily::MainLoop {
    int32_t Run(sAcqRecord* r) override {
      g_ScopeTimerTable.Start(0, 1.0, nullptr);
      g_pAcqStatus->SetStopRequest(1);
      return MainLoop::Run(r);
    }
  } settling;
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &settling);
  BuildAcqRing(2);
  status.triggers = {0.002};
  EXPECT_EQ(RunAcqCycle(), kAcqStopped);
  EXPECT_EQ(settling.runs, 1);
  EXPECT_EQ(nb->chipStops, 1) << "the hardware was aborted";
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, &main);
}

TEST_F(AcqEngine, AnEmptyRingParksTheThread) {
  InitAcqRing();
  EXPECT_EQ(RunAcqCycle(), kAcqRingEmpty);
  EXPECT_EQ(SingleAcqCycle(), kAcqRingEmpty);
  EXPECT_EQ(status.starts, 0);
}

TEST_F(AcqEngine, AnAveragingValueWithoutALoopTakesTheNormalLoop) {
  testfamily::MainLoop averaging;
  SetFamilyLoop(kLoopImplAvg, &averaging);
  struct Case {
    int32_t value;
    cAcqInnerLoop* loop;
    int32_t flag;
  } cases[] = {{0, &main, 0}, {1, &averaging, 1}, {2, &main, 0}, {-1, &main, 0}};
  for (const Case& c : cases) {
    nb->controls = {{2, 5, c.value}};
    sAcqRecord r;
    acqIF.InitAcqRecord(&r);
    EXPECT_EQ(r.mainLoops[0], c.loop) << c.value;
    EXPECT_EQ(r.mainLoops[1], c.loop) << c.value;
    EXPECT_EQ(r.averaging, c.flag) << c.value;
    EXPECT_EQ(r.currentLoop, &cFindFirstTrig::Instance());
  }
  SetFamilyLoop(kLoopImplAvg, &main);
}

// A record acquires the window the template computes, the main window's record, whether the zoom
// window is shown or not (the zoom window's record stays empty: no record time, no intervals).
TEST_F(AcqEngine, ARecordHoldsTheMainWindowsRecordWithOrWithoutZoom) {
  cWindowTemplate t;
  cWindowTemplate* const saved = g_pWindowTemplate;
  g_pWindowTemplate = &t;
  for (int32_t zoom : {0, 1}) {
    nb->controls = {{4, 2, zoom}};
    sAcqRecord r;
    acqIF.InitAcqRecord(&r);
    EXPECT_EQ(r.windowRecord, t.GetWindowRecord(0)) << "zoom " << zoom;
  }
  g_pWindowTemplate = saved;
}

// ---- Trigger search on the virtual clock

TEST_F(AcqEngine, NoTriggerNoticeComesAfterTheTimeOutAndMoreInRunMode) {
  EnsureSignalMgr(sSignalMgrConfig());
  g_pSignalMgr->Signal(0)->SetAcquisitionCount(3);
  acqIF.channelStatesFit = 0;
  messages->stopAt = kMsgDataLost;
  const double t0 = counter.Now();
  EXPECT_EQ(RunAcqCycle(), kAcqStopped);
  ASSERT_TRUE(Shown(kMsgDataLost));
  // Each time-out is seen at the next status poll.
  EXPECT_NEAR(ShownAt(kMsgDataLost) - t0, kAcqRecordTimeout + 0.075,
              3 * testfamily::ScriptedStatus::kPollSeconds);
  DeleteSignalMgr();
}

TEST_F(AcqEngine, NoTriggerNoticeComesAtTheFirstTimeOutInSingleMode) {
  EnsureSignalMgr(sSignalMgrConfig());
  g_pSignalMgr->Signal(0)->SetAcquisitionCount(3);
  acqIF.channelStatesFit = 0;
  messages->stopAt = kMsgDataLost;
  const double t0 = counter.Now();
  EXPECT_EQ(SingleAcqCycle(), kAcqStopped);
  ASSERT_TRUE(Shown(kMsgDataLost));
  EXPECT_LT(ShownAt(kMsgDataLost) - t0, 2e-3) << "the single cycle's time-out is 0";
  DeleteSignalMgr();
}

TEST_F(AcqEngine, ATriggerWithinTheExtraWaitGivesNoNotice) {
  EnsureSignalMgr(sSignalMgrConfig());
  g_pSignalMgr->Signal(0)->SetAcquisitionCount(3);
  acqIF.channelStatesFit = 0;
  status.triggers = {kAcqRecordTimeout + 0.05};
  void* hook = AddAcqHook([] { return kAcqHookEnd; });
  EXPECT_EQ(RunAcqCycle(), kAcqGoOn);
  EXPECT_FALSE(Shown(kMsgDataLost));
  EXPECT_EQ(main.runs, 1);
  RemoveAcqHook(hook);
  DeleteSignalMgr();
}

// A Stop that reaches the first-trigger search as the board completes the record: the search sees
// the stop first, and the abort tells whether the record was completed; a completed one has
// replaced, in the acquisition memory, the record the stopped display is drawn from, and is taken.
TEST_F(AcqEngine, AStopAsTheFirstRecordCompletesTakesThatRecord) {
  // The stop arrives with the third read, which still shows the board busy; the record is
  // complete from then on, unless the abort came first.
  class RacingStatus : public testfamily::ScriptedStatus {
   public:
    using ScriptedStatus::ScriptedStatus;
    uint32_t ReadStatus() override {
      ScriptedStatus::ReadStatus();
      if (reads < 3) return 0x20;
      if (reads == 3) {
        stopped = true;
        SetStopRequest(1);
        return 0x20;
      }
      return completes ? 0x80 : 0x20;
    }
    bool completes = true, stopped = false;
  };
  const struct {
    const char* name;
    bool completes;
    int runs;
    int32_t code;
  } cases[] = {{"completed before the abort", true, 1, kAcqGoOn},
               {"ended by the abort", false, 0, kAcqStopped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RacingStatus racing(counter);
    racing.completes = c.completes;
    g_pAcqStatus = &racing;
    main.runs = 0;
    sAcqRecord r;
    acqIF.InitAcqRecord(&r);
    EXPECT_EQ(cFindFirstTrig::Instance().Run(&r), c.code);
    EXPECT_TRUE(racing.stopped);
    EXPECT_GE(racing.aborts, 1);
    EXPECT_EQ(main.runs, c.runs);
    g_pAcqStatus = &status;
  }
}

TEST_F(AcqEngine, ADeepStopPendingAtTheFirstTriggerPostsItsAction) {
  g_DeepStopArmed = 1;
  status.triggers = {0.002};
  void* hook = AddAcqHook([] { return kAcqHookEnd; });
  EXPECT_EQ(RunAcqCycle(), kAcqGoOn);
  EXPECT_EQ(PostedActions(), std::vector<WPARAM>{443});
  EXPECT_EQ(status.GetStopRequest(), 1);
  EXPECT_EQ(g_DeepStopArmed.load(), 0);
  RemoveAcqHook(hook);
}

TEST_F(AcqEngine, TriggerPositionBeforeAndAfterTiming) {
  EXPECT_DOUBLE_EQ(GetTriggerPositionPercent(0), 150.0);
  EXPECT_DOUBLE_EQ(GetTriggerPositionPercent(1), 150.0);
  SetWindowTiming(0, 1e-3, -5e-4);
  SetWindowReference(0, 0.0, 0.0);
  UpdateTriggerPosition(true, false);
  EXPECT_DOUBLE_EQ(GetTriggerPositionPercent(0), 50.0);
  UpdateTriggerPosition(true, false);
  EXPECT_EQ(Posted(kMsgTriggerPositions).size(), 1u) << "the same values post once";
  UpdateTriggerPosition(true, true);
  EXPECT_EQ(Posted(kMsgTriggerPositions).size(), 2u) << "unless forced";
  ClearTimingValid();
  EXPECT_DOUBLE_EQ(GetTriggerPositionPercent(0), 150.0);
}

// ---- The acquisition thread (a real thread; its hand-overs are watched with a time limit)

constexpr DWORD kWatchdogMs = 10000;

std::vector<int32_t> g_cycleCodes;
int g_cycleCalls = 0;
int32_t ScriptedCycle() {
  const int32_t code = g_cycleCalls < static_cast<int>(g_cycleCodes.size())
                           ? g_cycleCodes[g_cycleCalls]
                           : kAcqRingEmpty;
  ++g_cycleCalls;
  // A pause that arrives while the cycle runs.
  if (code == kAcqStopped && g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
  return code;
}

class ThreadAcqIF : public cAcqIF {
 public:
  AcqCycleFn GetRunCycle() override { return ScriptedCycle; }
};

class AcqThread : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscardPosted();
    InitThreadControl();
    g_pAcqIF = &acqIF;
    g_pAcqStatus = &status;
    g_AcqIdleEvent = plat::Event::Create(false, false);
    g_AcqResumeEvent = plat::Event::Create(false, false);
    g_cycleCalls = 0;
    SetSystemActionWindow(view);
  }
  void TearDown() override {
    SetSystemActionWindow(HWND());
    g_pAcqIF = nullptr;
    g_pAcqStatus = nullptr;
    g_HwPresent = 0;
    DeleteSignalMgr();
    DiscardPosted();
  }
  void Start() {
    SetThreadRunFlag(kThreadAcquisition, 1);
    thread = std::thread([] { AcqThreadProc(); });
  }
  bool WaitIdle() { return plat::WaitFor(g_AcqIdleEvent, kWatchdogMs) == WAIT_OBJECT_0; }
  void Resume() {
    status.SetStopRequest(0);
    g_AcqResumeEvent->Set();
  }
  void End() {
    SetThreadRunFlag(kThreadAcquisition, 0);
    g_AcqResumeEvent->Set();
    thread.join();
  }

  testfamily::Counter counter{false};  // the thread waits in real time
  testfamily::ScriptedStatus status{counter};
  ThreadAcqIF acqIF;
  HWND view = MakeView();
  std::thread thread;
};

TEST_F(AcqThread, CodeSevenParksUntilTheNextResume) {
  g_HwPresent = 1;
  g_cycleCodes = {kAcqRingEmpty, kAcqRingEmpty};
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_cycleCalls, 1);
  Resume();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_cycleCalls, 2) << "the same cycle function again";
  End();
  EXPECT_EQ(g_cycleCalls, 2);
}

// A resume left over from a pause that gave up waiting (its stop long over) wakes a loop that a
// later stop holds: the loop parks again and acquires nothing until a resume of its own.
TEST_F(AcqThread, AResumeLeftOverFromAnEarlierPauseStartsNoCycleWhileAStopHolds) {
  g_HwPresent = 1;
  g_cycleCodes = {kAcqRingEmpty};
  status.SetStopRequest(1);
  Start();
  ASSERT_TRUE(WaitIdle());
  g_AcqResumeEvent->Set();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_cycleCalls, 0) << "no cycle behind the stop";
  Resume();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_cycleCalls, 1);
  End();
}

TEST_F(AcqThread, APauseDuringACycleIsHonouredWhenItReturns) {
  g_HwPresent = 1;
  g_AcqEnabled = 1;
  g_cycleCodes = {kAcqSingleDone, kAcqStopped, kAcqRingEmpty};
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_cycleCalls, 2) << "parked after the cycle that saw the pause";
  EXPECT_EQ(g_AcqEnabled.load(), 0) << "the single acquisition completed";
  Resume();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_cycleCalls, 3);
  End();
  EXPECT_EQ(PostedActions(), std::vector<WPARAM>{400}) << "one action per completed single";
}

TEST_F(AcqThread, TheAnalysisEngineStartsOnTheThreadBeforeItsFirstPark) {
  std::mutex lock;
  std::vector<std::string> calls;
  StartupTraceSink previous = SetStartupTraceSink([&](const char* call) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(call);
  });
  g_HwPresent = 0;
  Start();
  ASSERT_TRUE(WaitIdle());
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "InitAnalysis"), 1);
  }
  End();
  SetStartupTraceSink(previous);
}

TEST_F(AcqThread, WithoutHardwareNoCycleRunsButPausesAreAnswered) {
  g_HwPresent = 0;
  g_cycleCodes = {kAcqGoOn};
  Start();
  ASSERT_TRUE(WaitIdle());
  status.SetStopRequest(1);
  Resume();
  ASSERT_TRUE(WaitIdle());
  End();
  EXPECT_EQ(g_cycleCalls, 0);
}

}  // namespace acq_engine_test
