#include "acquisition/acq_loop.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/scope_timer.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

std::atomic<sAcqRingRecord*> g_pCurrentAcqRecord{nullptr};

namespace {

sAcqRingRecord g_ring[kAcqRingCapacity];
std::atomic<int32_t> g_ringSize{0};

// The hook list: each hook has a node of its own, so its handle stays valid while others come
// and go.
struct sHookNode {
  InnerLoopHook hook;
};
std::mutex g_hookLock;
std::vector<sHookNode*> g_hooks;
std::atomic<bool> g_dispatch{false};

std::atomic<int32_t> g_firstTrigAction{-1};
std::atomic<int32_t> g_windowSelector{0};
struct sWindowRange {
  double start = 0, span = 0;
  bool changed = false;
};
std::mutex g_rangeLock;
sWindowRange g_ranges[2];
std::atomic<int32_t> g_averagingActive{0}, g_averagingChanged{0};

cContract<cAcqLoopNeighbours> g_neighbours;

// Software timer 7 times the acquisition's auto-trigger; an aborted acquisition needs it no
// more.
constexpr int32_t kAcqAutoTriggerTimer = 7;
// Polls of the status before an abort is given up.
constexpr int32_t kAbortPolls = 65535;

}  // namespace

cFindFirstTrig& cFindFirstTrig::Instance() {
  static cFindFirstTrig loop;
  return loop;
}

void BuildAcqRing(int32_t count) {
  if (count < 1) count = 1;
  if (count > kAcqRingCapacity) count = kAcqRingCapacity;
  for (int32_t i = 0; i < kAcqRingCapacity; ++i) g_ring[i] = sAcqRingRecord{};
  g_ringSize.store(count);
  ResetAcqRecords();
  g_pCurrentAcqRecord.store(&g_ring[0]);
}

int32_t AcqRingSize() { return g_ringSize.load(); }

sAcqRingRecord* AcqRingRecord(int32_t index) {
  return index >= 0 && index < g_ringSize.load() ? &g_ring[index] : nullptr;
}

void ResetAcqRecords() {
  const int32_t n = g_ringSize.load();
  for (int32_t i = 0; i < n; ++i) {
    g_ring[i].innerLoop = &cFindFirstTrig::Instance();
    g_ring[i].restart[0] = g_ring[i].restart[1] = 1;
  }
}

void* AddInnerLoopHook(InnerLoopHook hook) {
  if (!hook) return nullptr;
  std::lock_guard<std::mutex> hold(g_hookLock);
  auto* node = new sHookNode{hook};
  g_hooks.push_back(node);
  g_dispatch.store(true);
  return node;
}

int32_t RemoveInnerLoopHook(void* handle) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  for (auto it = g_hooks.begin(); it != g_hooks.end(); ++it)
    if (*it == handle) {
      delete *it;
      g_hooks.erase(it);
      break;
    }
  if (g_hooks.empty()) g_dispatch.store(false);
  return static_cast<int32_t>(g_hooks.size());
}

bool IsInnerLoopHookDispatchOn() { return g_dispatch.load(); }

int32_t DispatchInnerLoopHooks() {
  if (!g_dispatch.load()) return 0;
  std::vector<InnerLoopHook> hooks;
  {
    std::lock_guard<std::mutex> hold(g_hookLock);
    for (const sHookNode* node : g_hooks) hooks.push_back(node->hook);
  }
  for (InnerLoopHook hook : hooks) hook();
  return static_cast<int32_t>(hooks.size());
}

int32_t RollHook() {
  const int32_t n = g_ringSize.load();
  for (int32_t i = 0; i < n; ++i) g_ring[i].innerLoop = &cFindFirstTrig::Instance();
  ResetAcqInnerLoop(0, 1);
  return 1;
}

sSignalSet cAcqLoopNeighbours::ChannelsInUse() { return g_ChannelsInUse; }

cAcqLoopNeighbours& AcqLoopNeighbours() { return g_neighbours.Get(); }
void InstallAcqLoopNeighbours(std::unique_ptr<cAcqLoopNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

int32_t ResetAcqInnerLoop(int32_t flag, int32_t measurements) {
  cAcqLoopNeighbours& neighbours = AcqLoopNeighbours();
  const sSignalSet inUse = neighbours.ChannelsInUse();
  int32_t pending = 0;
  if (g_pSignalMgr) {
    sSignalSet set = inUse;
    sSignalSetIter it(set);
    int32_t id = 0;
    while (it.Next(id)) {
      cScopeSignal* s = g_pSignalMgr->Signal(id);
      if (!s) continue;
      if (s->GetAcquisitionCount() != 0) pending = 1;
      s->SetAcquisitionCount(0);
      if (measurements) {
        neighbours.ResetMeasurementStatistics(0);
        neighbours.MarkMeasurementsStale();
      }
      if (!s->TestSignalFlags(1, kContextCurrent))
        s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(kContextIncomingCurrent) | 0x100u,
                                   kContextIncomingCurrent);
    }
    if (sAcqRingRecord* record = g_pCurrentAcqRecord.load()) {
      sSignalSet sources = record->sources;
      sSignalSetIter rit(sources);
      while (rit.Next(id))
        if (cScopeSignal* s = g_pSignalMgr->Signal(id)) s->SetAcquiredDataCount(0);
    }
  }
  if (g_pAnalyzer) {
    g_pAnalyzer->RequestAnalysis(inUse);
    g_pAnalyzer->SetSecondFlagSet(sSignalSet(kSignalCount, kSignalCount));
    if (flag == 0) {
      g_pAnalyzer->Run();
      g_pAnalyzer->WaitIdle();
    }
  }
  return pending;
}

void SetFirstTrigAction(int32_t value) { g_firstTrigAction.store(value); }
int32_t TakeFirstTrigAction() { return g_firstTrigAction.exchange(-1); }

void SetAveragingActive(int32_t on) {
  g_averagingActive.store(on ? 1 : 0);
  g_averagingChanged.store(1);
}
int32_t IsAveragingActive() { return g_averagingActive.load(); }
int32_t TakeAveragingChanged() { return g_averagingChanged.exchange(0); }

void SetAcqWindowSelector(int32_t window) {
  if (window == 0 || window == 1) g_windowSelector.store(window);
}
int32_t GetAcqWindowSelector() { return g_windowSelector.load(); }

void SetWindowTimeRange(int32_t window, double start, double span) {
  if (window != 0 && window != 1) return;
  std::lock_guard<std::mutex> hold(g_rangeLock);
  g_ranges[window] = {start, span, true};
}

bool TakeWindowTimeRange(int32_t window, double* start, double* span) {
  if (window != 0 && window != 1) return false;
  std::lock_guard<std::mutex> hold(g_rangeLock);
  sWindowRange& r = g_ranges[window];
  if (start) *start = r.start;
  if (span) *span = r.span;
  const bool changed = r.changed;
  r.changed = false;
  return changed;
}

void AbortAcquisition() {
  if (g_pAcqStatus) {
    const bool present =
        g_InstrumentInfo.IsHwPresent(g_InstrumentInfo.IsKandorModel() ? 6 : 0);
    if (present) {
      g_pAcqStatus->Abort();
      bool stopped = false;
      for (int32_t i = 0; i < kAbortPolls && !stopped; ++i)
        stopped = !(g_pAcqStatus->IsAbortPending() && g_pAcqStatus->IsBusy());
      if (!stopped) {
        char text[80];
        std::snprintf(text, sizeof text, "Timeout attempting to abort acquisition, AcqStatus: 0x%X",
                      g_pAcqStatus->ReadStatus());
        ShowFatalError(text, 2);
      }
    }
    g_pAcqStatus->Arm(1);
    g_pAcqStatus->SetArmedWord(0);
  }
  g_ScopeTimerTable.Stop(kAcqAutoTriggerTimer);
}
