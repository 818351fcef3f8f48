/*
 * Checks the snapping of a number to a neighbour in a step sequence, either the built-in 1-2-5 and
 * finer sequences or a table given by the caller. The mode picks the next value below, the next
 * above, the nearest, or the first at or above. The built-in sequences return values beyond their
 * ends unchanged, while a caller's table clamps to its first or last entry.
 */
#include "core/step_sequences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Below and above are strict: 2 steps down to 1 or up to 5, and only at-or-above keeps it.
// Negative values snap by magnitude and keep their sign, so -3 above gives -5. At either end of
// the sequence there is nowhere further to go and the value stays.
TEST(SnapTo125, EveryModeInsideTheSequence) {
  const struct {
    double x;
    int mode;
    double expected;
  } cases[] = {
      {3, kSnapBelow, 2},        {2, kSnapBelow, 1},         {2, kSnapAbove, 5},
      {3, kSnapAbove, 5},        {5, kSnapAbove, 10},        {3, kSnapNearest, 2},
      {3.5, kSnapNearest, 5},    {7.5, kSnapNearest, 10},    // a tie goes up
      {1.5, kSnapNearest, 2},    {2, kSnapAtOrAbove, 2},     {2.1, kSnapAtOrAbove, 5},
      {0.2, kSnapAbove, 0.5},    {2e-9, kSnapBelow, 1e-9},   {1e-18, kSnapBelow, 1e-18},
      {1e18, kSnapAbove, 1e18},  {1e18, kSnapNearest, 1e18}, {-3, kSnapAbove, -5},
      {-3, kSnapBelow, -2},      {-0.2, kSnapNearest, -0.2}, {5e-8, kSnapNearest, 5e-8},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(SnapTo125(c.x, c.mode), c.expected) << c.x << " mode " << c.mode;
}

TEST(SnapTo125, ValuesOutsideTheSequencePassUnchanged) {
  // The sequence runs from 1e-18 to 1e18, so these magnitudes fall just outside it, apart from
  // zero, which has no place in it.
  for (double x : {0.0, 5e-19, 2e18, -2e18, -5e-19}) {
    for (int mode = 0; mode <= 3; ++mode) EXPECT_EQ(SnapTo125(x, mode), x) << x;
  }
  EXPECT_TRUE(std::isnan(SnapTo125(std::nan(""), kSnapNearest)));
  EXPECT_EQ(SnapTo125(std::numeric_limits<double>::infinity(), kSnapBelow),
            std::numeric_limits<double>::infinity());
}

TEST(SnapTo125, SinglePrecisionStepsFromTheFloatValue) {
  // 0.2f is not exactly 0.2: compared in single precision it is the table's own value.
  EXPECT_FLOAT_EQ(SnapTo125(0.2f, kSnapAbove), 0.5f);
  EXPECT_FLOAT_EQ(SnapTo125(0.2f, kSnapBelow), 0.1f);
  EXPECT_FLOAT_EQ(SnapTo125(0.2f, kSnapAtOrAbove), 0.2f);
  float x = 1e-9f;
  // Steps 1e-9 to 2e-9, 5e-9 and 1e-8. Each result is the next input, so it must be recognised as
  // a sequence value or a step would be repeated or missed.
  for (int i = 0; i < 3; ++i) x = SnapTo125(x, kSnapAbove);
  EXPECT_FLOAT_EQ(x, 1e-8f);
}

// No 9 follows the 8: the next step is 10. The sequence ends at 8e18, so that value stays put when
// stepping up and 9e18 passes through unchanged.
TEST(SnapToFineSequence, StepsThroughNineValuesADecade) {
  const struct {
    double x;
    int mode;
    double expected;
  } cases[] = {{1, kSnapAbove, 1.5},       {1.5, kSnapAbove, 2},    {6, kSnapAbove, 8},
               {8, kSnapAbove, 10},        {7, kSnapNearest, 8},    {3.5, kSnapNearest, 4},
               {2.6, kSnapBelow, 2.5},     {2.5, kSnapAtOrAbove, 2.5}, {8e18, kSnapAbove, 8e18},
               {9e18, kSnapNearest, 9e18}, {-7, kSnapNearest, -8}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(SnapToFineSequence(c.x, c.mode), c.expected) << c.x << " mode " << c.mode;
}

TEST(NearestInTable, AnyAscendingTable) {
  const double d[] = {0.5, 1, 4};
  EXPECT_EQ(NearestInTable(2.0, d, 3, kSnapBelow), 1);
  EXPECT_EQ(NearestInTable(2.0, d, 3, kSnapAbove), 4);
  // 2 is one away from 1 and two away from 4.
  EXPECT_EQ(NearestInTable(2.0, d, 3, kSnapNearest), 1);
  EXPECT_EQ(NearestInTable(-2.0, d, 3, kSnapAbove), -4);  // sign kept
  EXPECT_EQ(NearestInTable(9.0, d, 3, kSnapAbove), 4);    // clamped to the ends
  EXPECT_EQ(NearestInTable(0.1, d, 3, kSnapBelow), 0.5);
  // With no entries, or no table at all, the value comes back as it was.
  EXPECT_EQ(NearestInTable(2.0, d, 0, kSnapBelow), 2.0);
  EXPECT_EQ(NearestInTable(2.0, static_cast<const double*>(nullptr), 3, kSnapBelow), 2.0);

  const float f[] = {1, 2, 3};
  EXPECT_EQ(NearestInTable(2.5f, f, 3, kSnapNearest), 3.0f);

  // The extreme entries test the arithmetic: for INT32_MAX - 1 the neighbours are 10 and
  // INT32_MAX, whose sum does not fit in 32 bits.
  const int32_t i[] = {INT32_MIN, -10, 0, 10, INT32_MAX};
  EXPECT_EQ(NearestInTable(int32_t{-3}, i, 5, kSnapNearest), 0);  // no sign handling
  EXPECT_EQ(NearestInTable(int32_t{-5}, i, 5, kSnapNearest), 0);  // tie goes up
  EXPECT_EQ(NearestInTable(int32_t{-20}, i, 5, kSnapBelow), INT32_MIN);
  EXPECT_EQ(NearestInTable(INT32_MAX - 1, i, 5, kSnapNearest), INT32_MAX);
}

}  // namespace
