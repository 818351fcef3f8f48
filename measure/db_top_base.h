// Top and base of a colour-grade database source: from the lobes of its row profile (the database
// path of the standard, histogram-only and min/max methods), and inside the eye window for the
// eye measurements ("eyetopbase"). Results go to g_DatabaseTopBase and g_EyeTopBase
// (measure/eye_state.h).
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

// The database path of the top-base methods: reads the whole database's row profile (the
// database statistics' profile buffer) between the lowest and highest occupied rows of the pass
// and gives the top and base in volts. Returns 0, or 1 when the lobes reach the grid's top or
// bottom or the eye is flat (g_DatabaseTopBase.status 20, 21, 22 or 35), or the statistics'
// status of 4 or more. The engine's top-base step calls it for database sources.
int32_t DatabaseTopBase(int32_t source, float* top, float* base);

// "eyetopbase" (type 113): the eye's top and base inside the eye window, into g_EyeTopBase. The
// instance itself has no value (status -3).
int32_t ComputeEyeTopBase(const sMeasKernelInstance& instance, int32_t* status, double* value,
                          int32_t newDataFlags);
