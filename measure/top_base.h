// Top, base and thresholds of a record. "MeasTopBas" finds the top and base of the record by the
// source's top-base method (standard, custom, histogram only, minimum and maximum); "MeasThrshP"
// and "MeasThrshV" turn the source's three threshold settings (fractions of the amplitude, or
// volts) into levels in code units and into whole codes rounded up and down, which the edge
// searches use as their hysteresis; "V top", "V base", "V amptd", "V upper", "V middle" and
// "V lower" report them.
//
// They run in the order of their prerequisites on one signal ("MeasHist", "MeasMinMax",
// "MeasTopBas", then one of the threshold types) and hand their results on through the pass state
// below. The minimum and maximum with their statuses are the statistic kernels' (g_MeasScratch);
// the code census read by the histogram methods is the census those kernels fill.
//
// Statuses: 1 a usable result on a weak basis (a flagged minimum or maximum, too few census bins),
// 4 no usable scale, 10 too little amplitude, 12 lower threshold below the minimum, 13 upper
// threshold above the maximum, 14 thresholds not a whole code apart, 15 and 16 custom top or base
// outside the waveform, 30 the eye top and base of a database are not available; any status of 4
// or more from the minimum and maximum is passed on.
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

// The six whole-code thresholds: each level rounded up (Hi) and down (Lo). A level exactly on a
// code has Hi = Lo.
struct sThresholdCodes {
  int32_t lowerHi = 0, lowerLo = 0;
  int32_t middleHi = 0, middleLo = 0;
  int32_t upperHi = 0, upperLo = 0;
};

// Edge slopes of the pass state.
constexpr int32_t kSlopeNone = 0;
constexpr int32_t kSlopeBoth = 1;
constexpr int32_t kSlopeRising = 2;
constexpr int32_t kSlopeFalling = 3;

// What the auxiliary types leave for their dependents during one pass on one signal.
struct sMeasPassState {
  float topVolts = 0.0f, baseVolts = 0.0f;
  int32_t topStatus = 4, baseStatus = 4;
  // The thresholds in code units of the source (database sources: shifted by half the rows).
  double lowerLevel = 0.0, middleLevel = 0.0, upperLevel = 0.0;
  sThresholdCodes codes;
  int32_t thresholdStatus = 4;
  // The direction of the first edge of the record and of the reference edge (kSlope*).
  int32_t firstEdgeSlope = kSlopeNone;
  int32_t refEdgeSlope = kSlopeNone;
  // The period the period routines found (seconds) with its status, the positions of its two
  // crossings and the level (volts; raw for digital sources) of the second.
  double periodValue = 0.0;
  int32_t periodStatus = 4;
  double periodStart = 0.0, periodEnd = 0.0;
  float periodLevel[2] = {0.0f, 0.0f};
};
extern sMeasPassState g_MeasPassState;

// Top-base methods (the source's auxDefinition setting).
constexpr int32_t kTopBaseStandard = 0;
constexpr int32_t kTopBaseCustom = 1;
constexpr int32_t kTopBaseHistogramOnly = 2;
constexpr int32_t kTopBaseMinMax = 3;

// How much fuller than the band's mean a census bin must be to count as a top or base level.
inline int32_t g_TopBasePeakFactor = 4;

// Statuses of this family.
constexpr int32_t kMeasTooLittleAmplitude = 10;
constexpr int32_t kMeasBelowMinimum = 12;
constexpr int32_t kMeasAboveMaximum = 13;
constexpr int32_t kMeasNotACodeApart = 14;
constexpr int32_t kMeasCustomTopOutside = 15;
constexpr int32_t kMeasCustomBaseOutside = 16;
constexpr int32_t kMeasNoEyeTopBase = 30;

// Whole-code rounding of a level in code units: a level within 1e-6 above a code rounds up to
// that code.
int32_t ThresholdHi(double level);
int32_t ThresholdLo(double level);

// The top and base of a database source come from its eye analysis; until that is installed a
// database has none (status 30). Returns the status and the two levels in volts.
using tEyeTopBaseFn = int32_t (*)(int32_t source, float* top, float* base);
void InstallEyeTopBase(tEyeTopBaseFn fn);  // null: the stand-in

// ---- compute routines ----
int32_t ComputeTopBase(const sMeasKernelInstance& instance, int32_t* status, double* value,
                       int32_t newDataFlags);
int32_t ComputeThresholdsPercent(const sMeasKernelInstance& instance, int32_t* status,
                                 double* value, int32_t newDataFlags);
int32_t ComputeThresholdsVolts(const sMeasKernelInstance& instance, int32_t* status, double* value,
                               int32_t newDataFlags);
int32_t MeasVTop(const sMeasKernelInstance& instance, int32_t* status, double* value,
                 int32_t newDataFlags);
int32_t MeasVBase(const sMeasKernelInstance& instance, int32_t* status, double* value,
                  int32_t newDataFlags);
int32_t MeasVAmplitude(const sMeasKernelInstance& instance, int32_t* status, double* value,
                       int32_t newDataFlags);
int32_t MeasVUpper(const sMeasKernelInstance& instance, int32_t* status, double* value,
                   int32_t newDataFlags);
int32_t MeasVMiddle(const sMeasKernelInstance& instance, int32_t* status, double* value,
                    int32_t newDataFlags);
int32_t MeasVLower(const sMeasKernelInstance& instance, int32_t* status, double* value,
                   int32_t newDataFlags);

// ---- the four methods (the kernel table's top-base block, in method order) ----
using tTopBaseMethodFn = void (*)(int32_t source);
void TopBaseStandard(int32_t source);
void TopBaseCustom(int32_t source);
void TopBaseHistogramOnly(int32_t source);
void TopBaseMinMax(int32_t source);
