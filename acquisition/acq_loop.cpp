/*
 * Keeps the acquisition records in a fixed array and walks them with a cursor whose record is also
 * published through g_pCurrentAcqRecord. Building the ring empties it, asks the neighbours for the
 * channels in use and appends records that start on the first-trigger loop unless the acquisition
 * interface chose another. Later resets rewrite those records in place, while the source reset and
 * drop functions carry the change on to the signals and the analyzer. Settings arrive through
 * atomics or a locked pair of ranges, and the Take functions clear a request as they read it.
 */
#include "acquisition/acq_loop.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "acquisition/acq_if.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "signals/analyzer.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

std::atomic<sAcqRecord*> g_pCurrentAcqRecord{nullptr};
std::atomic<int32_t> g_AcqRingSteps{0};

namespace {

sAcqRecord g_ring[kAcqRingCapacity];
std::atomic<int32_t> g_ringSize{0};
std::atomic<int32_t> g_cursor{0};
std::atomic<int32_t> g_mark{0};
// A record without a loop was reported in this run.
std::atomic<bool> g_recordWithoutLoopNoted{false};

// A hook list: each hook has a node of its own, so its handle stays valid while others come and
// go.
struct sHookNode {
  AcqHookFn hook;
};
struct sHookList {
  std::mutex lock;
  std::vector<sHookNode*> nodes;
  // Mirrors whether nodes is non-empty and changes only under the lock, so Dispatch can return
  // early without locking.
  std::atomic<bool> dispatch{false};

  void* Add(AcqHookFn hook) {
    if (!hook) return nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (static_cast<int32_t>(nodes.size()) >= kAcqHookListSize) return nullptr;
    auto* node = new sHookNode{hook};
    nodes.push_back(node);
    dispatch.store(true);
    return node;
  }
  int32_t Remove(void* handle) {
    std::lock_guard<std::mutex> hold(lock);
    // The handle is only compared as an address and deleted only when found, so an unknown one is
    // never dereferenced. A later node may reuse the address, so a handle must be dropped once
    // removed.
    auto it = std::find(nodes.begin(), nodes.end(), handle);
    if (it != nodes.end()) {
      delete *it;
      nodes.erase(it);
    }
    if (nodes.empty()) dispatch.store(false);
    return static_cast<int32_t>(nodes.size());
  }
  int32_t Dispatch() {
    if (!dispatch.load()) return 0;
    // Works on a copy because the mutex is not recursive and a hook may call Add or Remove. A hook
    // that another thread removes after the copy still runs in this pass.
    std::vector<AcqHookFn> hooks;
    {
      std::lock_guard<std::mutex> hold(lock);
      for (const sHookNode* node : nodes) hooks.push_back(node->hook);
    }
    int32_t result = 0;
    // An end answer does not cut the pass short: with answers 0, 9 and 1 all three hooks run and
    // the result is 9.
    for (AcqHookFn hook : hooks)
      if (hook() == kAcqHookEnd) result = kAcqHookEnd;
    return result;
  }
};
sHookList g_cycleHooks;
sHookList g_acqHooks;

// -1 stands for "nothing armed", so it cannot serve as an action; storing it cancels a waiting
// request.
std::atomic<int32_t> g_firstTrigAction{-1};
std::atomic<int32_t> g_instantCountMode{0};
std::atomic<bool> g_instantCountRequest{false};
std::atomic<int32_t> g_windowSelector{0};
struct sWindowRange {
  double start = 0, span = 0;
  bool changed = false;
};
// Start, span and flag change together under this lock, so a reader never pairs the start of one
// range with the span of another.
std::mutex g_rangeLock;
sWindowRange g_ranges[2];
std::atomic<int32_t> g_averagingActive{0}, g_averagingChanged{0};

cContract<cAcqLoopNeighbours> g_neighbours;

std::atomic<cAcqInnerLoop*> g_familyLoops[kFamilyLoopCount];

// The ring size must be stored before this call, because it decides between publishing a record
// and publishing null. The index is not checked here.
void SetCursor(int32_t index) {
  g_cursor.store(index);
  g_pCurrentAcqRecord.store(g_ringSize.load() > 0 ? &g_ring[index] : nullptr);
}

}  // namespace

sSignalSet cAcqLoopNeighbours::ChannelsInUse() { return g_ChannelsInUse; }

cAcqLoopNeighbours& AcqLoopNeighbours() { return g_neighbours.Get(); }
std::atomic<int32_t> g_AcqTimingStatsValid{0};
void InvalidateAcqTimingStats() { g_AcqTimingStatsValid = 0; }

void InstallAcqLoopNeighbours(std::unique_ptr<cAcqLoopNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

cFindFirstTrig& cFindFirstTrig::Instance() {
  static cFindFirstTrig loop;
  return loop;
}

cReportNextTrig& cReportNextTrig::Instance() {
  static cReportNextTrig loop;
  return loop;
}

void SetFamilyLoop(int32_t slot, cAcqInnerLoop* loop) {
  if (slot >= 0 && slot < kFamilyLoopCount) g_familyLoops[slot].store(loop);
}

cAcqInnerLoop* GetFamilyLoop(int32_t slot) {
  return slot >= 0 && slot < kFamilyLoopCount ? g_familyLoops[slot].load() : nullptr;
}

// ---- Ring

bool NoteRecordWithoutLoop(int32_t slot) {
  // The exchange lets one caller per run see false, so two threads cannot both print.
  if (g_recordWithoutLoopNoted.exchange(true)) return false;
  std::fprintf(stderr,
               "Vantor: the board family has no acquisition loop for slot %d: its records are "
               "not acquired.\n",
               static_cast<int>(slot));
  return true;
}

void InitAcqRing() {
  g_recordWithoutLoopNoted.store(false);
  for (sAcqRecord& r : g_ring) r = sAcqRecord{};
  // The size drops to 0 before SetCursor, which therefore publishes null. Until then the old
  // record pointer stays visible, so the acquisition thread must be parked.
  g_ringSize.store(0);
  g_mark.store(0);
  g_AcqRingSteps.store(0);
  SetCursor(0);
}

void BuildAcqRing(int32_t count) {
  count = std::clamp(count, 1, kAcqRingCapacity);
  InitAcqRing();
  const sSignalSet sources = AcqLoopNeighbours().ChannelsInUse();
  // Only a channel the ring acquires takes records, and a record is what clears its pending
  // changes: the signal manager's change-bit check looks at these channels alone, so that a
  // channel that is switched off (its changes wait for its next record) does not keep every
  // change pending.
  if (g_pSignalMgr) g_pSignalMgr->SetChannelsInUse(sources);
  for (int32_t i = 0; i < count; ++i) {
    sAcqRecord r;
    if (g_pAcqIF) g_pAcqIF->InitAcqRecord(&r);
    // A loop chosen by InitAcqRecord stands, whereas the fields assigned below override whatever
    // it wrote there.
    if (!r.currentLoop) r.currentLoop = &cFindFirstTrig::Instance();
    r.inUse = 1;
    r.pending = 1;
    r.sources = sources;
    r.savedSources = sources;
    r.statusTimeout = kAcqRecordTimeout;
    AppendAcqRecord(r);
  }
}

sAcqRecord* AppendAcqRecord(const sAcqRecord& record) {
  const int32_t n = g_ringSize.load();
  if (n >= kAcqRingCapacity) return nullptr;
  g_ring[n] = record;
  g_ringSize.store(n + 1);
  // Only the first record moves the cursor, and the size is already 1 here, so its address is
  // published instead of null.
  if (n == 0) SetCursor(0);
  return &g_ring[n];
}

int32_t AcqRingSize() { return g_ringSize.load(); }

sAcqRecord* AcqRingRecord(int32_t index) {
  return index >= 0 && index < g_ringSize.load() ? &g_ring[index] : nullptr;
}

void AcqRingStep(bool forward) {
  const int32_t n = g_ringSize.load();
  if (n == 0) return;
  // Stepping back adds n - 1 to avoid a negative operand: with n = 4, cursor 0 goes to (0 + 3) % 4
  // = 3, and forward from 3 returns to 0.
  SetCursor((g_cursor.load() + (forward ? 1 : n - 1)) % n);
}

bool AcqRingAtMark() { return g_cursor.load() == g_mark.load(); }
void AcqRingSaveMark() { g_mark.store(g_cursor.load()); }
// The mark needs no range check: only InitAcqRing shrinks the ring, and it zeroes the mark too.
void AcqRingRestoreMark() { SetCursor(g_ringSize.load() > 0 ? g_mark.load() : 0); }
int32_t AcqRingCursor() { return g_cursor.load(); }

void ResetRingLoops() {
  const int32_t n = g_ringSize.load();
  for (int32_t i = 0; i < n; ++i) {
    // The working sources are left as they are; RestoreRingSources refills them and clears this
    // word.
    g_ring[i].restart = 1;
    g_ring[i].pending = 1;
    g_ring[i].currentLoop = &cFindFirstTrig::Instance();
  }
}

void RestoreRingSources() {
  const int32_t n = g_ringSize.load();
  for (int32_t i = 0; i < n; ++i) {
    g_ring[i].sources = g_ring[i].savedSources;
    g_ring[i].restart = 0;
  }
}

void SetRingLoopsToFirstTrigger() {
  const int32_t n = g_ringSize.load();
  for (int32_t i = 0; i < n; ++i) g_ring[i].currentLoop = &cFindFirstTrig::Instance();
}

// ---- Hooks

void* AddCycleHook(AcqHookFn hook) { return g_cycleHooks.Add(hook); }
int32_t RemoveCycleHook(void* handle) { return g_cycleHooks.Remove(handle); }
bool IsCycleHookDispatchOn() { return g_cycleHooks.dispatch.load(); }
void* AddAcqHook(AcqHookFn hook) { return g_acqHooks.Add(hook); }
int32_t RemoveAcqHook(void* handle) { return g_acqHooks.Remove(handle); }
bool IsAcqHookDispatchOn() { return g_acqHooks.dispatch.load(); }
int32_t DispatchCycleHooks() { return g_cycleHooks.Dispatch(); }
int32_t DispatchAcqHooks() { return g_acqHooks.Dispatch(); }

int32_t RollHook() {
  SetRingLoopsToFirstTrigger();
  ResetAcqSources(false, true);
  // Any value but kAcqHookEnd lets the cycle go on.
  return 1;
}

bool ResetAcqSources(bool quiet, bool clearCounts) {
  cAcqLoopNeighbours& neighbours = AcqLoopNeighbours();
  const sSignalSet inUse = neighbours.ChannelsInUse();
  bool pending = false;
  if (g_pSignalMgr) {
    sSignalSet set = inUse;
    sSignalSetIter it(set);
    int32_t id = 0;
    while (it.Next(id)) {
      cScopeSignal* s = g_pSignalMgr->Signal(id);
      if (!s) continue;
      // Must be read before the count is cleared, as it supplies the return value.
      if (s->GetAcquisitionCount() != 0) pending = true;
      s->SetAcquisitionCount(0);
      if (clearCounts) {
        neighbours.ResetMeasurementStatistics(0);
        neighbours.MarkMeasurementsStale();
      }
      if (!s->TestSignalFlags(1, kContextCurrent))
        s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(kContextIncomingCurrent) | 0x100u,
                                   kContextIncomingCurrent);
    }
    // The record's working set shrinks as sources complete and can differ from the channels in
    // use, so it gets its own walk.
    if (sAcqRecord* record = g_pCurrentAcqRecord.load()) {
      sSignalSet sources = record->sources;
      sSignalSetIter rit(sources);
      while (rit.Next(id))
        if (cScopeSignal* s = g_pSignalMgr->Signal(id)) s->SetAcquiredDataCount(0);
    }
  }
  if (g_pAnalyzer) {
    g_pAnalyzer->RequestAnalysis(inUse);
    g_pAnalyzer->SetSecondFlagSet(sSignalSet(kSignalCount, kSignalCount));
    // Unless quiet, this blocks until the analyzer is idle, so RollHook holds up its cycle for
    // that long.
    if (!quiet) {
      g_pAnalyzer->Run();
      g_pAnalyzer->WaitIdle();
    }
  }
  if (clearCounts) neighbours.ResetHorizontalReadouts();
  return pending;
}

void DropAcqSignals(const sSignalSet& signals) {
  // Without a signal manager the analyzer is not run either, unlike in ResetAcqSources.
  if (!g_pSignalMgr) return;
  sSignalSet set = signals;
  sSignalSetIter it(set);
  for (int32_t id = 0; it.Next(id);) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (!s) continue;
    for (const sContext window : {kContextWindow1, kContextWindow2})
      s->SetVerticalChangeBitsOr(kDroppedChangeBit, window);
    s->SetAcquiredDataCount(0);
    if (cSignalBufferMgr* mgr = s->GetBufferMgr()) mgr->ReleaseBuffers();
  }
  if (!g_pAnalyzer) return;
  g_pAnalyzer->RequestAnalysis(signals);
  g_pAnalyzer->SetSecondFlagSet(sSignalSet(kSignalCount, kSignalCount));
  g_pAnalyzer->Run();
  g_pAnalyzer->WaitIdle();
}

// ---- Requests

void SetFirstTrigAction(int32_t value) { g_firstTrigAction.store(value); }
int32_t TakeFirstTrigAction() { return g_firstTrigAction.exchange(-1); }
bool IsFirstTrigActionPending() { return g_firstTrigAction.load() != -1; }

void SetInstantCountMode(int32_t value) {
  g_instantCountMode.store(value);
  // Raised after the mode is stored, so whoever takes the request reads this mode or a newer one.
  g_instantCountRequest.store(true);
}
int32_t GetInstantCountMode() { return g_instantCountMode.load(); }
bool TakeInstantCountRequest() { return g_instantCountRequest.exchange(false); }

void SetAveragingActive(int32_t on) {
  g_averagingActive.store(on ? 1 : 0);
  // Set even when the value stays the same; a repeated call counts as a change.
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
  // The stored range is handed out even when unchanged: after one SetWindowTimeRange, the first
  // take returns true and the second false with the same numbers. Either pointer may be null.
  if (start) *start = r.start;
  if (span) *span = r.span;
  const bool changed = r.changed;
  r.changed = false;
  return changed;
}
