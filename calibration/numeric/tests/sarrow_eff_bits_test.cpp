// The effective bits of a Sarrow capture: the figure of the entries in use, and no figure (no
// trap) for captures that hold none.
#include "calibration/numeric/sarrow_eff_bits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/os/crt.h"

namespace sarrow_eff_bits_test {

const double kTwoPi = 8.0 * std::atan(1.0);

// A 12-bit sine of `count` entries 1 ns apart, rounded to codes, with a wrong tail of `junk`
// entries past the count.
sSarrowCapture SineCapture(int32_t count, int32_t junk, double amplitude, double frequency) {
  sSarrowCapture c;
  c.count = count;
  for (int32_t i = 0; i < count + junk; ++i) {
    const double t = i * 1e-9;
    const int32_t code =
        i < count ? static_cast<int32_t>(std::lround(amplitude * std::sin(kTwoPi * frequency * t)))
                  : 100000;
    c.entries.push_back({t, code});
  }
  return c;
}

TEST(SarrowEffectiveBits, TheFigureOfTheEntriesInUse) {
  plat::crt::SetFloatTraps(true);
  constexpr double kFrequency = 71.2345e6;
  struct Case {
    const char* what;
    sSarrowCapture capture;
    int32_t result;
    double enob;  // of a rounded full-scale 12-bit sine: 12 bits
  };
  sSarrowCapture shortCount = SineCapture(32000, 0, 2047, kFrequency);
  shortCount.count = 3;
  sSarrowCapture flat = SineCapture(32000, 0, 0, kFrequency);
  sSarrowCapture beyond = SineCapture(32000, 0, 2047, kFrequency);
  beyond.count = 40000;  // more than it holds: only what it holds is read
  const Case cases[] = {
      {"32000 samples", SineCapture(32000, 0, 2047, kFrequency), 1, 12.0},
      {"a tail past the count", SineCapture(32000, 500, 2047, kFrequency), 1, 12.0},
      {"a count beyond the entries", beyond, 1, 12.0},
      {"fewer than four samples", shortCount, 0, 0.0},
      {"no fundamental", flat, 0, 0.0},
      {"no samples", sSarrowCapture{}, 0, 0.0},
  };
  for (const Case& c : cases) {
    float enob = -1.0f, maxNoise = -1.0f;
    EXPECT_EQ(SarrowEffectiveBits(c.capture, kFrequency, &enob, &maxNoise), c.result) << c.what;
    EXPECT_NEAR(enob, c.enob, 0.05) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(maxNoise, 0.0f) << c.what;
    }
    if (c.result == 1) {
      EXPECT_GT(maxNoise, 0.3f) << c.what << ": about half a code";
    }
  }
  plat::crt::SetFloatTraps(false);
}

}  // namespace sarrow_eff_bits_test
