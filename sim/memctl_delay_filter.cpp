/*
 * Slides an eight-tap window along the input, summing in 64 bits from half a unit so that the
 * final shift rounds.
 */
#include "sim/memctl_delay_filter.h"

namespace sim {

void sDelayFilter::Apply(const int32_t* in, size_t count, int32_t* out) const {
  constexpr int64_t kHalf = int64_t{1} << (kUnityShift - 1);
  for (size_t i = 0; i < count; ++i) {
    int64_t sum = kHalf;
#pragma GCC unroll 8
    for (int32_t k = 0; k < kTaps; ++k) sum += int64_t{taps[k]} * in[i + static_cast<size_t>(k)];
    out[i] = static_cast<int32_t>(sum >> kUnityShift);
  }
}

}  // namespace sim
