#include "acquisition/acq_thread.h"

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_events.h"
#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/scope_timer.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/startup_trace.h"
#include "core/system_action.h"
#include "core/thread_control.h"
#include "measure/analysis_tables.h"
#include "platform/os/crt.h"
#include "platform/os/sync.h"
#include "signals/acq_allowed_check.h"
#include "signals/analyzer.h"
#include "signals/signal_buffer_mgr.h"

namespace {

// The acquisition timer set the thread stops after every cycle.
sSignalSet AcqTimerSet() {
  sSignalSet set = TimerSet();
  for (int32_t id : {kTimerStatusTimeout, kTimerAbort, kTimerAutoTrigger}) set.Add(id);
  return set;
}

bool AcqThreadStopRequested() { return g_pAcqStatus && g_pAcqStatus->GetStopRequest() != 0; }

// Waits for a resume. A resume clears the stop request first; one that finds it still set was
// left over (by a pause whose wait ran out before the loop stopped, resumed while the loop still
// ran) and answers no later stop: the loop parks again, idle, rather than acquire behind the back
// of the stop that holds it.
void Park() {
  for (;;) {
    if (g_AcqIdleEvent) g_AcqIdleEvent->Set();
    if (!g_AcqResumeEvent) return;
    plat::WaitFor(g_AcqResumeEvent, INFINITE);
    if (!GetThreadRunFlag(kThreadAcquisition)) return;
    if (!AcqThreadStopRequested()) {
      // Running again: the idle signal of this park is spent (a pause that gave up waiting
      // resumes a loop that may just have parked), and must not end the next pause early.
      if (g_AcqIdleEvent) g_AcqIdleEvent->Reset();
      return;
    }
  }
}

void AnalyzerRunAndWait() {
  if (!g_pAnalyzer) return;
  g_pAnalyzer->Run();
  g_pAnalyzer->WaitIdle();
}

// No hardware, or the family refused to go on: only pauses and the analyzer are served.
void IdleLoop() {
  while (GetThreadRunFlag(kThreadAcquisition)) {
    // Nothing to wait for but the next resume: park after every pass.
    Park();
    if (!GetThreadRunFlag(kThreadAcquisition)) break;
    if (g_pAnalyzer) g_pAnalyzer->WaitIdle();
  }
}

}  // namespace

void SetAcqFpuMode() { plat::crt::ApplyFloatEnvironment(); }

void InitAcqThread() {
  SetAcqFpuMode();
  g_AcqRingSteps.store(0);
  AcqLoopNeighbours().LoadFrameCal();
  if (g_pHwObj) g_pHwObj->ResetBeforeAcquisition();
  TriggeredChannels().Clear();
  if (g_pAcqIF) g_pAcqIF->BuildChannelMasks();
  // The signals and their buffers are built here, once, while start-up waits for this thread to
  // go idle in its first pause.
  cSignalBufferMgr::StartUp();
  AcqLoopNeighbours().ClearChannelTimeOffsets();
  InitAcqRing();
  SetAcqCycle(g_pAcqIF ? g_pAcqIF->GetRunCycle() : RunAcqCycle);
  SetInstantCountMode(0);
  TakeInstantCountRequest();
  g_AcqRingSteps.store(0);
  g_LastAcquiredMarker.store(kNoMarker);
  InitAnalysis();
}

DWORD AcqThreadProc() {
  InitAcqThread();
  g_AcqThreadStarting.store(0);
  int32_t code = kAcqGoOn;
  bool idle = g_HwPresent.load() == 0;
  while (!idle && GetThreadRunFlag(kThreadAcquisition)) {
    if (AcqThreadStopRequested() || code == kAcqRingEmpty) {
      Park();
      if (!GetThreadRunFlag(kThreadAcquisition)) break;
    }
    AnalyzerRunAndWait();
    if ((AcqLoopNeighbours().SelfCalDue() || NeedsAcqAllowedCheck()) &&
        GetThreadRunFlag(kThreadAcquisition) && g_pAcqIF && g_pAcqIF->RunPeriodicSelfCal(0) == 0) {
      idle = true;
      break;
    }
    const AcqCycleFn cycle = GetAcqCycle();
    code = cycle ? cycle() : kAcqRingEmpty;
    if (code == kAcqSingleDone) {
      g_AcqEnabled = 0;
      PostSystemAction(kDigitizeDone);
    }
    g_ScopeTimerTable.StopSet(AcqTimerSet());
  }
  if (idle) IdleLoop();
  TraceStartupCall("AcqThreadProc: end");
  SignalThreadExit(kThreadAcquisition);
  return 0;
}
