/*
 * Turns the bins of a histogram into measurement results and reads levels and times from the rows
 * of a colour-grade database. A bin measurement opens its source into an sHist, tests the window,
 * walks bins with an iterator built on the stack, and then writes a status and a value. Results
 * travel between routines through g_HistogramResults and g_MeasScratch, so order matters: hits run
 * before mean and median, mean before deviation, and all three before the shares. The minimum and
 * maximum must be in the scratch before the peak-to-peak and database routines read them.
 */
#include "measure/hist_measurements.h"

#include <algorithm>
#include <cmath>

#include "measure/db_profiles.h"
#include "measure/hist_iterators.h"
#include "measure/histogram_results.h"
#include "measure/marker_request.h"
#include "signals/function_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kVerticalKind = 5;
constexpr int32_t kHorizontalKind = 6;
// TotalsOf falls back to this signal, and HistOffsetLog reads it whatever source its instance
// names.
constexpr int32_t kHistogramSignalId = 52;
constexpr float kTenth = 0.1f;  // single precision, as the display divides its span

// A histogram source in its current context with its measurement window.
struct sHist {
  cScopeSignal* s = nullptr;
  int32_t kind = 0;
  // These defaults describe an empty window. A source without a window signal keeps them, so Count
  // gives 0 and OpenShown refuses it.
  int32_t windowStatus = kWindowNothingInside;
  int32_t first = 0, last = -1, lastIndex = -1;
  double interval = 0.0, origin = 0.0;

  double Position(int32_t bin) const { return bin * interval + origin; }
  // The inverse of Position, truncated and held inside the record. With origin 10 and interval 2,
  // x = 15 gives trunc(2.5) = bin 2. The negated test sends a NaN to bin 0 along with values below
  // the origin, and the upper limit is compared as a double because a large quotient would not fit
  // the int32_t cast.
  int32_t Bin(double x) const {
    const double b = interval != 0.0 ? std::trunc((x - origin) / interval) : 0.0;
    if (!(b > 0.0)) return 0;
    return b > lastIndex ? std::max(lastIndex, 0) : static_cast<int32_t>(b);
  }
  // Both ends are inclusive, so first 3 and last 5 make 3 bins; an inverted window gives 0 rather
  // than a negative count.
  int32_t Count() const { return last >= first ? last - first + 1 : 0; }
  bool WholeRecord() const { return first == 0 && last == lastIndex; }
  // Marker pair on the histogrammed axis: levels for a vertical histogram, times otherwise.
  void Mark(double a, double b) const {
    if (kind == kVerticalKind)
      MarkLevels(a, b);
    else
      MarkTimes(a, b);
  }
};

// Fails only when the signal does not exist. A missing or invalid window still returns true,
// because the scale and position readouts do not need one; callers that walk bins go through
// OpenShown.
bool Open(int32_t id, sHist& h) {
  h.s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (h.s == nullptr) return false;
  h.kind = h.s->GetKind(kContextCurrent);
  h.interval = h.s->GetSampleInterval(kContextCurrent);
  h.origin = h.s->GetSampleOrigin(kContextCurrent);
  h.lastIndex = h.s->GetLastIndex(kContextCurrent);
  if (const cWindowSig* ws = h.s->GetWindowSig(h.s->GetCurrentContext())) {
    h.windowStatus = ws->X().status;
    // The window may reach beyond the record, so both ends are cut to it before an iterator is
    // given the range.
    h.first = std::max(ws->X().measureFirst, 0);
    h.last = std::min(ws->X().measureLast, h.lastIndex);
  }
  return true;
}

// The histogram signal whose totals the hits and peak read: the source when it is one, else the
// instrument's histogram.
const cHistogramSignal* TotalsOf(const sHist& h) {
  if (const auto* own = dynamic_cast<const cHistogramSignal*>(h.s)) return own;
  return g_pSignalMgr
             ? dynamic_cast<const cHistogramSignal*>(g_pSignalMgr->Signal(kHistogramSignalId))
             : nullptr;
}

// Leaves *value untouched. The return is 0 on success and failure alike, so a caller learns of a
// failure from *status alone.
int32_t HistMeasurementsFail(int32_t* status, int32_t code) {
  *status = code;
  return 0;
}

// The common head of the routines that measure the shown bins: the source and its window.
bool OpenShown(const sMeasKernelInstance& in, sHist& h, int32_t* status) {
  if (!Open(in.source, h) || h.windowStatus != kWindowValid) {
    *status = kMeasNoDataInWindow;
    return false;
  }
  return true;
}

// The hits check of the dependants: the hits measurement succeeded and counted something.
bool HitsUsable() {
  const sHistogramResults& r = g_HistogramResults;
  // The stored total is a divisor for the dependants, hence the test above zero. A whole-record
  // histogram without hits has a valid status but a total of 0, and is stopped here.
  return r.hitsStatus == kMeasValid && r.totalHits > 0.0f;
}

// Status of a dependant from its prerequisites: the first no-value status, else 1 when any is
// questionable.
int32_t FromPrerequisites(std::initializer_list<int32_t> statuses) {
  int32_t questionable = kMeasValid;
  for (const int32_t s : statuses) {
    // The order of the list decides which failure is reported: {1, 20, 24} gives 20, while {1, 0}
    // gives kMeasUncertain.
    if (s >= 4) return s;
    if (s > 0) questionable = kMeasUncertain;
  }
  return questionable;
}

// Sums the hits between mean - k x deviation and mean + k x deviation and gives them as a
// percentage of the stored total. With mean 5, deviation 1, k = 2, origin 0 and interval 1 the
// limits are 3 and 7, so bins 3 to 7 are summed; 950 hits out of 1000 give 95. A questionable mean
// or deviation keeps its status on the result.
int32_t ShareWithin(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t k) {
  sHist h;
  if (!OpenShown(in, h, status)) return 0;
  const sHistogramResults& r = g_HistogramResults;
  *status = FromPrerequisites({r.meanStatus, r.deviationStatus});
  if (*status >= 4) return 0;
  if (!HitsUsable()) return HistMeasurementsFail(status, kMeasNoDataInWindow);
  const auto lower = static_cast<float>(r.mean - k * r.deviation);
  const auto upper = static_cast<float>(r.mean + k * r.deviation);
  // A limit outside the record moves to the nearest end bin. If the limits end up inverted, the
  // iterator gets a count of 0.
  const int32_t lo = lower > h.origin ? h.Bin(lower) : 0;
  const int32_t hi = upper < h.Position(h.lastIndex) ? h.Bin(upper) : h.lastIndex;
  cHistQSumIter32 it(h.s, lo, hi >= lo ? hi - lo + 1 : 0);
  if (!it.Run(true)) return HistMeasurementsFail(status, it.status);
  *value = it.sum / r.totalHits * 100.0;
  if (in.markersLinked) h.Mark(lower, upper);
  return 0;
}

// The position of the first (maximum false) or last occupied shown bin; false when none is.
bool FindOccupiedEnd(const sHist& h, bool maximum, double* x) {
  cHistRangeIter32 it(h.s, h.first, h.Count());
  const bool found = maximum ? it.FindLast() : it.FindFirst();
  // The iterator answers offsets within the window, so the window's first bin is added back: an
  // offset of 7 in a window starting at bin 100 is bin 107. *x stays as it was when nothing is
  // found.
  if (found) *x = h.Position(h.first + (maximum ? it.lastBin : it.firstBin));
  return found;
}

// "Min" (maximum false) and "Max": the first or last occupied shown bin.
int32_t OccupiedEnd(const sMeasKernelInstance& in, int32_t* status, double* value, bool maximum) {
  sMeasScratch& m = g_MeasScratch;
  // A reference into the scratch. Each exit below stores its status there as well as in *status,
  // so HistPeakToPeak cannot take an old extreme for a current one after a failure.
  int32_t& st = maximum ? m.vMaxStatus : m.vMinStatus;
  sHist h;
  if (!OpenShown(in, h, status)) {
    st = *status;
    return 0;
  }
  double x = 0.0;
  if (!FindOccupiedEnd(h, maximum, &x)) {
    if (in.markersLinked) MarkNone();
    st = *status = kMeasNoDataInWindow;
    return 0;
  }
  *status = kMeasValid;
  *value = x;
  (maximum ? m.vMax : m.vMin) = static_cast<float>(x);
  if (in.markersLinked) h.Mark(x, x);
  st = *status;
  return 0;
}

// The time of the first column of the database row holding a hit.
int32_t TimeOfDatabaseRow(const sMeasKernelInstance& in, int32_t* status, double* value,
                          bool maximum) {
  const sMeasScratch& m = g_MeasScratch;
  // The maximum depends on both extremes, with its own status listed first so that it is the one
  // reported when both failed. The minimum depends on itself alone.
  if (maximum) {
    *status = FromPrerequisites({m.vMaxStatus, m.vMinStatus});
  } else {
    *status = FromPrerequisites({m.vMinStatus});
  }
  if (*status >= 4) return 0;
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(in.source) : nullptr;
  const sDatabaseView db = DatabaseViewOf(s);
  const int32_t row = maximum ? m.rawMaxCode : m.rawMinCode;
  const int32_t none = maximum ? kMeasNoMaximum : kMeasNoMinimum;
  // The row comes from the scratch and is checked against the present database before it is used
  // as an index. The signal pointer is dereferenced only after this test has passed.
  if (!db.Valid() || row < 0 || row >= db.rows) return HistMeasurementsFail(status, none);
  // Columns are scanned upwards from 0, so the earliest hit wins. With origin -5, interval 0.01
  // and the first hit in column 200, the time is -3.
  int32_t column = 0;
  while (column < db.columns && db.At(column, row) == 0) ++column;
  if (column >= db.columns) return HistMeasurementsFail(status, none);
  *value = s->GetSampleOrigin(kContextCurrent) + column * s->GetSampleInterval(kContextCurrent);
  if (in.markersLinked) {
    const float level = maximum ? m.vMax : m.vMin;
    MarkBoth(*value, *value, level, level);
  }
  return 0;
}

}  // namespace

namespace {

// The head and tail the scale and position readouts share: the source opened, the value the
// readout computes from it (false: no value for this kind), no markers.
template <class Fn>
int32_t HistogramReadout(const sMeasKernelInstance& in, int32_t* status, double* value, Fn valueOf) {
  // Only the signal has to exist here. The window is not tested, so a scale can be read while no
  // bin is shown.
  sHist h;
  if (!Open(in.source, h)) return HistMeasurementsFail(status, kMeasNoData);
  *status = valueOf(h, value) ? kMeasValid : kMeasNoData;
  // A readout has no place on the trace, so linked markers are cleared even when the kind gave no
  // value.
  if (in.markersLinked) MarkNone();
  return 0;
}

// The span of an axis times the factor of the histogram's kind; false for other kinds.
bool ByKind(const sHist& h, double span, double vertical, double horizontal, double* value) {
  // Each kind has its own factor because the two histograms lie across different axes. For any
  // other kind *value is not written and the readout reports kMeasNoData.
  if (h.kind == kVerticalKind) {
    *value = span * vertical;
  } else if (h.kind == kHorizontalKind) {
    *value = span * horizontal;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int32_t HistScaleLinear(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return HistogramReadout(in, status, value, [](const sHist& h, double* v) {
    // The single-precision tenth is widened, not replaced by 0.1, so the result keeps its
    // rounding. A span of 8 gives about 0.8 for a vertical histogram and exactly 1 for a
    // horizontal one.
    return ByKind(h, h.s->GetVerticalRange(kContextCurrent), static_cast<double>(kTenth), 0.125, v);
  });
}

int32_t HistScaleLog(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return HistogramReadout(in, status, value, [](const sHist& h, double* v) {
    // The factors are 20/10 and 20/8, which makes this 20 log10 of the range shared over 10 or 8
    // parts. A range of 100 is 40 dB, giving 4 for a vertical and 5 for a horizontal histogram.
    return ByKind(h, std::log10(h.s->GetVerticalRange(kContextCurrent)), 2.0, 2.5, v);
  });
}

// The lower edge of the vertical range: centre 50 and range 80 give 10. It applies to any kind of
// source.
int32_t HistOffsetLinear(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return HistogramReadout(in, status, value, [](const sHist& h, double* v) {
    *v = h.s->GetVerticalCentre(kContextCurrent) - 0.5 * h.s->GetVerticalRange(kContextCurrent);
    return true;
  });
}

// Works from the instrument's histogram and not from in.source, so it bypasses HistogramReadout.
int32_t HistOffsetLog(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const auto* hs =
      g_pSignalMgr ? dynamic_cast<const cHistogramSignal*>(g_pSignalMgr->Signal(kHistogramSignalId))
                   : nullptr;
  if (hs == nullptr) return HistMeasurementsFail(status, kMeasNoData);
  *status = kMeasValid;
  const int32_t p = hs->PeakCount();
  *value = 0.0;
  // An empty histogram has no peak level to take a logarithm of, and reports 0 with a valid
  // status.
  if (p > 0) {
    // The peak count is first turned into a display level. With centre 100, range 100 and level 1
    // the offset is 20 x (2 - 1 - 0) = 20.
    const double level =
        p * hs->GetVerticalIncrement(kContextCurrent) + hs->GetVerticalOffset(kContextCurrent);
    *value = 20.0 * (std::log10(hs->GetVerticalCentre(kContextCurrent)) -
                     0.5 * std::log10(hs->GetVerticalRange(kContextCurrent)) - std::log10(level));
    // A display whose centre or span has no logarithm has no offset either.
    if (!std::isfinite(*value)) *status = kMeasNoData;
  }
  if (in.markersLinked) MarkNone();
  return 0;
}

int32_t HistXScale(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return HistogramReadout(in, status, value, [](const sHist& h, double* v) {
    // The factors are the other way round from HistScaleLinear, as this is the other axis: an
    // eighth of the span for a vertical histogram and a tenth for a horizontal one.
    return ByKind(h, h.s->GetHorizontalSpan(kContextCurrent), 0.125, 0.1, v);
  });
}

// The middle of the horizontal span, for any kind of source: start 2 and span 10 give 7.
int32_t HistXPosition(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return HistogramReadout(in, status, value, [](const sHist& h, double* v) {
    *v = h.s->GetHorizontalStart(kContextCurrent) + 0.5 * h.s->GetHorizontalSpan(kContextCurrent);
    return true;
  });
}

// Stores the total that the mean, median, deviation and shares divide by, so it has to run before
// them on the same window.
int32_t HistHits(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  sHistogramResults& r = g_HistogramResults;
  sHist h;
  if (!OpenShown(in, h, status)) {
    r.hitsStatus = *status;
    return 0;
  }
  const cHistogramSignal* totals = TotalsOf(h);
  const double total = totals ? totals->TotalHits() : 0.0;
  *status = kMeasValid;
  // A window over the whole record needs no walk, since the signal already keeps its total. The
  // shown value is scaled by increment and offset, but the stored total stays in raw hits, because
  // the dependants compare it with raw bin counts.
  if (h.WholeRecord()) {
    *value = total * h.s->GetVerticalIncrement(kContextCurrent) +
             h.s->GetVerticalOffset(kContextCurrent);
    r.totalHits = static_cast<float>(total);
  } else if (total == 0.0) {
    *status = kMeasNoDataInWindow;
  } else {
    cHistQSumIter32 it(h.s, h.first, h.Count());
    if (it.Run(true)) {
      *value = it.sum;
      r.totalHits = static_cast<float>(it.sum);
    } else {
      *status = it.status;
    }
  }
  // When no hits were counted in a partial window, the stored total is still the earlier one. This
  // status is what keeps HitsUsable from accepting it.
  r.hitsStatus = *status;
  if (in.markersLinked) MarkNone();
  return 0;
}

int32_t HistPeak(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  sHistogramResults& r = g_HistogramResults;
  sHist h;
  if (!OpenShown(in, h, status)) {
    r.peakStatus = *status;
    return 0;
  }
  const cHistogramSignal* totals = TotalsOf(h);
  *status = kMeasValid;
  // As with the hits, a whole-record window takes the peak the signal keeps and a partial one
  // walks its bins.
  if (h.WholeRecord()) {
    *value = h.s->GetVerticalIncrement(kContextCurrent) * (totals ? totals->PeakCount() : 0) +
             h.s->GetVerticalOffset(kContextCurrent);
  } else if (totals == nullptr || totals->TotalHits() == 0.0f) {
    *status = kMeasNoDataInWindow;
  } else {
    cHistPeakIter32 it(h.s, h.first, h.Count());
    if (it.Run(true))
      *value = it.maxCount;
    else
      *status = it.status;
  }
  r.peakStatus = *status;
  if (*status < 4) {
    // Converting a double outside the int32_t range is undefined, so the value is limited first.
    r.peak = static_cast<int32_t>(std::clamp(*value, -2147483648.0, 2147483647.0));
    if (in.markersLinked) h.Mark(*value, *value);
  }
  return 0;
}

int32_t HistMean(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  sHistogramResults& r = g_HistogramResults;
  sHist h;
  if (!OpenShown(in, h, status) || !HitsUsable()) {
    r.meanStatus = *status = kMeasNoDataInWindow;
    return 0;
  }
  // The iterator divides by the stored total as it adds, so its sum is already the mean. Counts 1,
  // 2, 1 at positions 1, 2, 3 give 8 / 4 = 2.
  cHistMeanIter32 it(h.s, h.first, h.Count(), r.totalHits);
  if (!it.Run(true)) {
    r.meanStatus = *status = it.status;
    return 0;
  }
  r.meanStatus = *status = kMeasValid;
  *value = r.mean = it.sum;
  if (in.markersLinked) h.Mark(*value, *value);
  return 0;
}

int32_t HistMedian(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  sHist h;
  if (!OpenShown(in, h, status) || !HitsUsable())
    return HistMeasurementsFail(status, kMeasNoDataInWindow);
  // With first 10, count 5 and half the hits reached at index 2, remaining is 3 and the median bin
  // is 10 + 5 - 3 = 12. The answer is that bin's position, without interpolation inside it. A
  // failed walk is reported as kMeasNoData whatever the iterator's own status.
  cHistMedianQSumIter32 it(h.s, h.first, h.Count(), g_HistogramResults.totalHits);
  if (!it.Run(true)) return HistMeasurementsFail(status, kMeasNoData);
  *status = kMeasValid;
  *value = h.Position(h.first + h.Count() - it.remaining);
  if (in.markersLinked) h.Mark(*value, *value);
  return 0;
}

// Takes the mean from HistMean, whose questionable status carries over to the deviation. The
// iterator's sum is the variance: counts 1, 2, 1 at positions 1, 2, 3 give 0.5, hence a deviation
// of about 0.707. A sum below zero is taken as 0 because its root would be NaN.
int32_t HistStdDev(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  sHistogramResults& r = g_HistogramResults;
  sHist h;
  if (!OpenShown(in, h, status)) {
    r.deviationStatus = *status;
    return 0;
  }
  *status = FromPrerequisites({r.meanStatus});
  if (*status < 4 && !HitsUsable()) *status = kMeasNoDataInWindow;
  if (*status >= 4) {
    r.deviationStatus = *status;
    return 0;
  }
  cHistStdDevIter32 it(h.s, h.first, h.Count(), r.mean, r.totalHits);
  if (!it.Run(true)) {
    r.deviationStatus = *status = it.status;
    return 0;
  }
  *value = r.deviation = it.sum < 0.0 ? 0.0 : std::sqrt(it.sum);
  r.deviationStatus = *status;
  if (in.markersLinked) MarkNone();
  return 0;
}

int32_t HistShare1(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return ShareWithin(in, s, v, 1);
}
int32_t HistShare2(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return ShareWithin(in, s, v, 2);
}
int32_t HistShare3(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return ShareWithin(in, s, v, 3);
}

int32_t HistMin(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return OccupiedEnd(in, s, v, false);
}
int32_t HistMax(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return OccupiedEnd(in, s, v, true);
}

bool IsHistogramKind(int32_t kind) { return kind == kVerticalKind || kind == kHorizontalKind; }

void HistogramOccupiedRange(int32_t source) {
  sMeasScratch& m = g_MeasScratch;
  sHist h;
  int32_t status = kMeasValid;
  if (!OpenShown(sMeasKernelInstance{source, 0, nullptr}, h, &status)) {
    m.vMinStatus = m.vMaxStatus = status;
    return;
  }
  double low = 0.0, high = 0.0;
  // The two extremes are accepted together or not at all, so the scratch is not left with one new
  // end and one old one.
  if (!FindOccupiedEnd(h, false, &low) || !FindOccupiedEnd(h, true, &high)) {
    m.vMinStatus = m.vMaxStatus = kMeasNoDataInWindow;
    return;
  }
  m.vMin = m.vMinCopy = static_cast<float>(low);
  m.vMax = m.vMaxCopy = static_cast<float>(high);
  m.vMinStatus = m.vMaxStatus = kMeasValid;
}

// Does not look at the bins: it subtracts the two scratch extremes, so a minimum of 2 and a
// maximum of 7 give 5. When both failed, the minimum's status is the one passed on.
int32_t HistPeakToPeak(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sMeasScratch& m = g_MeasScratch;
  if (m.vMinStatus >= 4 || m.vMaxStatus >= 4) {
    *status = m.vMinStatus >= 4 ? m.vMinStatus : m.vMaxStatus;
    if (in.markersLinked) MarkNone();
    return 0;
  }
  *status = kMeasValid;
  *value = static_cast<double>(m.vMax) - static_cast<double>(m.vMin);
  sHist h;
  // The source is opened only to learn its kind, which decides between level and time markers. If
  // it is gone the value still stands.
  if (in.markersLinked && Open(in.source, h)) h.Mark(m.vMin, m.vMax);
  return 0;
}

namespace {

// The database's lowest (highest) occupied row as the min/max step left it in the scratch.
int32_t DatabaseExtreme(const sMeasKernelInstance& in, int32_t* status, double* value,
                        bool maximum) {
  const sMeasScratch& m = g_MeasScratch;
  const int32_t st = maximum ? m.vMaxStatus : m.vMinStatus;
  *status = st;
  // The limit is 5 here, where the histogram routines stop at 4, so a status of 4 is passed on
  // together with the scratch level.
  if (st >= kMeasBadExtremeStatus) {
    if (in.markersLinked) MarkNone();
    return 0;
  }
  *value = maximum ? m.vMax : m.vMin;
  // A database row is a level whatever the signal kind, so this does not go through sHist::Mark.
  if (in.markersLinked) MarkLevels(*value, *value);
  return 0;
}

}  // namespace

int32_t DatabaseVMin(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return DatabaseExtreme(in, s, v, false);
}
int32_t DatabaseVMax(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return DatabaseExtreme(in, s, v, true);
}

int32_t TimeOfDatabaseMinimum(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return TimeOfDatabaseRow(in, s, v, false);
}
int32_t TimeOfDatabaseMaximum(const sMeasKernelInstance& in, int32_t* s, double* v, int32_t) {
  return TimeOfDatabaseRow(in, s, v, true);
}
