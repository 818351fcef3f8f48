// The routines of the histogram and colour-grade kinds beside the operator-kind table's: the
// readiness of a database source, the eye folding of a source into the database, the merging of
// histogram bins and the recount of a histogram's totals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class cHistogramSignal;
class cScopeSignal;

// Whether a source has completed what it needs for this database update: an acquired channel its
// averaging (in equivalent time its completed record), a function the averaging of its sources.
bool IsSourceReady(int32_t source);

// Eye mode: the source drawn once per recovered clock edge, shifted so that every edge lands at
// the same screen position; the hits added, *largest following the largest cell.
int32_t FoldEdgesIntoDatabase(int32_t source, uint32_t* largest);

// Library mode of the eye: the jitter library's diagram of the middle of the source's record,
// counted into the database cells across the screen; the hits added, *largest following the
// largest cell. A recovered unit interval outside 300 to 500 ps or an amplitude below the
// minimum adds nothing and leaves no message; too few points show message 133, any other failure
// message 148 (slot 211), success removes them.
int32_t AccumulateLibraryEye(int32_t source, uint32_t* largest);
// The compliance eye of library mode: the jitter library's compliance eye of the start of the
// source's record (the compliance unit intervals of the eye settings), the traces of the
// components chosen by the component mask drawn as lines into the cells (a segment only toward a
// later column, both ends inside); with `maskCounting` every cell drawn also adds its mask-region
// bits to the region counters. The points the library flags go to the failing-edge list of
// g_EyeMaskFold and the period error (nominal less recovered unit interval) to
// g_CompliancePeriodError. Too few points and failures show the messages of the library eye.
int32_t AccumulateComplianceEye(int32_t source, uint32_t* largest, bool maskCounting);
inline double g_CompliancePeriodError = 0.0;  // seconds, for the jitter readouts
// The database column of an eye point x (unit intervals) on a screen from `left`, `span` unit
// intervals wide, over `columns` columns: a point at the right end counts in the last column; -1
// outside.
int32_t EyePointColumn(double x, double left, double span, int32_t columns);

// What the folding with the mask test running found (the mask test reads and restarts it): the
// edges drawn, those whose trace met a mask region, and the times of the first of them.
constexpr size_t kFailingEdgeListLimit = 10000;
struct sEyeMaskFold {
  int64_t foldedEdges = 0;
  int64_t failingEdges = 0;
  std::vector<double> failingTimes;  // at most kFailingEdgeListLimit
};
inline sEyeMaskFold g_EyeMaskFold;
// Eye folding with the mask test running: as FoldEdgesIntoDatabase, and every drawn edge counted
// in g_EyeMaskFold, as failing when its trace added hits in a mask region.
int32_t FoldEdgesIntoDatabaseWithMask(int32_t source, uint32_t* largest);

// Merges groups of `factor` bins of the histogram (at least 2), centred in the record; returns
// the shift of the first bin's origin in new bins (factor x 0.5 + the left pad).
double RebinHistogram(cScopeSignal& histogram, int32_t factor);

// The largest bin and the total of a histogram read back from its bins (after a copy or a load).
void RecountHistogram(cHistogramSignal& histogram);
