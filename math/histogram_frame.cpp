/*
 * Prepares the histogram signal and turns its bins into a peak, a count axis and run counters. The
 * bins are reached through the signal's main record, whether sized for new data or read back. The
 * signal keeps the record count and the definition keeps the run counters, so restarting and
 * counting an update must change both together.
 */
#include "math/histogram_frame.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/units.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/histogram_window.h"
#include "math/math_signals.h"
#include "signals/data_format.h"
#include "signals/function_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kCur = kContextCurrent;
constexpr int32_t kWideBufferType = 3;
constexpr int32_t kHistogramSignalId = 52;
constexpr int32_t kLogarithmicScale = 1;
constexpr int32_t kUnitHits = 24;
constexpr sUnits kHits{kUnitHits, 9, 1, 0};
constexpr int32_t kRecords = 0, kHits1 = 3, kHits2 = 4, kStart = 5;
constexpr double kEmptyAxisSpan = 2.0, kEmptyAxisCentre = 1.0;
constexpr double kExponentTolerance = 0.00001;

// Larger counts are held at INT_MAX, because converting an out-of-range double is undefined.
int32_t Saturated(double v) { return v > static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int32_t>(v); }

}  // namespace

cHistogramSignal* HistogramSignal() {
  return dynamic_cast<cHistogramSignal*>(MathSignal(kHistogramSignalId));
}

int32_t* HistogramBinsFor(cScopeSignal& h, int32_t n) {
  cSignalBufferMgr* m = h.GetBufferMgr();
  // Bins take 4 bytes, so this bound keeps n * 4 from overflowing.
  if (m == nullptr || n <= 0 || n > INT_MAX / 4) return nullptr;
  if (m->GetTypedCapacity(kWideBufferType) < n * 4 && m->EnsureCapacity(kWideBufferType, n) == 0)
    return nullptr;
  // The alias comes first because the bins are fetched, here and in HistogramBins, through the
  // main record.
  m->AliasTypedBuffer(kWideBufferType, kMainRecord);
  return reinterpret_cast<int32_t*>(m->GetTypedBuffer(kMainRecord));
}

// The number is limited by the memory as well as the last index: index 499 with 1600 bytes gives
// 400 bins. It is 0 whenever null is returned.
int32_t* HistogramBins(cScopeSignal& h, int32_t* n) {
  *n = 0;
  cSignalBufferMgr* m = h.GetBufferMgr();
  const int32_t last = h.GetLastIndex(kCur);
  if (m == nullptr || last < 0) return nullptr;
  auto* bins = reinterpret_cast<int32_t*>(m->GetTypedBuffer(kMainRecord));
  if (bins == nullptr) return nullptr;
  *n = std::min(last + 1, m->GetTypedCapacity(kMainRecord) / 4);
  return bins;
}

void RestartHistogramCounters(sDerivedDef& d, cScopeSignal& h) {
  h.SetAcquiredDataCount(0);
  d.runCounters[kRecords] = 0;
  d.runCounters[kHits1] = 0;
  d.runCounters[kHits2] = 0;
  d.runCounters[kStart] = static_cast<int32_t>(DerivedEvalNeighbours().NowSeconds());
}

void InitHistogramSignal(cScopeSignal& h, int32_t operatorKind, int32_t displayKind) {
  h.SetOperatorKind(operatorKind, kCur);
  // The 32-bit format whose codes are the empty bin and the largest count.
  h.SetVerticalFormat(kFormatSigned32);
  h.SetHorizontalFormat(kFormatSigned32);
  h.SetVerticalUnits(kHits, kCur);
  h.SetVerticalIncrement(1.0, kCur);
  h.SetVerticalOffset(0.0, kCur);
  h.SetVerticalExponent1(0, kCur);
  h.SetVerticalExponent2(0, kCur);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    h.SetKind(displayKind, c);
    h.SetAveragingCount(1, c);
  }
  h.SetPadCount(0, kCur);
  h.SetValidFlag(1);
}

void SetHistogramResults(cHistogramSignal& h, double maximum, double total) {
  const int32_t peak = Saturated(std::trunc(maximum));
  h.SetPeakCount(peak);
  h.SetTotalHits(static_cast<float>(total));
  const double y = peak * h.GetVerticalIncrement(kCur) + h.GetVerticalOffset(kCur);
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(kHistogramSignalId);
  const bool log = r != nullptr && r->verticalScaleMode == kLogarithmicScale;
  const double a = h.OffsetFactor(), b = h.ScaleFactor();
  // An empty histogram would give a linear axis no height, so it gets 0 to 2 instead.
  if (peak <= 0) {
    h.SetVerticalRange(kEmptyAxisSpan, kCur);
    h.SetVerticalCentre(kEmptyAxisCentre, kCur);
  } else if (log) {
    h.SetVerticalRange(b, kCur);
    h.SetVerticalCentre(a * y, kCur);
  } else {
    // With a peak of 200, scale factor 1.25 and offset factor 0, the span is 250 and the centre
    // 125, an axis from 0 to 250.
    const double span = b * y;
    h.SetVerticalRange(span, kCur);
    h.SetVerticalCentre(span * 0.5 + a * y, kCur);
  }
}

void CountHistogramUpdate(sDerivedDef& d, cHistogramSignal& h, double total) {
  // Without accumulation only the first update after a restart counts.
  if (d.accumulate == 0 && h.GetAcquiredDataCount() != 0) return;
  const int32_t records = h.GetAcquiredDataCount() == INT_MAX ? INT_MAX : h.GetAcquiredDataCount() + 1;
  h.SetAcquiredDataCount(records);
  if (records == 1 || d.restartTime) {
    d.runCounters[kStart] = static_cast<int32_t>(DerivedEvalNeighbours().NowSeconds());
    d.restartTime = 0;
  }
  if (d.runCounters[kRecords] < INT_MAX) ++d.runCounters[kRecords];
  // The hits are replaced, not added to, so total must already cover the whole run.
  d.runCounters[kHits1] = d.runCounters[kHits2] = Saturated(std::trunc(total));
}

// The tolerance keeps a power of ten whose logarithm rounds just below a whole number in its own
// decade: 0.001 gives -3, as does 0.005. Zero, negative and non-finite widths give 0.
int32_t DecadeExponent(double width) {
  if (!(width > 0.0) || !std::isfinite(width)) return 0;
  return static_cast<int32_t>(std::floor(std::log10(width) + kExponentTolerance));
}
