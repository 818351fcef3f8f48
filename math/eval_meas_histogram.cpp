// The measurement histogram: the results of the measurement in a slot binned into 1,024 bins that
// cover three times the results' range, centred on it. When a result falls outside the bins they
// are merged by the factor that makes room, so the bins follow the data; the display axis is
// rescaled on the 1-2-5 sequence when the range grows.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "core/step_sequences.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_frame.h"
#include "math/eval_buffers.h"
#include "math/function_routines.h"
#include "math/histogram_frame.h"
#include "math/histogram_kinds.h"
#include "math/math_signals.h"
#include "signals/database_cells.h"
#include "signals/function_signal.h"

namespace {

constexpr sContext kMeasHistCur = kContextCurrent;
constexpr int32_t kMeasurementKind = 7, kHorizontalDisplayKind = 6;
constexpr int32_t kBinCount = 1024;
constexpr double kBinsPerRange = 3.0 / kBinCount;  // the bins cover three ranges
// Half of the three ranges that the bins cover: the first bin starts 1.5 ranges below the centre.
// The axis uses the same factor to leave room around the results.
constexpr double kCoverage = 1.5;
constexpr double kSmallestSpan = 1e-12;
constexpr double kAxisDivisions = 10.0;
constexpr double kAxisMargin = 1.5;
// The two names for 0x80 serve opposite directions: one is tested in the sources' vertical change
// bits, the other is raised on the histogram itself.
constexpr uint32_t kMeasHistGeometry = 0x1, kMeasHistLabels = 0x2, kMeasHistRemoved = 0x80, kMeasHistWindowMoved = 0x80;
constexpr uint32_t kSourceBusy = 0x100;
constexpr int32_t kLowestBadStatus = 4;
constexpr uint32_t kMeasHistLowFlagBits = 0x7FFFF;
constexpr uint32_t kMeasHistFollowedFlags = 0x40 | 0x80;
constexpr sUnits kNoUnits{0, 9, 1, 0};
constexpr double kFirstSpan = 1.0, kFirstInterval = 0.1;

// The range the axis was last scaled for.
double g_rememberedMax = -DBL_MAX;
// One remembered pair serves the whole file. UpdateRange writes it and compares against it, and
// ForgetRange resets it.
double g_rememberedMin = DBL_MAX;

// Sets an inverted range, so the next range found by UpdateRange counts as grown.
void ForgetRange() {
  g_rememberedMax = -DBL_MAX;
  g_rememberedMin = DBL_MAX;
}

// The time base each source's results were binned under. Every new record raises its source's
// time-change bit, so the bit alone would empty the bins at each record: only a time base that
// really moved (sample interval, record length, window span or position) starts them over.
struct sBinnedTimeBase {
  // While this is false the entry matches nothing, so the first comparison after a new definition
  // reports a move.
  bool known = false;
  double interval = 0.0, span = 0.0, start = 0.0;
  int32_t last = 0;
};
// Indexed by position in the source pair, not by signal number. With a single source both entries
// follow that signal.
sBinnedTimeBase g_binnedTimeBases[2];

sBinnedTimeBase TimeBaseOf(const cScopeSignal& s) {
  return sBinnedTimeBase{true, s.GetSampleInterval(kMeasHistCur), s.GetHorizontalSpan(kMeasHistCur),
                         s.GetHorizontalStart(kMeasHistCur), s.GetLastIndex(kMeasHistCur)};
}

// The comparison is exact, with no tolerance, so even a tiny difference in interval, span or start
// counts as a move.
bool SameTimeBase(const sBinnedTimeBase& a, const sBinnedTimeBase& b) {
  return a.known && b.known && a.interval == b.interval && a.span == b.span && a.start == b.start &&
         a.last == b.last;
}

// Whether the time base of either source moved since the last pass; remembers the new ones.
bool TimeBaseMoved(const sDerivedDef& d, int32_t s1, int32_t s2) {
  if (d.isNew)
    for (sBinnedTimeBase& t : g_binnedTimeBases) t.known = false;
  bool moved = false;
  const int32_t sources[2] = {s1, s2};
  for (int32_t i = 0; i < 2; ++i) {
    const cScopeSignal* s = MathSignal(sources[i]);
    // A missing source neither counts as moved nor disturbs what was remembered in its entry.
    if (s == nullptr) continue;
    const sBinnedTimeBase now = TimeBaseOf(*s);
    // The comparison comes before the store, and the loop goes on after a move is found, so that
    // the second entry is refreshed too. Leaving early would report the same move again on the
    // next pass.
    moved = moved || !SameTimeBase(g_binnedTimeBases[i], now);
    g_binnedTimeBases[i] = now;
  }
  return moved;
}

// Gives both windows the same layout, in which bin i starts at origin + i * interval.
void SetBinGeometry(cScopeSignal& h, double interval, double origin, int32_t last) {
  const int32_t e = DecadeExponent(interval);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    h.SetSampleInterval(interval, c);
    h.SetSampleOrigin(origin, c);
    h.SetLastIndex(last, c);
    h.SetDisplayedLastIndex(last, c);
    h.SetHorizontalExponent1(e, c);
    h.SetHorizontalExponent2(e, c);
  }
}

// The position is the left edge of the axis, so callers subtract half the span from the centre.
void SetAxis(cScopeSignal& h, double span, double position) {
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    h.SetHorizontalSpan(span, c);
    h.SetHorizontalStart(position, c);
  }
}

// Bins are filled with the kEmptyBin marker, and the readers in this file test for it before
// adding a bin to a sum.
void EmptyBins(cHistogramSignal& h) {
  int32_t n = 0;
  int32_t* bins = HistogramBins(h, &n);
  if (bins != nullptr) std::fill(bins, bins + n, kEmptyBin);
  h.SetPeakCount(0);
}

// The result range and layout (step 3); returns 1 when the geometry changed.
int32_t UpdateRange(sDerivedDef& d, cHistogramSignal& h, const sTrendResults& r) {
  double hi = -DBL_MAX, lo = DBL_MAX;
  const double interval = h.GetSampleInterval(kMeasHistCur), origin = h.GetSampleOrigin(kMeasHistCur);
  const int32_t last = h.GetLastIndex(kMeasHistCur);
  // Once records have been counted, the occupied bins stand for earlier results that are absent
  // from the current list. With origin 10 and interval 0.5, a last occupied bin of 4 gives hi =
  // 12.
  if (!d.isNew && h.GetAcquiredDataCount() > 0) {
    int32_t lastBin = 0, firstBin = 0;
    FindOccupiedRange(h, &lastBin, &firstBin);
    hi = lastBin * interval + origin;
    lo = firstBin * interval + origin;
  }
  double measuredHi = 0, measuredLo = 0;
  if (EdgeResultRange(r.values, r.status, r.count, &measuredHi, &measuredLo)) {
    hi = std::max(hi, measuredHi);
    lo = std::min(lo, measuredLo);
  }
  // Neither the bins nor the results supplied a range, so the layout stays as it is.
  if (hi == -DBL_MAX || lo == DBL_MAX) return 0;
  int32_t result = 0;
  // A wider range moves the axis only under the automatic flag; a new definition or an explicit
  // request rescales it regardless.
  const bool grew = hi > g_rememberedMax || lo < g_rememberedMin;
  const bool rescale =
      d.isNew || (d.scaleFlags & kScaleHorizontalRequest) ||
      (grew && (d.scaleFlags & kScaleHorizontalAuto));
  if (rescale) {
    // For results from 0 to 4, 4 * 1.5 / 10 = 0.6 snaps up to 1 and the span is 10; centred on 2,
    // the axis starts at -3. Equal ends would put zero into the snapping, so they get the smallest
    // span instead.
    const double span = hi == lo ? kSmallestSpan
                                 : kAxisDivisions * SnapTo125((hi - lo) * kCoverage / kAxisDivisions,
                                                              kSnapAbove);
    SetAxis(h, span, (lo + hi) * 0.5 - span * 0.5);
    d.scaleFlags &= ~kScaleHorizontalRequest;
  }
  // Growth is remembered and signalled even when the axis itself was left alone.
  if (rescale || grew) {
    g_rememberedMax = hi;
    g_rememberedMin = lo;
    RaiseHorizontalBits(h, kMeasHistGeometry);
    h.SetVerticalChangeBitsOr(kMeasHistWindowMoved, kMeasHistCur);
    result = 1;
  }
  const auto outside = [&](double value) {
    const double p = (value - origin) / interval;
    // Written as a negated test so that a NaN position, such as 0 / 0 from a zero interval, counts
    // as outside.
    return !(p >= 0.0 && p <= last);
  };
  const bool fellOutside = outside(hi) || outside(lo);
  // Fresh bins are sized from the current results alone, unless an end fell outside the old
  // layout; then the combined range applies.
  double range = measuredHi - measuredLo, sum = measuredHi + measuredLo;
  if (fellOutside) {
    range = hi - lo;
    sum = hi + lo;
  }
  if (h.GetAcquiredDataCount() == 0) {
    // Results from 2 to 4 give a width of 2 * 3 / 1024, about 0.00586, and an origin of 3 - 2 *
    // 1.5 = 0, so the bins cover 0 to 6. When all results are equal, the tiny width is used and
    // the origin is the value itself, which puts it in bin 0.
    const double width = range > 0.0 ? range * kBinsPerRange : kSmallestSpan * kBinsPerRange;
    if (HistogramBinsFor(h, kBinCount) == nullptr) return result;
    SetBinGeometry(h, width, sum * 0.5 - range * kCoverage, kBinCount - 1);
    EmptyBins(h);
    // Forgetting the range here makes the next pass count as grown, so an automatic axis is scaled
    // again then.
    ForgetRange();
    RaiseHorizontalBits(h, kMeasHistGeometry);
    h.SetVerticalChangeBitsOr(kMeasHistWindowMoved, kMeasHistCur);
    return 1;
  }
  if (fellOutside) {
    // The merge factor is the wanted bin width over the present one, rounded, and at least 2. A
    // range of 20 with bins of 0.01 asks for 20 * 3 / 1024 / 0.01 = 5.86, so 6 bins become one.
    const auto factor = static_cast<int32_t>(
        std::max(2.0, std::trunc(range * kBinsPerRange / interval + 0.5)));
    const double shift = RebinHistogram(h, factor);
    const double width = factor * interval;
    SetBinGeometry(h, width, origin - shift * width, last);
    RaiseHorizontalBits(h, kMeasHistGeometry);
    h.SetVerticalChangeBitsOr(kMeasHistWindowMoved, kMeasHistCur);
    result = 1;
  }
  return result;
}

}  // namespace

// Merges each run of factor neighbouring bins into one and centres the merged bins in the record,
// leaving empty bins on both sides for results further out.
double RebinHistogram(cScopeSignal& histogram, int32_t factor) {
  int32_t n = 0;
  int32_t* bins = HistogramBins(histogram, &n);
  if (bins == nullptr || n <= 0) return 0.0;
  // UpdateRange applies the same minimum before the call, because it multiplies the bin width by
  // its own copy of the factor and the two must agree.
  factor = std::max(factor, 2);
  // Rounding up keeps a short last group: 1024 bins by 3 make 342 groups, the last holding one
  // bin. By 4 they make 256 groups, with 384 bins of padding in front.
  const int32_t groups = (n + factor - 1) / factor;
  const int32_t pad = (n - groups) / 2;
  int32_t largest = 0;
  // The groups are summed in place: group g reads bins g*factor.. at or after where it writes.
  std::vector<int32_t> sums(groups);
  for (int32_t g = 0; g < groups; ++g) {
    // The 64-bit sum cannot overflow while full bins are added; it is cut to kLargestBin before it
    // is narrowed.
    int64_t sum = 0;
    for (int32_t i = g * factor; i < std::min(n, (g + 1) * factor); ++i)
      if (bins[i] != kEmptyBin) sum += bins[i];
    sum = std::min<int64_t>(sum, kLargestBin);
    sums[g] = sum == 0 ? kEmptyBin : static_cast<int32_t>(sum);
    if (sum != 0) largest = std::max(largest, static_cast<int32_t>(sum));
  }
  // The sums wait in their own vector until the old bins are cleared, since the padded target
  // overlaps bins that later groups still have to read.
  std::fill(bins, bins + n, kEmptyBin);
  std::copy(sums.begin(), sums.end(), bins + pad);
  // Merged bins can exceed the old peak, so the peak is replaced by the largest new bin.
  if (auto* h = dynamic_cast<cHistogramSignal*>(&histogram)) h->SetPeakCount(largest);
  return factor * 0.5 + pad;
}

// Decides first whether the bins start over, then lets UpdateRange make room for the results, and
// only then counts them. Counting before the range update would press new extremes into the end
// bins.
int32_t AccumulateMeasHistogram(sDerivedDef& d) {
  cHistogramSignal* h = HistogramSignal();
  cScopeSignal* s = MathSignal(d.sources[0]);
  if (h == nullptr || s == nullptr) return 0;
  const int32_t s1 = d.sources[0];
  // Without a usable second source the first stands in for it, so the combined change bits below
  // need no special case.
  const int32_t s2 = d.sourceCount >= 2 && MathSignal(d.sources[1]) ? d.sources[1] : s1;
  const uint32_t v = d.verticalChange[s1] | d.verticalChange[s2];
  uint32_t hz = d.horizontalChange[s1] | d.horizontalChange[s2];
  // TimeBaseMoved must run on each pass that gets here, as it also remembers the current time
  // bases. Only the geometry bit is masked; the label bit passes through.
  if (!TimeBaseMoved(d, s1, s2)) hz &= ~kMeasHistGeometry;
  sTrendResults r;
  const bool exists = DerivedEvalNeighbours().MeasurementTrendResults(d.measurementSlot, &r);
  int32_t result = 0;

  const bool reset = (v & (kMeasHistGeometry | kMeasHistRemoved)) || (hz & kMeasHistGeometry) || !exists || r.changed ||
                     d.isNew;
  if (reset) {
    EmptyBins(*h);
    ForgetRange();
    // The zero count makes UpdateRange lay out fresh bins around the current results.
    h->SetAcquiredDataCount(0);
    h->SetVerticalChangeBitsOr(kMeasHistWindowMoved, kMeasHistCur);
  }
  if (((v | hz) & kMeasHistGeometry) || d.isNew) {
    h->SetBandwidthLimits(s->GetBandwidthLimits(kMeasHistCur), kMeasHistCur);
    h->SetRecordBandwidth(s->GetRecordBandwidth());
    h->SetAcquiredDataCount(0);
    RaiseHorizontalBits(*h, kMeasHistGeometry);
    h->SetVerticalChangeBitsOr(kMeasHistGeometry, kMeasHistCur);
    result = 1;
  }
  if (d.isNew) InitHistogramSignal(*h, kMeasurementKind, kHorizontalDisplayKind);

  // Results measured on a signal other than this function's sources are not counted.
  const bool ours = exists && (r.source == s1 || r.source == s2);
  const bool results = exists && r.count > 0 && r.values != nullptr && r.status != nullptr;
  if (results && ours && !s->TestVerticalChangeBits(kSourceBusy, kMeasHistCur)) {
    result |= UpdateRange(d, *h, r);
  } else if (d.isNew) {
    // A new histogram that has nothing to count yet still gets a valid layout: an axis from 0 to 1
    // and bins 0.1 wide.
    SetAxis(*h, kFirstSpan, 0.0);
    SetBinGeometry(*h, kFirstInterval, 0.0, h->GetLastIndex(kMeasHistCur));
    ForgetRange();
  }

  if (!exists) {
    h->SetHorizontalUnits(kNoUnits, kMeasHistCur);
  } else if ((v & kMeasHistLabels) || r.changed || d.isNew) {
    h->SetHorizontalUnits(r.units, kMeasHistCur);
    h->SetSourceModel(s->GetSourceModel(kMeasHistCur), kMeasHistCur);
    h->SetSourceSerial(s->GetSourceSerial(kMeasHistCur), kMeasHistCur);
    RaiseHorizontalBits(*h, kMeasHistLabels);
    h->SetVerticalChangeBitsOr(kMeasHistLabels, kMeasHistCur);
  }
  // The low 19 flag bits are rebuilt from nothing but the source's 0x40 and 0x80; higher bits of
  // the histogram are kept.
  h->SetSignalFlags((h->GetSignalFlags(kMeasHistCur) & ~kMeasHistLowFlagBits) |
                        (s->GetSignalFlags(kMeasHistCur) & kMeasHistFollowedFlags),
                    kMeasHistCur);
  h->SetValidFlag(s->GetValidFlag());

  int32_t n = 0;
  // Fetched after UpdateRange, which may have requested a new bin record and changed interval and
  // origin.
  int32_t* bins = HistogramBins(*h, &n);
  // Without accumulation, results are counted only on a pass that has just emptied the bins.
  const bool count = d.accumulate != 0 || reset;
  if (s->GetAcquiredDataCount() != 0 && results && ours && count && bins != nullptr) {
    const double interval = h->GetSampleInterval(kMeasHistCur), origin = h->GetSampleOrigin(kMeasHistCur);
    const int32_t last = n - 1;
    int32_t largest = h->PeakCount();
    bool any = false;
    for (int32_t i = 0; i < r.count; ++i) {
      if (r.status[i] >= kLowestBadStatus || !std::isfinite(r.values[i])) continue;
      // The cast drops the fraction: with origin 0 and interval 0.5, the value 1.7 gives 3.4 and
      // lands in bin 3. The clamp keeps the index inside the record, so a stray value goes to an
      // end bin.
      const double p = std::clamp((r.values[i] - origin) / interval, 0.0, double(last));
      int32_t& bin = bins[static_cast<int32_t>(p)];
      // The empty marker is replaced by 1 rather than incremented, because it is no count.
      bin = bin == kEmptyBin ? 1 : std::min(bin + 1, kLargestBin);
      largest = std::max(largest, bin);
      any = true;
    }
    if (any) {
      // The total is summed again from the bins, so it covers earlier passes as well as the
      // results just added.
      double total = 0.0;
      for (int32_t i = 0; i < n; ++i)
        if (bins[i] != kEmptyBin) total += bins[i];
      h->SetSignalFlags(h->GetSignalFlags(kMeasHistCur) | kBinsComputed | kSomeBinEmpty, kMeasHistCur);
      SetHistogramResults(*h, largest, total);
      h->SetVerticalChangeBitsOr(kMeasHistGeometry, kMeasHistCur);
      // This counts passes that added results, not single results, and it stops at INT_MAX instead
      // of wrapping.
      const int32_t records = h->GetAcquiredDataCount();
      h->SetAcquiredDataCount(records == INT_MAX ? INT_MAX : records + 1);
    }
  } else if (s->GetAcquiredDataCount() == 0 || !exists || !results) {
    // With the count back at 0, the next pass that has results lays out new bins.
    h->SetAcquiredDataCount(0);
  }
  // The horizontal request is cleared in UpdateRange once the axis has been set, so it outlasts
  // passes without results.
  d.scaleFlags &= ~kScaleVerticalRequest;
  return result;
}
