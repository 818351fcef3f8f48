// The code census and record completion: the hidden types every measurement list starts with.
// "MeasHist" counts the codes of the measurement range (shifted down so the range fits), records
// which special codes occur and whether the record is complete; "MeasCompl" reports how complete
// the record is in percent; "MeasEnsCnt" reports the ensemble count. Their results drive the
// signal's state flags and the readout resolution of averaged signals.
//
// One census serves the whole engine and assumes one evaluation at a time (the analyzer thread,
// or a one-shot caller while acquisition and analysis are paused).
#pragma once
#include <cstdint>

#include "measure/meas_iterators.h"
#include "measure/statistic_kernels.h"

struct sMeasInstance;
class cScopeSignal;

// Signal state flags the census reads besides those it writes (measure/meas_iterators.h).
constexpr uint32_t kStateNoPointCounts = 0x400 | 0x4000;

struct sCodeCensus {
  int32_t owner = -1;
  int32_t counts[kCodeCensusSize] = {};
  sBinSpan filled;  // the bins the census fills added to: every other count is 0
};
extern sCodeCensus g_CodeCensus;
// The count of a shifted code (0 outside the census).
int32_t CensusCount(int32_t shiftedCode);

// The per-pass flags: cleared with the census status set to 4 before a list is evaluated.
inline int32_t g_CensusRan = 0;
inline int32_t g_CompletionDecided = 0;
void ResetCensusPass();

// The code shift for a code span of the y window.
uint8_t CensusCodeShift(int32_t codeSpan);
// Lowers the resolution by the ensemble: 0 for 9 or less, 1 below 1000, else 2.
int32_t EnsembleResolutionAdjust(int32_t smallestCount);
// Completion test: complete when C >= R and the longest gap G <= trunc(1 / (R / N + 0.000001)).
bool CompletionTestPasses(int32_t required, int32_t points, int32_t complete, int32_t longestGap);

int32_t ComputeMeasHist(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeMeasCompl(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeMeasEnsCnt(sMeasInstance* instance, int32_t* status, double* value,
                          uint32_t newData);

// Smallest per-point acquisition count of the record (digital channels and buses 0).
int32_t EnsembleMinCount(const cScopeSignal& signal, int32_t count, int32_t first);

// ---- the census routines by sample format (kernel-table blocks) ----
// The state of a run or gap census, carried from one call to the next.
struct sRunCensus {
  int32_t currentRun = 0;
  int32_t longestRun = 0;
  int32_t complete = 0;  // complete (run census) or filled (gap census) points
  int32_t smallest = 0x7FFFFFFF;
  int32_t runState = 0;  // an open run continues into the next call
};
// The code census of the measured window ("MeasHist"): returns the changed word.
using tCodeCensusFn = int32_t (*)(int32_t id);
int32_t CodeCensus16(int32_t id);
int32_t CodeCensus32(int32_t id);
// Per-point acquisition counts (run census) and filled points (gap census) of first..first+count-1.
using tRunCensusFn = void (*)(int32_t id, int32_t first, int32_t count, sRunCensus* state);
void RunCensus16(int32_t id, int32_t first, int32_t count, sRunCensus* state);
void GapCensus16(int32_t id, int32_t first, int32_t count, sRunCensus* state);
// True when a point of the range is missing.
using tHoleTestFn = bool (*)(int32_t id, int32_t first, int32_t count);
bool HoleTest16(int32_t id, int32_t first, int32_t count);
// Completion by signal kind ("MeasCompl"): value in percent, status 0 or 17; returns the changed
// word. Ordinary records (kinds 0-3, 8) and histograms and databases (5-7).
using tCompletionFn = int32_t (*)(int32_t id, int32_t* status, double* value);
int32_t RecordCompletion(int32_t id, int32_t* status, double* value);
int32_t HistogramCompletion(int32_t id, int32_t* status, double* value);
