#include "calibration/numeric/prbs_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "calibration/numeric/tests/prbs_jumped.h"

namespace prbs_stream_test {

// Runs of random starts and lengths, some going on from the last run, some across the 32-bit
// wrap, for the read-out's generator and other lengths, step shifts, strides and widths.
TEST(PrbsLowBits, RunsEqualTheJumpedGeneratorsLowBits) {
  struct sCase {
    int32_t length, stepShift;
    uint32_t seed, stride;
    int32_t bits;
  };
  const sCase cases[] = {
      {32, 14, 0x1234567u, 1, 4},  {32, 14, 0xDEADBEEFu, 1, 15}, {32, 14, 0x89ABCDEFu, 4, 1},
      {32, 14, 1, 2, 16},          {31, 3, 0x5555u, 7, 9},       {16, 5, 0xACE1u, 1, 16},
      {8, 1, 0x5Au, 3, 8},         {2, 1, 1, 5, 2},
  };
  std::mt19937 random(118);
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " shift " << c.stepShift
                                    << " stride " << c.stride << " bits " << c.bits);
    const cPrbsGen gen(c.length, c.stepShift);
    ASSERT_TRUE(cPrbsLowBits::Serves(gen, c.stride, c.bits));
    cPrbsLowBits stream(gen, c.seed, c.stride, c.bits);
    uint32_t first = 0;
    for (int32_t run = 0; run < 40; ++run) {
      first = NextRunFirst(random, first, 300);
      const size_t count = run % 5 == 0 ? 1 + random() % 9000 : 1 + random() % 300;
      std::vector<uint32_t> got(count);
      stream.Run(first, count, got.data());
      for (size_t i = 0; i < count; ++i) {
        const uint32_t at = first + static_cast<uint32_t>(i) * c.stride;
        ASSERT_EQ(got[i], JumpedLowBits(gen, c.seed, at, c.bits))
            << "run " << run << " from " << first << " sample " << i;
      }
      first += static_cast<uint32_t>(count) * c.stride;
    }
  }
}

TEST(PrbsLowBits, ServesOnlyNarrowFieldsAndShortSteps) {
  const cPrbsGen gen;  // 14 shifts a step
  EXPECT_TRUE(cPrbsLowBits::Serves(gen, 4, 16));
  EXPECT_FALSE(cPrbsLowBits::Serves(gen, 5, 4));    // 70 shifts between states
  EXPECT_FALSE(cPrbsLowBits::Serves(gen, 1, 17));   // wider than the table
  EXPECT_FALSE(cPrbsLowBits::Serves(gen, 1, 0));
  EXPECT_FALSE(cPrbsLowBits::Serves(gen, 0, 4));
  EXPECT_FALSE(cPrbsLowBits::Serves(cPrbsGen(6, 1), 1, 7));  // wider than the state
}

}  // namespace prbs_stream_test
