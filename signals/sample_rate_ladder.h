// The ladder of sample rates every acquisition runs at: 56 rates in samples per second (index
// 0-55, single precision) and the matching intervals (1 / rate, seconds, double). Both are
// process-wide constants.
#pragma once
#include <cstdint>

constexpr int32_t kRateLadderCount = 56;

// Entry i of the rate ladder; indexes outside 0-55 give the nearest end.
float RateLadderAt(int32_t i);
// Entry i of the interval ladder (1 / rate); indexes outside 0-55 give the nearest end.
double IntervalLadderAt(int32_t i);
