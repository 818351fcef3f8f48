/*
 * Range, size and angle arithmetic without state; angles stay in (-180, 180] through a single-turn
 * wrap.
 */
#include "measure/meas_utilities.h"

#include <cmath>

#include "core/signal_set.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kHalfTurn = 180.0;
constexpr double kFullTurn = 360.0;
constexpr double kQuarterTurn = 90.0;
constexpr int32_t kLastDigitalOrBusId = kFirstBus + kBusCount - 1;

// Brings an angle into (-180, 180] by one turn.
double WrapOnce(double d) {
  if (d > kHalfTurn) return d - kFullTurn;
  if (d <= -kHalfTurn) return d + kFullTurn;
  return d;
}
}  // namespace

bool IsDigitalOrBusId(int32_t id) {
  return id >= kFirstDigitalChannel && id <= kLastDigitalOrBusId;
}

int32_t RoundUpPow2(int32_t n) {
  if (n <= 1) return 1;
  // Tested before the loop, so the shift stops at 2^26 and cannot overflow. 17 gives 32.
  if (n > kLargestBufferPower / 2) return kLargestBufferPower;
  int32_t p = kSmallestBufferPower;
  while (p < n) p <<= 1;
  return p;
}

double AngleDegrees(double x, double y) {
  if (x == 0.0) return y > 0.0 ? kQuarterTurn : -kQuarterTurn;
  const double r = std::atan(y / x) * kHalfTurn / kPi;
  // atan covers only the right half plane, so points left of the axis move half a turn.
  if (x < 0.0) return y >= 0.0 ? r + kHalfTurn : r - kHalfTurn;
  return r;
}

double PhaseDifference(float a, float b, double t, double p) {
  const double theta = AngleDegrees(b, a);
  double phi = 0.0;
  if (p != 0.0 && std::isfinite(t / p)) {
    double whole = 0.0;
    phi = std::modf(t / p, &whole) * kFullTurn;
  }
  // Both terms lie in (-180, 180], so one wrap suffices: a = 1, b = 0, t / p = 1.75 gives 90 -
  // (-90) = 180.
  return WrapOnce(theta - WrapOnce(phi));
}
