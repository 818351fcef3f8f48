// Waveform statistic kernels: the routines that reduce the samples of a signal's measurement range
// to one number. The extreme codes and voltages ("MeasMinMax", "V min", "V max", "V p-p"), the
// times of the extremes ("T max", "T min") and the sum results ("V avg", "Area", the rms forms and
// their per-cycle variants).
//
// They cooperate through one scratch record, in the order the evaluation runs a signal's list:
// the code census ("MeasHist") fills the census and sets the clip flags of the signal, and the
// census fill stores the raw extreme codes; "MeasMinMax" turns census and flags into the statuses
// and edge values of the minimum and maximum; "V min" and "V max" look at the samples only when
// their status is 0 or 1; the others reuse the statuses and the raw codes.
//
// Every compute routine has the measurement compute form (instance, status out, value out,
// new-data flags) and returns the changed word, always 0 here. A status below 4 carries a value:
// 0 valid, 1 resting on an uncertain top, base or cycle, 2 data continues below the screen (the
// value is the lower edge), 3 above (the upper edge). 6 no maximum, 7 no minimum found, 17 no
// result yet, 20 clipped at the top or no data in the window, 21 clipped at the bottom, 22 both,
// 23 no valid sample, 24 no data in the window.
//
// The sources are signal ids; a kernel reads the source's current context (its data format, time
// and value scale, kind, state flags) and the window state of that context (measurement range,
// code shift, y window codes).
#pragma once
#include <cstdint>

// Measurement statuses used by the kernels.
constexpr int32_t kMeasValid = 0;
constexpr int32_t kMeasUncertain = 1;
constexpr int32_t kMeasBelowScreen = 2;
constexpr int32_t kMeasAboveScreen = 3;
constexpr int32_t kMeasNoData = 4;
constexpr int32_t kMeasNoMaximum = 6;
constexpr int32_t kMeasNoMinimum = 7;
constexpr int32_t kMeasNoResultYet = 17;
constexpr int32_t kMeasClippedHigh = 20;
constexpr int32_t kMeasClippedLow = 21;
constexpr int32_t kMeasClippedBoth = 22;
constexpr int32_t kMeasNoValidSample = 23;
constexpr int32_t kMeasNoDataInWindow = 24;
constexpr int32_t kMeasWaitingForPartner = -3;

// The code census the kernels fill and read: one count per code from -32768 up (index = code
// after the code shift + 32768).
constexpr int32_t kCodeCensusSize = 131072;
constexpr int32_t kCodeCensusZero = 32768;

// A span of census bins by shifted code, inclusive (first above last: none).
struct sBinSpan {
  int32_t first = 1;
  int32_t last = 0;
  bool Empty() const { return first > last; }
  void Widen(const sBinSpan& other);
};

// What a kernel reads of the measurement instance it computes for.
struct sMeasKernelInstance {
  int32_t source = 0;         // signal id
  int32_t markersLinked = 0;  // the instance has markers: the kernel fills the marker request
  void* owner = nullptr;      // the caller's own instance, handed on to the one-cycle finder
};

// The results the kernels share during one signal's evaluation.
struct sMeasScratch {
  int32_t censusStatus = 4;
  int32_t vMinStatus = 4;
  int32_t vMaxStatus = 4;
  int32_t rawMinCode = 0;
  int32_t rawMinCodeCopy = 0;  // read by the time-at-level routine
  int32_t rawMaxCode = 0;
  int32_t rawMaxCodeCopy = 0;
  float vMin = 0.0f;  // volts, single precision
  float vMinCopy = 0.0f;
  float vMax = 0.0f;
  float vMaxCopy = 0.0f;
  // The code census (kCodeCensusSize counts) that the census fill adds to and "MeasMinMax" reads;
  // set by the census's owner. Null: the fill adds nothing and the census reads as empty.
  int32_t* census = nullptr;
  // The bins the last census fill added to.
  sBinSpan censusFilled;
  // The census owner's account of the bins of `census` that may hold counts (every other bin is
  // 0), so that "MeasMinMax" reads those alone: it holds while `census` is the table it names.
  // Unset, or naming another table: any bin may hold a count.
  struct sCensusBound {
    const int32_t* census = nullptr;
    const sBinSpan* occupied = nullptr;
  } censusBound;
  // Set by the census's owner for a fill it will ask for again on an unchanged record (a
  // one-shot measurement): the fill keeps itself (measure/kept_census_fill.h).
  bool keepFill = false;
  // The raw extremes the census fill found in this pass (cleared when a pass starts): "V min" and
  // "V max" over the same range take them rather than walk the record again.
  struct sFilledExtremes {
    bool valid = false;
    int32_t source = 0, first = 0, last = 0;
    int32_t minCode = 0, maxCode = 0;
  } filledExtremes;
};
extern sMeasScratch g_MeasScratch;

// Request bits of the marker request.
constexpr int32_t kMarkerTimesValid = 1;
constexpr int32_t kMarkerLevelsValid = 2;

// The marker positions the current measurement asks for (when its instance has markers).
struct sMarkerRequest {
  double time1 = 0.0;
  double time2 = 0.0;
  float level1 = 0.0f;
  float level2 = 0.0f;
  int32_t request = 0;
  int32_t xStatus = 0;  // 0: the times are valid
  int32_t yStatus = 0;  // 0: the levels are valid
};
extern sMarkerRequest g_MarkerRequest;

// ---- compute routines ----
int32_t ComputeMeasMinMax(const sMeasKernelInstance& instance, int32_t* status, double* value,
                          int32_t newDataFlags);
int32_t ComputeVMin(const sMeasKernelInstance& instance, int32_t* status, double* value,
                    int32_t newDataFlags);
int32_t ComputeVMax(const sMeasKernelInstance& instance, int32_t* status, double* value,
                    int32_t newDataFlags);
int32_t ComputeVpp(const sMeasKernelInstance& instance, int32_t* status, double* value,
                   int32_t newDataFlags);
int32_t ComputeTMax(const sMeasKernelInstance& instance, int32_t* status, double* value,
                    int32_t newDataFlags);
int32_t ComputeTMin(const sMeasKernelInstance& instance, int32_t* status, double* value,
                    int32_t newDataFlags);
// The sum results: each dispatches its block by the source's format.
int32_t ComputeVAvg(const sMeasKernelInstance& instance, int32_t* status, double* value,
                    int32_t newDataFlags);
int32_t ComputeVAvgCycle(const sMeasKernelInstance& instance, int32_t* status, double* value,
                         int32_t newDataFlags);
int32_t ComputeArea(const sMeasKernelInstance& instance, int32_t* status, double* value,
                    int32_t newDataFlags);
int32_t ComputeAreaCycle(const sMeasKernelInstance& instance, int32_t* status, double* value,
                         int32_t newDataFlags);
int32_t ComputeACVrms(const sMeasKernelInstance& instance, int32_t* status, double* value,
                      int32_t newDataFlags);
int32_t ComputeACVrmsCycle(const sMeasKernelInstance& instance, int32_t* status, double* value,
                           int32_t newDataFlags);
int32_t ComputeDCVrms(const sMeasKernelInstance& instance, int32_t* status, double* value,
                      int32_t newDataFlags);
int32_t ComputeDCVrmsCycle(const sMeasKernelInstance& instance, int32_t* status, double* value,
                           int32_t newDataFlags);

// The raw extreme code of first..last (every step-th point); the format's no-value code when the
// source's format has no variant or the source does not exist.
int32_t SignalRawMin(int32_t id, int32_t first, int32_t last, int32_t step);
int32_t SignalRawMax(int32_t id, int32_t first, int32_t last, int32_t step);

// ---- block forms (the routines the kernel table holds) ----
using tMeasComputeFn = int32_t (*)(const sMeasKernelInstance&, int32_t*, double*, int32_t);
using tMinMaxCensusFn = void (*)(int32_t id);
using tRawExtremeFn = int32_t (*)(int32_t id, int32_t first, int32_t last, int32_t step);
// The census fill: raw minimum and maximum of first..first + count - 1 into the scratch record
// (refetched when asked), then every min/max code of the range into the census.
using tCensusFillFn = void (*)(int32_t id, int32_t first, int32_t count, int32_t refetchMin,
                               int32_t refetchMax);

// The 16- and 32-bit routines, for the table's image.
void MinMaxCensus16(int32_t id);
void MinMaxCensus32(int32_t id);
int32_t RawMin16(int32_t id, int32_t first, int32_t last, int32_t step);
int32_t RawMin32(int32_t id, int32_t first, int32_t last, int32_t step);
int32_t RawMax16(int32_t id, int32_t first, int32_t last, int32_t step);
int32_t RawMax32(int32_t id, int32_t first, int32_t last, int32_t step);
void CensusFill16(int32_t id, int32_t first, int32_t count, int32_t refetchMin, int32_t refetchMax);
int32_t TMax16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t TMax32(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t TMin16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t TMin32(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t VAvg16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t VAvgCycle16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t Area16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t AreaCycle16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ACVrms16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ACVrmsCycle16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t DCVrms16(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t DCVrmsCycle16(const sMeasKernelInstance&, int32_t*, double*, int32_t);

// ---- what the measurement algorithms supply ----
// One cycle of the source ("Period"'s search): its status and its start and end positions
// (record positions), and whether a cycle of fewer than 9 points is acceptable.
struct sOneCycle {
  int32_t status = kMeasNoResultYet;
  double start = 0.0;
  double end = 0.0;
  bool acceptsShortCycle = false;
};
using tOneCycleFinder = sOneCycle (*)(const sMeasKernelInstance& instance);
// Until the algorithms install their finder, no cycle is found (status 17, no result yet).
void InstallOneCycleFinder(tOneCycleFinder finder);  // null: the stand-in
// The cycle the installed finder gives for the instance.
sOneCycle FindOneCycle(const sMeasKernelInstance& instance);

// The routines that take over for database sources (kind 7) in "V min", "V max", "T max" and
// "T min": the times are the database's (TimeOfDatabaseMaximum and TimeOfDatabaseMinimum); the
// levels answer status 17 until their routines are installed. A null entry restores the default.
struct sKind7Routines {
  tMeasComputeFn vMin = nullptr;
  tMeasComputeFn vMax = nullptr;
  tMeasComputeFn tMax = nullptr;
  tMeasComputeFn tMin = nullptr;
};
void InstallKind7Routines(const sKind7Routines& routines);
