// The colour-grade database's array routines and the histogram buffer routines: accumulating the
// display points of a source into the database with the mask-region counters, row and column
// profiles of a band of cells into the shared profile buffer, the statistics of a database source
// ("MeasHist" on the database), scaling every count, and three operations on a histogram record
// (fill with the hole code, 3-point median, first and last occupied bin).
//
// Geometry: columns x rows display cells, column-major, storage row 0 at the top, plus one spare
// column beyond the last that collects the points right of the grid and that no profile,
// statistic or scaling reads. Profiles and measurements count rows from the bottom (display row
// r is storage row rows - 1 - r). A cell holds at most the database format's maximum count.
//
// All run on the analyzer thread; the profile buffer takes no lock.
#pragma once
#include <cstdint>
#include <span>

#include "measure/statistic_kernels.h"

class cScopeSignal;
class cDatabaseSignal;

// The shared profile buffer: the source of the last database statistics and the counts.
constexpr int32_t kProfileCapacity = 32767;
struct sProfileBuffer {
  int32_t source = -1;
  uint32_t counts[kProfileCapacity] = {};
  std::span<const uint32_t> View(int32_t n) const {
    return {counts, static_cast<size_t>(n < 0 ? 0 : n > kProfileCapacity ? kProfileCapacity : n)};
  }
};
extern sProfileBuffer g_ProfileBuffer;

// The smallest largest-count with which the database statistics run (a measurement setting).
inline int32_t g_DatabaseMinimumHits = 0;

// The cells of a database and their limits.
struct sDatabaseView {
  const uint32_t* cells = nullptr;
  int32_t columns = 0;
  int32_t rows = 0;
  uint32_t maximum = 0;  // the largest count a cell (and a profile entry) may hold
  bool Valid() const { return cells != nullptr && columns > 0 && rows > 0; }
  // The count of display row r (from the bottom) in column c; no bounds test.
  uint32_t At(int32_t c, int32_t r) const {
    return cells[static_cast<int64_t>(c) * rows + (rows - 1 - r)];
  }
};
// The view of a database signal (invalid for anything else or a database without cells).
sDatabaseView DatabaseViewOf(const cScopeSignal* signal);

// What a profile reports besides its counts.
struct sProfileTotals {
  int32_t flag = 0;      // 1: some entry got the fill value (no columns or rows, or no hits)
  double largest = 0.0;  // the largest entry that was not saturated
  double total = 0.0;    // every entry summed, saturated ones as the maximum
};

// The row profile of a band: out[j] = the hits of display row bottomRow + j over the columns
// firstColumn .. firstColumn + columnCount - 1 (j = 0 .. rowCount - 1). Only cells inside the
// grid are read. An entry with no hits (or no columns) gets `fill` and raises the flag; a sum
// above the maximum is written (and totalled) as the maximum and never becomes the largest.
sProfileTotals SumDatabaseRows(const sDatabaseView& db, int32_t firstColumn, int32_t columnCount,
                               int32_t bottomRow, int32_t rowCount, uint32_t fill, uint32_t* out);
// The column profile of a band: out[j] = the hits of column firstColumn + j over the display rows
// bottomRow .. bottomRow + rowCount - 1, with the same rules.
sProfileTotals SumDatabaseColumns(const sDatabaseView& db, int32_t firstColumn, int32_t columnCount,
                                  int32_t bottomRow, int32_t rowCount, uint32_t fill,
                                  uint32_t* out);

// Adds the display points of `source` to the database: each point (column, storage row) counts
// once in its cell (columns right of the grid in the spare column; points above or below the grid
// or left of it are skipped), a cell at the maximum keeps it, and the mask-region counters count
// the points that fall in regions. Returns the points added; *largest (in: the largest count so
// far) becomes the largest cell count seen.
int32_t AccumulateDatabaseHits(int32_t source, uint32_t* largest);

// "MeasHist" on a database source: the statistics status (g_MeasScratch.censusStatus) and the
// whole database's row profile in the profile buffer, with its total and largest row in the
// histogram results. Statuses: 24 no cells or no hits, 33 the database is not fed by exactly one
// channel, 17 too few hits (the profile is left as it was).
int32_t DatabaseHistogramStatistics(const sMeasKernelInstance& instance, int32_t* status,
                                    double* value, int32_t newDataFlags);

// Multiplies every display cell by `factor` (truncated) and makes the largest count follow.
void ScaleDatabase(cDatabaseSignal& database, double factor);

// Histogram records (32-bit bins of a signal's main record).
// Writes the hole code into every bin.
void FillHistogramHoles(cScopeSignal& histogram);
// Replaces n + 1 - width bins from bin 1 by the median of each bin and its two neighbours (taken
// from the unsmoothed record); nothing when n < width. With the signal's special-codes flag set,
// leading hole bins are passed over and only triples without a hole are replaced.
void MedianSmoothHistogram(cScopeSignal& histogram, int32_t n, int32_t width = 3);
// The first and last bins whose count is above 0 and not the hole code; first 0 and last = the
// last index when there is none.
void FindOccupiedRange(const cScopeSignal& histogram, int32_t* last, int32_t* first);
