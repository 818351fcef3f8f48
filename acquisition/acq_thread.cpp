#include "acquisition/acq_thread.h"

#include "acquisition/acq_events.h"
#include "core/startup_trace.h"
#include "core/thread_control.h"
#include "platform/os/sync.h"
#include "signals/analyzer.h"
#include "signals/signal_buffer_mgr.h"

DWORD AcqThreadProc() {
  // The signals and their buffers are built here, once, while start-up waits for this thread to
  // go idle in its first pause.
  cSignalBufferMgr::StartUp();
  while (GetThreadRunFlag(kThreadAcquisition)) {
    // No acquisition cycle exists without the board families, so the loop serves only stop
    // requests and the analyzer: after each pass it holds idle until the next resume, rather
    // than spinning without anything to wait for.
    if (g_AcqIdleEvent) g_AcqIdleEvent->Set();
    if (g_AcqResumeEvent) plat::WaitFor(g_AcqResumeEvent, INFINITE);
    if (!GetThreadRunFlag(kThreadAcquisition)) break;
    if (g_pAnalyzer) {
      g_pAnalyzer->Run();
      g_pAnalyzer->WaitIdle();
    }
  }
  TraceStartupCall("AcqThreadProc: end");
  SignalThreadExit(kThreadAcquisition);
  return 0;
}
