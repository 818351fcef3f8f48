#include "core/analysis_requests.h"

#include "core/hook_defaults.h"
#include "settings/settings_bracket.h"

sAnalysisRequests g_AnalysisRequests;
std::atomic<int32_t> g_GivenUpFlag{0};
std::atomic<int32_t> g_AnalyzerResetPending{1};
sSignalSet g_ChannelsInUse{36};
std::atomic<int32_t> g_ReapplyFlag{0};

namespace {

constexpr int32_t kUsers = 55;
constexpr int32_t kChannels = 36;
constexpr int32_t kBusStart = 36;

int32_t DefaultCategory(int32_t s) {
  if (s >= 0 && s <= 3) return 0;
  if (s >= 4 && s <= 35) return 1;
  if (s >= 36 && s <= 39) return 4;
  if (s >= 40 && s <= 43) return 2;
  if (s >= 44 && s <= 51) return 3;
  if (s == 52) return 5;
  if (s == 53) return 6;
  return 4;
}
int32_t NoMode(int32_t, bool) { return -1; }
int32_t NoOperand(int32_t, int32_t, bool) { return -1; }
bool NoSlot(int32_t, int32_t*, int32_t*, bool) { return false; }
sSignalSet NoBus(int32_t) { return sSignalSet(55); }
void NoReset(int32_t) {}
void NoAnalyze(const sSignalSet&) {}
void NoMarkerMeasure(int32_t, uint32_t) {}
void NoRedisplay(int32_t) {}
void NoRedraw() {}
void NoChangeBits(int32_t, uint32_t, int32_t) {}
int32_t NoMarkerSource(int32_t) { return -1; }
int32_t MarkerModeZero() { return 0; }
void NoRequestWord(int32_t, uint32_t) {}
void NoResultKinds(int32_t, uint32_t) {}
int32_t NoMaskSource() { return -1; }

const sAnalysisNeighbours kDefaults{DefaultCategory, NoMode,        NoOperand,   NoSlot,
                                    NoBus,           NoReset,       NoAnalyze,   NoMarkerMeasure,
                                    NoRedisplay,     NoRedraw,      NoChangeBits, NoMarkerSource,
                                    MarkerModeZero,  NoRequestWord, NoResultKinds, NoMaskSource};
sAnalysisNeighbours g_neighbours = kDefaults;

sSignalSet g_usage[kUsers];
int32_t g_usageCount[kUsers][kChannels] = {};

void PauseWhenNeeded() {
  if (g_AcqRunning || g_AnalyzerRunning) PauseAcquisition();
}

// The request kinds a signal takes by the marker mode (the rules of the drain).
uint32_t KindsFor(int32_t s, uint32_t kinds, bool narrowModes) {
  sAnalysisNeighbours& n = AnalysisNeighbours();
  const int32_t mode = n.markerMode();
  uint32_t out = 0;
  if (mode == 4 || mode == 5) {
    out = narrowModes ? (kinds & 0x20000F) : kinds;
  } else {
    if (s == n.markerSource(0)) out |= kinds & 0x200005;
    if (s == n.markerSource(1)) out |= kinds & 0x20000A;
  }
  out |= kinds & 0x100000;
  for (int32_t i = 0; i < 16; ++i) out |= kinds & (0x10u << i);
  return out;
}

void Resolve(sSignalSet& out, int32_t s, sSignalSet& visiting, bool pending) {
  if (s < 0 || s > 54) return;
  sAnalysisNeighbours& n = AnalysisNeighbours();
  const int32_t category = n.signalCategory(s);
  if (category >= 0 && category <= 2) {
    out.Add(s);
    return;
  }
  if (category != 3) return;
  // A function that feeds itself (directly or through others) is walked once.
  if (visiting.Test(s)) return;
  visiting.Add(s);
  const int32_t f = s - 44;
  switch (n.functionOperandMode(f, pending)) {
    case 0:
      Resolve(out, n.functionOperand(f, 0, pending), visiting, pending);
      Resolve(out, n.functionOperand(f, 1, pending), visiting, pending);
      break;
    case 1:
    case 4: Resolve(out, n.functionOperand(f, 0, pending), visiting, pending); break;
    case 2: Resolve(out, n.functionOperand(f, 1, pending), visiting, pending); break;
    case 7: {
      int32_t s1 = -1, s2 = -1;
      if (n.slotSources(f, &s1, &s2, pending)) {
        Resolve(out, s1, visiting, pending);
        Resolve(out, s2, visiting, pending);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

sAnalysisNeighbours& AnalysisNeighbours() {
  sAnalysisNeighbours& n = g_neighbours;
  // Unset entries fall back to the defaults.
  FillUnset(n.signalCategory, kDefaults.signalCategory);
  FillUnset(n.functionOperandMode, kDefaults.functionOperandMode);
  FillUnset(n.functionOperand, kDefaults.functionOperand);
  FillUnset(n.slotSources, kDefaults.slotSources);
  FillUnset(n.busMembers, kDefaults.busMembers);
  FillUnset(n.resetAnalyzer, kDefaults.resetAnalyzer);
  FillUnset(n.analyzeChanged, kDefaults.analyzeChanged);
  FillUnset(n.updateMarkerMeasure, kDefaults.updateMarkerMeasure);
  FillUnset(n.redisplayWithMarkers, kDefaults.redisplayWithMarkers);
  FillUnset(n.redrawWaveformArea, kDefaults.redrawWaveformArea);
  FillUnset(n.addChangeBits, kDefaults.addChangeBits);
  FillUnset(n.markerSource, kDefaults.markerSource);
  FillUnset(n.markerMode, kDefaults.markerMode);
  FillUnset(n.orRequestWord, kDefaults.orRequestWord);
  FillUnset(n.applyResultKinds, kDefaults.applyResultKinds);
  FillUnset(n.maskTestSource, kDefaults.maskTestSource);
  return n;
}

void ResetAnalysisNeighbours() { g_neighbours = kDefaults; }

void ResetAnalysisRequests() {
  g_AnalysisRequests = sAnalysisRequests{};
  for (auto& s : g_usage) s = sSignalSet(kChannels);
  for (auto& row : g_usageCount)
    for (auto& c : row) c = 0;
  g_GivenUpFlag = 0;
}

void CollectUsedChannels(sSignalSet& target, int32_t signal) {
  if (signal < 0 || signal >= kUsers) return;
  target.UnionWith(g_usage[signal]);
  sSignalSetIter it(g_usage[signal]);
  int32_t m = 0;
  while (it.Next(m)) target.UnionWith(g_usage[m]);
}

void ResolveSourceSet(sSignalSet& out, int32_t source1, int32_t source2) {
  out = sSignalSet(55);
  sSignalSet visiting(55);
  const bool pending = g_ReapplyFlag != 0;
  Resolve(out, source1, visiting, pending);
  Resolve(out, source2, visiting, pending);
}

void UpdateSourceUsage(int32_t add, int32_t source1, int32_t source2) {
  sSignalSet s;
  ResolveSourceSet(s, source1, source2);
  sSignalSetIter users(s);
  int32_t u = 0;
  while (users.Next(u)) {
    sSignalSetIter chans(s);
    int32_t d = 0;
    while (chans.Next(d)) {
      if (d >= kChannels) break;
      if (add) {
        ++g_usageCount[u][d];
        g_usage[u].Add(d);
      } else {
        int32_t& c = g_usageCount[u][d];
        c = c <= 1 ? 0 : c - 1;
        if (c == 0) g_usage[u].Remove(d);
      }
    }
  }
}

sSignalSet GetSourceUsage(int32_t signal) {
  return signal >= 0 && signal < kUsers ? g_usage[signal] : sSignalSet(kChannels);
}

int32_t GetSourceUsageCount(int32_t user, int32_t channel) {
  if (user < 0 || user >= kUsers || channel < 0 || channel >= kChannels) return 0;
  return g_usageCount[user][channel];
}

void AnalyzeRequestedSignals() {
  sAnalysisNeighbours& n = AnalysisNeighbours();
  sAnalysisRequests& r = g_AnalysisRequests;
  PauseWhenNeeded();
  if (g_AnalyzerResetPending.exchange(0)) n.resetAnalyzer(1);
  if (n.markerSource(0) == 54) r.pendingKinds &= ~4u;
  if (n.markerSource(1) == 54) r.pendingKinds &= ~8u;

  for (int32_t b = 0; b < 4; ++b)
    if (r.changedData.Test(kBusStart + b)) r.changedData.UnionWith(n.busMembers(b));

  sSignalSet used(55);
  {
    sSignalSetIter it(r.changedData);
    int32_t s = 0;
    while (it.Next(s)) CollectUsedChannels(used, s);
  }
  n.applyResultKinds(n.maskTestSource(), r.pendingResults);
  r.pendingResults = 0;
  r.changedData.UnionWith(used);

  {
    sSignalSetIter it(r.changedData);
    int32_t s = 0;
    while (it.Next(s))
      if (r.measureRequest.Test(s)) n.orRequestWord(s, KindsFor(s, r.pendingKinds, false));
  }

  bool any = false;
  if (!r.changedData.IsEmpty()) {
    any = true;
    n.analyzeChanged(r.changedData);
    sSignalSetIter it(r.changedData);
    int32_t s = 0;
    while (it.Next(s)) {
      const int32_t c = n.signalCategory(s);
      if ((c == 0 || c == 1) && s < kChannels) r.awaitingData.Remove(s);
    }
    sSignalSet keep = r.changedData.Complemented();
    r.measureRequest.IntersectWith(keep);
    r.markerUpdate.IntersectWith(keep);
  }
  {
    sSignalSetIter it(r.measureRequest);
    int32_t s = 0;
    while (it.Next(s)) {
      any = true;
      uint32_t kinds = KindsFor(s, r.pendingKinds, true);
      if (s == n.markerSource(0) && s == n.markerSource(1)) kinds = r.pendingKinds & 0x20000F;
      n.updateMarkerMeasure(s, kinds);
    }
  }
  {
    sSignalSetIter it(r.markerUpdate);
    int32_t s = 0;
    while (it.Next(s)) {
      any = true;
      n.redisplayWithMarkers(s);
    }
  }
  r.changedData.Clear();
  r.measureRequest.Clear();
  r.markerUpdate.Clear();
  r.pendingKinds = 0;
  if (any) n.redrawWaveformArea();
}

void FlushStoppedRequests() {
  PauseWhenNeeded();
  g_GivenUpFlag = 0;
  sAnalysisRequests& r = g_AnalysisRequests;
  if (!r.givenUp.IsEmpty()) {
    sSignalSetIter it(r.givenUp);
    int32_t s = 0;
    while (it.Next(s)) AnalysisNeighbours().addChangeBits(s, 1024, -1);
    r.changedData.UnionWith(r.givenUp);
  }
  r.givenUp.Clear();
}

void DeferInUseChannels() {
  PauseWhenNeeded();
  sAnalysisRequests& r = g_AnalysisRequests;
  sAnalysisNeighbours& n = AnalysisNeighbours();
  sSignalSetIter it(g_ChannelsInUse);
  int32_t s = 0;
  while (it.Next(s)) {
    CollectUsedChannels(r.awaitingData, s);
    n.orRequestWord(s, KindsFor(s, r.pendingKinds, true));
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    if (!g_ChannelsInUse.Test(c)) continue;
    r.awaitingData.Remove(c);
    if (r.changedData.Test(c) || r.measureRequest.Test(c) || r.markerUpdate.Test(c))
      n.addChangeBits(c, 2, 10);
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    if (g_ChannelsInUse.Test(c) || r.awaitingData.Test(c)) {
      r.changedData.Remove(c);
      r.measureRequest.Remove(c);
      r.markerUpdate.Remove(c);
    }
  }
}
