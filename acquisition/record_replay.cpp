#include "acquisition/record_replay.h"

#include <cstdint>

#include "core/run_state.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/scope_graphics.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {
// Above every acquisition count: the replay asks for no lowest count.
constexpr int32_t kNoLowestCount = INT32_MAX;
}  // namespace

bool cRecordReplayAnalyzer::HasQueuedRecords() const { return GetRunState() == 0 && g_pSignalMgr != nullptr; }

sSignalSet cRecordReplayAnalyzer::ReplayDrawnSignals() const {
  return sSignalSet(kSignalCount, kFirstMemory, kFirstMemory + kMemoryCount - 1);
}

void cRecordReplayAnalyzer::ReplayQueuedRecords() {
  if (!HasQueuedRecords()) return;
  sSignalSet shown(kSignalCount);
  bool changed = false;
  for (int32_t id = 0; id < kAcquiredSignalCount; ++id) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (s == nullptr) continue;
    const bool drawn = DrawnSignals().Test(id);
    if (((DisplayFlags(id, 0) | DisplayFlags(id, 1)) & kShownInWindow) == 0) {
      // Switched off: its trace leaves the screen.
      if (drawn) changed = true;
      continue;
    }
    if (s->GetValidFlag() == 0 || s->GetAcquiredDataCount() == 0) continue;
    shown.Add(id);
    // Taken attributes, or a trace switched on again: the record is analysed anew (its
    // measurements, markers and dependent functions follow), through the display's new scale.
    if (s->TakeDisplayAttributes() == 0 && drawn) continue;
    changed = true;
    if (cSignalBufferMgr* mgr = s->GetBufferMgr()) mgr->ReleaseBuffers();
    int32_t lowestCount = kNoLowestCount;
    AnalyzeSignal(id, 0, 0, &lowestCount);
  }
  // A memory's trace that its settings moved (no record comes to draw it while stopped) is
  // drawn in the same frame: analysed on its own it would go into the generation the board does
  // not show.
  if (AnalyzeRequested(ReplayDrawnSignals())) changed = true;
  if (!changed) return;
  // The whole picture is drawn again in a frame of its own, as a redraw of the stopped screen
  // is: the frame's cleared generation takes every shown signal (a trace switched off is simply
  // not drawn there), and the mirror looks once the board shows it.
  BeginDisplayFrame();
  for (int32_t id = 0; id < kSignalCount; ++id) {
    if (id == kSerialTriggerSignal) continue;
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (s == nullptr) continue;
    if (id < kAcquiredSignalCount && !shown.Test(id)) {
      DrawnSignals().Remove(id);
      continue;
    }
    s->Redisplay();
  }
  // The mirror is asked only once the board shows the frame: a look taken before would copy the
  // generation on show until then.
  if (cScopeGraphics* g = ScopeGraphics()) {
    g->EndFrame();
    g->EndCycle();
  }
  if (g_pDisplayMirror) g_pDisplayMirror->RequestRedrawAfterDrawing();
}
