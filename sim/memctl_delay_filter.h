// The memory controller's fractional-delay filter: eight taps, signed 16-bit coefficients
// scaled by 32768, over the read-out's stream of samples before the scaler. Tap 3 weighs the
// sample's own value and taps 0-2 and 4-7 its neighbours, so a filter whose taps interpolate
// at a fraction d of a sample gives each sample the value the signal had d later. The sum is
// rounded to the nearest sample value (halves up).
#pragma once
#include <cstddef>
#include <cstdint>

namespace sim {

struct sDelayFilter {
  static constexpr int32_t kTaps = 8;
  static constexpr int32_t kOwnTap = 3;
  static constexpr int32_t kUnityShift = 15;  // a coefficient of 32768 passes a value whole
  int32_t taps[kTaps] = {};

  // out[i] for i below count from in[i] .. in[i + kTaps - 1] (in[i + kOwnTap] is sample i's own
  // value): the caller hands count + kTaps - 1 values.
  void Apply(const int32_t* in, size_t count, int32_t* out) const;
};

}  // namespace sim
