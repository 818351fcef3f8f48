#include "acquisition/acq_cycles.h"

#include "acquisition/acq_events.h"
#include "acquisition/acq_lock.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_neighbours.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/scope_timer.h"
#include "acquisition/trigger_search.h"
#include "acquisition/window_template.h"
#include "core/os_wrappers.h"
#include "core/run_state.h"
#include "core/system_action.h"
#include "core/thread_control.h"
#include "core/user_messages.h"
#include "display/display_manager.h"
#include "platform/os/sync.h"
#include "math/function_state.h"
#include "measure/analysis_scheduling.h"
#include "signals/acq_record_words.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "trigger/trig_driver.h"

std::atomic<int32_t> g_FirstTrigReported{0};
std::atomic<int32_t> g_SingleMode{0};
std::atomic<int32_t> g_LastAcquiredMarker{kNoMarker};
std::atomic<int32_t> g_RollStopFlag{0};
std::atomic<int32_t> g_RollHoldRequest{0};

namespace {

std::atomic<AcqCycleFn> g_cycle{nullptr};
std::atomic<int32_t> g_alternateToggle{0};
std::atomic<int32_t> g_rollHeld{0};
std::atomic<uint32_t> g_rollHolds{0};
// What a rolling run cycle is asked to do at the end of a pass: nothing, hold, or hold once its
// record is whole.
constexpr int32_t kNoHoldAsked = 0, kHoldAfterPass = 1, kHoldOnceWhole = 2;
std::atomic<int32_t> g_rollHoldAfterPass{kNoHoldAsked};
sSignalSet g_triggered{128};

// Remote status model: an acquisition completed.
constexpr int32_t kRemoteAcqCompleted = 327;
// The analyzer's answer for a signal that brought no new data.
constexpr int32_t kNoNewData = 2;
// Signal flag: the record is complete (acquired in this record).
constexpr uint32_t kAcquiredFlag = 0x20;
// AcceptNewRecord: a new record (not kept), in the channel group of the signal's own id.
constexpr int32_t kNewRecord = 0;
constexpr int32_t kOwnGroup = 6;
// Horizontal change bit: the record's data changed.
constexpr uint32_t kRecordDataChanged = 0x01;
// The status bits of a record that its signals carry as flags: not acquired (0x08), the record's
// kind (0x10), acquired in this record (0x20), read through the acquisition memory (0x400), a
// new raw record (0x800), an average of acquisitions (kRecordAveraged).
constexpr uint32_t kRecordStatusBits = 0x08 | 0x10 | 0x20 | 0x400 | 0x800 | kRecordAveraged;
// Stop reason of the database: stopped by a forced trigger.
constexpr int32_t kStopByForcedTrigger = 6;
constexpr int32_t kTriggerForced = 2;
// "Press Stop to perform all the math functions you chose."
constexpr int32_t kMsgStopForFunctions = 179;

sAcqRecord* Current() { return g_pCurrentAcqRecord.load(); }

bool StopRequested() { return g_pAcqStatus && g_pAcqStatus->GetStopRequest() != 0; }

bool IsRoll(const sAcqRecord* r) { return r && r->windowRecord && r->windowRecord->rollFlag; }

void FlipAlternateTrigger() {
  if (!g_AlternateTrigger.load()) return;
  const int32_t v = g_alternateToggle.load() ^ 1;
  g_alternateToggle.store(v);
  if (g_pTrigDriver) g_pTrigDriver->SetAlternateSlope(v);
}

void RearmTrigger() {
  if (g_pTrigDriver) g_pTrigDriver->ReArm();
}

// A record without a loop has nothing to acquire: the thread parks. The trigger search notes the
// trigger actions of the record it finds; a record that the main loop read by itself (every
// record after the first of a run) notes them here.
int32_t RunCurrentLoop(sAcqRecord* r) {
  if (!r || !r->currentLoop) return kAcqRingEmpty;
  cAcqInnerLoop* loop = r->currentLoop;
  const int32_t code = loop->Run(r);
  if (code == kAcqGoOn && loop != &cFindFirstTrig::Instance() &&
      loop != &cReportNextTrig::Instance())
    AcqLoopNeighbours().NoteTriggerActions();
  return code;
}

// Starts the next acquisition of the current record.
void StartNext() {
  sAcqRecord* r = Current();
  StartTriggeredAcquisition(r);
  if (r) RestartStatusTimeout(r->statusTimeout);
  FlipAlternateTrigger();
}

void AnalyzeAndWait() {
  if (!g_pAnalyzer) return;
  g_pAnalyzer->RequestFullAnalysis();
  g_pAnalyzer->Run();
  g_pAnalyzer->WaitIdle();
}

// The counter display gets the marker after each completed record while its mode is on.
void ShowCounter() {
  const int32_t mode = GetInstantCountMode();
  const int32_t marker = g_LastAcquiredMarker.load();
  if (mode != 0 && marker != kNoMarker) {
    AcqLoopNeighbours().ShowAcquisitionCounter(mode, marker);
    g_LastAcquiredMarker.store(kNoMarker);
  }
}

// The marking of a completed record in the run and single cycles.
void MarkCompleted(bool schedule) {
  BeginDisplayFrame();
  AcqLoopNeighbours().NotifyRemoteEvent(kRemoteAcqCompleted);
  MarkAcquiredChannels(Current());
  if (schedule) ScheduleAnalysis(false);
  EndDisplayFrame();
  if (schedule) RedisplaySignals(0);
}

void StartCycle(int32_t single) {
  ResetNoTriggerNotice(single != 0);
  // A cycle starts a record of its own: in roll mode it ends when that record is whole.
  g_RollStopFlag.store(0);
  g_FirstTrigReported.store(0);
  g_SingleMode.store(single);
  g_LastAcquiredMarker.store(kNoMarker);
}

// Whether a source of the record still fills its average.
bool AveragePending(const sAcqRecord* r) {
  if (!r || !g_pSignalMgr) return false;
  sSignalSet sources = r->sources;
  sSignalSetIter it(sources);
  for (int32_t id = 0; it.Next(id);)
    if (const cScopeSignal* s = g_pSignalMgr->Signal(id))
      if (s->AveragePending()) return true;
  return false;
}

void RequestStop() {
  if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
}

// The steps after a wait for the channels that were all ready: a pending first-trigger action
// makes a record on its main loop report the next trigger.
void AfterSelect() {
  sAcqRecord* r = Current();
  if (!r || !IsFirstTrigActionPending()) return;
  if (r->currentLoop && (r->currentLoop == r->mainLoops[0] || r->currentLoop == r->mainLoops[1]))
    r->currentLoop = &cReportNextTrig::Instance();
}

// A stop that only reads met at the end of a roll pass: the cycle waits here, idle, for the
// resume, the chips rolling on. True when it may go on with its record: resumed with the hold
// still asked for, its own cycle still installed and the thread still to run.
bool HoldRollThroughPause() {
  if (!IsRoll(Current()) || !g_RollHoldRequest.load() || !g_AcqIdleEvent || !g_AcqResumeEvent)
    return false;
  bool resumedHeld = false;
  g_rollHeld.store(1);
  g_rollHolds.fetch_add(1);
  g_AcqIdleEvent->Set();
  for (;;) {
    plat::WaitFor(g_AcqResumeEvent, INFINITE);
    if (!GetThreadRunFlag(kThreadAcquisition)) {
      g_rollHeld.store(0);
      return false;
    }
    // The hold is taken back together with the look at the stop: a read's pause that comes
    // between them would have its hold taken as this one's and then meet the cycle unasked.
    {
      cCritSecLock lock(AcqLock());
      if (!StopRequested()) {
        resumedHeld = g_RollHoldRequest.exchange(0) != 0;
        break;
      }
    }
    // A resume followed by another pause before this thread woke (a resume left over from before
    // the stop, or a read right after a read): the stop still holds. The resume took the idle
    // signal back; the waiting pause gets it again, the record still held.
    if (!g_RollHoldRequest.load()) {
      g_rollHeld.store(0);
      return false;
    }
    g_AcqIdleEvent->Set();
  }
  g_rollHeld.store(0);
  g_AcqIdleEvent->Reset();
  return resumedHeld && GetAcqCycle() == RunAcqCycle;
}

// Takes a hold asked for at the end of this pass when it is due: at once, or once the record is
// whole.
bool RollHoldDueAfterPass() {
  const int32_t asked = g_rollHoldAfterPass.load();
  if (asked == kNoHoldAsked || (asked == kHoldOnceWhole && !RollRecordWhole())) return false;
  return g_rollHoldAfterPass.exchange(kNoHoldAsked) != kNoHoldAsked;
}

// The end of a run or single cycle that did not finish its record: a stop while waiting for
// channels counts as stopped with what was acquired marked, the acquisition is aborted and the
// acquired records analysed before the display's cycle ends.
int32_t EndInterruptedCycle(int32_t code) {
  if (code == kAcqStopWhileWaiting) {
    MarkCompleted(false);
    code = kAcqStopped;
  }
  AcqRingSaveMark();
  AbortAcquisition();
  AnalyzeAndWait();
  EndDisplayCycle();
  return code;
}

}  // namespace

sSignalSet& TriggeredChannels() { return g_triggered; }

bool AcqRecordRolls() { return IsRoll(Current()); }
bool RollRecordHeld() { return g_rollHeld.load() != 0; }
uint32_t RollHoldsTaken() { return g_rollHolds.load(); }
void RequestStopToRead() {
  cCritSecLock lock(AcqLock());
  g_RollHoldRequest.store(1);
  RequestStop();
}
void RequestRollHoldAfterPass() { g_rollHoldAfterPass.store(kHoldAfterPass); }
void RequestRollHoldOnceWhole() { g_rollHoldAfterPass.store(kHoldOnceWhole); }
void CancelRollHoldAfterPass() { g_rollHoldAfterPass.store(kNoHoldAsked); }
bool RollRecordWhole() { return g_RollStopFlag.load() != 0; }

void RestartRingAverages() {
  if (!g_pSignalMgr) return;
  for (int32_t i = 0; i < AcqRingSize(); ++i) {
    sSignalSet sources = AcqRingRecord(i)->sources;
    sSignalSetIter it(sources);
    for (int32_t id = 0; it.Next(id);)
      if (cScopeSignal* s = g_pSignalMgr->Signal(id))
        if (s->TestSignalFlags(kRecordAveraged, kContextCurrent)) s->SetAcquisitionCount(0);
  }
}

void SetAcqCycle(AcqCycleFn cycle) { g_cycle.store(cycle); }
AcqCycleFn GetAcqCycle() { return g_cycle.load(); }

int32_t SelectNextAcqRecord() {
  const int32_t size = AcqRingSize();
  if (size == 0) return kAcqRingComplete;
  // 1. A pending record from the cursor on.
  while (!Current()->pending) {
    if (AcqRingAtMark()) return kAcqRingComplete;
    if (!Current()->sources.IsEmpty()) return kAcqGoOn;
    AcqRingStep(true);
  }
  // 2. Its channels are ready.
  sSignalSet timers = BuildSourceTimerSet(Current()->sources);
  auto ready = [&] { return g_ScopeTimerTable.AreAllExpired(timers) != 0; };
  if (ready()) return AcqRingAtMark() ? kAcqRingComplete : kAcqGoOn;
  // 3. Look back from the mark for a record that is done and may become the mark.
  int32_t steps = g_AcqRingSteps.load();
  if (steps > 0) {
    AcqRingRestoreMark();
  } else {
    while (!AcqRingAtMark()) {
      AcqRingStep(false);
      ++steps;
    }
    if (steps < size - 1) {
      AcqRingStep(false);
      if (!Current()->pending) {
        AcqRingSaveMark();
        g_AcqRingSteps.store(steps + 1);
        return kAcqGoOn;
      }
      ++steps;
    }
  }
  // 4. Back to the record, and wait for its channels.
  for (int32_t i = 0; i < steps; ++i) AcqRingStep(true);
  g_AcqRingSteps.store(0);
  timers = BuildSourceTimerSet(Current()->sources);
  while (!StopRequested()) {
    if (ready()) return AcqRingAtMark() ? kAcqRingComplete : kAcqGoOn;
  }
  return kAcqStopWhileWaiting;
}

int32_t WaitForAcqStart() {
  g_AcqRingSteps.store(0);
  AcqRingRestoreMark();
  if (AcqRingSize() == 0) return kAcqRingEmpty;
  const sSignalSet timers = BuildChannelTimerSet(AcqLoopNeighbours().ChannelsInUse());
  while (g_ScopeTimerTable.AreAllExpired(timers) == 0)
    if (StopRequested()) return kAcqStopped;
  int32_t code = SelectNextAcqRecord();
  if (code == kAcqRingComplete) code = kAcqGoOn;
  if (code == kAcqStopWhileWaiting) code = kAcqStopped;
  if (code == kAcqGoOn) AfterSelect();
  return code;
}

int32_t AdvanceAcqRing() {
  if (AcqRingSize() == 0) return kAcqRingEmpty;
  const int32_t steps = g_AcqRingSteps.load();
  for (int32_t i = 0; i < (steps > 0 ? steps : 1); ++i) AcqRingStep(true);
  const int32_t code = SelectNextAcqRecord();
  if (code == kAcqGoOn) AfterSelect();
  return code;
}

// A signal of a new record is marked acquired: the status bits the inner loop gave the record
// become its incoming signal flags and its data changed in both windows' incoming contexts; it
// then takes the record's geometry and flags from the incoming contexts and the geometry table the
// inner loop filled (the analyzer is idle between records), and its buffer manager chooses the
// data path the flags call for.
static void TakeRecord(cScopeSignal* s, int32_t id) {
  const uint32_t status = AcqRecordWords(id).statusWord & kRecordStatusBits;
  const sContext in = kContextIncomingCurrent;
  s->SetSignalFlags((s->GetSignalFlags(in) & ~kRecordStatusBits) | status, in);
  for (const int32_t window : {kContextIncoming1, kContextIncoming2})
    s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(window) | kRecordDataChanged, window);
  s->AcceptNewRecord(kNewRecord, kOwnGroup);
  if (cSignalBufferMgr* mgr = s->GetBufferMgr()) mgr->InitStrategy();
}

void AnalyzeRecordSources(const sAcqRecord& record) {
  cAnalyzer* an = g_pAnalyzer;
  if (an == nullptr || record.sources.IsEmpty()) return;
  sSignalSet set(128);
  set.UnionWith(record.sources);
  an->RequestAnalysis(record.sources);
  an->MarkNewData(set);
  an->SetSecondFlagSet(set.Complemented());
  an->SetMinAcqCount(g_LastAcquiredMarker.load());
  an->Run();
  an->WaitIdle();
}

void MarkAcquiredChannels(sAcqRecord* record) {
  if (!record || record->sources.IsEmpty()) return;
  NoteRecordTaken();
  if (g_pSignalMgr) {
    sSignalSet taken = record->sources;
    sSignalSetIter each(taken);
    for (int32_t id = 0; each.Next(id);)
      if (cScopeSignal* s = g_pSignalMgr->Signal(id)) TakeRecord(s, id);
  }
  cAnalyzer* an = g_pAnalyzer;
  AnalyzeRecordSources(*record);
  sSignalSet sources = record->sources;
  sSignalSetIter it(sources);
  int32_t id = 0;
  while (it.Next(id)) {
    if (an && an->GetResult(id) == kNoNewData) continue;
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
    if (!s || !s->TestSignalFlags(kAcquiredFlag, kContextCurrent)) continue;
    g_triggered.Add(id);
    if (record->currentLoop != &cFindFirstTrig::Instance())
      record->currentLoop = &cReportNextTrig::Instance();
  }
  if (an) g_LastAcquiredMarker.store(an->GetMinAcqCount());
}

// A signal the analysis measures: shown in a window, or analysed for the signals that read it.
static bool AnalysedInAWindow(int32_t id) {
  const sSignalAnalysisRecord* shown = SignalAnalysisRecord(id);
  return shown != nullptr && (shown->windowMask & (3u | kAnalysedUnshown)) != 0u;
}

int32_t CompleteDigitizedRecord(sAcqRecord* record) {
  if (!record) return 4;
  int32_t first = 4;
  for (int32_t w = 0; w < 4; ++w)
    if (record->sources.words[w] != 0) {
      first = w;
      break;
    }
  if (first == 4) return first;
  if (IsRoll(record) && !g_RollStopFlag.load()) return first;
  NoteRecordTaken();
  cAnalyzer* an = g_pAnalyzer;
  sSignalSet sources = record->sources;
  sSignalSetIter it(sources);
  int32_t id = 0;
  while (it.Next(id)) {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
    if (!s) continue;
    // The record is the signal's, as in a run: without it the signal keeps its old record and
    // flags, and a signal that never had a record stays in the pass until its time limit.
    TakeRecord(s, id);
    if (!s->TestSignalFlags(kAcquiredFlag, kContextCurrent)) continue;
    if (record->completion) record->completion(id);
    sSignalSet one(128);
    one.Add(id);
    if (an) {
      an->RequestAnalysis(one);
      an->MarkNewData(one);
      an->Run();
      an->WaitIdle();
    }
    // The census that counts a record's samples runs in the measurement of the windows that show
    // the signal; the digitize leaves its channels unshown, and their whole record still counts.
    if (s->GetAcquiredDataCount() == 0 && !AnalysedInAWindow(id)) s->SetAcquiredDataCount(1);
    if (an && an->GetResult(id) == kNoNewData) {
      record->sources.Remove(id);
      g_triggered.Remove(id);
    } else {
      g_triggered.Add(id);
      if (record->currentLoop != &cFindFirstTrig::Instance())
        record->currentLoop = &cReportNextTrig::Instance();
      AcqLoopNeighbours().ClearMeasurementWait();
    }
  }
  if (an) g_LastAcquiredMarker.store(an->GetMinAcqCount());
  if (record->sources.IsEmpty()) record->completion = nullptr;
  return first;
}

void ResetAnalyzer(bool quiet) {
  g_LastAcquiredMarker.store(kNoMarker);
  if (!g_pAnalyzer) return;
  g_pAnalyzer->RequestFullAnalysis();
  if (!quiet) {
    g_pAnalyzer->Run();
    g_pAnalyzer->WaitIdle();
  }
}

int32_t RunAcqCycle() {
  if (DispatchCycleHooks() == kAcqHookEnd) return kAcqGoOn;
  if (StoppedOnlyFunctionsPending(nullptr)) ShowUserMessage(kMsgStopForFunctions);
  StartCycle(0);
  ClearAcqAbortWords();
  int32_t code = WaitForAcqStart();
  if (code == kAcqGoOn) {
    sAcqRecord* r = Current();
    DisarmAutoTrigTimeout(!IsRoll(r));
    FlipAlternateTrigger();
    ArmAcqStatusIfIdle(r);
    StartTriggeredAcquisition(r);
    RestartStatusTimeout(r->statusTimeout);
    for (;;) {
      code = RunCurrentLoop(Current());
      if (code == kAcqGoOn) {
        code = AdvanceAcqRing();
        if (code == kAcqGoOn) {
          BeginDisplayFrame();
          ArmAcqStatusIfIdle(Current());
          MarkAcquiredChannels(Current());
          EndDisplayFrame();
          StartNext();
          continue;
        }
      }
      if (code != kAcqRingComplete) break;
      MarkCompleted(true);
      ShowCounter();
      if (DispatchAcqHooks() == kAcqHookEnd) {
        EndDisplayCycle();
        return kAcqGoOn;
      }
      // A rolling record takes no trigger, whose timing the self-calibration keeps: it rolls on
      // rather than start afresh after each calibration step.
      if (!IsRoll(Current()) && AcqLoopNeighbours().SelfCalDue()) {
        EndDisplayCycle();
        return kAcqSelfCalDue;
      }
      // A Stop asked for meanwhile starts no acquisition that it would only abort: one that
      // completes before the abort reaches the board takes the place, in the acquisition memory,
      // of the record the stopped display is drawn from again.
      // A hold asked for at the end of this pass stops here as a read's pause would.
      if (IsRoll(Current()) && RollHoldDueAfterPass()) {
        g_RollHoldRequest.store(1);
        RequestStop();
      }
      if (StopRequested() && !HoldRollThroughPause()) {
        code = kAcqStopped;
        break;
      }
      ArmAcqStatusIfIdle(Current());
      StartNext();
    }
  }
  return EndInterruptedCycle(code);
}

int32_t SingleAcqCycle() {
  DisarmAutoTrigTimeout(false);
  if (DispatchCycleHooks() == kAcqHookEnd) return kAcqGoOn;
  StartCycle(1);
  int32_t code = WaitForAcqStart();
  if (code == kAcqGoOn) {
    sAcqRecord* r = Current();
    FlipAlternateTrigger();
    RestartStatusTimeout(0);
    ArmAcqStatusIfIdle(r);
    RearmTrigger();
    StartTriggeredAcquisition(r);
    code = RunCurrentLoop(r);
    while (code == kAcqGoOn || code == kAcqRingComplete) {
      MarkCompleted(true);
      ShowCounter();
      DispatchAcqHooks();
      r = Current();
      // A record whose average is not full yet takes the next acquisition first.
      bool finish = !IsRoll(r) && !AveragePending(r);
      if (finish) {
        if (code == kAcqGoOn) AdvanceAcqRing();
      } else if (IsRoll(r) && g_RollStopFlag.load()) {
        AbortAcquisition();
        finish = true;
      }
      if (finish) {
        AcqRingSaveMark();
        AnalyzeAndWait();
        RequestStop();
        g_AcqEnabled = 0;
        PostSystemAction(kDigitizeDone);
        EndDisplayCycle();
        return kAcqGoOn;
      }
      ArmAcqStatusIfIdle(r);
      StartTriggeredAcquisition(r);
      code = RunCurrentLoop(r);
    }
  }
  return EndInterruptedCycle(code);
}

int32_t DigitizeAcqCycle() {
  if (DispatchCycleHooks() == kAcqHookEnd) {
    SetDigitizeDone(kDigitizeDone);
    RequestStop();
    return kAcqGoOn;
  }
  StartCycle(0);
  BeginDisplayFrame();
  int32_t code = WaitForAcqStart();
  bool success = false;
  if (code == kAcqGoOn) {
    sAcqRecord* r = Current();
    FlipAlternateTrigger();
    DisarmAutoTrigTimeout(!IsRoll(r));
    ArmAcqStatusIfIdle(r);
    RearmTrigger();
    StartTriggeredAcquisition(r);
    RestartStatusTimeout(r->statusTimeout);
    for (;;) {
      code = RunCurrentLoop(Current());
      if (g_DatabaseCountingMode.load() == 1 && g_pAcqStatus &&
          g_pAcqStatus->GetTriggerKind() == kTriggerForced) {
        code = kAcqStopped;
        g_DatabaseStopReason.store(kStopByForcedTrigger);
      }
      if (code == kAcqGoOn) {
        code = AdvanceAcqRing();
        if (code == kAcqGoOn) {
          ArmAcqStatusIfIdle(Current());
          CompleteDigitizedRecord(Current());
          StartNext();
          continue;
        }
      }
      if (code != kAcqRingComplete) break;
      CompleteDigitizedRecord(Current());
      ScheduleAnalysis(false);
      ShowCounter();
      if (DispatchAcqHooks() == kAcqHookEnd) {
        success = true;
        break;
      }
      if (Current()->sources.IsEmpty()) {
        code = AdvanceAcqRing();
        if (code == kAcqRingComplete) {
          success = true;
          break;
        }
        if (code != kAcqGoOn) break;
      }
      // A record that kept a source is acquired again: its next acquisition starts here, as in
      // the loop above.
      ArmAcqStatusIfIdle(Current());
      StartNext();
    }
  }
  if (success) {
    if (IsRoll(Current())) AbortAcquisition();
    RestoreRingSources();
    SetDigitizeDone(kDigitizeDone);
    RequestStop();
    EndDisplayFrame();
    RedisplaySignals(0);
    return kAcqGoOn;
  }
  if (code == kAcqStopWhileWaiting) {
    CompleteDigitizedRecord(Current());
    code = kAcqStopped;
  }
  AcqRingSaveMark();
  for (int32_t i = 0; i < AcqRingSize(); ++i) {
    sAcqRecord* rec = AcqRingRecord(i);
    if (!rec->completion) continue;
    sSignalSet sources = rec->sources;
    sSignalSetIter it(sources);
    int32_t id = 0;
    while (it.Next(id)) rec->completion(id);
    rec->completion = nullptr;
  }
  RestoreRingSources();
  AbortAcquisition();
  SetDigitizeDone(kDigitizeStopped);
  RequestStop();
  ReportRingAfterStop();
  EndDisplayFrame();
  RedisplaySignals(0);
  return code;
}
