/*
 * Turns the weights of one slice's pipeline group into the rounded coefficient for a 3-bit code,
 * adding the slice offset in at most one group.
 */
#include "hardware/chips/ostrel/ostrel_cal_block.h"

namespace ostrel_cal_block {
constexpr int32_t kGroups = 4;
constexpr int32_t kBitsPerGroup = 3;
constexpr int32_t kFirstOffsetGroup = 2;
constexpr float kOffsetGroupLimit = 2048.0f;
constexpr float kRoundUp = 0.499f;
}  // namespace ostrel_cal_block

uint32_t OstrelRadixCoefficient(const float* w, float offset, int32_t g, int32_t j) {
  using namespace ostrel_cal_block;
  if (g < 0 || g >= kGroups) return 0;
  const float* gw = &w[kBitsPerGroup * g];
  float c = ((j & 1) ? gw[0] : 0.0f) + ((j & 2) ? gw[1] : 0.0f) + ((j & 4) ? gw[2] : 0.0f);
  // With the default record group 2 sums to about 1406, below 2048, so it takes the offset and the
  // break keeps group 3 from it.
  for (int32_t k = kFirstOffsetGroup; k < kGroups; ++k) {
    const float* kw = &w[kBitsPerGroup * k];
    if (offset + kw[0] + kw[1] + kw[2] < kOffsetGroupLimit) {
      if (k == g) c += offset;
      break;
    }
  }
  const float rounded = c + kRoundUp;
  return rounded > 0.0f ? static_cast<uint32_t>(rounded) : 0u;
}
