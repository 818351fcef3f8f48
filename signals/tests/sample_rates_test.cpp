#include "signals/sample_rates.h"

#include <gtest/gtest.h>

namespace sample_rates_test {

// Rates 1 Sa/s to 1 GSa/s by decades.
const int32_t kDecades[] = {1, 6, 11, 16, 21, 26, 31, 36, 41, 47};

cAcqSmplRate Decades() {
  cAcqSmplRate r;
  r.SetAllowedRates(kDecades, 10);
  return r;
}

TEST(AcqSmplRate, ConstructionAndAllowedList) {
  cAcqSmplRate r;
  EXPECT_TRUE(r.Allowed().IsEmpty());
  EXPECT_EQ(r.MaxIndex(), 53);
  EXPECT_EQ(r.MinIndex(), 0);

  r = Decades();
  EXPECT_EQ(r.MinIndex(), 1);
  EXPECT_EQ(r.MaxIndex(), 47);
  EXPECT_EQ(r.Allowed().Count(), 10);
  EXPECT_TRUE(r.Allowed().Contains(41));

  // A new list replaces the old one; indices off the ladder are not taken.
  const int32_t other[] = {-1, 20, 56, 200, 30};
  r.SetAllowedRates(other, 5);
  EXPECT_EQ(r.Allowed().Count(), 2);
  EXPECT_EQ(r.MinIndex(), 20);
  EXPECT_EQ(r.MaxIndex(), 30);
  EXPECT_FALSE(r.Allowed().Contains(41));
}

TEST(AcqSmplRate, FindRateByEveryRule) {
  const cAcqSmplRate r = Decades();
  struct Case {
    double target;
    int32_t expected[5];
  } cases[] = {
      {0.9, {1, 1, 1, 1, 1}},      {9.9, {1, 1, 6, 6, 6}},      {10.0, {1, 6, 11, 6, 6}},
      {10.1, {6, 6, 11, 11, 6}},   {1e9, {41, 47, 47, 47, 47}}, {2e9, {47, 47, 47, 47, 47}},
      // Nearest: 60 Sa/s is nearer 100 than 10; exactly between keeps the lower.
      {60.0, {6, 6, 11, 11, 11}},  {55.0, {6, 6, 11, 11, 6}},
  };
  for (const Case& c : cases)
    for (int32_t mode = 0; mode < 5; ++mode)
      EXPECT_EQ(r.FindRate(c.target, mode), c.expected[mode]) << c.target << " mode " << mode;
  // Rules above 4 behave as "at or above".
  EXPECT_EQ(r.FindRate(9.9, 7), 6);
}

TEST(AcqSmplRate, FindIntervalByEveryRule) {
  const cAcqSmplRate r = Decades();
  // Nearest compares target / interval - 1, the relative difference in rate, so that it agrees
  // with FindRate of the reciprocal.
  struct Case {
    double target;
    int32_t expected[5];
  } cases[] = {
      {1.1, {1, 1, 1, 1, 1}},      {1.0, {6, 1, 1, 1, 1}},      {0.5, {6, 6, 1, 1, 1}},
      {0.02, {11, 11, 6, 6, 6}},   {1e-9, {47, 47, 41, 47, 47}}, {9e-10, {47, 47, 47, 47, 47}},
  };
  for (const Case& c : cases)
    for (int32_t mode = 0; mode < 5; ++mode)
      EXPECT_EQ(r.FindInterval(c.target, mode), c.expected[mode]) << c.target << " mode " << mode;
  for (double t : {0.5, 0.02, 3e-6})
    EXPECT_EQ(r.FindInterval(t, kRateNearest), r.FindRate(1.0 / t, kRateNearest)) << t;
}

TEST(AcqSmplRate, IntervalsEqualWithinRoundingCountAsEqual) {
  // 1 / 2.5e8 is not exact in binary; a target computed another way must still hit index 44.
  cAcqSmplRate r;
  const int32_t all[] = {41, 42, 43, 44, 45, 46, 47};
  r.SetAllowedRates(all, 7);
  const double target = 4e-9 * (1.0 + 1e-13);
  EXPECT_EQ(r.FindInterval(target, kRateAtOrBelow), 44);
  EXPECT_EQ(r.FindInterval(target, kRateAtOrAbove), 44);
  EXPECT_EQ(r.FindInterval(target, kRateBelow), 45);
  EXPECT_EQ(r.FindInterval(target, kRateAbove), 43);
}

TEST(AcqSmplRate, EmptyAllowedSetAnswersTheHighestIndex) {
  cAcqSmplRate r;
  r.SetAllowedRates(nullptr, 0);
  for (int32_t mode = 0; mode < 5; ++mode) {
    EXPECT_EQ(r.FindRate(1e6, mode), r.MaxIndex());
    EXPECT_EQ(r.FindInterval(1e-6, mode), r.MaxIndex());
  }
  cAcqSmplRate fresh;
  EXPECT_EQ(fresh.FindRate(1e6, kRateNearest), 53);
}

}  // namespace sample_rates_test
