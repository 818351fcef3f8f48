// "eye peak": the time at which the hits of a colour-graded eye between its first two crossings
// are highest. The row profile between the crossings gives the eye's top and base levels (kept
// in the eye top-base record for the eye measurements that follow); the hit-weighted mean column
// of the highest row with hits gives the time. Status 4 without two valid crossings, a database
// without cells, or no hits between the crossings.
#pragma once
#include <cstdint>

struct sMeasKernelInstance;

int32_t ComputeEyePeak(const sMeasKernelInstance& instance, int32_t* status, double* value,
                       int32_t newDataFlags);
