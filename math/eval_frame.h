// Small pieces of the attribute frame the math evaluators share: a format's top and bottom codes,
// the units of a constant, and change bits raised in both windows.
#pragma once
#include <cstdint>

#include "core/units.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"

// The top and bottom codes of a signal's format (16-bit: 32767 and -32768).
struct sCodeRange {
  double top = 32767.0;
  double bottom = -32768.0;
  double Width() const { return top - bottom; }
  // The middle code, halved in integers.
  double Middle() const {
    return static_cast<double>(static_cast<int64_t>(Width()) / 2 + static_cast<int64_t>(bottom));
  }
};
inline sCodeRange CodeRangeOf(const cScopeSignal& s) {
  const sDataFormat* fmt = s.GetDataFormat(kContextCurrent);
  const int32_t bytes = SampleBytes(fmt);
  if (bytes == 1) return {127.0, -128.0};
  if (bytes == 4) return {2147483647.0, -2147483648.0};
  return {};
}

// Units of a constant operand ("constant" over nothing).
constexpr sUnits kConstantUnits{kUnitConstant, kUnitConstant, 1, 0};
constexpr const char* kUnknownSerial = "SERIAL?";

inline void RaiseHorizontalBits(cScopeSignal& f, uint32_t bits) {
  for (int32_t w = kContextWindow1; w <= kContextWindow2; ++w)
    f.SetHorizontalChangeBits(f.GetHorizontalChangeBits(w) | bits, w);
}

// Window 2 follows window 1 through the zoom ratios of the timebase.
inline void FollowZoom(cScopeSignal& f) { f.UpdateZoomSpan(0); }
