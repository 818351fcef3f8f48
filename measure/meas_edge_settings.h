// The edge settings of one source of a measurement: which edge, slope and threshold level it
// measures at, a time key, and the auxiliary words some types keep. A measurement slot holds one
// record per source; the types' prepare hooks fill them and keep their defaults. The record is
// part of the stored slot table (setup files), so its layout is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr double kNoEdgeTime = 1.7976931348623157e308;  // no time key
constexpr int32_t kSlopeModeOwn = 0;

// The edge settings of one source of a measurement.
struct sMeasEdgeSettings {
  int32_t edgeNumber = 1;
  int32_t slope = 2;      // 1 both, 2 rising, 3 falling
  int32_t slopeMode = 0;  // 0: the type's own slope; 1 (a given edge), 2 (markers): `slope`
  int32_t level = 3;      // 2 lower, 3 middle, 4 upper
  double timeKey = kNoEdgeTime;
  int32_t fromReference = 0;
  int32_t auxWord1 = 0;
  int32_t auxMode = 0;  // the time-interval-error types: their clock mode 0, 1 or 2
  double auxValue1 = 0.0;
  double auxValue2 = 0.0;
};
static_assert(sizeof(sMeasEdgeSettings) == 56);
static_assert(offsetof(sMeasEdgeSettings, timeKey) == 16);
static_assert(offsetof(sMeasEdgeSettings, auxValue1) == 40);
