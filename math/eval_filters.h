// The low-pass and high-pass filter functions: a finite kernel built from the definition's
// constant K and the source's sample interval, convolved with the source's window. The low pass
// stretches a fixed 256-point impulse response and decimates its output; the high pass subtracts
// a sampled RC low pass from the newest sample.
#pragma once
#include <cstdint>

struct sDerivedDef;

// The kernel length L (0: no filtering; above the deepest function record: too long) with the
// kernel in the function's 32-bit buffer; the low pass sets the decimation in the definition.
int32_t BuildLowPassKernel(sDerivedDef& d, double k, double interval);
int32_t BuildHighPassKernel(sDerivedDef& d, double k, double interval);
// The kernel of the definition's function (null before one was built).
const float* FilterKernel(const sDerivedDef& d);
