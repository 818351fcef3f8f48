#include "calibration/numeric/prbs_low_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "calibration/numeric/tests/prbs_jumped.h"

namespace prbs_low_bytes_test {

// Runs of random starts and lengths, most going on from the last run (short ones that stay within
// the first span, long ones that go by the relation), some anywhere or just before the 32-bit
// wrap, for several seeds and widths.
TEST(PrbsLowBytes, RunsEqualTheJumpedGeneratorsLowBits) {
  struct sCase {
    uint32_t seed;
    int32_t bits;
  };
  const sCase cases[] = {{0x2468ACEu, 4}, {0xDEADBEEFu, 1}, {1, 8}, {0x80000000u, 6}, {0, 4}};
  const cPrbsGen gen;
  std::mt19937 random(1407);
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " bits " << c.bits);
    ASSERT_TRUE(cPrbsLowBytes::Serves(gen, 1, c.bits));
    cPrbsLowBytes run(gen, c.seed, 1, c.bits);
    uint32_t first = 0;
    for (int32_t trial = 0; trial < 24; ++trial) {
      first = NextRunFirst(random, first, 3000);
      const size_t count = trial % 3 == 0 ? 1 + random() % 9000 : 1 + random() % 700;
      const uint8_t* got = run.Run(first, count);
      for (size_t i = 0; i < count; ++i) {
        const uint32_t at = first + static_cast<uint32_t>(i);
        ASSERT_EQ(got[i], JumpedLowBits(gen, c.seed, at, c.bits))
            << "trial " << trial << " from " << first << " sample " << i;
      }
      first += static_cast<uint32_t>(count);
    }
  }
}

// The relation is known for the read-out's generator at stride 1 only, and a byte holds at most
// 8 bits; the known relation is a sum of powers that really is zero.
TEST(PrbsLowBytes, ServesTheKnownRelationOnly) {
  const cPrbsGen gen;
  struct sCase {
    int32_t length, stepShift;
    uint32_t stride;
    int32_t bits;
    bool serves;
  };
  const sCase cases[] = {
      {32, 14, 1, 4, true}, {32, 14, 1, 8, true},  {32, 14, 1, 9, false},
      {32, 14, 2, 4, false}, {31, 14, 1, 4, false}, {32, 13, 1, 4, false},
  };
  for (const sCase& c : cases)
    EXPECT_EQ(cPrbsLowBytes::Serves(cPrbsGen(c.length, c.stepShift), c.stride, c.bits), c.serves)
        << c.length << "/" << c.stepShift << " stride " << c.stride << " bits " << c.bits;
  const sPrbsRelation* r = FindPrbsRelation(gen, 1);
  ASSERT_NE(r, nullptr);
  uint32_t sum = 1;
  for (const uint32_t t : r->terms) sum ^= gen.Multiplier(t);
  EXPECT_EQ(sum, 0u);
  EXPECT_LT(r->terms[0], r->terms[1]);
  EXPECT_LT(r->terms[1], r->terms[2]);
}

}  // namespace prbs_low_bytes_test
