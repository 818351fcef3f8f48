// The 16-bit raw codes the math computes in, and the arithmetic parameters an operator routine
// folds its sources' scales into before an iterator runs.
#pragma once
#include <cmath>
#include <cstdint>

constexpr int32_t kCodeMin = -32736;
constexpr int32_t kCodeMax = 30720;
constexpr int16_t kCodeNoData = 31232;     // 0x7A00
constexpr int16_t kCodeOverBelow = 31744;  // 0x7C00
constexpr int16_t kCodeOverAbove = 32256;  // 0x7E00
// Any code from here up is special (no data or over range).
constexpr int32_t kCodeSpecial = 31232;

inline bool IsSpecialCode(int32_t code) { return code >= kCodeSpecial; }

// y = c0 + c1 A + c2 B (+ c3 A B; divided forms use c4), band and zero codes for the divisions.
struct sArithParams {
  float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
  int32_t bandHigh = 0;
  int32_t bandLow = 0;
  int32_t zeroB = 0;  // also the constant fill selector of constant waveforms
  int32_t zeroA = 0;
};
static_assert(sizeof(sArithParams) == 36);

// A float result as a code: truncated toward zero and held to the valid codes (over range below
// or above outside them; NaN gives no data), so that no result is undefined or forges a special
// code.
inline int16_t ResultToCode(float v) {
  if (std::isnan(v)) return kCodeNoData;
  if (v <= static_cast<float>(kCodeMin - 1)) return kCodeOverBelow;
  if (v >= static_cast<float>(kCodeMax + 1)) return kCodeOverAbove;
  return static_cast<int16_t>(v);
}
