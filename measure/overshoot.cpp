/*
 * Turns the distance between a waveform extreme and its top or base into a percentage of the
 * amplitude, after or before a selected edge. Both entry points open the source, check the levels
 * left in the pass state, translate the requested edge into a per-slope number plus its neighbour
 * of the other slope, and search the raw samples on that side of the edge. Overshoot sends
 * database sources to hit-count profiles instead. Edges, top, base and record extremes must
 * already be in the shared state. Results travel through status and value; value stays untouched
 * when no figure is reached.
 */
#include "measure/overshoot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/crossing_times.h"
#include "measure/db_profiles.h"
#include "measure/edge_lists.h"
#include "measure/eye_state.h"
#include "measure/marker_request.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "measure/measurement_settings.h"
#include "measure/profile_routines.h"
#include "measure/settings_echo.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kOvershootDatabaseKind = 7;
constexpr double kOvershootPercent = 100.0;
// A region counts as separate only while the mean column count is below this share of the largest
// column.
constexpr float kRegionShare = 0.33333334f;
constexpr double kRegionFloor = 0.2;
constexpr double kExtremePercentile = 95.0;

struct sSource {
  cScopeSignal* s = nullptr;
  int32_t id = 0;
  double inc = 0.0, off = 0.0;
  int32_t firstShown = 0, lastShown = 0;
  sMeasCodes codes;
  double Volts(int32_t code) const { return code * inc + off; }
  double Time(double position) const {
    return position * s->GetSampleInterval(kContextCurrent) + s->GetSampleOrigin(kContextCurrent);
  }
  // Masks the code with the display's lookup mask before converting it, so the marker sits on a
  // level the display can show. Without a display the mask is -1 and the code passes unchanged.
  float MarkerLevel(int32_t code) const {
    cSignalDisplay* d = s->GetDisplay();
    return static_cast<float>(Volts(code & (d ? d->LookUpCodeMask() : -1)));
  }
};

// Fails only when there is no signal manager or no such signal. The shown range defaults to 0 up
// to the last sample and is narrowed to the window when the signal has one.
bool OvershootOpen(int32_t id, sSource& src) {
  src.s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (src.s == nullptr) return false;
  src.id = id;
  src.inc = src.s->GetVerticalIncrement(kContextCurrent);
  src.off = src.s->GetVerticalOffset(kContextCurrent);
  src.codes = MeasCodesOf(src.s);
  src.lastShown = src.s->GetLastIndex(kContextCurrent);
  if (const cWindowSig* ws = src.s->GetWindowSig(src.s->GetCurrentContext())) {
    // A window can start before the record; a negative first index is raised to 0 because it is
    // the default start of a search.
    src.firstShown = std::max(ws->X().attribute.first, 0);
    src.lastShown = ws->X().attribute.last;
  }
  return true;
}

// The checks both measurements start with; 0 when they pass.
int32_t LevelChecks(int32_t source) {
  const sMeasPassState& p = g_MeasPassState;
  const sMeasScratch& m = g_MeasScratch;
  // The statuses come first because the volts below mean something only when both are under 4.
  if (p.topStatus >= 4) return p.topStatus;
  if (p.baseStatus >= 4) return p.baseStatus;
  // Amplitude() is the divisor of all the percentages here, so equal levels must stop the
  // measurement before any of them is computed.
  if (p.topVolts == p.baseVolts) return kMeasTooLittleAmplitude;
  // The range test guards the per-source arrays; a source outside them skips the custom-level
  // checks and passes.
  if (source < 0 || source >= kMeasSignalEntries ||
      g_MeasurementSettings.auxDefinition[source] != kTopBaseCustom)
    return 0;
  // Custom levels are compared with the record's extremes, so those need a usable status first.
  if (m.vMinStatus >= 4) return m.vMinStatus;
  if (m.vMaxStatus >= 4) return m.vMaxStatus;
  const float top = g_MeasurementSettings.auxA[source], base = g_MeasurementSettings.auxB[source];
  if (top < m.vMin || top > m.vMax) return kMeasCustomTopOutside;
  if (base < m.vMin || base > m.vMax) return kMeasCustomBaseOutside;
  return 0;
}

// Anything that is not rising gives rising, including no slope at all. A valid result therefore
// does not prove a valid argument, and callers test the original slope as well.
int32_t Other(int32_t slope) { return slope == kSlopeRising ? kSlopeFalling : kSlopeRising; }

const sEdgeCrossings* Edge(const sSource& src, uint32_t number, int32_t slope, bool fromReference) {
  // Edge numbers start at 1; number 0 stands for "no such edge" and yields null without a lookup.
  if (number == 0) return nullptr;
  int32_t group = 0, slopeOut = 0, status = 0;
  return GetEdgeEntry(number, slope, &group, &slopeOut, &status, fromReference, 0, src.id);
}

double Amplitude() {
  const sMeasPassState& p = g_MeasPassState;
  return static_cast<double>(p.topVolts) - p.baseVolts;
}

// The excursion of an extreme beyond the top (above) or base (below), in percent; 0 inside.
double Excursion(double y, bool above) {
  const sMeasPassState& p = g_MeasPassState;
  const double beyond = above ? y - p.topVolts : p.baseVolts - y;
  // With top 1.0 V and base 0 V, an extreme of 1.08 V gives 0.08 / 1.0 * 100 = 8 %, while 0.95 V
  // lies inside and gives 0.
  return beyond < 0 ? 0.0 : beyond / Amplitude() * kOvershootPercent;
}

// Folds lesser warnings into a single "uncertain". Callers have already returned on statuses of 4
// or more, so a failure is not softened here.
int32_t QualifiedStatus(std::initializer_list<int32_t> statuses) {
  for (const int32_t s : statuses)
    if (s > 0) return kMeasUncertain;
  return kMeasValid;
}

// The raw extreme of first..last: above for a maximum. Returns false with the status (6/7) on a
// hole; a clip code becomes the record's extreme code with status 1.
bool SearchExtreme(const sSource& src, int32_t first, int32_t last, bool above, int32_t* status,
                   int32_t* code) {
  const sMeasScratch& m = g_MeasScratch;
  *code = above ? SignalRawMax(src.id, first, last, 1) : SignalRawMin(src.id, first, last, 1);
  // The no-value code must be caught before any conversion to volts, or a hole would be measured
  // as a level.
  if (*code == src.codes.noValue) {
    *status = above ? kMeasNoMaximum : kMeasNoMinimum;
    return false;
  }
  if (*code == (above ? src.codes.highClip : src.codes.lowClip)) {
    *status = kMeasUncertain;
    *code = above ? m.rawMaxCode : m.rawMinCode;
  }
  return true;
}

// The fallback when the selected edge is missing: the record's extreme against the top or base.
void FromRecordExtreme(const sMeasKernelInstance& in, const sSource& src, bool above,
                       int32_t* status, double* value) {
  const sMeasPassState& p = g_MeasPassState;
  const sMeasScratch& m = g_MeasScratch;
  // Unlike Excursion, this path does not clamp the percentage at 0.
  const int32_t extreme = above ? m.vMaxStatus : m.vMinStatus;
  if (extreme >= 4) {
    *status = extreme;
    return;
  }
  *status = QualifiedStatus({p.topStatus, p.baseStatus, extreme});
  *value = above ? (m.vMax - p.topVolts) / Amplitude() * kOvershootPercent
                 : (p.baseVolts - m.vMin) / Amplitude() * kOvershootPercent;
  if (in.markersLinked) {
    // The time markers span the whole shown range because no edge limits the search here.
    const float l = src.MarkerLevel(above ? m.rawMaxCode : m.rawMinCode);
    MarkBoth(src.Time(src.firstShown), src.Time(src.lastShown), above ? p.topVolts : l,
             above ? l : p.baseVolts);
  }
}

// Markers of a search over first..last ending at the extreme code.
void MarkSearch(const sMeasKernelInstance& in, const sSource& src, int32_t first, int32_t last,
                int32_t code, bool above, double value) {
  if (!in.markersLinked) return;
  const sMeasPassState& p = g_MeasPassState;
  const float l = src.MarkerLevel(code);
  float y1 = above ? p.topVolts : l, y2 = above ? l : p.baseVolts;
  // A zero result means the extreme did not pass the top or base, so both level markers go on the
  // extreme instead of showing a gap.
  if (value == 0.0) y1 = y2 = l;
  MarkBoth(src.Time(first), src.Time(last), y1, y2);
}

// ---- database overshoot ----

int32_t DatabaseRegionOvershoot(const sMeasKernelInstance& in, const sSource& src, int32_t c0,
                                int32_t span, bool above, int32_t* status, double* value) {
  const sMeasPassState& p = g_MeasPassState;
  const sMeasScratch& m = g_MeasScratch;
  const sDatabaseTopBase& tb = g_DatabaseTopBase;
  const sDatabaseView db = DatabaseViewOf(src.s);
  if (span < 0 || !db.Valid()) {
    *status = kNoEdgeStatus;
    return 0;
  }
  *status = QualifiedStatus({p.topStatus, p.baseStatus});
  // Only the first half of the span is examined, rounded up: a span of 9 gives 5 columns. A span
  // of 0 gives 1, so the vector is not empty and the mean below has a non-zero divisor.
  const int32_t w = span > 0 ? (span + 1) / 2 : 1;
  // Rows beyond the top (below the base), the top (base) row itself left out.
  const int32_t rowFrom = above ? tb.topRow + 1 : m.rawMinCode;
  const int32_t rowTo = above ? m.rawMaxCode : tb.baseRow - 1;
  std::vector<uint32_t> columns(static_cast<size_t>(w));
  const sProfileTotals ct =
      SumDatabaseColumns(db, c0, w, rowFrom, rowTo - rowFrom + 1, 0, columns.data());
  if (ct.total <= 0.0) *status = kMeasUncertain;
  int32_t first = 0, last = w - 1;
  const double mean = ct.total / w;
  sProfileRun run;
  // With 10 columns, 200 hits and a largest column of 90, the mean 20 is below 30, so a run is
  // sought with a floor of 18. Evenly spread hits fail the test, and the full width is kept with
  // its own status.
  if (mean < ct.largest * kRegionShare &&
      FindRun(columns, mean, 0, w - 1, ct.largest * kRegionFloor, &run)) {
    first = run.first;
    last = run.last;
  } else {
    *status = kMeasBelowScreen;
  }
  // Rows from the top (base) row outward; the extreme is the 95 % (5 %) row of their hits.
  const int32_t r0 = above ? tb.topRow : m.rawMinCode;
  // The top (base) row is counted here, unlike in the column pass: top row 180 and highest row 199
  // give 20 rows.
  const int32_t n = above ? m.rawMaxCode - tb.topRow + 1 : tb.baseRow - m.rawMinCode + 1;
  std::vector<uint32_t> rows(static_cast<size_t>(std::max(n, 0)));
  const sProfileTotals rt =
      SumDatabaseRows(db, c0 + first, last - first + 1, r0, n, 0, rows.data());
  // Starting at the top (base) makes the result 0 when the rows hold no hits.
  double E = above ? p.topVolts : p.baseVolts;
  if (rt.total > 0.0) {
    // Taking a percentile keeps the outermost 5 % of the hits from setting the extreme. The bin is
    // relative to r0, which is added back to get a database row.
    const int32_t row =
        HistogramPercentileBin(rows, 0, rt.total,
                               above ? kExtremePercentile : 100.0 - kExtremePercentile) +
        r0;
    // Rows count from the bottom of the database while codes are centred: with 256 rows, row 200
    // is code 72 before scaling to volts.
    E = (row - db.rows / 2) * src.inc + src.off;
  } else {
    *status = kMeasValid;
  }
  *value = (above ? E - p.topVolts : p.baseVolts - E) / Amplitude() * kOvershootPercent;
  if (in.markersLinked) MarkLevels(above ? p.topVolts : E, above ? E : p.baseVolts);
  return 0;
}

// Same arithmetic as FromRecordExtreme, but only level markers are set, directly from the extreme
// volts.
void DatabaseFallback(const sMeasKernelInstance& in, bool above, int32_t* status, double* value) {
  const sMeasPassState& p = g_MeasPassState;
  const sMeasScratch& m = g_MeasScratch;
  const int32_t extreme = above ? m.vMaxStatus : m.vMinStatus;
  if (extreme >= 4) {
    *status = extreme;
    return;
  }
  *status = QualifiedStatus({p.topStatus, p.baseStatus, extreme});
  *value = above ? (m.vMax - p.topVolts) / Amplitude() * kOvershootPercent
                 : (p.baseVolts - m.vMin) / Amplitude() * kOvershootPercent;
  if (in.markersLinked) MarkLevels(above ? p.topVolts : m.vMin, above ? m.vMax : p.baseVolts);
}

int32_t DatabaseOvershoot(const sMeasKernelInstance& in, const sSource& src, int32_t* status,
                          double* value) {
  const int32_t s = g_MeasPassState.firstEdgeSlope;
  if (s != kSlopeRising && s != kSlopeFalling) {
    *status = kNoEdgeStatus;
    return 0;
  }
  g_SettingsEcho.slope = s;
  const bool above = s == kSlopeRising;
  const sEdgeAsk ask = EdgeAskOf(in);
  // The requested number is used as it stands for both slopes. Since `s` is the slope of the first
  // edge, edge n of the other slope is the one that follows edge n of `s`.
  const sEdgeCrossings* lead = Edge(src, ask.number, s, false);
  const sEdgeCrossings* trail = Edge(src, ask.number, Other(s), false);
  if (lead == nullptr || trail == nullptr) {
    DatabaseFallback(in, above, status, value);
    return 0;
  }
  // Both ends are taken at the level next to the excursion: upper crossings for a high region,
  // lower ones for a low region. Truncated positions serve as database columns.
  const auto c0 = static_cast<int32_t>(above ? lead->upperPos : lead->lowerPos);
  const auto c1 = static_cast<int32_t>(above ? trail->upperPos : trail->lowerPos);
  return DatabaseRegionOvershoot(in, src, c0, c1 - c0, above, status, value);
}

int32_t EyeOvershoot(const sMeasKernelInstance& in, const sSource& src, int32_t* status,
                     double* value) {
  const int32_t s = g_MeasPassState.firstEdgeSlope;
  if (s == kSlopeNone || s == kSlopeBoth) {
    *status = kNoEdgeStatus;
    return 0;
  }
  const sCrossingRecord& x = g_CrossingRecord;
  // The rising edge is only tested for existence; the region itself runs between the centres of
  // the first two eye crossings, so at least two are needed.
  if (Edge(src, EdgeAskOf(in).number, kSlopeRising, false) == nullptr || x.status >= 4 ||
      x.count < 2) {
    DatabaseFallback(in, true, status, value);
    return 0;
  }
  const int32_t c0 = x.crossings[0].centre;
  return DatabaseRegionOvershoot(in, src, c0, x.crossings[1].centre - c0, true, status, value);
}

}  // namespace

int32_t Overshoot(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  sSource src;
  if (!OvershootOpen(in.source, src)) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  // A failed check leaves its code in status; a pass stores 0, which the later steps overwrite.
  if ((*status = LevelChecks(in.source)) != 0) return 0;
  if (src.s->GetKind(kContextCurrent) == kOvershootDatabaseKind)
    return EyeType() != 0 ? EyeOvershoot(in, src, status, value)
                          : DatabaseOvershoot(in, src, status, value);
  const sMeasPassState& p = g_MeasPassState;
  const sEdgeAsk ask = EdgeAskOf(in);
  // Edge numbers count both slopes alternately from this first edge, which is what the parity
  // arithmetic below relies on.
  const int32_t s = ask.fromReference ? p.refEdgeSlope : p.firstEdgeSlope;
  int32_t d = s;
  // R and F are the rising and falling edge numbers: one is the selected edge, the other the edge
  // that ends the search.
  uint32_t R = 0, F = 0;
  if (ask.timeKey != kNoTimeKey) {
    int32_t index = 0, slope = 0;
    const sEdgeEntry* e = FindEdgeByTime(ask.slope, ask.timeKey, &index, &slope);
    if (e == nullptr) {
      *status = kNoEdgeStatus;
      return 0;
    }
    d = slope;
    R = F = e->number;
    // If the record starts with a fall, rise 1 is followed by fall 2, so the closing edge is one
    // higher. When the found slope is also the first slope, both numbers are equal.
    if (d == kSlopeRising && s == kSlopeFalling) F = e->number + 1;
    if (d == kSlopeFalling && s == kSlopeRising) R = e->number + 1;
  } else if (ask.fromReference) {
    const uint32_t k = (ask.number + 1) / 2;
    // Counting from the reference tries the other slope first; only if that edge is missing is
    // edge k of the reference slope taken.
    if (Edge(src, k, Other(s), true) != nullptr) {
      d = Other(s);
      (d == kSlopeFalling ? F : R) = k;
      (d == kSlopeFalling ? R : F) = k + 1;
    } else {
      d = s;
      R = F = k;
    }
  } else if (ask.number % 2 == 1) {
    // First edge rising, number 3: rise 2, closed by fall 2.
    R = F = (ask.number + 1) / 2;
  } else {
    // First edge rising, number 4: fall 2, closed by rise 3.
    d = Other(s);
    (d == kSlopeFalling ? F : R) = ask.number / 2;
    (d == kSlopeFalling ? R : F) = ask.number / 2 + 1;
  }
  // Both slopes are tested because Other() turns a missing first slope into a rising one.
  if ((s != kSlopeRising && s != kSlopeFalling) || (d != kSlopeRising && d != kSlopeFalling)) {
    *status = kNoEdgeStatus;
    return 0;
  }
  g_SettingsEcho.slope = d;
  const bool above = d == kSlopeRising;
  const uint32_t selected = above ? R : F, other = above ? F : R;
  const sEdgeCrossings* edge = Edge(src, selected, d, ask.fromReference);
  if (edge == nullptr) {
    if (selected <= 1 && other == 0)
      FromRecordExtreme(in, src, above, status, value);
    else
      *status = kNoEdgeStatus;
    return 0;
  }
  *status = QualifiedStatus({p.topStatus, p.baseStatus});
  // Without a following edge the search simply runs to the last shown sample.
  const sEdgeCrossings* bound = Edge(src, other, Other(d), ask.fromReference);
  const auto from = static_cast<int32_t>(above ? edge->upperPos : edge->lowerPos);
  int32_t to = src.lastShown;
  if (bound != nullptr) {
    const auto q = static_cast<int32_t>(above ? bound->upperPos : bound->lowerPos);
    // The search stops halfway to the next edge, so that edge's own preshoot stays out: from 100
    // and next crossing 141 give 120. Crossings at most one sample apart use the crossing itself.
    to = q - from > 1 ? from + (q - from) / 2 : q;
  }
  int32_t code = 0;
  if (!SearchExtreme(src, from, to, above, status, &code)) return 0;
  *value = Excursion(src.Volts(code), above);
  MarkSearch(in, src, from, to, code, above, *value);
  return 0;
}

int32_t Preshoot(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  sSource src;
  if (!OvershootOpen(in.source, src)) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  if ((*status = LevelChecks(in.source)) != 0) return 0;
  const sMeasPassState& p = g_MeasPassState;
  const sEdgeAsk ask = EdgeAskOf(in);
  const int32_t ref = ask.fromReference ? p.refEdgeSlope : p.firstEdgeSlope;
  int32_t l = ref;
  // Signed and wide, so that "the edge before the first" can be 0 without wrapping round.
  int64_t selected = 0, before = 0;
  if (ask.timeKey != kNoTimeKey) {
    int32_t index = 0, slope = 0;
    const sEdgeEntry* e = FindEdgeByTime(ask.slope, ask.timeKey, &index, &slope);
    if (e == nullptr) {
      *status = kNoEdgeStatus;
      return 0;
    }
    l = slope;
    selected = e->number;
    // First edge rising: rise 2 is preceded by fall 1 (one less), whereas fall 2 is preceded by
    // rise 2 (the same number).
    before = l == ref ? static_cast<int64_t>(e->number) - 1 : e->number;
  } else if (ask.fromReference) {
    const uint32_t k = (ask.number + 1) / 2;
    if (Edge(src, k, Other(ref), true) != nullptr) {
      l = Other(ref);
      selected = before = k;
    } else {
      selected = k;
      before = static_cast<int64_t>(k) - 1;
    }
  } else if (ask.number % 2 == 1) {
    selected = (ask.number + 1) / 2;
    before = selected - 1;
  } else {
    // First edge rising, number 4: fall 2, preceded by rise 2.
    l = Other(ref);
    selected = before = ask.number / 2;
  }
  if ((ref != kSlopeRising && ref != kSlopeFalling) || (l != kSlopeRising && l != kSlopeFalling)) {
    *status = kNoEdgeStatus;
    return 0;
  }
  g_SettingsEcho.slope = l;
  const bool above = l == kSlopeFalling;  // before a fall the waveform rises above the top
  const sEdgeCrossings* edge =
      selected > 0 ? Edge(src, static_cast<uint32_t>(selected), l, ask.fromReference) : nullptr;
  if (edge == nullptr) {
    // A missing first edge with nothing before it falls back to the record's extreme; a missing
    // later edge is an error.
    if (selected <= 1 && before <= 0)
      FromRecordExtreme(in, src, above, status, value);
    else
      *status = kNoEdgeStatus;
    return 0;
  }
  *status = QualifiedStatus({p.topStatus, p.baseStatus});
  const auto to = static_cast<int32_t>(above ? edge->upperPos : edge->lowerPos);
  int32_t from = src.firstShown;
  if (const sEdgeCrossings* prev =
          before > 0 ? Edge(src, static_cast<uint32_t>(before), Other(l), ask.fromReference)
                     : nullptr) {
    const auto q = static_cast<int32_t>(above ? prev->upperPos : prev->lowerPos);
    // Mirror image of the overshoot search, covering the half next to the selected edge: crossing
    // at 200 and previous one at 101 start at 200 - 49 = 151.
    from = to - q > 1 ? to - (to - q) / 2 : q;
  }
  int32_t code = 0;
  if (!SearchExtreme(src, from, to, above, status, &code)) return 0;
  *value = Excursion(src.Volts(code), above);
  MarkSearch(in, src, from, to, code, above, *value);
  return 0;
}
