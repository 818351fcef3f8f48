// "V avg" and "Area", over the shown record and over one cycle. A colour-grade database source is
// measured on its row profile here; every other source goes to the routine of its sample format
// in the kernel table (the 8-bit column and the 32-bit cycle column are empty: nothing is set).
//
// Database sources: the whole-record forms read the statistics' row profile and pass its status
// of 4 or more on; the cycle forms take the cycle from the eye period (with an eye type) or the
// one-cycle finder, pass a period status of 4 or more on and carry 1-3 on as 1. The area is the
// mean level times the time the columns span.
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

int32_t RecordAverage(const sMeasKernelInstance&, int32_t*, double*, int32_t);  // 56
int32_t CycleAverage(const sMeasKernelInstance&, int32_t*, double*, int32_t);   // 55
int32_t RecordArea(const sMeasKernelInstance&, int32_t*, double*, int32_t);     // 122
int32_t CycleArea(const sMeasKernelInstance&, int32_t*, double*, int32_t);      // 121
