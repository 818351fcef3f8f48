// The measurements of a histogram (a signal of 32-bit bin counts, kinds 5 vertical and 6
// horizontal): its display scale and offset, hits and peak, the mean, median and standard
// deviation of the histogrammed quantity, the share of hits within 1, 2 and 3 deviations of the
// mean, and the occupied range (min, max, p-p); and the times of the colour-grade database's
// lowest and highest occupied row.
//
// Bin i stands for the value i x sample interval + origin. Each measurement looks at the bins of
// the source's measurement window only; a window that does not show the record gives 24. The
// prerequisites hand their results on through g_HistogramResults (hits, peak, mean, deviation)
// and the minimum and maximum of g_MeasScratch. Statuses: 4 no value (unsupported kind, median
// not reached), 6/7 no hit in the database's highest/lowest occupied row, 20-23 iterator
// failures (clip bins, nothing counted), 24 no data in the window or no hits.
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

using tHistComputeFn = int32_t (*)(const sMeasKernelInstance&, int32_t*, double*, int32_t);

int32_t HistScaleLinear(const sMeasKernelInstance&, int32_t*, double*, int32_t);   // 68
int32_t HistScaleLog(const sMeasKernelInstance&, int32_t*, double*, int32_t);      // 69
int32_t HistOffsetLinear(const sMeasKernelInstance&, int32_t*, double*, int32_t);  // 70
int32_t HistOffsetLog(const sMeasKernelInstance&, int32_t*, double*, int32_t);     // 71
int32_t HistXScale(const sMeasKernelInstance&, int32_t*, double*, int32_t);        // 148
int32_t HistXPosition(const sMeasKernelInstance&, int32_t*, double*, int32_t);     // 149
int32_t HistHits(const sMeasKernelInstance&, int32_t*, double*, int32_t);          // 79
int32_t HistPeak(const sMeasKernelInstance&, int32_t*, double*, int32_t);          // 80
int32_t HistMean(const sMeasKernelInstance&, int32_t*, double*, int32_t);          // 74
int32_t HistMedian(const sMeasKernelInstance&, int32_t*, double*, int32_t);        // 73
int32_t HistStdDev(const sMeasKernelInstance&, int32_t*, double*, int32_t);        // 75
int32_t HistShare1(const sMeasKernelInstance&, int32_t*, double*, int32_t);        // 76
int32_t HistShare2(const sMeasKernelInstance&, int32_t*, double*, int32_t);        // 77
int32_t HistShare3(const sMeasKernelInstance&, int32_t*, double*, int32_t);        // 78
int32_t HistMin(const sMeasKernelInstance&, int32_t*, double*, int32_t);           // 166
int32_t HistMax(const sMeasKernelInstance&, int32_t*, double*, int32_t);           // 167
int32_t HistPeakToPeak(const sMeasKernelInstance&, int32_t*, double*, int32_t);    // 72

// Whether a signal kind is a histogram's (5 vertical, 6 horizontal).
bool IsHistogramKind(int32_t kind);
// The min/max step on a histogram source: the minimum and maximum of the scratch become the
// positions of its first and last occupied shown bin (the histogrammed quantity's range, as "Min"
// and "Max" give it), both valid; 24 when the window shows nothing or no bin is occupied.
void HistogramOccupiedRange(int32_t source);

// "V min" and "V max" on the colour-grade database: the levels of its lowest and highest occupied
// rows that the min/max step found; a status of 5 or above is passed on.
constexpr int32_t kMeasBadExtremeStatus = 5;
int32_t DatabaseVMin(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t DatabaseVMax(const sMeasKernelInstance&, int32_t*, double*, int32_t);

// "T min" and "T max" on the colour-grade database: the time of the first column holding a hit
// in the lowest (highest) occupied row; 7 (6) when that row holds none.
int32_t TimeOfDatabaseMinimum(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t TimeOfDatabaseMaximum(const sMeasKernelInstance&, int32_t*, double*, int32_t);
