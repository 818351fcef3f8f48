/*
 * Waits for the acquisition board to complete a record, then runs the record's loops on it and
 * keeps the trigger position for the view. A run starts in cFindFirstTrig, which polls the status,
 * handles time-outs and ends in FirstTrigger; cReportNextTrig takes the later records. Both make
 * the record's loops current before running them, and in the trigger set-up modes both run the
 * trigger-qualified loop ahead of the main one. Pending restarts and the position state are
 * shared, each under its own lock, while the notice flags are atomics that ResetNoTriggerNotice
 * resets.
 */
#include "acquisition/trigger_search.h"

#include <cmath>
#include <mutex>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/scope_timer.h"
#include "acquisition/window_template.h"
#include "core/number_format.h"
#include "core/run_state.h"
#include "core/system_action.h"
#include "core/user_messages.h"
#include "platform/ui/message.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "trigger/trig_driver.h"

std::atomic<int32_t> g_FirstTriggerSeen{0};
std::atomic<int32_t> g_LoopRunning{0};

namespace {

// "Waveform data has been lost to obtain the new acquisition."
constexpr int32_t kMsgDataLost = 171;
// Action: the deep stop was reached.
constexpr int32_t kActionDeepStop = 443;
// Run mode: the notice comes one status time-out plus this much after the first trigger search.
constexpr double kNoticeDelay = 0.075;
// Remote notices: armed, trigger event 1 (a real trigger), trigger event 2 (forced).
constexpr int32_t kRemoteArmed = 298;
constexpr int32_t kRemoteEvent1 = 296;
constexpr int32_t kRemoteEvent2 = 295;
// Status bit of a source that left the triggered set in mask-counting mode.
constexpr uint32_t kMaskCountedBit = 8;
constexpr double kNoTiming = 150.0;

// The two flags lead a cycle through its status time-outs. With neither set, a time-out starts a
// short extra wait and arms the notice; with armed set, it gives the notice; with given set, it
// may end the search without a completed acquisition.
std::atomic<int32_t> g_noticeGiven{0};
std::atomic<int32_t> g_noticeArmed{0};
// Guarded by g_restartLock. FirstTrigger and ReportRingAfterStop both empty the set when they take
// it, so a request is served once.
sSignalSet g_pendingRestart{128};
std::mutex g_restartLock;

struct sWindowTiming {
  double span = 0, start = 0, offset = 0, reference = 0;
};
// The lock guards all fields. windows holds the latest settings, reported the copy taken at the
// last update with new timing, and posted the values last announced to the view, against which
// changes are detected.
struct sPositionState {
  std::mutex lock;
  sWindowTiming windows[2];
  int32_t zoomMode = 0;
  bool valid = false;
  sWindowTiming reported[2];
  sTriggerPositions posted;
  bool postedOnce = false;
};
sPositionState g_pos;

bool TriggerSearchStopRequested() { return g_pAcqStatus && g_pAcqStatus->GetStopRequest() != 0; }

// Polls the status once; answers the status word. The remote armed notice goes out once when it
// is pending and the trigger is armed.
uint32_t Poll() {
  // Callers check g_pAcqStatus first; there is no null test here.
  const uint32_t s = g_pAcqStatus->ReadStatus();
  if (g_pAcqStatus->IsTrigArmed(s) && AcqLoopNeighbours().TakeRemoteRequest(kRemoteArmed))
    AcqLoopNeighbours().NotifyRemoteEvent(kRemoteArmed);
  return s;
}

bool SetupModeOn() {
  return g_TrigSetupModes.referenceMode.load() != 0 || g_TrigSetupModes.secondMode.load() != 0;
}

// A ring record takes its loops from the window's sampling (real or equivalent time, rolling or
// not) when the ring is built; a change of the sampling since then gives it the loops of the new
// one.
void TakeSamplingsLoops(sAcqRecord* r) {
  if (!g_pAcqIF || !r->windowRecord || r->mainLoopSlot < 0) return;
  const bool rollLoop = r->mainLoopSlot == kLoopImplRoll;
  const bool explicitLoop = r->mainLoopSlot == kLoopExplNorm || r->mainLoopSlot == kLoopExplAvg;
  const bool rollChanged = rollLoop != (r->windowRecord->rollFlag != 0);
  // loopKind 0 belongs to the explicit loops and counts only while not rolling. For example,
  // kLoopExplAvg with loopKind 0 and rollFlag 0 stays, while kLoopImplRoll with rollFlag 0 is
  // initialised again.
  if (rollChanged || (!rollLoop && explicitLoop != (r->windowRecord->loopKind == 0)))
    g_pAcqIF->InitAcqRecord(r);
}

void MakeLoopsCurrent(sAcqRecord* r) {
  // Comes first because initialising the record again can change what MainLoop and QualLoop
  // answer.
  TakeSamplingsLoops(r);
  r->currentLoop = r->MainLoop();
  r->currentQualLoop = r->QualLoop();
}

// Trigger-event one-shots after every completed pass.
void TriggerEventOneShots() {
  cAcqLoopNeighbours& n = AcqLoopNeighbours();
  const int32_t kind = g_pAcqStatus ? g_pAcqStatus->GetTriggerKind() : 0;
  if (kind == cAcqStatus::kTriggerNormal) {
    n.PerformTriggerActions();
    if (n.TakeRemoteRequest(kRemoteEvent1)) n.NotifyRemoteEvent(kRemoteEvent1);
  } else if (kind == cAcqStatus::kTriggerForced) {
    if (n.TakeRemoteRequest(kRemoteEvent2)) n.NotifyRemoteEvent(kRemoteEvent2);
  }
}

void HandleDeepStop() {
  if (!g_DeepStopArmed.load()) return;
  PostSystemAction(kActionDeepStop);
  if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
  // Disarming makes this a one-shot, so the several callers can call it on every way out.
  g_DeepStopArmed.store(0);
}

// The notice that no trigger came: data that had to be discarded is reported.
void GiveNoTriggerNotice(sAcqRecord* r) {
  if (g_pAcqIF && !g_pAcqIF->CheckChannelStates(r)) {
    if (ResetAcqSources(false, false)) ShowUserMessage(kMsgDataLost);
  }
  if (g_pAcqIF && g_pAcqIF->KeepsAnalyzerOnResume()) ResetAnalyzer(false);
  ShowUserMessage(-32);
  ShowUserMessage(-33);
  g_noticeGiven.store(1);
  HandleDeepStop();
}

int32_t RunLoop(cAcqInnerLoop* loop, sAcqRecord* r) {
  // A missing loop counts as kAcqGoOn, so a record without a qualified loop goes straight to its
  // main loop.
  if (!loop) return kAcqGoOn;
  g_LoopRunning.store(1);
  loop->Prepare(r);
  const int32_t code = loop->Run(r);
  g_LoopRunning.store(0);
  return code;
}

void MarkLeavingTriggered(int32_t id) {
  sSignalSet& triggered = TriggeredChannels();
  if (!triggered.Contains(id)) return;
  // The flag is set before the removal; an id that was not in the triggered set has already
  // returned and is not flagged.
  if (AcqLoopNeighbours().MaskCountingMode() && g_pSignalMgr)
    if (cScopeSignal* s = g_pSignalMgr->Signal(id))
      s->SetSignalFlagBits(kMaskCountedBit, kContextCurrent);
  triggered.Remove(id);
}

// First trigger: the record's loops become current and its main loop reads the record.
int32_t FirstTrigger(sAcqRecord* r) {
  g_FirstTriggerSeen.store(1);
  AcqLoopNeighbours().NoteTriggerActions();
  ShowUserMessage(-kMsgDataLost);
  MakeLoopsCurrent(r);
  if (r->currentLoop == nullptr) NoteRecordWithoutLoop(r->mainLoopSlot);
  const int32_t action = TakeFirstTrigAction();
  {
    // The lock stays held while RestartSignals runs the analyzer and waits for it. Code reached
    // from there on this thread must not call AddPendingRestart, because the mutex is not
    // recursive.
    std::lock_guard<std::mutex> hold(g_restartLock);
    if (!g_pendingRestart.IsEmpty()) {
      const sSignalSet restart = g_pendingRestart;
      g_pendingRestart.Clear();
      RestartSignals(restart);
    }
  }
  r->savedSources = r->sources;
  // A copy, so the readouts below name a source of the set as it was before the main loop ran.
  sSignalSet sources = r->sources;
  sSignalSetIter it(sources);
  int32_t id = 0;
  while (it.Next(id)) MarkLeavingTriggered(id);
  const int32_t code = RunLoop(r->currentLoop, r);
  // The next pass then enters cReportNextTrig, which puts the qualified loop ahead of the main
  // loop again.
  if (SetupModeOn()) r->currentLoop = &cReportNextTrig::Instance();
  TriggerEventOneShots();
  // A stopped loop leaves the pending mark, the trigger position, the counter and the readouts as
  // they were.
  if (code != kAcqStopped) {
    r->pending = 0;
    UpdateTriggerPosition(true, false);
    if (TakeInstantCountRequest()) {
      const int32_t marker = g_LastAcquiredMarker.load();
      AcqLoopNeighbours().ShowAcquisitionCounter(GetInstantCountMode(),
                                                 marker == kNoMarker ? 0 : marker);
    }
    if (action != -1) {
      int32_t source = -1;
      sSignalSetIter first(sources);
      first.Next(source);
      AcqLoopNeighbours().SetHorizontalReadouts(-2, -2, 3, source, 0);
    }
  }
  HandleDeepStop();
  return code;
}

// The trigger set-up mode's source: the trigger-qualified loop runs first.
int32_t SetupModeSource(sAcqRecord* r) {
  const int32_t code = RunLoop(r->QualLoop(), r);
  // Any other code ends the pass before FirstTrigger, so g_FirstTriggerSeen stays unset and the
  // main loop does not run.
  if (code != kAcqGoOn) {
    HandleDeepStop();
    return code;
  }
  return FirstTrigger(r);
}

}  // namespace

void ResetNoTriggerNotice(bool armed) {
  g_noticeGiven.store(0);
  g_noticeArmed.store(armed ? 1 : 0);
}

bool IsNoTriggerNoticeGiven() { return g_noticeGiven.load() != 0; }

int32_t cFindFirstTrig::Run(sAcqRecord* r) {
  if (!r || !g_pAcqStatus) return kAcqStopped;
  // Single mode starts armed, so its first time-out gives the notice without the extra wait.
  if (g_SingleMode.load()) g_noticeArmed.store(1);
  while (!TriggerSearchStopRequested()) {
    const uint32_t s = Poll();
    // In the set-up modes a completed acquisition does not end the search; the time-out path below
    // does.
    if (g_pAcqStatus->IsAcqDone(s) && !SetupModeOn()) return FirstTrigger(r);
    if (g_pAcqStatus->GetTimeoutFlag() == 0) continue;
    if (!g_noticeGiven.load()) {
      if (g_noticeArmed.load()) {
        GiveNoTriggerNotice(r);
      } else {
        // Run mode: one more short wait before the notice.
        g_pAcqStatus->SetTimeoutBit(0);
        g_ScopeTimerTable.Start(kTimerStatusTimeout, kNoticeDelay, StatusTimeoutTimerProc);
        g_noticeArmed.store(1);
      }
      // Back to the loop condition, since the notice may have handled a deep stop and so requested
      // a stop, and a trigger may have arrived meanwhile.
      continue;
    }
    // Once the notice is given, a time-out hands over a record with loopState set even though no
    // acquisition is done. Without loopState, and outside the set-up modes, polling goes on until
    // a record completes or a stop is requested.
    const bool loopState = r->loopState != 0;
    if (g_TrigSetupModes.referenceMode.load() || g_TrigSetupModes.secondMode.load())
      return SetupModeSource(r);
    if (loopState) return FirstTrigger(r);
  }
  // Stopped. The board may have completed the record as the stop arrived: the abort tells, and
  // that record, which has taken the acquisition memory's place of the one the channels show, is
  // taken as any first trigger (the stopped display is drawn from that memory again).
  if (!SetupModeOn() && AbortFindsRecordComplete()) return FirstTrigger(r);
  if (g_pAcqIF && !g_pAcqIF->CheckChannelStates(r))
    if (ResetAcqSources(false, false)) ShowUserMessage(kMsgDataLost);
  HandleDeepStop();
  return kAcqStopped;
}

int32_t cReportNextTrig::Run(sAcqRecord* r) {
  if (!r || !g_pAcqStatus || TriggerSearchStopRequested()) return kAcqStopped;
  for (;;) {
    const uint32_t s = Poll();
    // Tested before the stop request, so a record that completes together with a stop is still
    // read. No time-out is handled in this wait.
    if (g_pAcqStatus->IsAcqDone(s)) break;
    if (TriggerSearchStopRequested()) return kAcqStopped;
  }
  AcqLoopNeighbours().NoteTriggerActions();
  // Needed before the runs below: in the set-up modes the last pass left currentLoop pointing at
  // cReportNextTrig, which would otherwise call itself.
  MakeLoopsCurrent(r);
  int32_t code = kAcqGoOn;
  if (SetupModeOn()) code = RunLoop(r->currentQualLoop, r);
  // The modes are read again because they can be switched off while the qualified loop runs; the
  // main loop then runs whatever code that loop returned.
  if (!SetupModeOn() || code == kAcqGoOn) {
    sSignalSet sources = r->sources;
    sSignalSetIter it(sources);
    int32_t id = 0;
    while (it.Next(id)) MarkLeavingTriggered(id);
    code = RunLoop(r->currentLoop, r);
  }
  if (SetupModeOn()) {
    r->currentLoop = &cReportNextTrig::Instance();
    if (g_TrigSetupModes.secondMode.load()) UpdateTriggerPosition(true, false);
  }
  TriggerEventOneShots();
  return code;
}

void AddPendingRestart(int32_t source) {
  std::lock_guard<std::mutex> hold(g_restartLock);
  g_pendingRestart.Add(source);
}

void RestartSignals(const sSignalSet& set) {
  if (g_pSignalMgr) {
    sSignalSet copy = set;
    sSignalSetIter it(copy);
    int32_t id = 0;
    while (it.Next(id)) {
      cScopeSignal* s = g_pSignalMgr->Signal(id);
      if (!s) continue;
      s->SetSignalFlagBits(0x80, kContextCurrent);
      s->SetAcquisitionCount(0);
    }
  }
  // The analyzer runs after all counts are cleared, and WaitIdle blocks the caller until it has
  // finished.
  if (g_pAnalyzer) {
    g_pAnalyzer->RequestAnalysis(set);
    g_pAnalyzer->Run();
    g_pAnalyzer->WaitIdle();
  }
}

void ReportRingAfterStop() {
  sSignalSet restart(128);
  {
    std::lock_guard<std::mutex> hold(g_restartLock);
    // Copied and cleared under the lock but restarted after its release, so sources added during
    // the restart stay pending for the next one.
    restart = g_pendingRestart;
    g_pendingRestart.Clear();
  }
  if (!restart.IsEmpty()) RestartSignals(restart);
  // No new record was taken, so the timing already reported is kept and newer window settings are
  // not copied in.
  UpdateTriggerPosition(false, false);
  DispatchAcqHooks();
}

// ---- Trigger position

void SetWindowTiming(int32_t window, double span, double start) {
  // Window 0 is the main window and 1 the zoom window; other numbers are ignored.
  if (window != 0 && window != 1) return;
  std::lock_guard<std::mutex> hold(g_pos.lock);
  g_pos.windows[window].span = span;
  g_pos.windows[window].start = start;
}

void SetWindowReference(int32_t window, double offset, double reference) {
  if (window != 0 && window != 1) return;
  std::lock_guard<std::mutex> hold(g_pos.lock);
  g_pos.windows[window].offset = offset;
  g_pos.windows[window].reference = reference;
  // Setting a reference is what makes the timing valid; SetWindowTiming alone does not, also after
  // ClearTimingValid.
  g_pos.valid = true;
}

void SetZoomMode(int32_t mode) {
  std::lock_guard<std::mutex> hold(g_pos.lock);
  g_pos.zoomMode = mode;
}

void ClearTimingValid() {
  std::lock_guard<std::mutex> hold(g_pos.lock);
  g_pos.valid = false;
}

// Works out the positions under the lock and posts after releasing it. The messages carry no
// values, so the view fetches them with GetPostedTriggerPositions, which takes the same lock.
void UpdateTriggerPosition(bool newTiming, bool force) {
  bool postPositions = false, postReferences = false;
  {
    std::lock_guard<std::mutex> hold(g_pos.lock);
    if (newTiming) {
      g_pos.reported[0] = g_pos.windows[0];
      g_pos.reported[1] = g_pos.windows[1];
    }
    // The defaults of sTriggerPositions stand when the timing is not valid or the main span is 0,
    // which also avoids the division by zero.
    sTriggerPositions v;
    if (g_pos.valid && g_pos.reported[0].span != 0) {
      const sWindowTiming& m = g_pos.reported[0];
      // With span 10, start -5, offset 1 and reference 0, position is (1 + 0 + 5) / 10 * 100 = 60,
      // and left edge and origin are both 50.
      v.position = (m.offset + m.reference - m.start) / m.span * 100;
      v.leftEdge = (m.reference - m.start) / m.span * 100;
      v.origin = -m.start / m.span * 100;
      const sWindowTiming& z = g_pos.reported[1];
      if (g_pos.zoomMode == 1 && z.span != 0) {
        // The main window's two ends in percent of the zoom window. A main window from -5 to 5 and
        // a zoom window from -1 to 1 give -200 and 300.
        v.zoomLeft = (m.start - z.start) / z.span * 100;
        v.zoomRight = (m.start + m.span - z.start) / z.span * 100;
      }
    }
    sTriggerPositions& p = g_pos.posted;
    if (force || !g_pos.postedOnce || v.position != p.position || v.leftEdge != p.leftEdge ||
        v.origin != p.origin || v.zoomLeft != p.zoomLeft || v.zoomRight != p.zoomRight) {
      p.position = v.position;
      p.leftEdge = v.leftEdge;
      p.origin = v.origin;
      p.zoomLeft = v.zoomLeft;
      p.zoomRight = v.zoomRight;
      g_pos.postedOnce = true;
      postPositions = true;
    }
    if (g_pos.valid) {
      for (int32_t w = 0; w < 2; ++w) {
        const sWindowTiming& t = g_pos.reported[w];
        // A reference of 2.5 in a span of 10 gives -25. Rounding to four significant digits keeps
        // tiny differences from posting again.
        const double ref = t.span != 0 ? RoundToSignificant(-(t.reference / t.span) * 100, 4) : 0;
        if (force || ref != p.reference[w]) {
          p.reference[w] = ref;
          postReferences = true;
        }
      }
    }
  }
  const HWND view = GetSystemActionWindow();
  // The values are already stored as posted, so without a window they are announced later only
  // after a change or a forced update.
  if (!view) return;
  if (postPositions) ui::PostMessage(view, kMsgTriggerPositions, 0, 0);
  if (postReferences) ui::PostMessage(view, kMsgReferencePositions, 0, 0);
}

double GetTriggerPositionPercent(int32_t window) {
  std::lock_guard<std::mutex> hold(g_pos.lock);
  if (!g_pos.valid) return kNoTiming;
  // Window 1 has a position of its own only in zoom mode 1; otherwise both windows answer the main
  // position.
  return window == 1 && g_pos.zoomMode == 1 ? g_pos.posted.zoomLeft : g_pos.posted.position;
}

sTriggerPositions GetPostedTriggerPositions() {
  std::lock_guard<std::mutex> hold(g_pos.lock);
  return g_pos.posted;
}
