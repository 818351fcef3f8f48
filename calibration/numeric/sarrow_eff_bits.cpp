/*
 * Splits a capture's entries into separate time and code arrays, has EffectiveBitsOfSamples work
 * out the figures in double, and narrows them to float.
 */
#include "calibration/numeric/sarrow_eff_bits.h"

#include <algorithm>

#include "calibration/numeric/harmonic_fit.h"

int32_t SarrowEffectiveBits(const sSarrowCapture& capture, double frequency, float* enob,
                            float* maxNoise) {
  if (enob) *enob = 0.0f;
  if (maxNoise) *maxNoise = 0.0f;
  // Clamping a negative count to 0 before the cast keeps it from turning into a huge size; a count
  // of 10 with 4 entries reads 4.
  const size_t n = std::min(static_cast<size_t>(std::max(capture.count, 0)),
                            capture.entries.size());
  std::vector<double> times(n), codes(n);
  for (size_t i = 0; i < n; ++i) {
    times[i] = capture.entries[i].time;
    codes[i] = static_cast<double>(capture.entries[i].code);
  }
  sEffBitsResult r;
  if (!EffectiveBitsOfSamples(times.data(), codes.data(), static_cast<int32_t>(n), frequency, &r))
    return 0;
  if (enob) *enob = static_cast<float>(r.enob);
  if (maxNoise) *maxNoise = static_cast<float>(r.maxNoise);
  return 1;
}
