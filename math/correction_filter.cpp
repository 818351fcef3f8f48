/*
 * Computes a decimated dot product of taps and 16-bit samples, only where the full span of taps
 * fits in the record.
 */
#include "math/correction_filter.h"

#include <cstddef>
#include <vector>

int32_t FirFilter(int32_t count, const int16_t* samples, float* out, const float* taps,
                  int32_t tapCount, int32_t step, int32_t decimation) {
  if (count <= 0 || !samples || !out || !taps || tapCount < 1 || step < 1 || decimation < 1)
    return 0;
  const int32_t span = (tapCount - 1) * step;
  if (span >= count) return 0;
  // The samples once as floats, so that each output is a plain float dot product.
  thread_local std::vector<float> x;
  x.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) x[i] = samples[i];
  // With 10 samples, a span of 4 and decimation 2 this is 5 / 2 + 1 = 3: outputs start at samples
  // 0, 2 and 4, and the last reads up to sample 8.
  const int32_t outputs = (count - 1 - span) / decimation + 1;
  for (int32_t j = 0; j < outputs; ++j) {
    const float* xj = x.data() + static_cast<size_t>(j) * decimation;
    float sum = 0.0f;
    if (step == 1) {
      for (int32_t k = 0; k < tapCount; ++k) sum += taps[k] * xj[k];
    } else {
      for (int32_t k = 0; k < tapCount; ++k) sum += taps[k] * xj[static_cast<size_t>(k) * step];
    }
    out[j] = sum;
  }
  return outputs;
}
