#include "signals/database_cells.h"

#include <algorithm>
#include <vector>

#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr uint32_t kSpecialCodesFlag = 0x08;
// The rows a column's band is summed in at a time.
constexpr int32_t kBandSumBlock = 64;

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

sProfileTotals SumDatabaseRows(const sDatabaseView& db, int32_t firstColumn, int32_t columnCount,
                               int32_t bottomRow, int32_t rowCount, uint32_t fill, uint32_t* out) {
  sProfileTotals t;
  sEntrySum put{t, db.maximum, fill};
  int32_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
  if (db.Valid() && rowCount > 0) {
    ClipBand(firstColumn, columnCount, db.columns, &c0, &c1);
    ClipBand(bottomRow, rowCount, db.rows, &r0, &r1);
  }
  // The band's rows inside the grid are one run of storage rows in every column: the columns are
  // walked in memory order into one sum a storage row.
  const int32_t inside = c0 <= c1 ? std::max(r1 - r0 + 1, 0) : 0;
  std::vector<uint64_t> sums(static_cast<size_t>(inside), 0);
  for (int32_t c = c0; inside > 0 && c <= c1; ++c) {
    const uint32_t* p = db.cells + static_cast<int64_t>(c) * db.rows + (db.rows - 1 - r1);
    // Whole blocks of a fixed length, which the compiler vectorises at every optimisation level,
    // then the rest.
    int32_t k = 0;
    for (; k + kBandSumBlock <= inside; k += kBandSumBlock)
      for (int32_t b = 0; b < kBandSumBlock; ++b) sums[k + b] += p[k + b];
    for (; k < inside; ++k) sums[k] += p[k];
  }
  for (int32_t j = 0; j < rowCount; ++j) {
    const int64_t r = static_cast<int64_t>(bottomRow) + j;
    const bool in = inside > 0 && r >= r0 && r <= r1;
    // Display row r is storage row rows - 1 - r, which is sums[r1 - r].
    put.Put(in ? sums[static_cast<size_t>(r1 - r)] : 0, !in, &out[j]);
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

void FillHistogramHoles(cScopeSignal& histogram) {
  int32_t n = 0;
  int32_t* bins = HistogramBins(histogram, &n);
  if (bins == nullptr) return;
  std::fill(bins, bins + n, NoDataCode(histogram.GetDataFormat(kContextCurrent)));
}

void MedianSmoothHistogram(cScopeSignal& histogram, int32_t n, int32_t width) {
  int32_t size = 0;
  int32_t* bins = HistogramBins(histogram, &size);
  if (bins == nullptr || width < 1 || n < width) return;
  const int32_t hole = NoDataCode(histogram.GetDataFormat(kContextCurrent));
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
  const int32_t hole = NoDataCode(histogram.GetDataFormat(kContextCurrent));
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
