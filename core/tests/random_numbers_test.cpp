#include "core/random_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/os/crt.h"

namespace {

// The run-time's sequence for seed 1 begins 41, 18467, 6334, 26500, 19169.
TEST(RandomNumbersTest, ScalingFollowsTheRunTimeSequence) {
  plat::crt::Srand(1);
  EXPECT_EQ(RandomInt(100), 1);   // 41 * 100 / 32767 = 0
  EXPECT_EQ(RandomInt(100), 57);  // 56.36
  EXPECT_EQ(RandomInt(100), 20);  // 19.33
  EXPECT_DOUBLE_EQ(RandomReal(2.0), 26500 * 2.0 / 32767);
  EXPECT_EQ(RandomInt(1000000), 19169LL * 1000000 / 32767 + 1);  // no overflow for large n
}

TEST(RandomNumbersTest, TheLargestRandGivesNPlusOne) {
  // Find a seed whose first number is 32767, from the run-time's recurrence.
  uint32_t seed = 0;
  while ((((seed * 214013u + 2531011u) >> 16) & 0x7FFF) != 0x7FFF) ++seed;
  plat::crt::Srand(seed);
  EXPECT_EQ(RandomInt(10), 11);
  plat::crt::Srand(seed);
  EXPECT_DOUBLE_EQ(RandomReal(3.5), 3.5);
}

TEST(RandomNumbersTest, GaussSeedFillsOddWordsFromTheSequence) {
  sGaussGenerator g;
  GaussSeed(&g, 1);
  EXPECT_EQ(g.words[0], (41u << 17) | 1u);
  EXPECT_EQ(g.words[1], (18467u << 17) | 1u);
  EXPECT_EQ(g.current, 0u);
  EXPECT_FALSE(g.spareAvailable);
  for (uint32_t w : g.words) EXPECT_EQ(w & 1u, 1u);
  // The same seed gives the same stream.
  sGaussGenerator h;
  GaussSeed(&h, 1);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(GaussNextWord(&g), GaussNextWord(&h));
}

TEST(RandomNumbersTest, NextWordMultipliesByTheWord24Behind) {
  sGaussGenerator g;
  GaussSeed(&g, 12345);
  sGaussGenerator copy = g;
  // First word: position 1 times position 32 (1 - 24 mod 55).
  EXPECT_EQ(GaussNextWord(&g), copy.words[1] * copy.words[32]);
  EXPECT_EQ(g.words[1], copy.words[1] * copy.words[32]);
  // After the 55th word it wraps to the first, whose partner is position 31.
  for (int i = 0; i < 53; ++i) GaussNextWord(&g);
  EXPECT_EQ(g.current, 54u);
  const uint32_t expected = g.words[0] * g.words[31];
  EXPECT_EQ(GaussNextWord(&g), expected);
  EXPECT_EQ(g.current, 0u);
}

TEST(RandomNumbersTest, GaussNextGivesCosineThenSineOfOnePair) {
  sGaussGenerator g;
  GaussSeed(&g, 7);
  sGaussGenerator words = g;
  const double scale = 4294967297.0 / 18446744073709551616.0;
  const double u1 = GaussNextWord(&words) * scale;
  const double u2 = GaussNextWord(&words) * scale;
  const double r = std::sqrt(-2.0 * std::log(u1));
  EXPECT_DOUBLE_EQ(GaussNext(&g), r * std::cos(2 * std::numbers::pi * u2));
  EXPECT_TRUE(g.spareAvailable);
  EXPECT_DOUBLE_EQ(GaussNext(&g), r * std::sin(2 * std::numbers::pi * u2));
  EXPECT_FALSE(g.spareAvailable);
  // The third value starts a new pair.
  EXPECT_EQ(g.current, 2u);
  GaussNext(&g);
  EXPECT_EQ(g.current, 4u);
}

TEST(RandomNumbersTest, GaussOutputHasMeanZeroAndDeviationOne) {
  sGaussGenerator g;
  GaussSeed(&g, 99);
  double sum = 0, sq = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double v = GaussNext(&g);
    ASSERT_TRUE(std::isfinite(v));
    sum += v;
    sq += v * v;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.05);
  EXPECT_NEAR(std::sqrt(sq / n - mean * mean), 1.0, 0.05);
}

}  // namespace
