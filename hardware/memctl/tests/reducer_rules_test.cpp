/*
 * Pins the reducer and chip-type tables and the integer rules built on them to fixed values,
 * concentrating on limits, rows that are not allowed and lookups outside the tables. The tests
 * need no rig and set up no shared state, so they can run in any order. Most rules take a type and
 * a mode, which select a row, and derive intervals, divisors or shifts from it.
 */
#include "hardware/memctl/reducer_rules.h"

#include <gtest/gtest.h>

#include "hardware/memctl/quillon_types.h"
#include "signals/hw_data_strategy.h"

namespace reducer_rules_test {

TEST(ReducerTable, RowsOfTheTable) {
  // Allowed rows carry their codes; the others the defaults with the mode's factor.
  const sDecimationRow* r = ReducerRow(6, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->words[kDecValid], 1);
  EXPECT_EQ(r->words[kDecModeCode], 8);
  EXPECT_EQ(r->words[kDecPattern], 1);
  EXPECT_EQ(r->words[kDecMaximum], 0x0FFFFFFC);
  // A row that is not allowed still exists and can be read; only a type or mode outside the table
  // gives null, so callers need both checks.
  EXPECT_FALSE(IsReducerRowValid(3, 1));
  EXPECT_EQ(ReducerRow(3, 1)->words[kDecModeFactor], 1);
  EXPECT_EQ(ReducerRow(3, 6)->words[kDecModeFactor], 4);
  EXPECT_EQ(ReducerRow(3, 6)->words[kDecTwoChannel], 16);
  for (int32_t mode = 0; mode < kReducerModes; ++mode) EXPECT_TRUE(IsReducerRowValid(11, mode));
  EXPECT_EQ(ReducerRow(12, 0), nullptr);
  EXPECT_EQ(ReducerRow(0, 11), nullptr);
  EXPECT_EQ(ReducerRow(-1, 0), nullptr);
}

// In type 0, mode 3, an interval of 5 goes up to 6 and 2 is raised to 4. Oversized requests stop
// at 0x0FFFFFFF; 0xFFFFFFFF must do so too, which fails if it is handled as a signed -1.
TEST(ReducerRules, NearestValidInterval) {
  const struct {
    int32_t type, mode;
    uint32_t n, expected;
  } cases[] = {
      {0, 3, 5, 6},          {0, 3, 2, 4},   {0, 2, 0x10000000, 0x0FFFFFFF},
      {6, 1, 5, 5},          {3, 1, 9, 1},   // a row that is not allowed: 1
      {0, 2, 0xFFFFFFFF, 0x0FFFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NearestValidInterval(c.type, c.mode, c.n), c.expected)
        << c.type << "," << c.mode << "," << c.n;
  uint32_t lo, hi, st;
  GetReducerDivisors(6, 1, &lo, &hi, &st);
  EXPECT_EQ(lo, 1u);
  EXPECT_EQ(st, 1u);
  EXPECT_EQ(hi, 0x3FFFFFFu);
  GetReducerDivisors(4, 9, &lo, &hi, &st);
  EXPECT_EQ(lo + hi + st, 3u);
}

TEST(ReducerRules, ShiftsBlocksAndScale) {
  EXPECT_EQ(ExtraShift(1, 13), 0u);
  EXPECT_EQ(ExtraShift(16, 13), 1u);
  EXPECT_EQ(ExtraShift(3, 8), 0u);
  // Blocks here are 64 long: 200 goes down to 3 x 64 = 192, while 10 gives one whole block instead
  // of 0.
  EXPECT_EQ(RoundToBlock(3, 10), 64u);
  EXPECT_EQ(RoundToBlock(3, 200), 192u);
  EXPECT_EQ(ScaleCode(1, 0, 1, 0), 0x7800u);
  EXPECT_EQ(ScaleCode(3, 0, 1, 0), 0x1AABu);
  EXPECT_EQ(ScaleCode(1, 0, 4, 0), 0x1800u);
  EXPECT_EQ(ScaleCode(0, 0, 1, 0), 0x7000u);  // a zero factor has no mantissa
  EXPECT_EQ(ScaleCode(1, 0xFFFFFFFF, 1, 0), 0x7000u);
}

TEST(QuillonTypes, CompressorTableAndSharedRules) {
  ASSERT_NE(CompressorType(6), nullptr);
  EXPECT_STREQ(CompressorType(6)->name, "Kandor");
  EXPECT_EQ(CompressorType(12), nullptr);
  EXPECT_EQ(ComputeHiResShift(5, 64, nullptr), 1);
  EXPECT_EQ(ComputeHiResShift(5, 32, nullptr), 0);
  // For type 5 the shift starts just above 32. The bit count is optional, so null is accepted.
  EXPECT_EQ(ComputeHiResShift(5, 33, nullptr), 1);
  int32_t bits = 0;
  EXPECT_EQ(ComputeHiResShift(5, 16, &bits), 0);
  EXPECT_EQ(bits, 12);
  EXPECT_EQ(ComputeHiResShift(3, 64, &bits), 0);
  EXPECT_EQ(bits, 8);
  // Even bits gather in the low half and odd bits in the high half: bit 0 stays at 0 and bit 1
  // goes to 16, giving 0x10001.
  EXPECT_EQ(DeinterleaveBits(0x3), 0x10001u);
  EXPECT_EQ(DeinterleaveBits(0xAAAAAAAA), 0xFFFF0000u);
  EXPECT_EQ(SlicePartner(0), 13);
  EXPECT_EQ(SlicePartner(12), 21);
  EXPECT_EQ(SlicePartner(4), -1);
  EXPECT_EQ(SlicePartnerPhase(9, -1, 3), 2);
  EXPECT_EQ(SlicePartnerPhase(5, 1, 7), 5);
  EXPECT_EQ(SlicePartnerPhase(5, 1, 8), -1);
  // Row 1, column 1: high below low.
  EXPECT_EQ(RateRangeHigh(false, 1), 9990000.0);
  EXPECT_EQ(RateRangeLow(false, 1), 599990000.0);
  EXPECT_EQ(RateRangeLow(true, 3), 0.0);
  EXPECT_EQ(RateRangeHigh(true, 7), 0.0);
}

}  // namespace reducer_rules_test
