/*
 * Checks four small numeric helpers of the measurement code: a test for a range of ids, a bounded
 * rounding to powers of two, an angle in degrees and a phase difference built on such an angle.
 * Each test runs a table of inputs around the edges of its function and prints the failing input.
 * The tests share no state and can run in any order.
 */
#include "measure/meas_utilities.h"

#include <gtest/gtest.h>

#include <limits>

namespace meas_utilities_test {

// The accepted ids run from 4 to 39 without a gap.
TEST(MeasUtilities, DigitalOrBusIds) {
  const struct {
    int32_t id;
    bool expected;
  } cases[] = {{3, false}, {4, true}, {35, true}, {36, true}, {39, true}, {40, false}, {-1, false}};
  for (const auto& c : cases) EXPECT_EQ(IsDigitalOrBusId(c.id), c.expected) << c.id;
}

// Inputs up to 1 give 1, larger ones at least 16 and at most 1 << 26, so above that cap the result
// is smaller than n.
TEST(MeasUtilities, RoundUpPow2) {
  const struct {
    int32_t n, expected;
  } cases[] = {{std::numeric_limits<int32_t>::min(), 1},
               {-5, 1},
               {0, 1},
               {1, 1},
               {2, 16},
               {16, 16},
               {17, 32},
               {1000, 1024},
               {65536, 65536},
               {(1 << 20) + 1, 1 << 21},
               {(1 << 25) + 1, 1 << 26},
               {1 << 26, 1 << 26},
               {(1 << 26) + 1, 1 << 26},
               {std::numeric_limits<int32_t>::max(), 1 << 26}};
  for (const auto& c : cases) EXPECT_EQ(RoundUpPow2(c.n), c.expected) << c.n;
}

// This follows atan2(y, x) except at the origin, which gives -90 and not 0.
TEST(MeasUtilities, AngleDegrees) {
  const struct {
    double x, y, expected;
  } cases[] = {{0, 0, -90}, {0, 1, 90},   {0, -1, -90},     {1, 1, 45},
               {-1, 0, 180}, {-1, -1, -135}, {-1, 1, 135}, {1, -1, -45}};
  for (const auto& c : cases)
    EXPECT_NEAR(AngleDegrees(c.x, c.y), c.expected, 1e-12) << c.x << "," << c.y;
}

// The result is theta - phi, where phi is 360 * t / p brought into (-180, 180]: t = 0.75 gives
// 270, hence -90, and 45 + 90 = 135. In the last case -135 - 90 = -225 becomes 135 by adding 360.
TEST(MeasUtilities, PhaseDifference) {
  // theta of (b, a) = (1, 1) is 45 degrees.
  const struct {
    double t, p, expected;
  } cases[] = {
      {2.0, 2.0, 45.0},     // a whole period: the angle alone
      {0.75, 1.0, 135.0},   // phi -90
      {-0.5, 1.0, -135.0},  // phi 180 (-180 is moved to 180)
      {0.25, 1.0, -45.0},   // phi 90
      {1.0, 0.0, 45.0},     // no period: nothing to subtract
  };
  for (const auto& c : cases)
    EXPECT_NEAR(PhaseDifference(1.0f, 1.0f, c.t, c.p), c.expected, 1e-9) << c.t << "/" << c.p;
  // The result stays in (-180, 180].
  EXPECT_NEAR(PhaseDifference(0.0f, -1.0f, 0.5, 1.0), 0.0, 1e-9);  // 180 - 180
  EXPECT_NEAR(PhaseDifference(-1.0f, -1.0f, 0.25, 1.0), 135.0, 1e-9);  // -135 - 90 wraps
}

}  // namespace
