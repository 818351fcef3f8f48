// The state the clock recovery shares with the measurements that use a recovered clock: the
// phase of the bit grid the last data TIE established (the constant-frequency recovery builds its
// clock on it) and the status of the last clock recovery, which a dependent that finds no
// recovered clock reports. The recovered times themselves are the clock instance's edges
// (measure/serial_results.h). Analyzer thread only.
#pragma once
#include <cstdint>

struct sClockPhase {
  double phase = 0.0;  // samples
  int32_t status = 4;  // 4 none, 0 valid
};
inline sClockPhase g_ClockPhase{};
inline int32_t g_LastClockRecoveryStatus = 4;

// The capacity of a recovered clock and of the per-edge arrays.
constexpr int32_t kRecoveredClockCapacity = 524288;
// Statuses of the serial data measurements.
constexpr int32_t kMeasStatusAmplitudeLow = 10;
constexpr int32_t kMeasStatusTooFewPoints = 41;
constexpr int32_t kMeasStatusNoLock = 42;
