// Edges against an ideal time grid, in jitter mode: "Clock TIE" (each clock edge's time interval
// error against an ideal clock of the given frequency, or of the frequency and phase fitted
// through the edges when none is given), "Unit Int" (the length of every bit of a serial data
// signal) and "Data rate" (its reciprocal in bits per second). Slope Both walks the edges of
// both slopes in time order.
//
// Statuses: 39 outside jitter mode; 5 too few edges, no usable unit interval or no value; 4 a
// clock frequency that is negative or not finite, a sample interval that is not above 0, no
// parameter record, or a line that cannot be fitted; 40 values but none on screen; a crossing's
// status of 4 or more is passed on (37 skips the edge).
#pragma once
#include <cstdint>

struct sMeasInstance;

// The units code that gives Clock TIE in unit intervals instead of seconds.
constexpr int32_t kTieUnitIntervals = 31;

// One interval of `samples` between successive data edges as bits of `unitInterval` samples,
// with the sample interval `dt`: how many bits it holds and the value each of them gets (its
// length in seconds, or the rate in bits per second). Unit Int gives no bits for an interval
// under half a bit; Data rate counts an interval under one sample as one sample and at least one
// bit.
struct sDataBits {
  int64_t bits = 0;
  double bitLength = 0.0;  // seconds
  double value = 0.0;
};
sDataBits UnitIntervalBits(double samples, double unitInterval, double dt);
sDataBits DataRateBits(double samples, double unitInterval, double dt);

int32_t ComputeClockTie(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);  // 153
int32_t ComputeUnitInterval(sMeasInstance* i, int32_t* status, double* value,
                            uint32_t newData);                                                // 147
int32_t ComputeDataRate(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);  // 146
