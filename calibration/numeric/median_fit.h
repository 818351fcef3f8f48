// A straight line by least absolute deviations: robust against a few wild points. Single-
// precision inputs, double results.
#pragma once
#include <cstdint>

// line = (intercept, slope), meanAbsDev the mean absolute deviation from it. 1 after a fit; 0
// with fewer than two points or all x equal (line and meanAbsDev then 0).
int32_t MedianFitLine(const float* x, const float* y, int32_t count, double* line,
                      float* meanAbsDev);
// The k-th smallest (0-based) of v[0..count-1]; v is reordered.
float SelectKth(int32_t k, float* v, int32_t count);
