#include "measure/db_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/contract.h"
#include "measure/db_neighbours.h"
#include "measure/histogram_results.h"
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
  const std::vector<uint16_t>* map = nullptr;
  cDatabaseSignal::sRegionCounters* counters = nullptr;
  uint32_t top = 0;
};

// One hit for each point of the batch that has a cell (a point right of the grid in the spare
// column; above, below or left of it none), a cell at the maximum keeping it; with kRegions the
// mask-region counters count the points in regions. Returns the points counted. A trace drawn
// with more points than columns puts runs of points into one cell: a run is counted at once, so
// that its cell is read and written once rather than once a point.
template <bool kRegions>
int32_t CountDbHits(sDbHitCells& d, const int32_t* xs, const int32_t* ys, int32_t n) {
  constexpr int64_t kNoCell = -1;
  int32_t points = 0;
  uint32_t top = d.top;
  int64_t runCell = kNoCell;
  uint32_t run = 0;
  auto addRun = [&d, &top](int64_t cell, uint32_t hits) {
    uint32_t count = d.cells[cell];
    if (count < d.maximum)
      count = static_cast<uint32_t>(
          std::min<uint64_t>(uint64_t{count} + hits, uint64_t{d.maximum}));
    d.cells[cell] = count;
    top = std::max(top, count);
    if constexpr (kRegions) {
      const uint16_t regions = static_cast<size_t>(cell) < d.map->size() ? (*d.map)[cell] : 0;
      if (regions != 0) {
        d.counters->total += hits;
        for (int32_t k = 0; k < cDatabaseSignal::kMaskRegions; ++k)
          if (regions & (1u << k)) d.counters->region[k] += hits;
      }
    }
  };
  for (int32_t i = 0; i < n; ++i) {
    if (xs[i] < 0 || static_cast<uint32_t>(ys[i]) >= static_cast<uint32_t>(d.rows)) continue;
    const int64_t cell = static_cast<int64_t>(std::min(xs[i], d.columns)) * d.rows + ys[i];
    ++points;
    if (cell == runCell) {
      ++run;
      continue;
    }
    if (run != 0) addRun(runCell, run);
    runCell = cell;
    run = 1;
  }
  if (run != 0) addRun(runCell, run);
  d.top = top;
  return points;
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
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  cDatabaseSignal* db = g_pSignalMgr ? g_pSignalMgr->Database() : nullptr;
  if (s == nullptr || db == nullptr || s->GetDisplay() == nullptr) return 0;
  sDbHitCells target;
  target.cells = db->Cells();
  if (target.cells == nullptr) return 0;
  target.columns = db->Columns();
  target.rows = db->Rows();
  target.maximum = static_cast<uint32_t>(MeasCodesOf(db).highestValid);
  target.map = &std::as_const(*db).RegionMap();
  target.counters = &db->RegionCounters();
  target.top = *largest;
  // Without a region written, no point's cell is looked up in the map.
  const bool regionsMapped = db->RegionsWritten() && !target.map->empty();
  cSignalDisplay* display = s->GetDisplay();
  display->RestartPoints();
  int32_t points = 0;
  int32_t xs[kDbPointBatch], ys[kDbPointBatch];
  for (int32_t n = 0; (n = display->NextPoints(xs, ys, kDbPointBatch)) > 0;)
    points += regionsMapped ? CountDbHits<true>(target, xs, ys, n)
                            : CountDbHits<false>(target, xs, ys, n);
  *largest = target.top;
  return points;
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

