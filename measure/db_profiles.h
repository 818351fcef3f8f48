// The colour-grade database's array routines: accumulating the display points of a source into
// the database with the mask-region counters, the statistics of a database source ("MeasHist" on
// the database) into the shared profile buffer, and scaling every count. The band profiles and
// the histogram record operations they use are the signals' (signals/database_cells.h).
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
#include "signals/database_cells.h"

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

// The view of a database signal (invalid for anything else or a database without cells).
sDatabaseView DatabaseViewOf(const cScopeSignal* signal);

// Adds the display points of `source` to the database: each point (column, storage row) counts
// once in its cell (columns right of the grid in the spare column; points above or below the grid
// or left of it are skipped) and a cell at the maximum keeps it. Returns the points added;
// *largest (in: the largest count so far) becomes the largest cell count seen.
int32_t AccumulateDatabaseHits(int32_t source, uint32_t* largest);

// The mask-region tally of the points `source` adds to the database (the same cells as
// AccumulateDatabaseHits): a cell whose region word is non-zero counts once in the total and
// once for each region bit set. Nothing is counted while the database has no region written.
// Returns the cells visited. `firstHit` (when given) receives the pixel column of the first point
// that lay in a region, or -1 when none did.
int32_t TallyRegionMaskBits(int32_t source, int32_t* firstHit = nullptr);

struct sMeasInstance;
// The measurement "db peak": the largest cell count of the instance's database source; status 24
// while it is 0 or the source is no database.
int32_t ComputeDatabasePeak(sMeasInstance* instance, int32_t* status, double* value,
                            uint32_t newData);

// "MeasHist" on a database source: the statistics status (g_MeasScratch.censusStatus) and the
// whole database's row profile in the profile buffer, with its total and largest row in the
// histogram results. Statuses: 24 no cells or no hits, 33 the database is not fed by exactly one
// channel, 17 too few hits (the profile is left as it was).
int32_t DatabaseHistogramStatistics(const sMeasKernelInstance& instance, int32_t* status,
                                    double* value, int32_t newDataFlags);

// Multiplies every display cell by `factor` (truncated) and makes the largest count follow.
void ScaleDatabase(cDatabaseSignal& database, double factor);

