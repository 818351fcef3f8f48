// The waveform histograms: the colour-grade database's hits inside the window Ax, Bx, Ay, By of
// the window source's screen, summed along the vertical axis (one bin a database row, bin 0 at the
// bottom of the window) or along time (one bin a database column). A histogram counts nothing
// while the database is empty or the window source has no usable screen.
#include <algorithm>
#include <climits>
#include <cmath>

#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_frame.h"
#include "math/function_routines.h"
#include "math/histogram_frame.h"
#include "math/histogram_window.h"
#include "math/math_signals.h"
#include "math/window_geometry.h"
#include "signals/database_cells.h"
#include "signals/function_signal.h"
#include "signals/signal_classes.h"

namespace {

constexpr sContext kWaveHistCur = kContextCurrent;
constexpr int32_t kVerticalKind = 5, kHorizontalKind = 6;
constexpr int32_t kDatabaseSignalId = 53;
constexpr uint32_t kWaveHistGeometry = 0x1, kWaveHistLabels = 0x2, kWaveHistScaleOther = 0x4, kWaveHistWindowMoved = 0x80;
// The mask covers the 19 flags the histogram gives up whenever Adopt refreshes them; flags from
// bit 19 upward survive.
constexpr uint32_t kWaveHistLowFlagBits = 0x7FFFF;  // bits 0-18
constexpr uint32_t kWaveHistFollowedFlags = 0x40 | 0x80;
constexpr double kTwoTo31 = 2147483648.0;

// The window in cells a kind used last (INT_MAX: none yet), and the window source the vertical
// histogram adopted.
struct sWindowCells {
  // Real cells never equal the INT_MAX defaults, so the first window compared after a reset counts
  // as moved.
  int32_t firstRow = INT_MAX, lastRow = INT_MAX, firstColumn = INT_MAX, lastColumn = INT_MAX;
  bool operator==(const sWindowCells&) const = default;
};
// Indexed by kind minus kVerticalKind, so entry 0 belongs to the vertical histogram and entry 1 to
// the horizontal one.
sWindowCells g_cache[2];
int32_t g_adoptedSource = INT_MAX;

// The window's rows and columns, and the smaller effective limit of the binned axis.
struct sWindow {
  sWindowCells cells;
  double origin = 0.0;
};

// Limits beyond the screen snap to its edge row, and effective then becomes a value at that edge
// instead of the limit. Inside, the value is scaled about the centre row: with valuePerRow -0.5,
// centreRow 100 and verticalCentre 0, a limit of 10 gives 10 / -0.5 + 100 = row 80.
double ToRow(const sWindowGeometry& g, double limit, double* effective) {
  if (limit >= g.highest) {
    *effective = g.highest + g.valuePerRow * 0.5;
    return g.top;
  }
  if (limit <= g.lowest) {
    *effective = (g.bottom - g.centreRow) * g.valuePerRow + g.verticalCentre;
    return g.bottom;
  }
  *effective = limit;
  return std::trunc((limit - g.verticalCentre) / g.valuePerRow + g.centreRow);
}

// Unlike ToRow, an inside limit is moved to the centre of its column. With leftTime 0 and
// timePerColumn 2, time 6.2 falls in column 3 and effective becomes 3.5 * 2 = 7. The result counts
// from firstColumn in XY and from 0 otherwise.
double ToColumn(const sWindowGeometry& g, double time, double* effective) {
  const int32_t first = g.xy ? g.firstColumn : 0;
  if (time >= g.rightTime) {
    *effective = g.rightTime;
    return g.xy ? g.lastColumn : g.right - g.left;
  }
  if (time <= g.leftTime) {
    *effective = g.firstSampleTime;
    return first;
  }
  const double column = std::trunc((time - g.leftTime) / g.timePerColumn) + first;
  *effective = (column + 0.5 - first) * g.timePerColumn + g.leftTime;
  return column;
}

int32_t Clamp(double v, int32_t lo, int32_t hi) {
  // The negated comparison also catches NaN, which goes to lo. Both bounds are checked before the
  // cast because converting an out-of-range double to an integer is undefined.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : static_cast<int32_t>(v);
}

// Ax and Bx, like Ay and By, may come in either order; the minimum and maximum sort them into
// inclusive first and last cells.
sWindow WindowCells(const sWindowGeometry& g, int32_t kind) {
  const sHistogramWindow& hw = g_HistogramWindow;
  double ey1 = 0, ey2 = 0, ex1 = 0, ex2 = 0;
  const double r1 = ToRow(g, hw.ay, &ey1), r2 = ToRow(g, hw.by, &ey2);
  const double c1 = ToColumn(g, hw.ax, &ex1), c2 = ToColumn(g, hw.bx, &ex2);
  sWindow w;
  int32_t a = Clamp(r1, g.top, g.bottom), b = Clamp(r2, g.top, g.bottom);
  w.cells.firstRow = std::min(a, b);
  w.cells.lastRow = std::max(a, b);
  a = Clamp(c1, g.left, g.right);
  b = Clamp(c2, g.left, g.right);
  w.cells.firstColumn = std::min(a, b);
  w.cells.lastColumn = std::max(a, b);
  // Bin 0 sits at the smaller of the two effective limits on the binned axis: effective limits of
  // 7 and 3 give an origin of 3.
  w.origin = kind == kVerticalKind ? std::min(ey1, ey2) : std::min(ex1, ex2);
  return w;
}

void CopyLabels(cScopeSignal& h, const cScopeSignal& db) {
  h.SetSourceModel(db.GetSourceModel(kWaveHistCur), kWaveHistCur);
  h.SetSourceSerial(db.GetSourceSerial(kWaveHistCur), kWaveHistCur);
}

// Both window contexts receive the same geometry, and the displayed last index always equals the
// record's.
void SetSampleGeometry(cScopeSignal& h, double interval, double origin, int32_t last) {
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    h.SetSampleInterval(interval, c);
    h.SetSampleOrigin(origin, c);
    h.SetLastIndex(last, c);
    h.SetDisplayedLastIndex(last, c);
  }
}

void SetHorizontalAxis(cScopeSignal& h, double span, double position, int32_t e1, int32_t e2) {
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    h.SetHorizontalSpan(span, c);
    h.SetHorizontalStart(position, c);
    h.SetHorizontalExponent1(e1, c);
    h.SetHorizontalExponent2(e2, c);
  }
}

// Steps A: the database's and window source's geometry taken over; true when it changed.
bool Adopt(sDerivedDef& d, cHistogramSignal& h, const cScopeSignal& db, int32_t kind) {
  const uint32_t v = d.verticalChange[kDatabaseSignalId], hz = d.horizontalChange[kDatabaseSignalId];
  const int32_t w = g_HistogramWindow.source;
  bool changed = false;
  // A new definition must not inherit cells or a window source from an earlier one, so the
  // remembered state of this kind is dropped first.
  if (d.isNew) {
    g_cache[kind - kVerticalKind] = sWindowCells();
    if (kind == kVerticalKind) g_adoptedSource = INT_MAX;
  }
  if (kind == kVerticalKind) {
    // The vertical histogram's bins lie along the database's vertical axis, so the database's
    // vertical changes become horizontal changes here.
    if ((v & (kWaveHistGeometry | kWaveHistScaleOther)) || w != g_adoptedSource ||
        (d.scaleFlags & kScaleHorizontalRequest) || d.isNew) {
      // Only the bin width is known at this point. Origin and last index depend on the window, so
      // the old values are written back until AccumulateWaveformHistogram sets them.
      SetSampleGeometry(h, db.GetVerticalIncrement(kWaveHistCur), h.GetSampleOrigin(kWaveHistCur),
                        h.GetLastIndex(kWaveHistCur));
      h.SetBandwidthLimits(db.GetBandwidthLimits(kWaveHistCur), kWaveHistCur);
      h.SetRecordBandwidth(db.GetRecordBandwidth());
      RestartHistogramCounters(d, h);
      sWindowGeometry g;
      if ((d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) && IsWindowSource(w) &&
          WindowGeometryOf(w, &g)) {
        const cScopeSignal* s = MathSignal(w);
        // The span is the screen height in vertical units, and the start is its lower edge. Rows 0
        // to 200 with valuePerRow -0.05 give a span of 10; with a vertical span of 10 about centre
        // 0 the start is -5.
        SetHorizontalAxis(h, -(g.bottom - g.top) * g.valuePerRow,
                          g.verticalCentre - g.verticalSpan * 0.5, s->GetVerticalExponent1(kWaveHistCur),
                          s->GetVerticalExponent2(kWaveHistCur));
        // Recorded only once the axis has really been taken from this source. Until then a new
        // source keeps failing the comparison above and is tried again at the next evaluation.
        g_adoptedSource = w;
      }
      RaiseHorizontalBits(h, kWaveHistGeometry);
      h.SetVerticalChangeBitsOr(kWaveHistGeometry, kWaveHistCur);
      changed = true;
    }
    if ((v & kWaveHistLabels) || d.isNew) {
      h.SetHorizontalUnits(db.GetVerticalUnits(kWaveHistCur), kWaveHistCur);
      CopyLabels(h, db);
      RaiseHorizontalBits(h, kWaveHistLabels);
      h.SetVerticalChangeBitsOr(kWaveHistLabels, kWaveHistCur);
    }
    // A change of the database's time axis leaves the bin width alone but makes the counts
    // collected so far meaningless, hence the restart without a new axis.
    if ((hz & kWaveHistGeometry) || d.isNew) {
      RestartHistogramCounters(d, h);
      RaiseHorizontalBits(h, kWaveHistGeometry);
    }
  } else {
    // For the horizontal histogram the bins lie along time, so the roles swap: the time axis
    // supplies the bin width, and a vertical change only restarts the counters and refreshes the
    // bandwidth.
    if ((hz & kWaveHistGeometry) || (d.scaleFlags & kScaleHorizontalRequest) || d.isNew) {
      const int32_t e = db.GetHorizontalExponent1(kWaveHistCur);
      SetSampleGeometry(h, db.GetSampleInterval(kWaveHistCur), h.GetSampleOrigin(kWaveHistCur),
                        h.GetLastIndex(kWaveHistCur));
      if (d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto))
        SetHorizontalAxis(h, db.GetHorizontalSpan(kWaveHistCur), db.GetHorizontalStart(kWaveHistCur), e, e);
      RestartHistogramCounters(d, h);
      RaiseHorizontalBits(h, kWaveHistGeometry);
      changed = true;
    }
    if ((hz & kWaveHistLabels) || d.isNew) {
      h.SetHorizontalUnits(db.GetHorizontalUnits(kWaveHistCur), kWaveHistCur);
      RaiseHorizontalBits(h, kWaveHistLabels);
    }
    if ((v & kWaveHistGeometry) || d.isNew) {
      RestartHistogramCounters(d, h);
      h.SetVerticalChangeBitsOr(kWaveHistGeometry, kWaveHistCur);
      h.SetBandwidthLimits(db.GetBandwidthLimits(kWaveHistCur), kWaveHistCur);
      h.SetRecordBandwidth(db.GetRecordBandwidth());
      changed = true;
    }
    if ((v & kWaveHistLabels) || d.isNew) {
      CopyLabels(h, db);
      RaiseHorizontalBits(h, kWaveHistLabels);
    }
  }
  if (d.isNew) {
    InitHistogramSignal(h, kind, kind);
    RestartHistogramCounters(d, h);
  }
  // Old flags 0x80041 and database flags 0x1C0 give 0x800C0: bit 19 is kept, the low bits are
  // cleared, and only 0x40 and 0x80 are copied.
  h.SetSignalFlags((h.GetSignalFlags(kWaveHistCur) & ~kWaveHistLowFlagBits) |
                       (db.GetSignalFlags(kWaveHistCur) & kWaveHistFollowedFlags),
                   kWaveHistCur);
  h.SetValidFlag(db.GetValidFlag());
  return changed;
}

// Returns 1 when Adopt changed the geometry, even if nothing can be counted afterwards, and 0
// otherwise.
int32_t AccumulateWaveformHistogram(sDerivedDef& d, int32_t kind) {
  cHistogramSignal* h = HistogramSignal();
  auto* db = dynamic_cast<cDatabaseSignal*>(MathSignal(kDatabaseSignalId));
  if (h == nullptr || db == nullptr) return 0;
  int32_t result = Adopt(d, *h, *db, kind) ? 1 : 0;
  // Requests are answered once and cleared on every exit after Adopt; the automatic scale flags
  // stay set for the next evaluation.
  const auto finish = [&]() {
    d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
    return result;
  };
  const int32_t w = g_HistogramWindow.source;
  sWindowGeometry g;
  // The order matters: g is filled by WindowGeometryOf, so its fields may be read only after that
  // call succeeds. The positive timePerColumn protects the division in ToColumn.
  const bool usable = IsWindowSource(w) && WindowGeometryOf(w, &g) && g.verticalRange &&
                      !(g.xy && !g.xInside) && g.timePerColumn > 0.0;
  if (db->GetAcquiredDataCount() == 0 || !usable || db->Cells() == nullptr) {
    RestartHistogramCounters(d, *h);
    return finish();
  }

  const sWindow win = WindowCells(g, kind);
  const sWindowCells& c = win.cells;
  // First and last cells are inclusive, so a window within one row still yields one bin.
  const int32_t rows = c.lastRow - c.firstRow + 1, columns = c.lastColumn - c.firstColumn + 1;
  const int32_t n = kind == kVerticalKind ? rows : columns;
  int32_t* bins = HistogramBinsFor(*h, n);
  if (bins == nullptr) {
    RestartHistogramCounters(d, *h);
    return finish();
  }
  // This completes what Adopt left open: the interval it stored is kept, while origin and last
  // index now follow the window.
  SetSampleGeometry(*h, h->GetSampleInterval(kWaveHistCur), win.origin, n - 1);

  // The database's rows count from the top; the band sums count display rows from the bottom.
  sDatabaseView view;
  view.cells = db->Cells();
  view.columns = db->Columns();
  view.rows = db->Rows();
  view.maximum = kLargestBin;
  // With 400 database rows and a window over rows 200 to 299 from the top, the band starts at
  // display row 400 - 1 - 299 = 100 and runs 100 rows upward.
  const int32_t bottomRow = view.rows - 1 - c.lastRow;
  auto* out = reinterpret_cast<uint32_t*>(bins);
  const sProfileTotals t =
      kind == kVerticalKind
          ? SumDatabaseRows(view, c.firstColumn, columns, bottomRow, rows, kEmptyBin, out)
          : SumDatabaseColumns(view, c.firstColumn, columns, bottomRow, rows, kEmptyBin, out);
  uint32_t flags = h->GetSignalFlags(kWaveHistCur) | kBinsComputed;
  if (t.flag) flags |= kSomeBinEmpty;
  h->SetSignalFlags(flags, kWaveHistCur);
  // The totals in t were taken before smoothing, so the largest bin and the sum reported below
  // describe the unsmoothed counts.
  if (kind == kHorizontalKind && g_HistogramWindow.smoothing)
    MedianSmoothHistogram(*h, n);

  // The reported peak is limited to 2^31, whereas the total is passed on unlimited.
  SetHistogramResults(*h, t.largest >= kTwoTo31 ? kTwoTo31 : t.largest, t.total);
  h->SetVerticalChangeBitsOr(kWaveHistGeometry, kWaveHistCur);
  sWindowCells& cache = g_cache[kind - kVerticalKind];
  // The moved bit is raised for a changed database geometry, a different set of cells or a new
  // definition. Limits that shift within the same cells do not raise it.
  if (((d.verticalChange[kDatabaseSignalId] | d.horizontalChange[kDatabaseSignalId]) & kWaveHistGeometry) ||
      !(cache == c) || d.isNew) {
    h->SetVerticalChangeBitsOr(kWaveHistWindowMoved, kWaveHistCur);
    cache = c;
  }
  CountHistogramUpdate(d, *h, t.total);
  return finish();
}

}  // namespace

int32_t AccumulateVertHistogram(sDerivedDef& d) {
  return AccumulateWaveformHistogram(d, kVerticalKind);
}

int32_t AccumulateHorzHistogram(sDerivedDef& d) {
  return AccumulateWaveformHistogram(d, kHorizontalKind);
}
