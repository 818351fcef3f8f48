/*
 * Each of the four entry points looks its source up on every call: a signal of kind 7 is measured
 * here from counts per row, and any other source goes on to a Compute routine with the same
 * arguments. The whole-record path relies on g_MeasScratch and g_ProfileBuffer having been filled
 * for this source beforehand. The cycle path finds the cycle first, then sums its own row profile
 * between the raw code limits in g_MeasScratch. Both turn a mean row into a level with LevelOfRow.
 */
#include "measure/avg_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/db_profiles.h"
#include "measure/eye_measurements.h"
#include "measure/eye_state.h"
#include "measure/marker_request.h"
#include "measure/profile_routines.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kDatabaseKind = 7;

const cScopeSignal* DatabaseSource(int32_t id) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  return s != nullptr && s->GetKind(kContextCurrent) == kDatabaseKind ? s : nullptr;
}

// The middle row, rows / 2 in whole numbers, lies at the vertical offset: with 400 rows, an
// increment of 0.01 and no offset, row 250 gives (250 - 200) * 0.01 = 0.5.
double LevelOfRow(const cScopeSignal* s, int32_t rows, double row) {
  return (row - rows / 2) * s->GetVerticalIncrement(kContextCurrent) +
         s->GetVerticalOffset(kContextCurrent);
}

// The whole record: the mean row of the statistics' profile; area over every column.
int32_t DatabaseRecord(const sMeasKernelInstance& in, const cScopeSignal* s, int32_t* status,
                       double* value, bool area) {
  if (g_MeasScratch.censusStatus >= 4) {
    *status = g_MeasScratch.censusStatus;
    return 0;
  }
  const sDatabaseView db = DatabaseViewOf(s);
  // The profile buffer is shared, so counts left by another source must not be averaged as this
  // one's.
  if (!db.Valid() || g_ProfileBuffer.source != in.source) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  double r = 0.0, dev = 0.0;
  HistogramMeanDev(g_ProfileBuffer.View(db.rows), 0, db.rows - 1, &r, &dev);
  *status = kMeasValid;
  *value = LevelOfRow(s, db.rows, r);
  if (area) *value *= db.columns * s->GetSampleInterval(kContextCurrent);
  if (in.markersLinked) MarkLevels(*value, *value);
  return 0;
}

// One cycle of a database source.
sOneCycle DatabaseCycle(const sMeasKernelInstance& in) {
  if (EyeType() == 0) return FindOneCycle(in);
  sOneCycle c;
  double period = 0.0;
  EyePeriod(in, &c.status, &period, 0);
  // EyePeriod has to run first, because the centres are read from the shared g_EyePeriod and not
  // from its arguments.
  c.start = g_EyePeriod.firstCentre;
  c.end = g_EyePeriod.lastCentre;
  return c;
}

int32_t DatabaseCycleForm(const sMeasKernelInstance& in, const cScopeSignal* s, int32_t* status,
                          double* value, bool area) {
  const sOneCycle c = DatabaseCycle(in);
  if (c.status >= 4) {
    *status = c.status;
    return 0;
  }
  *status = c.status > 0 ? kMeasUncertain : kMeasValid;
  const sDatabaseView db = DatabaseViewOf(s);
  const sMeasScratch& m = g_MeasScratch;
  const int32_t lo = std::max(m.rawMinCode, 0);
  const int32_t n = std::min(m.rawMaxCode, db.rows - 1) - lo + 1;
  // Both end columns count: 10 to 19 spans 10 columns.
  const double span = c.end - c.start + 1;
  // The comparisons on the cycle are written so that NaN fails them, and the upper bound keeps the
  // cast of the span to int32_t in range.
  if (!db.Valid() || n <= 0 || !(span >= 1.0 && span < 2147483647.0) || !(c.start >= 0)) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  const auto columns = static_cast<int32_t>(span);
  std::vector<uint32_t> profile(static_cast<size_t>(n));
  const sProfileTotals t =
      SumDatabaseRows(db, static_cast<int32_t>(c.start), columns, lo, n, 0, profile.data());
  if (t.total <= 0.0) {
    *status = kMeasNoDataInWindow;
    return 0;
  }
  double r = 0.0, dev = 0.0;
  HistogramMeanDev(profile, 0, n - 1, &r, &dev);
  *value = LevelOfRow(s, db.rows, lo + r);
  const double interval = s->GetSampleInterval(kContextCurrent);
  if (area) *value *= columns * interval;
  if (in.markersLinked) {
    const double origin = s->GetSampleOrigin(kContextCurrent);
    MarkBoth(c.start * interval + origin, c.end * interval + origin, *value, *value);
  }
  return 0;
}

}  // namespace

int32_t RecordAverage(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t f) {
  if (const cScopeSignal* s = DatabaseSource(in.source))
    return DatabaseRecord(in, s, status, value, false);
  return ComputeVAvg(in, status, value, f);
}

int32_t RecordArea(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t f) {
  if (const cScopeSignal* s = DatabaseSource(in.source))
    return DatabaseRecord(in, s, status, value, true);
  return ComputeArea(in, status, value, f);
}

int32_t CycleAverage(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t f) {
  if (const cScopeSignal* s = DatabaseSource(in.source))
    return DatabaseCycleForm(in, s, status, value, false);
  return ComputeVAvgCycle(in, status, value, f);
}

int32_t CycleArea(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t f) {
  if (const cScopeSignal* s = DatabaseSource(in.source))
    return DatabaseCycleForm(in, s, status, value, true);
  return ComputeAreaCycle(in, status, value, f);
}
