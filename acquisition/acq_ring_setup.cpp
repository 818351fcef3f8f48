/*
 * Decides which channels the acquisition takes and brings the ring's records into line with them.
 * ConstructAcqRing and MarkAcqRing both start with SetUpAcqChannels, which recomputes the acquired
 * set, lets CheckRearmAllChannels turn pending changes into re-arm members and ends with
 * ApplyRearmSet. When it answers 0 both return at once, since it has already initialised the ring.
 * The three global sets carry state between calls, and the re-arm set has to survive until the
 * records are rebuilt or walked, which is why each path empties it last.
 */
#include "acquisition/acq_ring_setup.h"

#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_neighbours.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

sSignalSet g_AcquiredChannels{36};
sSignalSet g_DroppedChannels{36};
sSignalSet g_RearmChannels{36};

namespace acq_ring_setup {

cContract<cAcqRingNeighbours> g_ringNeighbours;

// The settings the ring set-up reads: the sampling mode (1 real time), the averaging (1 on).
constexpr int32_t kGroupAcquisitionSettings = 2, kSamplingMode = 4, kAveraging = 5;
// The flag words' low bits: the pending changes of a window, and the display change bit the
// re-arm set gives its channels.
constexpr uint32_t kPendingChangeBits = 0xFFF;
constexpr uint32_t kRearmDisplayBit = 2;
constexpr int32_t kChannelIds = 36;

cScopeSignal* SignalOf(int32_t id) { return g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr; }

// The display change bits of a signal (context 10) and its change bits of window 0 and 1
// (contexts 8, 9).
uint32_t DisplayChangeBits(const cScopeSignal& s) {
  return AcqRingNeighbours().DisplayChangeBits(s.GetId());
}
void SetDisplayChangeBits(cScopeSignal& s, uint32_t bits) {
  AcqRingNeighbours().SetDisplayChangeBits(s.GetId(), bits);
}
constexpr int32_t kDisplayContext = 10;
uint32_t WindowChangeBits(const cScopeSignal& s, int32_t window) {
  return s.GetHorizontalChangeBits(kContextIncoming1 + window);
}

// Set difference; `a` is taken by value, so the caller's set stays as it was. {0,1,2} without {1}
// gives {0,2}.
sSignalSet Without(sSignalSet a, const sSignalSet& b) {
  a.IntersectWith(b.Complemented());
  return a;
}

// The mask 0x23 tests bits 0, 1 and 5 over all three words merged: a display word of 0x20 counts
// as a change, a window word of 64 alone does not.
bool ShowsChange(const cScopeSignal& s) {
  return ((DisplayChangeBits(s) | WindowChangeBits(s, 0) | WindowChangeBits(s, 1)) &
          kRearmChangeBits) != 0;
}

// A channel acquired although no window shows it (an operand of a displayed function, a channel
// the analysis needs) is analysed for the signals that read it; the others are not.
void MarkChannelsAnalysedForReaders(const sSignalSet& acquired, const sSignalSet& displayed) {
  for (int32_t id = 0; id < kChannelIds; ++id)
    SetAnalysedForReaders(id, acquired.Contains(id) && !displayed.Contains(id));
}

void ReleaseChannelBuffers(int32_t id) {
  if (cScopeSignal* s = SignalOf(id))
    if (cSignalBufferMgr* m = s->GetBufferMgr()) m->ReleaseBuffers();
}

}  // namespace acq_ring_setup

using namespace acq_ring_setup;

sSignalSet cAcqRingNeighbours::DisplayedChannels() { return AcqLoopNeighbours().ChannelsInUse(); }
sSignalSet cAcqRingNeighbours::ExtraChannels() { return g_ChannelsInUse; }
cAcqRingNeighbours& AcqRingNeighbours() { return g_ringNeighbours.Get(); }
void InstallAcqRingNeighbours(std::unique_ptr<cAcqRingNeighbours> impl) {
  g_ringNeighbours.Install(std::move(impl));
}

bool MembersDiffer(const sSignalSet& a, const sSignalSet& b) {
  for (int32_t i = 0; i < 4; ++i)
    if (a.words[i] != b.words[i]) return true;
  return false;
}

void ApplyRearmSet() {
  sSignalSetIter it(g_RearmChannels);
  for (int32_t id = 0; it.Next(id);)
    AnalysisNeighbours().AddChangeBits(id, kRearmDisplayBit, kDisplayContext);
}

int32_t CheckRearmAllChannels() {
  cAcqRingNeighbours& n = AcqRingNeighbours();
  const sSignalSet sources = n.TriggerSources();
  const sSignalSet external = n.ExternalTriggerInputs();
  sSignalSetIter it(sources);
  for (int32_t id = 0; it.Next(id);) {
    if (id == kTriggerSourceAux || id == kTriggerSourceLine) continue;
    cScopeSignal* s = SignalOf(id);
    if (!s || (DisplayChangeBits(*s) & kTriggerSourceChanged) == 0) continue;
    uint32_t bits = DisplayChangeBits(*s);
    // Worked on 0x1023: an external input ends at 0x1000 and an unacquired source at 0x1081. Both
    // lose bit 0x20, so later calls pass them over until it is set anew, while an acquired channel
    // keeps its word, that bit included.
    if (external.Contains(id))
      bits &= ~kPendingChangeBits;
    else if (!g_AcquiredChannels.Contains(id))
      bits = (bits & ~kPendingChangeBits) | kUnacquiredTriggerBits;
    SetDisplayChangeBits(*s, bits);
    if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(kTriggerChangeBit, 0);
    // One changed source is handled per call; later ones in the set keep their bits for the next
    // call.
    break;
  }
  if (g_pSignalMgr && (g_pSignalMgr->AnyChangeBits(kPendingChangeBits, 0) ||
                       g_pSignalMgr->AnyChangeBits(kPendingChangeBits, 1))) {
    g_RearmChannels = g_AcquiredChannels;
    sSignalSetIter acquired(g_AcquiredChannels);
    for (int32_t id = 0; acquired.Next(id);)
      if (const cScopeSignal* s = SignalOf(id))
        if (WindowChangeBits(*s, 0) & kTriggerChangeBit) g_pSignalMgr->SetChangeBits(kTriggerChangeBit, 1);
    return 1;
  }
  // With {0,1} acquired, a re-arm set of {1,3} shrinks to {1} and the answer is 0; {0,1,3} shrinks
  // to {0,1} and gives 1.
  g_RearmChannels.IntersectWith(g_AcquiredChannels);
  return MembersDiffer(g_RearmChannels, g_AcquiredChannels) ? 0 : 1;
}

int32_t SetUpAcqChannels() {
  cAcqRingNeighbours& n = AcqRingNeighbours();
  const sSignalSet old = g_AcquiredChannels;
  const sSignalSet displayed = n.DisplayedChannels();
  sSignalSet acquired(kChannelIds);
  acquired.UnionWith(displayed);
  if (n.AdvancedTriggerMode5()) {
    const sSignalSet sources = n.TriggerSources();
    sSignalSetIter it(sources);
    for (int32_t id = 0; it.Next(id);)
      if (id != kTriggerSourceAux && id != kTriggerSourceLine) acquired.Add(id);
  }
  acquired.UnionWith(n.ExtraChannels());
  g_AcquiredChannels = acquired;
  // The signal manager's change-bit checks look at the acquired channels alone.
  if (g_pSignalMgr) g_pSignalMgr->SetChannelsInUse(acquired);
  MarkChannelsAnalysedForReaders(acquired, displayed);
  if (acquired.IsEmpty()) {
    InitAcqRing();
    g_RearmChannels.Clear();
    g_DroppedChannels.UnionWith(old);
    return 0;
  }
  if (MembersDiffer(old, acquired)) {
    SetFirstTrigAction(n.ControlInt(kGroupAcquisitionSettings, kSamplingMode));
    // Old {0,1}, new {1,2} and dropped {2}: the union adds 0, then the returning 2 is taken out,
    // leaving {0}.
    g_DroppedChannels.UnionWith(Without(old, acquired));
    g_DroppedChannels = Without(g_DroppedChannels, Without(acquired, old));
  }
  // Only channels acquired before and displayed now count as kept, so one acquired just for its
  // readers is fresh on every call. Old {0,1}, displayed {0}, acquired {0,1,2}: kept {0}, fresh
  // {1,2}.
  sSignalSet kept = old;
  kept.IntersectWith(displayed);
  const sSignalSet fresh = Without(acquired, kept);
  // Has to follow the update of g_AcquiredChannels and of the manager's channels in use, as its
  // checks rest on both.
  const bool all = CheckRearmAllChannels() != 0;
  sSignalSetIter it(fresh);
  for (int32_t id = 0; it.Next(id);) {
    // The re-arm set already equals the acquired set here, so releasing the buffers is all that is
    // left.
    if (all) {
      ReleaseChannelBuffers(id);
      continue;
    }
    const cScopeSignal* s = SignalOf(id);
    if (!s || !ShowsChange(*s)) continue;
    ReleaseChannelBuffers(id);
    g_RearmChannels.Add(id);
  }
  ApplyRearmSet();
  return 1;
}

void FillRingRecord(sAcqRecord& r) {
  cAcqRingNeighbours& n = AcqRingNeighbours();
  r.pending = 1;
  r.statusTimeout = n.AdvancedTriggerMode5() ? 0.0 : kAcqRecordTimerPeriod;
  r.averaging = n.ControlInt(kGroupAcquisitionSettings, kAveraging) == 1 ? 1 : 0;
  r.sources = g_AcquiredChannels;
  r.savedSources = g_AcquiredChannels;
}

void ConstructAcqRing() {
  sAcqRecord r;
  if (!SetUpAcqChannels()) return;
  InitAcqRing();
  if (g_pAcqIF) g_pAcqIF->InitAcqRecord(&r);
  // A loop chosen by InitAcqRecord stands; only a record left without one gets cFindFirstTrig.
  if (!r.currentLoop) r.currentLoop = &cFindFirstTrig::Instance();
  r.inUse = 1;
  FillRingRecord(r);
  AppendAcqRecord(r);
  g_RearmChannels.Clear();
}

void MarkAcqRing() {
  if (!SetUpAcqChannels()) return;
  AcqRingRestoreMark();
  const int32_t n = AcqRingSize();
  bool first = true;
  for (int32_t i = 0; i < n; ++i) {
    if (sAcqRecord* r = AcqRingRecord(AcqRingCursor())) {
      sSignalSet shared = r->sources;
      shared.IntersectWith(g_RearmChannels);
      if (!shared.IsEmpty()) {
        r->pending = 1;
        r->currentLoop = &cFindFirstTrig::Instance();
        // Only the first match moves the mark; saving at each match would leave it on the last
        // one.
        if (first) {
          AcqRingSaveMark();
          first = false;
        }
      }
    }
    AcqRingStep(true);
  }
  g_RearmChannels.Clear();
}
