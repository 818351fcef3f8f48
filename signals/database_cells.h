// The colour-grade database's cells read in bands and the histogram record's bins: the row and
// column profiles of a band of cells, and three operations on a histogram's bins (fill with the
// hole code, 3-point median, first and last occupied bin). The measurement engine and the
// histogram kinds share them.
//
// Geometry: columns x rows display cells, column-major, storage row 0 at the top, plus one spare
// column beyond the last that no profile reads. Profiles count rows from the bottom (display row
// r is storage row rows - 1 - r). A cell holds at most the database format's maximum count.
#pragma once
#include <cstdint>

class cScopeSignal;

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
