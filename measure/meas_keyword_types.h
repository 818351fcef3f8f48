// The measurement keyword table: the header value of every measurement keyword of the remote
// command language (":MEASure:VPP" carries 14) selects a measurement type. Values 10, 15, 22 and
// 38 belong to no keyword.
#pragma once
#include <cstdint>

inline constexpr int32_t kMeasKeywordCount = 62;

// The type of header value `value`; -1 outside the table.
int32_t MeasKeywordType(int32_t value);

// Types the remote handlers name.
inline constexpr int32_t kMeasTypeHistogramScale = 68;   // 69 on the other histogram axis
inline constexpr int32_t kMeasTypeHistogramOffset = 70;  // 71 on the other axis
inline constexpr int32_t kMeasTypeEffectiveBits = 139;
