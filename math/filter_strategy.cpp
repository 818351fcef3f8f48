/*
 * Rewrites a signal's current geometry from its raw record in the stored context, mostly without
 * moving samples. ShowRawGeometry presents the whole raw buffer, and StripGuardPoints then narrows
 * the view by moving the main record's start. The two hardware strategies decide when this happens
 * and hand back the result they were given. ScaleWithHoles stands apart and works on plain arrays.
 */
#include "math/filter_strategy.h"

#include <algorithm>

#include "math/filter_neighbours.h"
#include "math/recon_filter.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {
constexpr int32_t kFirstDigitalOrLater = 4;
constexpr uint32_t kDisplayRescale = 0x1;

// Scales the raw completion count to the length now shown, truncated: 500 of 1000 raw points with
// lastNow 979 gives 490. An empty raw record gives 0.
int32_t ScaledPointOffset(const cScopeSignal& s, int32_t lastNow) {
  const double raw = s.GetCompletionCount(kContextStored);
  const double rawPoints = static_cast<double>(s.GetLastIndex(kContextStored)) + 1.0;
  if (rawPoints <= 0.0) return 0;
  return static_cast<int32_t>(raw / rawPoints * (static_cast<double>(lastNow) + 1.0));
}
}  // namespace

cNullFilterStrategy& cNullFilterStrategy::Shared() {
  static cNullFilterStrategy s;
  return s;
}

cHwShiftStrategy& cHwShiftStrategy::Shared() {
  static cHwShiftStrategy s;
  return s;
}

// Origin, length and buffer start are derived from the stored context and buffer 2, not from the
// current view, so a second call does not strip twice.
void StripGuardPoints(cScopeSignal& s) {
  const int32_t pad = std::max(s.GetPadCount(kContextStored), 0);
  const int32_t last2 = s.GetLastIndex(kContextStored);
  s.SetSampleOrigin(pad * s.GetSampleInterval(kContextStored) + s.GetSampleOrigin(kContextStored),
                    kContextCurrent);
  // Pads go from both ends: a last index of 1019 with 10 pads becomes 999, raw samples 10 to 1009.
  // A record shorter than its pads ends at index 0.
  const int32_t last = std::max(last2 - 2 * pad, 0);
  s.SetLastIndex(last, kContextCurrent);
  s.SetPadCount(0, kContextCurrent);
  s.SetRecordBandwidth(s.GetBandwidthLimits(kContextCurrent));
  FilterNeighbours().HideBandwidthAnnotation();
  s.SetCompletionCount(ScaledPointOffset(s, last), kContextCurrent);
  s.CopyGeometry(s, kContextWindow1, kContextWindow2);
  cSignalBufferMgr* m = s.GetBufferMgr();
  if (!m) return;
  const int32_t size = m->GetTypedCapacity(2);
  // The skip is in bytes, 20 for 10 pads, and is capped at the buffer size so that the remaining
  // size cannot go negative.
  const int32_t skip = std::min(pad * static_cast<int32_t>(sizeof(int16_t)), std::max(size, 0));
  uint8_t* raw = m->GetTypedBuffer(2);
  // The main record now points into buffer 2 and owns nothing, so it has to be set again whenever
  // that buffer moves.
  m->SetTypedBuffer(raw ? raw + skip : nullptr, size - skip, kMainRecord);
}

void ShowRawGeometry(cScopeSignal& s) {
  s.CopyGeometry(s, kContextStored, kContextCurrent);
  s.CopyVerticalScale(s, kContextStored, kContextCurrent);
  // Copies from the current context, so it must follow the two copies that fill it.
  s.CopyGeometry(s, kContextCurrent, kContextAveraging);
  s.CopyVerticalScale(s, kContextCurrent, kContextAveraging);
  if (cSignalBufferMgr* m = s.GetBufferMgr()) m->AliasTypedBuffer(2, kMainRecord);
}

int32_t cHwShiftStrategy::Filter(cScopeSignal* signal, int32_t, int32_t, int32_t result) {
  if (signal && signal->TestSignalFlags(kSigFlagNewRawRecord, kContextCurrent)) StripGuardPoints(*signal);
  return result;
}

int32_t cHwReconNoFiltStrategy::Filter(cScopeSignal* signal, int32_t, int32_t, int32_t result) {
  if (!signal) return result;
  cScopeSignal& s = *signal;
  if (s.GetHorizontalChangeBits(kContextCurrent) & kChangeData) {
    s.CopyGeometry(s, kContextStored, kContextCurrent);
    s.CopyVerticalScale(s, kContextStored, kContextCurrent);
    // Must compare before the copies below overwrite the averaging context's increment, or a
    // change of scale would go unnoticed.
    if (s.GetVerticalIncrement(kContextAveraging) != s.GetVerticalIncrement(kContextCurrent))
      s.SetVerticalChangeBitsOr(kDisplayRescale, kContextCurrent);
    s.CopyGeometry(s, kContextCurrent, kContextAveraging);
    s.CopyVerticalScale(s, kContextCurrent, kContextAveraging);
    if (cSignalBufferMgr* m = s.GetBufferMgr()) m->AliasTypedBuffer(2, kMainRecord);
  }
  if (s.GetAveragingCount(kContextAveraging) <= 1 && s.GetId() < kFirstDigitalOrLater)
    FilterNeighbours().BypassReconstruction(&s);
  s.ClearSignalFlagBits(kSigFlagReconstructed | kSigFlagFiltered, kContextCurrent);
  // Runs even when the data did not change, which is harmless because it starts from the stored
  // context.
  StripGuardPoints(s);
  return result;
}

int64_t ScaleWithHoles(const int16_t* in, int64_t count, int32_t holes, int16_t* out, int64_t capacity) {
  if (!in || !out || count <= 0 || holes < 0) return 0;
  int64_t w = 0;
  for (int64_t i = 0; i < count && w < capacity; ++i) {
    const int32_t v = in[i];
    // The product is formed in 32 bits and then clamped: 100 becomes 800, while 5000 would give
    // 40000 and is held at the largest valid sample.
    if (v < kEmptyCode)
      out[w++] = static_cast<int16_t>(
          std::clamp(v * kScalingFactor, static_cast<int32_t>(kReconSampleMin),
                     static_cast<int32_t>(kReconSampleMax)));
    else
      out[w++] = static_cast<int16_t>(v);
    // Capacity may end the output within a run of holes: 3 inputs with 3 holes each need 12
    // values, but a capacity of 10 stops after the third sample's first hole.
    for (int32_t h = 0; h < holes && w < capacity; ++h) out[w++] = kEmptyCode;
  }
  return w;
}
