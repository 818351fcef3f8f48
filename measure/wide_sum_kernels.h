// The sum results over 32-bit records (histogram bins and other 32-bit signals): "V avg", "Area"
// and "AC V rms" over the measurement range, the 32-bit routines of the kernel table's average,
// area and AC rms blocks. They report only 24 (no data in the window) and 23 (nothing counted);
// unlike the 16-bit routines they take no status from the extremes.
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

int32_t VAvg32(const sMeasKernelInstance& instance, int32_t* status, double* value, int32_t);
int32_t Area32(const sMeasKernelInstance& instance, int32_t* status, double* value, int32_t);
int32_t ACVrms32(const sMeasKernelInstance& instance, int32_t* status, double* value, int32_t);
