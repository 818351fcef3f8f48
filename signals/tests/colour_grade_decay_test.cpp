/*
 * Checks the process-wide decay settings through their setters, and the conversion of seconds to
 * whole milliseconds at its limits.
 */
#include "signals/colour_grade_decay.h"

#include <gtest/gtest.h>

#include <limits>

namespace colour_grade_decay_test {

TEST(Decay, StartValuesAndSetters) {
  EXPECT_EQ(g_DecayEnabled.load(), 0);
  EXPECT_EQ(g_DecayIntervalMs.load(), 1000u);
  EXPECT_EQ(g_DecayPercentage.load(), 25);
  EXPECT_EQ(SetDecayInterval(250), 250u);
  EXPECT_EQ(g_DecayIntervalMs.load(), 250u);
  SetDecayEnabled(1);
  EXPECT_EQ(g_DecayEnabled.load(), 1);
  // The settings outlive the test, so the starting values are put back; a repeated run in the same
  // process would otherwise fail the first checks.
  SetDecayEnabled(0);
  SetDecayInterval(1000);
}

TEST(Decay, SecondsBecomeTruncatedMilliseconds) {
  struct Case {
    float seconds;
    uint32_t ms;
  };
  // 1.9999 s is 1999.9 ms and gives 1999, not 2000; negative and NaN inputs give 0, and values
  // past 32 bits stop at UINT32_MAX.
  const Case cases[] = {{0.4f, 400},
                        {0.0004f, 0},
                        {1.9999f, 1999},
                        {0.0f, 0},
                        {-2.0f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {1e12f, UINT32_MAX},
                        {std::numeric_limits<float>::infinity(), UINT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(DecayIntervalFromSeconds(c.seconds), c.ms) << c.seconds;
}

}  // namespace colour_grade_decay_test
