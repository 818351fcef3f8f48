// Digital buses and the digital-marker signal: no sample is computed; the signal takes the
// geometry of its leading source, and the marker signal keeps copies of the analog channels'
// shown windows as its source records.
#include <algorithm>
#include <cstring>

#include "core/signal_set.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"

namespace {

constexpr sContext kEvalBusCur = kContextCurrent;
constexpr int32_t kAnalogChannels = 4;
constexpr int32_t kDigitalPods = 2;
constexpr int32_t kPodChannels = 16;

// Stores a fetched record as source record `slot` of the marker signal: the descriptor, and the
// samples when they fit the signal's fixed depth.
void StoreSourceRecord(cDigitalMarkerSignal& m, int32_t slot, const sSignalDataDesc& desc) {
  if (slot < 0 || slot >= 6) return;
  sSignalDataDesc& stored = m.descriptors_[slot];
  stored = desc;
  if (slot < 4) {
    auto& b = m.shortBuffers_[slot];
    if (desc.data != nullptr && desc.count > 0 && static_cast<size_t>(desc.count) <= b.size()) {
      std::memcpy(b.data(), desc.data, static_cast<size_t>(desc.count) * sizeof(int16_t));
      stored.data = b.data();
    }
  }
}

}  // namespace

int32_t BuildBusFromChannels(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  const int32_t lead = LeadingSource(d);
  const cScopeSignal* l = MathSignal(lead);
  if (f == nullptr) return 0;
  if (l == nullptr) {
    // Without a source there is nothing to follow.
    f->SetAcquiredDataCount(0);
    return 0;
  }
  uint32_t h = 0, v = 0;
  for (int32_t i = 0; i < std::min(d.sourceCount, kNoSource); ++i) {
    if (d.sources[i] < 0 || d.sources[i] >= kNoSource) continue;
    h |= d.horizontalChange[d.sources[i]];
    v |= d.verticalChange[d.sources[i]];
  }
  for (int32_t c : {kContextCurrent, kContextWindow2})
    f->SetHorizontalChangeBits(f->GetHorizontalChangeBits(c) | (h & 0x3u), c);
  f->SetVerticalChangeBitsOr(v & 0x3u, kEvalBusCur);
  f->SetAcquiredDataCount(l->GetAcquiredDataCount());
  f->SetLastIndex(l->GetLastIndex(kEvalBusCur), kEvalBusCur);
  f->SetDisplayedLastIndex(l->GetLastIndex(kEvalBusCur), kEvalBusCur);
  f->SetHorizontalStart(l->GetHorizontalStart(kEvalBusCur), kContextWindow1);
  f->SetHorizontalSpan(l->GetHorizontalSpan(kEvalBusCur), kContextWindow1);
  FollowZoom(*f);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f->SetSampleOrigin(l->GetSampleOrigin(kEvalBusCur), c);
    f->SetSampleInterval(l->GetSampleInterval(kEvalBusCur), c);
  }
  f->SetLastIndex(l->GetLastIndex(kContextStored), kContextStored);
  f->SetSampleInterval(l->GetSampleInterval(kContextStored), kContextStored);
  f->SetSampleOrigin(l->GetSampleOrigin(kContextStored), kContextStored);
  f->SetAcquisitionCount(l->GetAcquisitionCount());
  f->SetRecordStamp(l->GetRecordStamp());
  f->SetKind(l->IsKind1Or3(kEvalBusCur) ? 3 : 2, kEvalBusCur);
  const bool before = f->TestSignalFlags(0x10000, kEvalBusCur),
             now = l->TestSignalFlags(0x10000, kEvalBusCur);
  if (before != now) {
    if (now)
      f->SetSignalFlagBits(0x10000, kEvalBusCur);
    else
      f->ClearSignalFlagBits(0x10000, kEvalBusCur);
    f->SetVerticalChangeBitsOr(0x10, kEvalBusCur);
  }
  return 0;
}

namespace {

// The shown window of a channel as source record `slot`; a window out of range makes the
// marker signal stale, a channel without data is passed over.
void Gather(cDigitalMarkerSignal& m, int32_t channel, int32_t slot) {
  cScopeSignal* ch = MathSignal(channel);
  if (ch == nullptr) return;
  const sSourceWindow w = SourceWindow(*ch);
  if (w.status > 1) {
    m.SetAcquiredDataCount(0);
    return;
  }
  if (!w.Usable() || ch->GetAcquiredDataCount() == 0 || ch->GetBufferMgr() == nullptr) return;
  if (const sSignalDataDesc* desc = ch->GetBufferMgr()->FetchType10(w.first, w.last, -2, 1))
    StoreSourceRecord(m, slot, *desc);
}

}  // namespace

int32_t BuildDigitalMarkers(sDerivedDef& d) {
  const int32_t bus = BuildBusFromChannels(d);
  const int32_t lead = LeadingSource(d);
  auto* m = dynamic_cast<cDigitalMarkerSignal*>(DerivedOutput(d));
  if (lead < 0 || m == nullptr) return bus;
  cDerivedEvalNeighbours& nb = DerivedEvalNeighbours();
  // Records 0-3: the analog channels shown in a window.
  for (int32_t k = 0; k < kAnalogChannels; ++k)
    if (nb.IsSignalDisplayed(k)) Gather(*m, k, k);
  // Records 4 and 5: the first shown channel of each pod of 16 digital channels (each pod's
  // record comes from its own channels).
  for (int32_t pod = 0; pod < kDigitalPods; ++pod) {
    const int32_t first = kFirstDigitalChannel + pod * kPodChannels;
    int32_t source = -1;
    for (int32_t c = first; c < first + kPodChannels && source < 0; ++c)
      if (nb.IsSignalDisplayed(c)) source = c;
    const cScopeSignal* s = MathSignal(source);
    if (s == nullptr || s->GetAcquiredDataCount() == 0)
      m->SetAcquiredDataCount(0);
    else
      Gather(*m, source, kAnalogChannels + pod);
  }
  const uint32_t change = d.horizontalChange[lead] | d.verticalChange[lead];
  return (change & 0x1u) || d.isNew ? 1 : bus;
}
