/*
 * Turns a signal's samples, code census or row profile into extremes, their times, and sum
 * results. A compute routine opens its source, then either hands kind 7 to the installed routines
 * or picks the routine for the sample format from the kernel table. Results meet in g_MeasScratch:
 * the census fill leaves raw codes and counts, the min/max step turns them into statuses, the
 * extreme routines refine those, and peak-to-peak, times and window sums read them. That order has
 * to hold, because later steps trust the statuses they find. Routines of instances with markers
 * also leave positions in g_MarkerRequest.
 */
#include "measure/statistic_kernels.h"

#include <algorithm>
#include <cmath>

#include "measure/db_profiles.h"
#include "measure/hist_iterators.h"
#include "measure/hist_measurements.h"
#include "measure/kept_census_fill.h"
#include "measure/meas_iterators.h"
#include "measure/meas_kernel_table.h"
#include "signals/data_desc.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

// One record serves all signals, so evaluations must not overlap: a second signal's pass
// overwrites the statuses and codes the first one's later steps still read.
sMeasScratch g_MeasScratch;

// The result is one span covering both, gaps included: 5..9 widened by 20..22 becomes 5..22. An
// empty operand has to be skipped, since its resting bounds 1 and 0 would otherwise enter the
// minimum and turn 5..9 into 1..9.
void sBinSpan::Widen(const sBinSpan& other) {
  if (other.Empty()) return;
  if (Empty()) {
    *this = other;
    return;
  }
  first = std::min(first, other.first);
  last = std::max(last, other.last);
}
// Written by the kernels only for an instance with linked markers, so without them it still holds
// what an earlier measurement asked for.
sMarkerRequest g_MarkerRequest;

namespace {

// The typed buffer from which FindExtreme16 takes the fractional part of a position, 16 bits for
// each sample.
constexpr int32_t kStatisticKernelsFineBuffer = 5;

// The default cycle carries status 17, which is above 3, so CycleSum stops before it looks at
// start and end.
sOneCycle NoCycleYet(const sMeasKernelInstance&) { return sOneCycle{}; }
tOneCycleFinder g_oneCycleFinder = NoCycleYet;

// Leaves the value untouched; a reader has to go by the status.
int32_t NoResultYet(const sMeasKernelInstance&, int32_t* status, double*, int32_t) {
  *status = kMeasNoResultYet;
  return 0;
}
// No entry is ever null: InstallKind7Routines replaces null ones, so the callers invoke them
// without a test.
sKind7Routines g_kind7{NoResultYet, NoResultYet, TimeOfDatabaseMaximum, TimeOfDatabaseMinimum};

// The source of a kernel: its signal, the size class of its format, its kind and the window state
// of its current context.
struct sStatisticKernelsSource {
  // Borrowed from the signal manager for the length of one compute call. The methods below use it
  // without a test, so OpenSource must have returned true first.
  cScopeSignal* s = nullptr;
  int32_t format = kSampleFormat16;
  int32_t kind = 0;
  // May be null for a context without window state. The range methods then fall back to the whole
  // record, while routines that need the window test it themselves.
  cWindowSig* ws = nullptr;

  double Value(int32_t code) const { return s->RawToY(code, kContextCurrent); }
  double Interval() const { return s->GetSampleInterval(kContextCurrent); }
  double Origin() const { return s->GetSampleOrigin(kContextCurrent); }
  double LowerEdge() const {
    return s->GetVerticalCentre(kContextCurrent) - s->GetVerticalRange(kContextCurrent) / 2;
  }
  double UpperEdge() const {
    return s->GetVerticalCentre(kContextCurrent) + s->GetVerticalRange(kContextCurrent) / 2;
  }
  // The value a marker level shows for a code: the code reduced to the display's resolution.
  float MarkerLevel(int32_t code) const {
    // Without a display the mask is -1 and the code passes unchanged. A mask of 0xFFFFFF00, for
    // example, turns code 0x1234 into 0x1200, so the marker sits on the level that is drawn and
    // not on the exact sample.
    cSignalDisplay* d = s->GetDisplay();
    const int32_t mask = d ? d->LookUpCodeMask() : -1;
    return static_cast<float>(Value(code & mask));
  }
  int32_t MeasureFirst() const { return ws ? ws->X().measureFirst : 0; }
  int32_t MeasureLast() const {
    return ws ? ws->X().measureLast : s->GetLastIndex(kContextCurrent);
  }
};

// Fills the view of the source's current context. On false, out.s is null and nothing else in it
// may be used; a signal without a format description is treated as 16-bit.
bool OpenSource(int32_t id, sStatisticKernelsSource& out) {
  out.s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (out.s == nullptr) return false;
  const sDataFormat* f = out.s->GetDataFormat(kContextCurrent);
  out.format = f ? f->sizeClass : kSampleFormat16;
  out.kind = out.s->GetKind(kContextCurrent);
  out.ws = out.s->GetWindowSig(out.s->GetCurrentContext());
  return true;
}

// A compute routine for a source that is not there.
int32_t NoSource(int32_t* status) {
  *status = kMeasNoDataInWindow;
  return 0;
}

// Assigns the request word rather than adding to it, so an earlier request for times is dropped. A
// caller that wants both must set both bits after its last Request call, as TimeOfExtreme and
// CycleSum do.
void RequestLevels(float a, float b) {
  g_MarkerRequest.level1 = a;
  g_MarkerRequest.level2 = b;
  g_MarkerRequest.request = kMarkerLevelsValid;
  g_MarkerRequest.yStatus = 0;
}

// Like RequestLevels, this replaces the request word; the levels keep their old contents but are
// no longer marked valid.
void RequestTimes(double a, double b) {
  g_MarkerRequest.time1 = a;
  g_MarkerRequest.time2 = b;
  g_MarkerRequest.request = kMarkerTimesValid;
  g_MarkerRequest.xStatus = 0;
}

// The bins of the scratch census that may hold counts: its owner's account, or the whole table.
sBinSpan OccupiedCensusBins(const sMeasScratch& m) {
  const sMeasScratch::sCensusBound& bound = m.censusBound;
  // The account is believed only when it names the table now in use. One that belongs to another
  // table could leave out bins that hold counts, and the min/max step would miss data.
  if (bound.occupied != nullptr && bound.census == m.census && m.census != nullptr)
    return *bound.occupied;
  // In shifted codes the whole table runs from -32768 to 98303, which are indexes 0 to 131071.
  return {-kCodeCensusZero, kCodeCensusSize - 1 - kCodeCensusZero};
}

// Any count in the census bins a..b (census indexes are shifted codes + 32768), read only where
// `occupied` says counts may be: the cost follows the data's width, not the table's.
bool AnyCount(const int32_t* census, int32_t a, int32_t b, const sBinSpan& occupied) {
  if (census == nullptr || occupied.Empty()) return false;
  // Both bounds are cut to the occupied span and the table, then moved to indexes. With counts
  // possible in 100..200, a request for -5..150 reads indexes 32868..32918. A range that misses
  // the span ends with a above b, and the loop does not run.
  a = std::max({a, occupied.first, -kCodeCensusZero}) + kCodeCensusZero;
  b = std::min({b, occupied.last, kCodeCensusSize - 1 - kCodeCensusZero}) + kCodeCensusZero;
  // In blocks, so that each block is one vector reduction.
  constexpr int32_t kBlock = 256;
  for (int32_t start = a; start <= b; start += kBlock) {
    const int32_t end = std::min(start + kBlock - 1, b);
    // Combining with OR is enough to tell zero from non-zero and cannot overflow as a sum could.
    int32_t any = 0;
    for (int32_t i = start; i <= end; ++i) any |= census[i];
    if (any != 0) return true;
  }
  return false;
}

// Opens the source just to learn its format; the chosen routine opens it again for itself. If the
// table has no routine for the format, status and value are not written, so the caller must have
// preset them.
int32_t DispatchCompute(int32_t base, const sMeasKernelInstance& in, int32_t* status, double* value,
                        int32_t flags) {
  sStatisticKernelsSource src;
  if (!OpenSource(in.source, src)) return NoSource(status);
  if (auto fn = IterSlot<tMeasComputeFn>(FormatSlot(base, src.format)))
    return fn(in, status, value, flags);
  return 0;
}

// ---- extremes ----

template <class T>
int32_t RawExtreme(int32_t id, int32_t first, int32_t last, int32_t step, bool maximum) {
  sStatisticKernelsSource src;
  if (!OpenSource(id, src)) return MeasCodesOf(nullptr).noValue;
  // In the 32-bit form kinds 5 and 6 answer 0 without their samples being read.
  if (sizeof(T) == 4 && (src.kind == 5 || src.kind == 6)) return 0;
  if (step < 1) step = 1;
  // The count includes both ends: 0..10 with step 3 gives 10 / 3 + 1 = 4 points, at 0, 3, 6 and 9.
  // A reversed range gives 0 points.
  cMinMaxQIter<T> it(src.s, first, last >= first ? (last - first) / step + 1 : 0);
  return maximum ? it.MaxRefetched(true, true) : it.MinRefetched(false, true);
}

// The record position of the extreme code in the measurement range of a 16-bit record, with the
// fine position of records of explicit time (kinds 1 and 3); false when the code is not there.
bool FindExtreme16(const sStatisticKernelsSource& src, int32_t code, double* position) {
  const int32_t first = src.MeasureFirst(), last = src.MeasureLast();
  cFindIter<short> it(src.s, first, last >= first ? last - first + 1 : 0, true);
  // Searches for the code the extreme step stored, so that step must have run over the same range
  // first; a code that does not occur there makes the time unavailable.
  if (!it.FindValue(static_cast<short>(code))) return false;
  const int32_t index = it.FoundIndex();
  *position = index;
  if (src.kind == 1 || src.kind == 3) {
    cSignalBufferMgr* mgr = src.s->GetBufferMgr();
    const auto* fine =
        mgr ? reinterpret_cast<const uint16_t*>(mgr->GetTypedBuffer(kStatisticKernelsFineBuffer))
            : nullptr;
    // The fine part is a fraction of a sample in 1/65536 steps: index 10 with 32768 becomes
    // position 10.5. The capacity test is in bytes, two for each entry, and keeps a buffer shorter
    // than the record from being read past its end.
    if (fine != nullptr && index >= 0 &&
        (index + 1) * 2 <= mgr->GetTypedCapacity(kStatisticKernelsFineBuffer))
      *position += fine[index] / 65536.0;
  }
  return true;
}

// 32-bit records (histogram bins): the first (minimum) or last (maximum) point of the range that
// holds a value.
bool FindExtreme32(const sStatisticKernelsSource& src, bool maximum, double* position) {
  const int32_t first = src.MeasureFirst(), last = src.MeasureLast();
  cFindIter<int> it(src.s, first, last >= first ? last - first + 1 : 0, false);
  const int* d = it.Data();
  const int32_t n = d ? it.WalkCount() : 0;
  const int32_t noValue = it.Codes().noValue;
  for (int32_t k = 0; k < n; ++k) {
    // The maximum walks from the end backwards, so either search stops at the first bin it meets
    // that has a value. With values at offsets 3 to 8 of the range, the minimum is first + 3 and
    // the maximum first + 8.
    const int32_t i = maximum ? n - 1 - k : k;
    if (d[i] != noValue) {
      *position = first + i;
      return true;
    }
  }
  return false;
}

// "T max" (maximum) and "T min" for one format.
int32_t TimeOfExtreme(const sMeasKernelInstance& in, int32_t* status, double* value, bool maximum,
                      bool wide) {
  sStatisticKernelsSource src;
  if (!OpenSource(in.source, src)) return NoSource(status);
  sMeasScratch& m = g_MeasScratch;
  // The status the extreme step left decides whether there is anything to look for: from 4 up it
  // is passed on and the value stays unwritten, while 1 to 3 make the time uncertain, since the
  // true extreme may differ from the stored one.
  const int32_t extremeStatus = maximum ? m.vMaxStatus : m.vMinStatus;
  if (extremeStatus >= 4) {
    *status = extremeStatus;
    return 0;
  }
  *status = extremeStatus > 0 ? kMeasUncertain : kMeasValid;
  const int32_t code = maximum ? m.rawMaxCode : m.rawMinCode;
  double position = 0.0, t = 0.0;
  if (wide ? FindExtreme32(src, maximum, &position) : FindExtreme16(src, code, &position))
    t = position * src.Interval() + src.Origin();
  else
    *status = maximum ? kMeasNoMaximum : kMeasNoMinimum;
  *value = t;
  if (in.markersLinked) {
    const float extreme = maximum ? m.vMax : m.vMin;
    // For kind 5 the axes are exchanged: the extreme is a horizontal position and goes into the
    // times, while the located position goes into the levels.
    if (src.kind == 5) {
      RequestTimes(extreme, extreme);
      g_MarkerRequest.level1 = g_MarkerRequest.level2 = static_cast<float>(t);
    } else {
      RequestTimes(t, t);
      g_MarkerRequest.level1 = g_MarkerRequest.level2 = src.MarkerLevel(code);
    }
    // Set after RequestTimes, which leaves only the times bit; without this line the levels
    // written above would be ignored.
    g_MarkerRequest.request = kMarkerTimesValid | kMarkerLevelsValid;
    g_MarkerRequest.yStatus = 0;
  }
  return 0;
}

// "T max" and "T min": databases go to the histogram analysis, the rest by format.
int32_t ComputeTimeOfExtreme(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t flags, bool maximum) {
  sStatisticKernelsSource src;
  if (!OpenSource(in.source, src)) return NoSource(status);
  // Kind 7 has to be split off before the format dispatch, because the table's routines search
  // sample records.
  if (src.kind == 7) return (maximum ? g_kind7.tMax : g_kind7.tMin)(in, status, value, flags);
  return DispatchCompute(maximum ? kSlotTMax : kSlotTMin, in, status, value, flags);
}

// "V min" (maximum false) and "V max".
int32_t ComputeExtreme(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t flags,
                       bool maximum) {
  sStatisticKernelsSource src;
  if (!OpenSource(in.source, src)) return NoSource(status);
  if (src.kind == 7) return (maximum ? g_kind7.vMax : g_kind7.vMin)(in, status, value, flags);
  sMeasScratch& m = g_MeasScratch;
  // References into the scratch record, so the refined status and voltage are what "V p-p", the
  // times and the window sums see afterwards. "V min" and "V max" therefore have to run before
  // them.
  int32_t& st = maximum ? m.vMaxStatus : m.vMinStatus;
  int32_t& raw = maximum ? m.rawMaxCode : m.rawMinCode;
  float& volts = maximum ? m.vMax : m.vMin;
  // A histogram's range is the min/max step's own result: its raw extremes are bin counts.
  const bool histogram = IsHistogramKind(src.kind);
  // Statuses 2 and 3 already carry a screen edge as their value, and those from 4 up have none, so
  // the samples are read only for 0 and 1. A minimum at status 2 keeps the lower edge.
  if (!histogram && (st == kMeasValid || st == kMeasUncertain)) {
    auto fn = IterSlot<tRawExtremeFn>(FormatSlot(maximum ? kSlotRawMax : kSlotRawMin, src.format));
    if (fn == nullptr) return 0;  // no variant for the format: the caller's preset stands
    const int32_t first = src.MeasureFirst(), last = src.MeasureLast();
    // The fill's extremes replace a walk only if source, format and both ends of the range agree;
    // for any other range they could belong to samples outside it.
    const sMeasScratch::sFilledExtremes& f = m.filledExtremes;
    const bool filled = f.valid && src.format == kSampleFormat16 && f.source == in.source &&
                        f.first == first && f.last == last;
    const int32_t code = filled ? (maximum ? f.maxCode : f.minCode) : fn(in.source, first, last, 1);
    const sMeasCodes codes = MeasCodesOf(src.s);
    // Stored before the code is judged, so the raw code may be the no-value or a clip code; the
    // status tells whether it has a voltage.
    raw = code;
    (maximum ? m.rawMaxCodeCopy : m.rawMinCodeCopy) = code;
    if (code == codes.noValue) {
      st = maximum ? kMeasNoMaximum : kMeasNoMinimum;
    } else if (code == (maximum ? codes.highClip : codes.lowClip)) {
      st = maximum ? kMeasClippedHigh : kMeasClippedLow;
    } else {
      // The min/max step's provisional 1 becomes 0 here, once a real sample code has been found.
      st = kMeasValid;
      volts = static_cast<float>(src.Value(code));
      (maximum ? m.vMaxCopy : m.vMinCopy) = volts;
    }
  }
  *status = st;
  *value = volts;
  if (in.markersLinked) {
    // A histogram's values lie along the horizontal axis, so its extreme is shown by the time
    // markers.
    if (histogram)
      RequestTimes(volts, volts);
    else
      RequestLevels(src.MarkerLevel(raw), src.MarkerLevel(raw));
  }
  return 0;
}

// ---- sums ----

enum class eSum { kMean, kArea, kAcRms, kDcRms };

// The result of a sum over n valid codes: S the sum, Q the sum of squares.
double SumResult(eSum kind, double n, double S, double Q, double inc, double off, double dt) {
  switch (kind) {
    case eSum::kMean: return inc * S / n + off;
    case eSum::kArea: return dt * (n * off + inc * S);
    case eSum::kAcRms: {
      // This is the variance of the codes times inc squared; the offset cancels out. Codes 1 and 3
      // give n = 2, S = 4, Q = 10, so (20 - 16) / 4 = 1 and the result equals inc. Rounding can
      // push a flat signal slightly below zero, hence the test before the root.
      const double r = inc * inc * (n * Q - S * S) / (n * n);
      return r > 0 ? std::sqrt(r) : 0.0;
    }
    case eSum::kDcRms: {
      // The mean of (off + inc * code) squared, multiplied out. Codes 1 and 3 with inc 0.5 and off
      // 1 are 1.5 and 2.5: (2 + 2.5 + 4) / 2 = 4.25, the same as (2.25 + 6.25) / 2.
      const double r = (off * off * n + inc * inc * Q + 2 * off * inc * S) / n;
      return r > 0 ? std::sqrt(r) : 0.0;
    }
  }
  return 0.0;
}

// Sums first..first + count - 1; false with the status set when the run fails.
bool RunSum(const sStatisticKernelsSource& src, eSum kind, int32_t first, int32_t count,
            bool reportClips, int32_t* status, double* result) {
  const double inc = src.s->GetVerticalIncrement(kContextCurrent);
  const double off = src.s->GetVerticalOffset(kContextCurrent);
  const bool squares = kind == eSum::kAcRms || kind == eSum::kDcRms;
  double S = 0.0, Q = 0.0, dt = src.Interval();
  int32_t n = 0;
  // Shared by both iterator types through their common base. It copies the sums out, because each
  // iterator lives only inside its branch below.
  auto finish = [&](cQSummingIter<short>& it) {
    if (!it.Run(reportClips)) {
      *status = it.status;
      return false;
    }
    S = it.sum;
    n = it.validCount;
    // A non-zero increment in the iterator's own description takes precedence over the signal's
    // sample interval; it matters for the area, which is scaled by it.
    if (const sSignalDataDesc* d = it.Descriptor(); d && d->xIncrement != 0.0) dt = d->xIncrement;
    return true;
  };
  if (squares) {
    cQSumSqIter<short> it(src.s, first, count);
    if (!finish(it)) return false;
    Q = it.sumSquares;
  } else {
    cQSumIter<short> it(src.s, first, count);
    if (!finish(it)) return false;
  }
  // Only valid samples are counted in n, so a range with points in it can still end here; without
  // the test the mean and rms would divide by zero.
  if (n == 0) {
    *status = kMeasNoValidSample;
    return false;
  }
  *result = SumResult(kind, n, S, Q, inc, off, dt);
  return true;
}

// "V avg", "Area", "AC V rms"/"ACVrms" and "DCVrms" over the measurement range (DCVrms: the
// displayed range).
int32_t WindowSum(const sMeasKernelInstance& in, int32_t* status, double* value, eSum kind) {
  sStatisticKernelsSource src;
  if (!OpenSource(in.source, src)) return NoSource(status);
  if (src.ws == nullptr || src.ws->X().status != kWindowValid) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  const sMeasScratch& m = g_MeasScratch;
  int32_t base = kMeasValid;
  // The maximum is looked at first, so its status is the one reported when both extremes failed.
  // Data beyond a screen edge (2 or 3) still gives a sum, but an uncertain one.
  for (const int32_t st : {m.vMaxStatus, m.vMinStatus}) {
    if (st > 3) {
      *status = st;
      return 0;
    }
    if (st == kMeasBelowScreen || st == kMeasAboveScreen) base = kMeasUncertain;
  }
  int32_t first = src.MeasureFirst(), last = src.MeasureLast();
  if (kind == eSum::kDcRms) {
    first = src.ws->X().attribute.first;
    last = src.ws->X().attribute.last;
  }
  const bool clips = kind != eSum::kDcRms;
  double r = 0.0;
  if (!RunSum(src, kind, first, last >= first ? last - first + 1 : 0, clips, status, &r)) return 0;
  *status = base;
  *value = r;
  // A mean or area is shown as one level. The rms forms have no position to show, so they clear
  // the request and an earlier measurement's markers are not taken for theirs.
  if (in.markersLinked && (kind == eSum::kMean || kind == eSum::kArea))
    RequestLevels(static_cast<float>(r), static_cast<float>(r));
  else if (in.markersLinked)
    g_MarkerRequest.request = 0;
  return 0;
}

// The per-cycle forms over one cycle that the one-cycle finder gives.
int32_t CycleSum(const sMeasKernelInstance& in, int32_t* status, double* value, eSum kind) {
  sStatisticKernelsSource src;
  if (!OpenSource(in.source, src)) return NoSource(status);
  const sOneCycle c = g_oneCycleFinder(in);
  if (c.status >= 4) {
    *status = c.status;
    return 0;
  }
  // A cycle outside the record's index range has no samples to sum.
  if (!(c.start >= 0 && c.end < 2147483647.0)) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  const double span = c.end - c.start + 1;
  // The span counts both ends: start 10.5 and end 20.5 give 11 points, summed from index 10. The
  // limit is needed because start 0 with an end just under 2147483647 gives a span that would not
  // fit the integer.
  const int32_t n = span > 0 ? static_cast<int32_t>(std::fmin(span, 2147483647.0)) : 0;
  int32_t base = c.status > 0 ? kMeasUncertain : kMeasValid;
  // A cycle of fewer than 9 points keeps its value but reports status 2, unless the finder accepts
  // short cycles. This overrides the uncertain status.
  if (n < 9 && !c.acceptsShortCycle) base = kMeasBelowScreen;
  if (kind == eSum::kDcRms && n <= 0) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  double r = 0.0;
  if (!RunSum(src, kind, static_cast<int32_t>(c.start), n, false, status, &r)) return 0;
  *status = base;
  *value = r;
  if (in.markersLinked) {
    const double dt = src.Interval(), t0 = src.Origin();
    // The times come from the unrounded cycle ends, so the markers can stand between samples
    // although the sum starts at a whole index.
    RequestTimes(c.start * dt + t0, c.end * dt + t0);
    if (kind == eSum::kMean || kind == eSum::kArea) {
      RequestLevels(static_cast<float>(r), static_cast<float>(r));
      g_MarkerRequest.request = kMarkerTimesValid | kMarkerLevelsValid;
    }
  }
  return 0;
}

}  // namespace

void InstallOneCycleFinder(tOneCycleFinder finder) {
  g_oneCycleFinder = finder ? finder : NoCycleYet;
}

sOneCycle FindOneCycle(const sMeasKernelInstance& instance) { return g_oneCycleFinder(instance); }

void InstallKind7Routines(const sKind7Routines& r) {
  g_kind7.vMin = r.vMin ? r.vMin : NoResultYet;
  g_kind7.vMax = r.vMax ? r.vMax : NoResultYet;
  g_kind7.tMax = r.tMax ? r.tMax : TimeOfDatabaseMaximum;
  g_kind7.tMin = r.tMin ? r.tMin : TimeOfDatabaseMinimum;
}

// ---- "MeasMinMax" ----

namespace {

// A database's extremes are the first and last occupied rows of its row profile (counted from the
// bottom), which the database statistics left in the profile buffer.
void MinMaxOfDatabase(const sStatisticKernelsSource& src) {
  sMeasScratch& m = g_MeasScratch;
  if (m.censusStatus >= 4) {
    m.vMinStatus = m.vMaxStatus = m.censusStatus;
    return;
  }
  const auto* db = dynamic_cast<const cDatabaseSignal*>(src.s);
  // Never more rows than the profile can hold; a signal that is not a database has 0 rows and ends
  // as nothing counted.
  const int32_t rows = std::min(db ? db->Rows() : 0, kProfileCapacity);
  // The profile buffer is shared and may hold another signal's rows. In that case the loop does
  // not run and the status becomes 23, rather than another signal's extremes being reported.
  const bool ours = g_ProfileBuffer.source == src.s->GetId();
  int32_t c = -1, h = -1;
  for (int32_t i = 0; ours && i < rows; ++i) {
    if (g_ProfileBuffer.counts[i] == 0) continue;
    if (c < 0) c = i;
    h = i;
  }
  if (c < 0) {  // nothing counted: no extreme to report
    m.vMinStatus = m.vMaxStatus = kMeasNoValidSample;
    return;
  }
  // For a database the raw codes are row numbers from the bottom, not sample codes, which is why
  // "V p-p" takes its marker levels from the voltages instead.
  m.rawMinCode = m.rawMinCodeCopy = c;
  m.rawMaxCode = m.rawMaxCodeCopy = h;
  // Rows are recentred before scaling: with 400 rows, row 0 is code -200 and row 200 is code 0.
  m.vMin = m.vMinCopy = static_cast<float>(src.Value(c - rows / 2));
  m.vMax = m.vMaxCopy = static_cast<float>(src.Value(h - rows / 2));
  m.vMinStatus = m.vMaxStatus = kMeasValid;
}

}  // namespace

// Leaves its results in the scratch record and has no value of its own, so it answers the waiting
// status whichever branch ran. It has to come before the routines that read the minimum and
// maximum statuses.
int32_t ComputeMeasMinMax(const sMeasKernelInstance& in, int32_t* status, double*, int32_t) {
  sStatisticKernelsSource src;
  if (!OpenSource(in.source, src)) return NoSource(status);
  if (src.kind == 7)
    MinMaxOfDatabase(src);
  else if (IsHistogramKind(src.kind))  // its samples are bin counts, not values
    HistogramOccupiedRange(in.source);
  else if (auto fn = IterSlot<tMinMaxCensusFn>(FormatSlot(kSlotMinMaxCensus, src.format)))
    fn(in.source);
  *status = kMeasWaitingForPartner;
  return 0;
}

// Decides from counts alone where the data lies against the y window, without reading samples.
// Data inside and nowhere else gives status 1 on both sides, which "V min" and "V max" then
// refine; data that continues outside gives 2 or 3 with the edge as value.
void MinMaxCensus16(int32_t id) {
  sStatisticKernelsSource src;
  if (!OpenSource(id, src) || src.ws == nullptr) return;
  sMeasScratch& m = g_MeasScratch;
  const int32_t shift = src.ws->X().codeShift;
  const sMeasCodes codes = MeasCodesOf(src.s);
  // The census was filled with shifted codes, so the window and the valid range must be shifted
  // alike. With a shift of 8, a window from code -25600 starts at bin -100, and the inside test
  // begins at bin -102.
  const int32_t first = src.ws->firstCode >> shift;
  const int32_t last = src.ws->lastCode >> shift;
  const int32_t lowest = codes.lowestValid >> shift;
  const int32_t highest = codes.highestValid >> shift;
  const uint32_t flags = src.s->GetSignalFlags(kContextCurrent);
  const int32_t* census = m.census;
  const sBinSpan occupied = OccupiedCensusBins(m);

  const bool inside = AnyCount(census, first - 2, last, occupied);
  const bool below = first - 2 >= lowest && AnyCount(census, lowest - 1, first - 3, occupied);
  if (below) {
    if (inside) {
      m.vMinStatus = kMeasBelowScreen;
      m.vMin = static_cast<float>(src.LowerEdge());
    } else {
      m.vMinStatus = m.vMaxStatus = kMeasClippedLow;
    }
  } else if (flags & kSignalLowClipCodes) {
    if (inside) {
      m.vMinStatus = kMeasBelowScreen;
      m.vMin = static_cast<float>(src.LowerEdge());
    } else {
      m.vMinStatus = kMeasClippedLow;
    }
  } else if (inside) {
    m.vMinStatus = kMeasUncertain;
  } else {
    // Nothing inside, nothing below and no low clip: what data there is must lie above, so both
    // extremes are marked clipped at the top.
    m.vMinStatus = m.vMaxStatus = kMeasClippedHigh;
  }

  // Taken after the minimum is settled, so that the maximum's branches do not replace a clip
  // verdict it already has.
  const bool clippedMin = m.vMinStatus == kMeasClippedHigh || m.vMinStatus == kMeasClippedLow;
  const bool above = AnyCount(census, last + 1, highest - 1, occupied);
  if (above) {
    if (inside) {
      m.vMaxStatus = kMeasAboveScreen;
      m.vMax = static_cast<float>(src.UpperEdge());
    } else {
      m.vMaxStatus = kMeasClippedHigh;
      if (!clippedMin) m.vMinStatus = kMeasClippedHigh;
    }
  } else if (flags & kSignalHighClipCodes) {
    if (inside) {
      m.vMaxStatus = kMeasAboveScreen;
      m.vMax = static_cast<float>(src.UpperEdge());
    } else {
      m.vMaxStatus = kMeasClippedHigh;
    }
  } else if (inside) {
    m.vMaxStatus = kMeasUncertain;
  } else {
    m.vMaxStatus = kMeasClippedLow;
    if (!clippedMin) m.vMinStatus = kMeasClippedLow;
  }
}

void MinMaxCensus32(int32_t id) {
  sStatisticKernelsSource src;
  if (!OpenSource(id, src) || src.ws == nullptr) return;
  sMeasScratch& m = g_MeasScratch;
  // Uses no census: the window's end codes stand as provisional extremes with status 1, so "V min"
  // and "V max" still walk the samples. A clip flag replaces status and voltage with the screen
  // edge, but the raw code and the copies keep the window's end.
  m.vMinStatus = m.vMaxStatus = kMeasUncertain;
  m.rawMinCode = m.rawMinCodeCopy = src.ws->firstCode;
  m.rawMaxCode = m.rawMaxCodeCopy = src.ws->lastCode;
  m.vMin = m.vMinCopy = static_cast<float>(src.Value(m.rawMinCode));
  m.vMax = m.vMaxCopy = static_cast<float>(src.Value(m.rawMaxCode));
  const uint32_t flags = src.s->GetSignalFlags(kContextCurrent);
  if (flags & kSignalLowClipCodes) {
    m.vMinStatus = kMeasBelowScreen;
    m.vMin = static_cast<float>(src.LowerEdge());
  }
  if (flags & kSignalHighClipCodes) {
    m.vMaxStatus = kMeasAboveScreen;
    m.vMax = static_cast<float>(src.UpperEdge());
  }
}

// ---- raw extremes and the census fill ----

int32_t RawMin16(int32_t id, int32_t first, int32_t last, int32_t step) {
  return RawExtreme<short>(id, first, last, step, false);
}
int32_t RawMin32(int32_t id, int32_t first, int32_t last, int32_t step) {
  return RawExtreme<int>(id, first, last, step, false);
}
int32_t RawMax16(int32_t id, int32_t first, int32_t last, int32_t step) {
  return RawExtreme<short>(id, first, last, step, true);
}
int32_t RawMax32(int32_t id, int32_t first, int32_t last, int32_t step) {
  return RawExtreme<int>(id, first, last, step, true);
}

// Goes to the table directly and consults neither the stored statuses nor the fill's extremes, so
// it can be asked for any range.
int32_t SignalRawMin(int32_t id, int32_t first, int32_t last, int32_t step) {
  sStatisticKernelsSource src;
  if (!OpenSource(id, src)) return MeasCodesOf(nullptr).noValue;
  if (auto fn = IterSlot<tRawExtremeFn>(FormatSlot(kSlotRawMin, src.format)))
    return fn(id, first, last, step);
  return MeasCodesOf(src.s).noValue;
}

int32_t SignalRawMax(int32_t id, int32_t first, int32_t last, int32_t step) {
  sStatisticKernelsSource src;
  if (!OpenSource(id, src)) return MeasCodesOf(nullptr).noValue;
  if (auto fn = IterSlot<tRawExtremeFn>(FormatSlot(kSlotRawMax, src.format)))
    return fn(id, first, last, step);
  return MeasCodesOf(src.s).noValue;
}

void CensusFill16(int32_t id, int32_t first, int32_t count, int32_t refetchMin,
                  int32_t refetchMax) {
  sStatisticKernelsSource src;
  if (!OpenSource(id, src)) return;
  sMeasScratch& m = g_MeasScratch;
  // The census pointer is moved to the bin of code 0, so that negative codes index it directly:
  // code -32768 reaches element 0.
  cMinMaxHistIter16 it(src.s, first, count, 1,
                       m.census != nullptr ? m.census + kCodeCensusZero : nullptr);
  const int32_t shift = src.ws ? std::clamp<int32_t>(src.ws->X().codeShift, 0, 15) : 0;
  const sMeasCodes& codes = it.Codes();
  // Everything that decides which bins a code lands in belongs to the key; if one of these
  // differs, the kept fill describes other counts and cannot be reused.
  const sCensusFillKey key{m.census,       id,           first,         count,
                           shift,          codes.highClip, codes.lowClip, codes.noValue,
                           codes.highestValid, codes.lowestValid};
  sKeptCensusFill kept;
  const bool same = FindKeptCensusFill(key, it.Data(), it.CodesToWalk(), &kept);
  // The same codes have the same extremes; a refetch of the reduced data may still widen them.
  const short heldMin = same ? kept.heldMinCode : it.Min(false);
  const short heldMax = same ? kept.heldMaxCode : it.Max(true);
  short minCode = heldMin, maxCode = heldMax;
  // Runs for a kept fill as well, because the refetch may find codes that the reduced data lack.
  it.WidenByRefetch(refetchMin != 0, refetchMax != 0, &minCode, &maxCode);
  m.rawMinCode = m.rawMinCodeCopy = minCode;
  m.vMin = m.vMinCopy = static_cast<float>(src.Value(m.rawMinCode));
  m.rawMaxCode = m.rawMaxCodeCopy = maxCode;
  m.vMax = m.vMaxCopy = static_cast<float>(src.Value(m.rawMaxCode));
  // The counts of the kept fill are still in the census, so when the widened extremes agree too,
  // there is nothing to add; walking again would count each code twice.
  if (same && minCode == kept.minCode && maxCode == kept.maxCode) {
    m.censusFilled = kept.filled;
  } else {
    // The previous kept fill has to be taken out before the walk adds the new one, or the census
    // would hold both.
    TakeBackKeptCensusFill(m.census);
    m.censusFilled = it.Walk(shift, m.rawMinCode, m.rawMaxCode);
    if (m.keepFill)
      KeepCensusFill(key, it.Data(), it.CodesToWalk(),
                     {heldMin, heldMax, minCode, maxCode, m.censusFilled});
  }
  // Offered to "V min" and "V max" only if both ends were refetched, because the walk it replaces
  // refetches as well. The last index is inclusive: first 100 and count 50 give 149.
  if (refetchMin != 0 && refetchMax != 0)
    m.filledExtremes = {true, id, first, first + count - 1, m.rawMinCode, m.rawMaxCode};
}

// ---- compute routines ----

int32_t ComputeVMin(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t f) {
  return ComputeExtreme(in, status, value, f, false);
}

int32_t ComputeVMax(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t f) {
  return ComputeExtreme(in, status, value, f, true);
}

// Reads no samples: it relies on the statuses and voltages that "V min" and "V max" left. The
// difference is written even when the status is 4 or more, so the status must be checked before it
// is used.
int32_t ComputeVpp(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sMeasScratch& m = g_MeasScratch;
  if (m.vMaxStatus >= 4)
    *status = m.vMaxStatus;
  else if (m.vMinStatus >= 4)
    *status = m.vMinStatus;
  else
    *status = m.vMaxStatus > 0 || m.vMinStatus > 0 ? kMeasUncertain : kMeasValid;
  *value = static_cast<double>(m.vMax) - static_cast<double>(m.vMin);
  if (in.markersLinked) {
    sStatisticKernelsSource src;
    if (!OpenSource(in.source, src)) return 0;
    // The markers follow the kind: a histogram's extremes are horizontal positions, a database's
    // raw codes are rows and so its voltages are used, and other sources show their codes at
    // display resolution.
    if (IsHistogramKind(src.kind))
      RequestTimes(m.vMin, m.vMax);
    else if (src.kind == 7)
      RequestLevels(m.vMin, m.vMax);
    else
      RequestLevels(src.MarkerLevel(m.rawMinCode), src.MarkerLevel(m.rawMaxCode));
  }
  return 0;
}

int32_t ComputeTMax(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t f) {
  return ComputeTimeOfExtreme(in, status, value, f, true);
}

int32_t ComputeTMin(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t f) {
  return ComputeTimeOfExtreme(in, status, value, f, false);
}

// The routines of the table's blocks.
#define VANTOR_KERNEL(name, call) \
  int32_t name(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) { return call; }
// In the time routines the first flag selects the maximum and the second the 32-bit search, which
// looks for occupied bins instead of the stored code. The new-data flags are dropped, as none of
// these routines uses them.
VANTOR_KERNEL(TMax16, TimeOfExtreme(in, s, v, true, false))
VANTOR_KERNEL(TMin16, TimeOfExtreme(in, s, v, false, false))
VANTOR_KERNEL(TMax32, TimeOfExtreme(in, s, v, true, true))
VANTOR_KERNEL(TMin32, TimeOfExtreme(in, s, v, false, true))
VANTOR_KERNEL(VAvg16, WindowSum(in, s, v, eSum::kMean))
VANTOR_KERNEL(Area16, WindowSum(in, s, v, eSum::kArea))
VANTOR_KERNEL(ACVrms16, WindowSum(in, s, v, eSum::kAcRms))
VANTOR_KERNEL(DCVrms16, WindowSum(in, s, v, eSum::kDcRms))
VANTOR_KERNEL(VAvgCycle16, CycleSum(in, s, v, eSum::kMean))
VANTOR_KERNEL(AreaCycle16, CycleSum(in, s, v, eSum::kArea))
VANTOR_KERNEL(ACVrmsCycle16, CycleSum(in, s, v, eSum::kAcRms))
VANTOR_KERNEL(DCVrmsCycle16, CycleSum(in, s, v, eSum::kDcRms))
#undef VANTOR_KERNEL

#define VANTOR_SUM_COMPUTE(name, slot)                                                         \
  int32_t name(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t flags) { \
    return DispatchCompute(slot, in, status, value, flags);                                    \
  }
VANTOR_SUM_COMPUTE(ComputeVAvg, kSlotVAvg)
VANTOR_SUM_COMPUTE(ComputeVAvgCycle, kSlotVAvgCycle)
VANTOR_SUM_COMPUTE(ComputeArea, kSlotArea)
VANTOR_SUM_COMPUTE(ComputeAreaCycle, kSlotAreaCycle)
VANTOR_SUM_COMPUTE(ComputeACVrms, kSlotACVrms)
VANTOR_SUM_COMPUTE(ComputeACVrmsCycle, kSlotACVrmsCycle)
VANTOR_SUM_COMPUTE(ComputeDCVrms, kSlotDCVrms)
VANTOR_SUM_COMPUTE(ComputeDCVrmsCycle, kSlotDCVrmsCycle)
#undef VANTOR_SUM_COMPUTE
