#include "measure/db_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

constexpr uint32_t kSpecialCodesFlag = 0x08;

// Sums wider than the cells, then saturates: no band can wrap the count.
struct sEntrySum {
  sProfileTotals& t;
  uint32_t maximum;
  uint32_t fill;
  void Put(uint64_t sum, bool empty, uint32_t* out) {
    if (empty || sum == 0) {
      *out = fill;
      t.flag = 1;
    } else if (sum > maximum) {
      *out = maximum;
      t.total += maximum;
    } else {
      *out = static_cast<uint32_t>(sum);
      t.total += static_cast<double>(sum);
      t.largest = std::max(t.largest, static_cast<double>(sum));
    }
  }
};

// first .. first + count - 1 clipped to 0 .. limit - 1.
void ClipBand(int32_t first, int32_t count, int32_t limit, int32_t* lo, int32_t* hi) {
  *lo = std::max(first, 0);
  *hi = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(first) + count, limit)) - 1;
}

int32_t* HistogramBins(const cScopeSignal& s, int32_t* n) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  const int32_t last = s.GetLastIndex(kContextCurrent);
  *n = 0;
  if (mgr == nullptr || last < 0) return nullptr;
  auto* bins = reinterpret_cast<int32_t*>(mgr->GetTypedBuffer(kMainRecord));
  if (bins == nullptr) return nullptr;
  // Never past the buffer the record lives in.
  *n = std::min(last + 1, mgr->GetTypedCapacity(kMainRecord) / 4);
  return bins;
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

sProfileTotals SumDatabaseRows(const sDatabaseView& db, int32_t firstColumn, int32_t columnCount,
                               int32_t bottomRow, int32_t rowCount, uint32_t fill, uint32_t* out) {
  sProfileTotals t;
  sEntrySum put{t, db.maximum, fill};
  int32_t c0 = 0, c1 = -1;
  if (db.Valid()) ClipBand(firstColumn, columnCount, db.columns, &c0, &c1);
  for (int32_t j = 0; j < rowCount; ++j) {
    const int64_t r = static_cast<int64_t>(bottomRow) + j;
    const bool inside = db.Valid() && r >= 0 && r < db.rows && c0 <= c1;
    uint64_t sum = 0;
    for (int32_t c = c0; inside && c <= c1; ++c) sum += db.At(c, static_cast<int32_t>(r));
    put.Put(sum, !inside, &out[j]);
  }
  return t;
}

sProfileTotals SumDatabaseColumns(const sDatabaseView& db, int32_t firstColumn, int32_t columnCount,
                                  int32_t bottomRow, int32_t rowCount, uint32_t fill,
                                  uint32_t* out) {
  sProfileTotals t;
  sEntrySum put{t, db.maximum, fill};
  int32_t r0 = 0, r1 = -1;
  if (db.Valid()) ClipBand(bottomRow, rowCount, db.rows, &r0, &r1);
  for (int32_t j = 0; j < columnCount; ++j) {
    const int64_t c = static_cast<int64_t>(firstColumn) + j;
    const bool inside = db.Valid() && c >= 0 && c < db.columns && r0 <= r1;
    uint64_t sum = 0;
    if (inside) {
      // Display rows r0..r1 are the storage rows rows-1-r1 .. rows-1-r0: one run in memory.
      const uint32_t* p = db.cells + c * db.rows + (db.rows - 1 - r1);
      for (int32_t k = 0; k <= r1 - r0; ++k) sum += p[k];
    }
    put.Put(sum, !inside, &out[j]);
  }
  return t;
}

int32_t AccumulateDatabaseHits(int32_t source, uint32_t* largest) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  cDatabaseSignal* db = g_pSignalMgr ? g_pSignalMgr->Database() : nullptr;
  if (s == nullptr || db == nullptr || s->GetDisplay() == nullptr) return 0;
  uint32_t* cells = db->Cells();
  if (cells == nullptr) return 0;
  const int32_t columns = db->Columns(), rows = db->Rows();
  const auto maximum = static_cast<uint32_t>(MeasCodesOf(db).highestValid);
  const std::vector<uint16_t>& map = db->RegionMap();
  cDatabaseSignal::sRegionCounters& counters = db->RegionCounters();
  cSignalDisplay* display = s->GetDisplay();
  display->RestartPoints();
  int32_t points = 0, x = 0, y = 0;
  uint32_t top = *largest;
  while (display->NextPoint(&x, &y)) {
    // Points above, below or left of the grid have no cell.
    if (x < 0 || y < 0 || y >= rows) continue;
    x = std::min(x, columns);  // right of the grid: the spare column
    const int64_t cell = static_cast<int64_t>(x) * rows + y;
    if (cells[cell] < maximum) ++cells[cell];
    top = std::max(top, cells[cell]);
    ++points;
    const uint16_t regions = static_cast<size_t>(cell) < map.size() ? map[cell] : 0;
    if (regions != 0) {
      ++counters.total;
      for (int32_t k = 0; k < cDatabaseSignal::kMaskRegions; ++k)
        if (regions & (1u << k)) ++counters.region[k];
    }
  }
  *largest = top;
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

void FillHistogramHoles(cScopeSignal& histogram) {
  int32_t n = 0;
  int32_t* bins = HistogramBins(histogram, &n);
  if (bins == nullptr) return;
  std::fill(bins, bins + n, MeasCodesOf(&histogram).noValue);
}

void MedianSmoothHistogram(cScopeSignal& histogram, int32_t n, int32_t width) {
  int32_t size = 0;
  int32_t* bins = HistogramBins(histogram, &size);
  if (bins == nullptr || width < 1 || n < width) return;
  const int32_t hole = MeasCodesOf(&histogram).noValue;
  const bool holes = (histogram.GetSignalFlags(kContextCurrent) & kSpecialCodesFlag) != 0;
  int32_t from = 1;
  if (holes)
    while (from < size && bins[from - 1] >= hole) ++from;
  const int32_t count = n + 1 - width;
  // Each bin's neighbours come from the unsmoothed record.
  const std::vector<int32_t> before(bins, bins + size);
  for (int32_t i = from; i < from + count && i + 1 < size; ++i) {
    const int32_t a = before[i - 1], b = before[i], c = before[i + 1];
    if (holes && (a >= hole || b >= hole || c >= hole)) continue;
    bins[i] = std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
}

void FindOccupiedRange(const cScopeSignal& histogram, int32_t* last, int32_t* first) {
  int32_t n = 0;
  const int32_t* bins = HistogramBins(histogram, &n);
  const int32_t hole = MeasCodesOf(&histogram).noValue;
  *first = 0;
  *last = histogram.GetLastIndex(kContextCurrent);
  auto occupied = [&](int32_t i) { return bins[i] > 0 && bins[i] != hole; };
  int32_t i = 0;
  while (bins != nullptr && i < n && !occupied(i)) ++i;
  if (bins == nullptr || i >= n) return;
  *first = i;
  int32_t j = n - 1;
  while (j > i && !occupied(j)) --j;
  *last = j;
}
