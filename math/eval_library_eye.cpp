// The library eyes of the database's eye mode: the jitter library finds the crossings of the
// source's record, recovers its bit clock and folds the samples of the middle of the record onto
// one unit interval; the points of that diagram are counted into the database cells across the
// screen's span of unit intervals. The compliance eye is the library's compliance test's eye of
// the start of the record: the traces of its components drawn as lines into the cells.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/user_messages.h"
#include "math/derived_eval.h"
#include "math/histogram_kinds.h"
#include "math/math_signals.h"
#include "math/window_geometry.h"
#include "quaver/quaver.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"

namespace library_eye {

constexpr int32_t kLibraryEyeDatabase = 53;
constexpr int32_t kEyeMessageSlot = 211;
constexpr int32_t kMessageTooFewPoints = 133, kMessageNoEdges = 148;
// Range accepted for the recovered unit interval, in the unit of the sample interval: a bit rate
// of 2.5e9 gives 4e-10 and passes. Outside it Fold ends without a message.
constexpr double kUnitIntervalLow = 3e-10, kUnitIntervalHigh = 5e-10;
constexpr int32_t kNoInterpolation = 3;
constexpr uint32_t kCellLimit = 0x1FFFFF;
constexpr sContext kLibraryEyeCur = kContextCurrent;

// kSilent leaves the message slot as it is; ReportOutcome acts on the slot for the other outcomes.
enum class eOutcome { kDone, kSilent, kTooFewPoints, kFailed };

// The source's first n points in volts; false without them.
bool RecordVolts(cScopeSignal& s, int32_t n, std::vector<double>* volts) {
  cSignalBufferMgr* m = s.GetBufferMgr();
  if (m == nullptr || n < 1) return false;
  const sSignalDataDesc* d = m->FetchType10(0, n - 1, kCountAllPoints, 1);
  // A fetch with fewer than n points counts as a failure, so the loop below cannot read past the
  // codes.
  if (d == nullptr || d->data == nullptr || d->count < n) return false;
  const auto* codes = static_cast<const int16_t*>(d->data);
  const double increment = s.GetVerticalIncrement(kLibraryEyeCur);
  const double offset = s.GetVerticalOffset(kLibraryEyeCur);
  volts->resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) (*volts)[static_cast<size_t>(k)] = codes[k] * increment + offset;
  return true;
}

// One hit in cell (column, row) with the cells' saturation.
void Hit(cDatabaseSignal& db, int32_t column, int32_t row, uint32_t* largest) {
  // Cells lie column by column, Rows() of them to a column. No bounds are tested here, so callers
  // must pass a cell inside the grid, as EyeCell delivers.
  uint32_t& c = db.Cells()[static_cast<int64_t>(column) * db.Rows() + row];
  if (c < kCellLimit) ++c;
  *largest = std::max(*largest, c);
}

// The screen in unit intervals of `ui`: from `left` to `right` + 1, `span` wide, and the eye
// limits it asks of the library.
struct sEyeScreen {
  double span = 0.0, left = 0.0, right = 0.0;
};
// A screen 1.2 ns wide starting at -0.6 ns, with a unit interval of 0.4 ns, gives span 3, centre 0
// and h 1. So left is -1 and right is 1, and the screen runs from -1 to 2 unit intervals.
sEyeScreen ScreenOf(const sWindowGeometry& g, double ui) {
  sEyeScreen sc;
  sc.span = g.horizontalSpan / ui;
  const double centre = (g.horizontalPosition + g.horizontalSpan * 0.5) / ui;
  const double h = (sc.span - 1.0) * 0.5;
  sc.left = centre - h;
  sc.right = h + centre;
  return sc;
}

// The cell of an eye point (x unit intervals, y in the source's unit); false off the cells.
bool EyeCell(const sWindowGeometry& g, const sEyeScreen& sc, const cDatabaseSignal& db, double x,
             double y, int32_t* column, int32_t* row) {
  // Turns away a row height that is zero or not a number before it is divided by.
  if (!(g.valuePerRow != 0.0)) return false;
  *column = EyePointColumn(std::clamp(x, sc.left, sc.right + 1.0), sc.left, sc.span, db.Columns());
  // Points beyond the left or right edge were clamped into the outer columns, whereas points above
  // or below the rows are dropped. The negated comparison also drops a row that is not a number.
  const double r = (y - g.verticalCentre) / g.valuePerRow + g.centreRow;
  if (*column < 0 || *column >= db.Columns() || !(r >= 0.0) || r >= db.Rows()) return false;
  *row = static_cast<int32_t>(r);
  return true;
}

// The outcome of a failed library call.
eOutcome Failure(int32_t status) {
  // Too few points is kept apart because its message names a point count. Callers also come here
  // with a successful status but an unusable result, which then counts as kFailed.
  return status == kQuaverTooFewPoints ? eOutcome::kTooFewPoints : eOutcome::kFailed;
}

// A line from one cell to a cell in a later column, one hit a cell it passes; with `regions`
// each cell also adds its mask-region bits to the region counters.
int32_t DrawSegment(cDatabaseSignal& db, int32_t c0, int32_t r0, int32_t c1, int32_t r1,
                    bool regions, uint32_t* largest) {
  // One step per cell along the longer direction leaves no gaps: from (10, 5) to (12, 9) there are
  // 4 steps and 5 cells. The caller must ensure c1 > c0, which keeps steps above 0 for the
  // divisions below. Both end cells are hit, so a cell where two segments meet is counted by each.
  const int32_t steps = std::max(c1 - c0, std::abs(r1 - r0));
  const std::vector<uint16_t>& map = std::as_const(db).RegionMap();
  cDatabaseSignal::sRegionCounters& counters = db.RegionCounters();
  int32_t hits = 0, lastColumn = -1, lastRow = -1;
  for (int32_t i = 0; i <= steps; ++i) {
    const auto column = static_cast<int32_t>(std::lround(c0 + double(c1 - c0) * i / steps));
    const auto row = static_cast<int32_t>(std::lround(r0 + double(r1 - r0) * i / steps));
    if (column == lastColumn && row == lastRow) continue;
    lastColumn = column;
    lastRow = row;
    Hit(db, column, row, largest);
    ++hits;
    if (!regions) continue;
    const size_t cell = static_cast<size_t>(column) * db.Rows() + row;
    const uint16_t bits = cell < map.size() ? map[cell] : 0;
    if (bits == 0) continue;
    // A cell that belongs to several regions adds one to the total, but one to each of its
    // regions' own counters.
    ++counters.total;
    for (int32_t k = 0; k < cDatabaseSignal::kMaskRegions; ++k)
      if (bits & (1u << k)) ++counters.region[k];
  }
  return hits;
}

// Each library call feeds the next: finer record, crossings, unit interval, jitter, offset,
// diagram. Cells are touched only in the last loop, so an early return leaves the database and the
// hit count unchanged.
eOutcome Fold(int32_t source, uint32_t* largest, int32_t* hits) {
  cDerivedEvalNeighbours& nb = DerivedEvalNeighbours();
  const sEyeLibrarySettings set = nb.EyeLibrarySettings();
  cScopeSignal* s = MathSignal(source);
  auto* db = dynamic_cast<cDatabaseSignal*>(MathSignal(kLibraryEyeDatabase));
  sWindowGeometry g;
  if (s == nullptr || db == nullptr || db->Cells() == nullptr || db->Columns() < 1 ||
      db->Rows() < 1 || !WindowGeometryOf(source, &g))
    return eOutcome::kFailed;
  const double dt = s->GetSampleInterval(kLibraryEyeCur);
  const double rate = set.bitRate;
  if (!(dt > 0.0) || !(rate > 0.0) || !std::isfinite(rate) || set.analyseUnitIntervals <= 0)
    return eOutcome::kFailed;
  // The points that the analysed unit intervals span: 250 of them at 8 points each make about
  // 2000. A shorter record is used as far as it goes; only one without points is refused.
  const double wanted = std::trunc(set.analyseUnitIntervals / rate / dt);
  const int32_t n = static_cast<int32_t>(
      std::min(static_cast<double>(s->GetLastIndex(kLibraryEyeCur)) + 1.0, std::max(wanted, 0.0)));
  std::vector<double> volts;
  if (!RecordVolts(*s, n, &volts)) return eOutcome::kTooFewPoints;
  const auto range = std::minmax_element(volts.begin(), volts.end());
  if (*range.second - *range.first < set.minimumAmplitude) return eOutcome::kSilent;

  cQuaverHandles handles;  // every handle the eye gets is freed
  // The record only points at the volts, so the vector must outlive the library calls.
  sQuaverRecord record{n, 0, dt, volts.data()};
  if (set.interpolation != kNoInterpolation) {
    sQuaverRecord finer;
    const int32_t st = QUAVER_INTERPOLATE_POINTS(set.interpolation, record, n, 0, n - 1,
                                                 set.interpolationFactor, &finer, handles.Next());
    if (st < 0) return Failure(st);
    record = finer;
  }
  const double interval = record.interval;
  // 1 / (rate * interval) is the number of points in a unit interval, which turns the bandwidth
  // fractions into widths in points; at 8 points, 0.25 becomes 2. The interval must be the one
  // after interpolation, since the crossings are sought in the finer record.
  const sQuaverWidthFilter filter{set.secondBandwidth / (rate * interval),
                                  set.firstBandwidth / (rate * interval), set.filterOrder,
                                  set.filterType};
  int32_t count = 0;
  const double* crossings = nullptr;
  int32_t st = QUAVER_FIND_CROSSOVERS_FILT(set.interpolation, record, set.sampleThreshold,
                                           set.crossingValue, set.crossingMethod, filter, 0,
                                           record.count - 1, &count, &crossings, handles.Next());
  if (st < 0) return Failure(st);
  double ui = 0.0;
  st = QUAVER_RECOVER_CLOCK_FROM_CROSSOVERS(set.clockRecoveryMethod, count, crossings, 0, interval,
                                            1.0 / rate, 0, count - 1, &ui);
  if (st < 0) return Failure(st);
  if (!(ui >= kUnitIntervalLow && ui <= kUnitIntervalHigh)) return eOutcome::kSilent;

  const int32_t last = record.count - 1;
  // Half the shown stretch in points: 100 unit intervals at 8 points give 400, so a record of 2000
  // points is folded from 600 to 1400. The clamps keep a longer stretch inside the record.
  const int32_t half = static_cast<int32_t>(set.showUnitIntervals * 0.5 / rate / interval);
  const int32_t from = std::clamp(record.count / 2 - half, 0, last);
  const int32_t to = std::clamp(record.count / 2 + half, 0, last);
  // i is the first crossing at or after from, and j the last at or before to. Both searches need
  // the crossings in ascending order and in points, like from and to.
  const int32_t i = static_cast<int32_t>(
      std::lower_bound(crossings, crossings + count, double(from)) - crossings);
  const int32_t j = static_cast<int32_t>(
      std::upper_bound(crossings, crossings + count, double(to)) - crossings) - 1;
  // No crossing inside the stretch leaves nothing to take the jitter from.
  if (i >= count || j < i) return eOutcome::kFailed;
  const sQuaverJitter* jitter = nullptr;
  st = QUAVER_JITTER_VALUES(count, crossings, 0, i, j, ui, interval, &jitter, handles.Next());
  if (st < 0) return Failure(st);
  double offset = 0.0;
  st = QUAVER_NORMALIZED_JITTER_OFFSET(set.normalizeMethod, jitter, i, j, &offset);
  if (st < 0) return Failure(st);

  const sEyeScreen sc = ScreenOf(g, ui);
  // The limits are counts of unit intervals to either side of the one from 0 to 1, hence the
  // changed sign: a screen from -1 to 2 asks for 1 before and 1 after, within the configured
  // limits.
  const double lower = std::clamp(-sc.left, set.lowerLimit, set.upperLimit);
  const double upper = std::clamp(sc.right, set.lowerLimit, set.upperLimit);
  // The selection uses the same codes as FoldEdges: 1 for passing, 2 for failing; other values
  // take all bits.
  const int32_t mode = set.selection == 1 ? kQuaverEyePassingBits
                       : set.selection == 2 ? kQuaverEyeFailingBits
                                            : kQuaverEyeAllBits;
  const sQuaverEyePoints* eye = nullptr;
  st = QUAVER_SINGLE_DIAGRAM(mode, record, count, crossings, ui, 0, from, to, -offset, lower, upper,
                             &eye, handles.Next());
  if (st < 0 || eye == nullptr) return Failure(st);
  for (int32_t k = 0; k < eye->count; ++k) {
    int32_t column = 0, row = 0;
    if (!EyeCell(g, sc, *db, eye->x[k], eye->y[k], &column, &row)) continue;
    Hit(*db, column, row, largest);
    ++*hits;
  }
  return eOutcome::kDone;
}

// Unlike Fold, this hands the whole chain to one library call and needs its full number of points
// from the start of the record. Cells, failing times and the period error change only after that
// call succeeded.
eOutcome FoldCompliance(int32_t source, uint32_t* largest, bool regions, int32_t* hits) {
  const sEyeLibrarySettings set = DerivedEvalNeighbours().EyeLibrarySettings();
  cScopeSignal* s = MathSignal(source);
  auto* db = dynamic_cast<cDatabaseSignal*>(MathSignal(kLibraryEyeDatabase));
  sWindowGeometry g;
  if (s == nullptr || db == nullptr || db->Cells() == nullptr || db->Columns() < 1 ||
      db->Rows() < 1 || !WindowGeometryOf(source, &g))
    return eOutcome::kFailed;
  const double dt = s->GetSampleInterval(kLibraryEyeCur);
  const double rate = set.bitRate;
  if (!(dt > 0.0) || !(rate > 0.0) || !std::isfinite(rate) || set.complianceUnitIntervals <= 0)
    return eOutcome::kFailed;
  // Adding 0.5 before truncating rounds to the nearest point, so a quotient just under 2000 still
  // asks for 2000.
  const double needed = std::trunc(set.complianceUnitIntervals / rate / dt + 0.5);
  // Written as a negated comparison so that a count that is not a number is refused as well.
  if (!(needed <= s->GetLastIndex(kLibraryEyeCur) + 1.0) || needed < 2.0)
    return eOutcome::kTooFewPoints;
  const auto n = static_cast<int32_t>(needed);
  std::vector<double> volts;
  if (!RecordVolts(*s, n, &volts)) return eOutcome::kTooFewPoints;
  const auto range = std::minmax_element(volts.begin(), volts.end());
  if (*range.second - *range.first < set.minimumAmplitude) return eOutcome::kSilent;

  sQuaverAnalysis a;
  a.bitPeriod = 1.0 / rate;
  a.jitterNormalizeMethod = set.normalizeMethod;
  a.interpMethod = set.interpolation;
  a.interpPoints = set.interpolationFactor;
  a.clockRecoveryMethod = set.clockRecoveryMethod;
  a.clockRecoveryUi = set.analyseUnitIntervals;
  a.jitterAnalysisUi = set.showUnitIntervals;
  a.complianceUi = set.complianceUnitIntervals;
  // These widths are in points of the raw record, because any interpolation is left to the library
  // through interpMethod and interpPoints.
  a.minWidth = set.secondBandwidth / (rate * dt);
  a.maxWidth = set.firstBandwidth / (rate * dt);
  a.minLimit = set.filterOrder;
  a.maxLimit = set.filterType;
  cQuaverHandles handles;
  sQuaverComplianceResult r;
  const int32_t mode = set.selection == 1 ? kQuaverEyePassingBits
                       : set.selection == 2 ? kQuaverEyeFailingBits
                                            : kQuaverEyeAllBits;
  const int32_t st = QUAVER_GENERAL_COMPLIANCE_SINGLE_EYE(
      mode, sQuaverWaveform{n, volts.data(), dt, 0}, a, &r, nullptr, nullptr, nullptr,
      handles.Next());
  if (st < 0 || !(r.unitInterval > 0.0)) return Failure(st);
  const sEyeScreen sc = ScreenOf(g, r.unitInterval);
  for (int32_t c = 0; c < kQuaverEyeComponents; ++c) {
    if (!(set.componentMask & (1u << c))) continue;
    const sQuaverEyePoints& e = r.components[c];
    for (int32_t k = 1; k < e.count; ++k) {
      int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
      // Only steps to a later column are drawn. A jump back to the left therefore leaves no line
      // across the screen, and DrawSegment gets the c1 > c0 it relies on.
      if (!EyeCell(g, sc, *db, e.x[k - 1], e.y[k - 1], &c0, &r0) ||
          !EyeCell(g, sc, *db, e.x[k], e.y[k], &c1, &r1) || c1 <= c0)
        continue;
      *hits += DrawSegment(*db, c0, r0, c1, r1, regions, largest);
    }
  }
  std::vector<double>& failing = g_EyeMaskFold.failingTimes;
  const double origin = s->GetSampleOrigin(kLibraryEyeCur);
  // Flags go by sample, so sample k is entered at k * dt + origin, the source's own time. The list
  // is shared with the edge folding and is appended to, not cleared, here; its limit holds for
  // both.
  for (int32_t k = 0; r.flags != nullptr && k < n; ++k)
    if (r.flags[k] != 0 && failing.size() < kFailingEdgeListLimit)
      failing.push_back(k * dt + origin);
  // Nominal minus recovered period, positive when the recovered one is shorter: 0.4 ns against
  // 0.399 ns gives 0.001 ns. A failed run keeps the earlier value.
  g_CompliancePeriodError = 1.0 / rate - r.unitInterval;
  return eOutcome::kDone;
}

// The messages of an eye's outcome in slot 211.
void ReportOutcome(int32_t source, eOutcome outcome) {
  switch (outcome) {
    case eOutcome::kDone: ShowUserMessage(-kEyeMessageSlot); break;
    case eOutcome::kSilent: break;
    case eOutcome::kTooFewPoints: {
      ShowUserMessage(-kEyeMessageSlot);
      const sEyeLibrarySettings set = DerivedEvalNeighbours().EyeLibrarySettings();
      const cScopeSignal* s = MathSignal(source);
      const double dt = s != nullptr ? s->GetSampleInterval(kLibraryEyeCur) : 0.0;
      // For 250 unit intervals at 8 points each the text is 2001. A missing source leaves dt at 0
      // and the quotient infinite, which the finite test below turns into 0 before the integer
      // cast.
      const double points = std::trunc(set.analyseUnitIntervals / (set.bitRate * dt)) + 1.0;
      const std::string text =
          std::to_string(static_cast<int64_t>(std::isfinite(points) ? points : 0.0));
      ShowUserMessageWith(kMessageTooFewPoints, text.c_str(), kEyeMessageSlot);
      break;
    }
    case eOutcome::kFailed: ShowUserMessageWith(kMessageNoEdges, "", kEyeMessageSlot); break;
  }
}

}  // namespace library_eye

int32_t EyePointColumn(double x, double left, double span, int32_t columns) {
  if (!(span > 0.0) || columns < 1) return -1;
  // Rounds to the nearest column: with 500 columns, left -1 and span 3, x = 0.5 gives 250. The
  // right edge x = 2 gives 500, one past the end, and is put into column 499; anything beyond
  // yields -1.
  const double c = std::trunc(columns * (x - left) / span + 0.5);
  if (!(c >= 0.0) || c > columns) return -1;
  return c == columns ? columns - 1 : static_cast<int32_t>(c);
}

// Returns the hits added, 0 when the fold ended early; largest is only ever raised, so the caller
// sets its starting value.
int32_t AccumulateLibraryEye(int32_t source, uint32_t* largest) {
  using namespace library_eye;
  int32_t hits = 0;
  ReportOutcome(source, Fold(source, largest, &hits));
  return hits;
}

// With maskCounting the drawn cells also feed the database's region counters; the failing times
// are gathered either way.
int32_t AccumulateComplianceEye(int32_t source, uint32_t* largest, bool maskCounting) {
  using namespace library_eye;
  int32_t hits = 0;
  ReportOutcome(source, FoldCompliance(source, largest, maskCounting, &hits));
  return hits;
}
