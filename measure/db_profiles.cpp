#include "measure/db_profiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/contract.h"
#include "measure/db_neighbours.h"
#include "measure/histogram_results.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"

sProfileBuffer g_ProfileBuffer;

namespace {

cContract<cDatabaseAnalysisNeighbours> g_dbProfilesNeighbours;
// The points fetched from a display at once while accumulating.
constexpr int32_t kDbPointBatch = 512;

// The cells a batch of points is counted into, and the largest count so far.
struct sDbHitCells {
  uint32_t* cells = nullptr;
  int32_t columns = 0, rows = 0;
  uint32_t maximum = 0;
  uint32_t top = 0;
};

// The cell of a display point: a point right of the grid falls in the spare column; one above,
// below or left of it has none (-1).
inline int64_t DbCellOfPoint(int32_t x, int32_t y, int32_t columns, int32_t rows) {
  if (x < 0 || static_cast<uint32_t>(y) >= static_cast<uint32_t>(rows)) return -1;
  return static_cast<int64_t>(std::min(x, columns)) * rows + y;
}

// One hit for each point of the batch that has a cell, a cell at the maximum keeping it. Returns
// the points counted. A trace drawn with more points than columns repeats a point several times
// in a row: such a run is spotted on the point itself, before its cell is worked out, and counted
// at once, so that its cell is read and written once rather than once a point.
int32_t CountDbHits(sDbHitCells& d, const sPlotPoint* points, int32_t n) {
  int32_t counted = 0;
  uint32_t top = d.top;
  int64_t runCell = -1;
  uint32_t run = 0;
  // No point is (-1, -1): it has no cell, so it can stand for "no run".
  sPlotPoint last{-1, -1};
  auto addRun = [&d, &top, &counted](int64_t cell, uint32_t hits) {
    uint32_t count = d.cells[cell];
    if (count < d.maximum)
      count = static_cast<uint32_t>(
          std::min<uint64_t>(uint64_t{count} + hits, uint64_t{d.maximum}));
    d.cells[cell] = count;
    top = std::max(top, count);
    counted += static_cast<int32_t>(hits);
  };
  for (int32_t i = 0; i < n; ++i) {
    const sPlotPoint p = points[i];
    if (((p.column ^ last.column) | (p.row ^ last.row)) == 0) {
      run += run != 0 ? 1 : 0;
      continue;
    }
    last = p;
    if (run != 0) addRun(runCell, run);
    runCell = DbCellOfPoint(p.column, p.row, d.columns, d.rows);
    run = runCell < 0 ? 0 : 1;
  }
  if (run != 0) addRun(runCell, run);
  d.top = top;
  return counted;
}

// The region words of a batch's cells added to the region counters. Returns the points that
// have a cell.
int32_t CountRegionBits(const std::vector<uint16_t>& map, int32_t columns, int32_t rows,
                        cDatabaseSignal::sRegionCounters& counters, const sPlotPoint* points,
                        int32_t n, int32_t* firstHit) {
  int32_t visited = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t cell = DbCellOfPoint(points[i].column, points[i].row, columns, rows);
    if (cell < 0) continue;
    ++visited;
    const uint16_t regions = static_cast<size_t>(cell) < map.size() ? map[cell] : 0;
    if (regions == 0) continue;
    if (*firstHit < 0) *firstHit = points[i].column;
    ++counters.total;
    for (uint32_t bits = regions; bits != 0; bits &= bits - 1)
      ++counters.region[std::countr_zero(bits)];
  }
  return visited;
}

// Walks every display point of `source` in batches.
template <class F>
void ForEachPointBatch(cSignalDisplay* display, F&& batch) {
  display->RestartPoints();
  sPlotPoint points[kDbPointBatch];
  for (int32_t n = 0; (n = display->NextPoints(points, kDbPointBatch)) > 0;) batch(points, n);
}

// The source's display and the database, or false when either is missing.
bool SourceAndDatabase(int32_t source, cSignalDisplay** display, cDatabaseSignal** db) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  *db = g_pSignalMgr ? g_pSignalMgr->Database() : nullptr;
  *display = s != nullptr ? s->GetDisplay() : nullptr;
  return *display != nullptr && *db != nullptr && (*db)->Cells() != nullptr;
}

}  // namespace

cDatabaseAnalysisNeighbours& DatabaseAnalysisNeighbours() { return g_dbProfilesNeighbours.Get(); }
void InstallDatabaseAnalysisNeighbours(std::unique_ptr<cDatabaseAnalysisNeighbours> impl) {
  g_dbProfilesNeighbours.Install(std::move(impl));
}

sDatabaseView DatabaseViewOf(const cScopeSignal* signal) {
  sDatabaseView v;
  const auto* db = dynamic_cast<const cDatabaseSignal*>(signal);
  if (db == nullptr || db->Cells() == nullptr) return v;
  v.cells = db->Cells();
  v.columns = db->Columns();
  v.rows = db->Rows();
  v.maximum = static_cast<uint32_t>(MeasCodesOf(signal).highestValid);
  return v;
}

int32_t AccumulateDatabaseHits(int32_t source, uint32_t* largest) {
  cSignalDisplay* display = nullptr;
  cDatabaseSignal* db = nullptr;
  if (!SourceAndDatabase(source, &display, &db)) return 0;
  sDbHitCells target;
  target.cells = db->Cells();
  target.columns = db->Columns();
  target.rows = db->Rows();
  target.maximum = static_cast<uint32_t>(MeasCodesOf(db).highestValid);
  target.top = *largest;
  int32_t points = 0;
  ForEachPointBatch(display, [&](const sPlotPoint* batch, int32_t n) {
    points += CountDbHits(target, batch, n);
  });
  *largest = target.top;
  return points;
}

int32_t TallyRegionMaskBits(int32_t source, int32_t* firstHit) {
  int32_t first = -1;
  if (firstHit != nullptr) *firstHit = -1;
  cSignalDisplay* display = nullptr;
  cDatabaseSignal* db = nullptr;
  if (!SourceAndDatabase(source, &display, &db)) return 0;
  const std::vector<uint16_t>& map = std::as_const(*db).RegionMap();
  if (!db->RegionsWritten() || map.empty()) return 0;
  const int32_t columns = db->Columns(), rows = db->Rows();
  cDatabaseSignal::sRegionCounters& counters = db->RegionCounters();
  int32_t visited = 0;
  ForEachPointBatch(display, [&](const sPlotPoint* batch, int32_t n) {
    visited += CountRegionBits(map, columns, rows, counters, batch, n, &first);
  });
  if (firstHit != nullptr) *firstHit = first;
  return visited;
}

int32_t ComputeDatabasePeak(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  const cScopeSignal* s =
      instance != nullptr && g_pSignalMgr ? g_pSignalMgr->Signal(instance->source) : nullptr;
  const auto* db = dynamic_cast<const cDatabaseSignal*>(s);
  const uint32_t peak = db != nullptr ? db->LargestCount() : 0;
  *value = peak;
  *status = peak > 0 ? kMeasValid : kMeasNoDataInWindow;
  return 0;
}

int32_t DatabaseHistogramStatistics(const sMeasKernelInstance& in, int32_t* status, double*,
                                    int32_t) {
  sMeasScratch& m = g_MeasScratch;
  *status = kMeasWaitingForPartner;
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(in.source) : nullptr;
  const sDatabaseView db = DatabaseViewOf(s);
  m.censusStatus = db.Valid() ? kMeasValid : kMeasNoDataInWindow;
  if (m.censusStatus != kMeasValid) return 0;
  int32_t channel = 0;
  if (DatabaseAnalysisNeighbours().DatabaseChannels(&channel) != 1) {
    m.censusStatus = 33;
    return 0;
  }
  const auto* database = dynamic_cast<const cDatabaseSignal*>(s);
  if (static_cast<int64_t>(database->LargestCount()) < g_DatabaseMinimumHits) {
    m.censusStatus = kMeasNoResultYet;
    return 0;
  }
  sProfileBuffer& p = g_ProfileBuffer;
  std::memset(p.counts, 0, sizeof p.counts);
  p.source = in.source;
  const int32_t n = std::min(db.rows, kProfileCapacity);
  const sProfileTotals t = SumDatabaseRows(db, 0, db.columns, 0, n, 0, p.counts);
  g_HistogramResults.totalHits = static_cast<float>(t.total);
  g_HistogramResults.peak = static_cast<int32_t>(t.largest);
  if (t.total == 0.0) m.censusStatus = kMeasNoDataInWindow;
  return 0;
}

void ScaleDatabase(cDatabaseSignal& database, double factor) {
  uint32_t* cells = database.Cells();
  if (cells == nullptr) return;
  const int64_t n = static_cast<int64_t>(database.Columns()) * database.Rows();
  const double top = 4294967295.0;
  uint32_t largest = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double v = std::clamp(std::trunc(cells[i] * factor), 0.0, top);
    cells[i] = static_cast<uint32_t>(v);
    largest = std::max(largest, cells[i]);
  }
  database.SetLargestCount(largest);
}

