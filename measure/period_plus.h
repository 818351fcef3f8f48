// Period++ and T Volt: two measurements that find their own edges instead of relying on edge
// finding. Period++ measures one period from the record's first edge, or the width of a narrow
// pulse when one of the first two intervals is under a tenth of the cycle (status -2 a positive
// pulse, -1 a negative one; the value is valid), and may average over a span of periods; it
// leaves the period in the pass state. T Volt is the time at which an edge crosses a level in
// volts, with its own thresholds set around that level for the search.
//
// Statuses: 4 coincident crossings (Period++), no parameter record or no usable vertical scale
// (T Volt); 5 no edge; 9 the level lies outside the waveform; 20, 21, 24 no usable samples
// around the crossing; threshold and crossing statuses of 4 or more are passed on.
#pragma once
#include <cstdint>

struct sMeasInstance;
struct sThresholdCodes;

constexpr int32_t kMeasStatusLevelOutside = 9;
constexpr int32_t kMeasStatusPositivePulse = -2;
constexpr int32_t kMeasStatusNegativePulse = -1;
// An interval shorter than this fraction of the two intervals is a narrow pulse.
constexpr double kNarrowPulseRatio = 0.1;
// T Volt's temporary lower and upper thresholds lie this fraction of the span around the level.
constexpr float kTimeAtVoltageBand = 0.05f;

// T Volt's whole-code thresholds around a level in code units: the middle pair on the level, the
// lower and upper pairs the band fraction of the span below and above it.
sThresholdCodes ThresholdsAroundLevel(float level, double span);

int32_t MeasPeriodPlus(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t MeasTimeAtVoltage(sMeasInstance* instance, int32_t* status, double* value,
                          uint32_t newData);
