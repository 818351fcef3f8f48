// Small routines the measurement routines, the math functions and the main window share: the
// digital-source test, the power of two that sizes a buffer, the direction of a point and the
// phase of a fitted sine against a time, all in degrees.
#pragma once
#include <cstdint>

// Signal ids 4-35 (digital channels) and 36-39 (buses); every other id, negative ones included,
// is not.
bool IsDigitalOrBusId(int32_t id);

// The largest power RoundUpPow2 answers.
constexpr int32_t kLargestBufferPower = 1 << 26;
// The smallest buffer it answers for more than one point.
constexpr int32_t kSmallestBufferPower = 16;
// 1 for n <= 1; otherwise the smallest power of two not below n, at least 16 and at most 2^26
// (larger n answer 2^26).
int32_t RoundUpPow2(int32_t n);

// The direction of (x, y) in degrees, in (-180, 180]: x = 0 gives 90 above the axis, else -90
// (the origin too); x < 0 on the axis gives 180.
double AngleDegrees(double x, double y);

// A phase in degrees, in (-180, 180]: the angle of the point (b, a) less the part of a turn that
// the time t covers of the period p (the sign of t / p kept; p of 0 covers nothing).
double PhaseDifference(float a, float b, double t, double p);
