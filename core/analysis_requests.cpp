/*
 * Gathers requests for analysis, measurement and marker updates in g_AnalysisRequests and drains
 * them in one pass. The drain widens the changed signals by bus members and by the source-usage
 * table, analyses them, then serves the measurement and marker requests left over. The usage table
 * is filled by walking function operands down to the signals they rest on. Deferral drops requests
 * for channels in use and notes the channels they rest on as awaiting data; the flush puts
 * given-up signals back among the changed ones for a later drain.
 */
#include "core/analysis_requests.h"

#include "core/contract.h"

sAnalysisRequests g_AnalysisRequests;
std::atomic<int32_t> g_GivenUpFlag{0};
// Starts at 1 so that the first drain resets the analyzer.
std::atomic<int32_t> g_AnalyzerResetPending{1};
sSignalSet g_ChannelsInUse{36};
std::atomic<int32_t> g_ReapplyFlag{0};

namespace {

constexpr int32_t kUsers = 55;
constexpr int32_t kChannels = 36;
constexpr int32_t kBusStart = 36;

cContract<cAnalysisNeighbours> g_neighbours;

sSignalSet g_usage[kUsers];
// Channel d is in g_usage[u] exactly while g_usageCount[u][d] is above zero; change both together.
int32_t g_usageCount[kUsers][kChannels] = {};

// The request kinds a signal takes by the marker mode (the rules of the drain).
uint32_t KindsFor(int32_t s, uint32_t kinds, bool narrowModes) {
  cAnalysisNeighbours& n = AnalysisNeighbours();
  const int32_t mode = n.MarkerMode();
  uint32_t out = 0;
  if (mode == 4 || mode == 5) {
    out = narrowModes ? (kinds & 0x20000F) : kinds;
  } else {
    // A signal can be the source of both markers and then takes both masks. With kinds 0x2F, the
    // source of marker 0 alone gets 0x05 here and 0x25 after the bits below are added.
    if (s == n.MarkerSource(0)) out |= kinds & 0x200005;
    if (s == n.MarkerSource(1)) out |= kinds & 0x20000A;
  }
  out |= kinds & 0x100000;
  // Bits 4 to 19; like bit 20 above, they pass whatever the marker mode or source.
  for (int32_t i = 0; i < 16; ++i) out |= kinds & (0x10u << i);
  return out;
}

void Resolve(sSignalSet& out, int32_t s, sSignalSet& visiting, bool pending) {
  if (s < 0 || s > 54) return;
  cAnalysisNeighbours& n = AnalysisNeighbours();
  const int32_t category = n.SignalCategory(s);
  if (category == kCategoryAnalog || category == kCategoryDigital || category == kCategoryMemory) {
    out.Add(s);
    return;
  }
  if (category != kCategoryFunction) return;
  // A function that feeds itself (directly or through others) is walked once.
  if (visiting.Test(s)) return;
  // The mark stays after the return, so a function reached by two paths is also walked once.
  // Nothing is lost, as both paths fill the same set.
  visiting.Add(s);
  const int32_t f = s - kFirstFunction;
  switch (n.FunctionOperandMode(f, pending)) {
    case 0:
      Resolve(out, n.FunctionOperand(f, 0, pending), visiting, pending);
      Resolve(out, n.FunctionOperand(f, 1, pending), visiting, pending);
      break;
    case 1:
    case 4: Resolve(out, n.FunctionOperand(f, 0, pending), visiting, pending); break;
    case 2: Resolve(out, n.FunctionOperand(f, 1, pending), visiting, pending); break;
    case 7: {
      // A source left at -1 is turned away by the range check at the top of Resolve.
      int32_t s1 = -1, s2 = -1;
      if (n.SlotSources(f, &s1, &s2, pending)) {
        Resolve(out, s1, visiting, pending);
        Resolve(out, s2, visiting, pending);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

cAnalysisNeighbours& AnalysisNeighbours() { return g_neighbours.Get(); }

void InstallAnalysisNeighbours(std::unique_ptr<cAnalysisNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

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
  // Members are below 36, since UpdateSourceUsage adds no others, so each is a valid row. The
  // members' own members are not followed further.
  sSignalSetIter it(g_usage[signal]);
  int32_t m = 0;
  while (it.Next(m)) target.UnionWith(g_usage[m]);
}

void ResolveSourceSet(sSignalSet& out, int32_t source1, int32_t source2) {
  out = sSignalSet(55);
  // Shared by both walks, so a function under both sources is expanded once.
  sSignalSet visiting(55);
  const bool pending = g_ReapplyFlag != 0;
  Resolve(out, source1, visiting, pending);
  Resolve(out, source2, visiting, pending);
}

// Every resolved signal becomes a user of every resolved channel: sources resolving to 2 and 5
// raise four counters, (2,2), (2,5), (5,2) and (5,5). A removal resolves the sources again, so it
// undoes an add only while the functions still have the same operands.
void UpdateSourceUsage(int32_t add, int32_t source1, int32_t source2) {
  sSignalSet s;
  ResolveSourceSet(s, source1, source2);
  sSignalSetIter users(s);
  int32_t u = 0;
  while (users.Next(u)) {
    sSignalSetIter chans(s);
    int32_t d = 0;
    while (chans.Next(d)) {
      // Leaving the loop here, instead of skipping, relies on the iterator giving ids in ascending
      // order.
      if (d >= kChannels) break;
      if (add) {
        ++g_usageCount[u][d];
        g_usage[u].Add(d);
      } else {
        int32_t& c = g_usageCount[u][d];
        // A removal without a matching add stays at zero. Going from 2 to 1 keeps the channel in
        // the set; from 1 to 0 takes it out.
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
  cAnalysisNeighbours& n = AnalysisNeighbours();
  sAnalysisRequests& r = g_AnalysisRequests;
  n.PauseWhenRunning();
  if (g_AnalyzerResetPending.exchange(0)) n.ResetAnalyzer(1);
  // Done before any KindsFor call, so the dropped bit reaches no signal in this drain.
  if (n.MarkerSource(0) == 54) r.pendingKinds &= ~4u;
  if (n.MarkerSource(1) == 54) r.pendingKinds &= ~8u;

  for (int32_t b = 0; b < 4; ++b)
    if (r.changedData.Test(kBusStart + b)) r.changedData.UnionWith(n.BusMembers(b));

  // Collected apart so that the loop does not grow the set it is walking.
  sSignalSet used(55);
  {
    sSignalSetIter it(r.changedData);
    int32_t s = 0;
    while (it.Next(s)) CollectUsedChannels(used, s);
  }
  n.ApplyResultKinds(n.MaskTestSource(), r.pendingResults);
  r.pendingResults = 0;
  r.changedData.UnionWith(used);

  {
    // Hands over the measurement kinds of changed signals before AnalyzeChanged, because their
    // requests are struck from measureRequest afterwards.
    sSignalSetIter it(r.changedData);
    int32_t s = 0;
    while (it.Next(s))
      if (r.measureRequest.Test(s)) n.OrRequestWord(s, KindsFor(s, r.pendingKinds, false));
  }

  bool any = false;
  if (!r.changedData.IsEmpty()) {
    any = true;
    n.AnalyzeChanged(r.changedData);
    sSignalSetIter it(r.changedData);
    int32_t s = 0;
    while (it.Next(s)) {
      const int32_t c = n.SignalCategory(s);
      // The bound matters because awaitingData holds only ids 0 to 35.
      if ((c == kCategoryAnalog || c == kCategoryDigital) && s < kChannels)
        r.awaitingData.Remove(s);
    }
    // Signals just analysed need no separate measurement or redisplay: with 3 changed and 3 and 7
    // requested, only 7 is left for the loops below.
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
      // A source of both markers takes only bits 0 to 3 and 21, replacing the KindsFor result:
      // kinds 0x2F become 0x0F.
      if (s == n.MarkerSource(0) && s == n.MarkerSource(1)) kinds = r.pendingKinds & 0x20000F;
      n.UpdateMarkerMeasure(s, kinds);
    }
  }
  {
    sSignalSetIter it(r.markerUpdate);
    int32_t s = 0;
    while (it.Next(s)) {
      any = true;
      n.RedisplayWithMarkers(s);
    }
  }
  // awaitingData and givenUp are not cleared, as they outlast a drain.
  r.changedData.Clear();
  r.measureRequest.Clear();
  r.markerUpdate.Clear();
  r.pendingKinds = 0;
  if (any) n.RedrawWaveformArea();
}

bool AnalysisRequestPending() {
  const sAnalysisRequests& r = g_AnalysisRequests;
  return !r.changedData.IsEmpty() || !r.measureRequest.IsEmpty() || !r.markerUpdate.IsEmpty();
}

void FlushStoppedRequests() {
  AnalysisNeighbours().PauseWhenRunning();
  g_GivenUpFlag = 0;
  sAnalysisRequests& r = g_AnalysisRequests;
  if (!r.givenUp.IsEmpty()) {
    sSignalSetIter it(r.givenUp);
    int32_t s = 0;
    while (it.Next(s)) AnalysisNeighbours().AddChangeBits(s, 1024, -1);
    // The signals are only queued here; AnalyzeRequestedSignals does the analysis.
    r.changedData.UnionWith(r.givenUp);
  }
  r.givenUp.Clear();
}

void DeferInUseChannels() {
  cAnalysisNeighbours& n = AnalysisNeighbours();
  n.PauseWhenRunning();
  sAnalysisRequests& r = g_AnalysisRequests;
  sSignalSetIter it(g_ChannelsInUse);
  int32_t s = 0;
  while (it.Next(s)) {
    // If channel 2 is in use and rests on 2 and 5, both enter awaitingData. The next loop takes 2
    // out again and leaves 5, and the last loop drops the requests of both.
    CollectUsedChannels(r.awaitingData, s);
    n.OrRequestWord(s, KindsFor(s, r.pendingKinds, true));
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    if (!g_ChannelsInUse.Test(c)) continue;
    r.awaitingData.Remove(c);
    // Must run before the requests are removed below, since it looks for them to decide which
    // channels get change bits.
    if (r.changedData.Test(c) || r.measureRequest.Test(c) || r.markerUpdate.Test(c))
      n.AddChangeBits(c, 2, 10);
  }
  // Requests for ids of 36 and above stay queued.
  for (int32_t c = 0; c < kChannels; ++c) {
    if (g_ChannelsInUse.Test(c) || r.awaitingData.Test(c)) {
      r.changedData.Remove(c);
      r.measureRequest.Remove(c);
      r.markerUpdate.Remove(c);
    }
  }
}
