#include "calibration/numeric/prbs_gen.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Single Galois shifts: the reference the jumps must agree with.
uint32_t GaloisShifts(uint32_t state, uint64_t shifts, int32_t length, uint32_t lowPoly) {
  const uint32_t mask = length == 32 ? 0xFFFFFFFFu : (1u << length) - 1u;
  for (uint64_t i = 0; i < shifts; ++i) {
    const bool out = state & (1u << (length - 1));
    state = (state << 1) & mask;
    if (out) state ^= lowPoly;
  }
  return state;
}

TEST(PrbsGen, DefaultGeneratorSingleSteps) {
  cPrbsGen g;
  const uint32_t expected[] = {0x4000, 0x10000000, 0x2BC00, 0xAF000000, 0x111540, 0x455002BC};
  for (uint32_t e : expected) EXPECT_EQ(g.Advance(1), e);
}

TEST(PrbsGen, LongJumpMatchesShiftsAndRetreatUndoesIt) {
  cPrbsGen g;
  g.state = 5;
  const uint32_t reference = GaloisShifts(5, 14000, 32, 0xAF);
  EXPECT_EQ(reference, 0x9EF02E34u);
  EXPECT_EQ(g.Advance(1000), 0x9EF02E34u);
  EXPECT_EQ(g.Retreat(1000), 5u);
  // The cached distance is used again and still right.
  EXPECT_EQ(g.Advance(1000), 0x9EF02E34u);
}

TEST(PrbsGen, ZeroAndWholePeriodsChangeNothing) {
  cPrbsGen g(15, 1);
  EXPECT_EQ(g.Advance(1), 2u);
  g.state = 0x1234;
  EXPECT_EQ(g.Advance(0), 0x1234u);
  EXPECT_EQ(g.Advance(32767), 0x1234u);
  EXPECT_EQ(g.Retreat(2 * 32767), 0x1234u);
}

TEST(PrbsGen, EveryLengthRetreatsWhatItAdvanced) {
  for (int32_t length = 2; length <= 32; ++length) {
    SCOPED_TRACE(length);
    cPrbsGen g(length, 1);
    const uint32_t start = 0x5A5A5A5Au & g.Mask() ? 0x5A5A5A5Au & g.Mask() : 1u;
    for (uint32_t n : {1u, 2u, 3u, 1000u, g.Mask() - 1u}) {
      g.state = start;
      g.Advance(n);
      EXPECT_EQ(g.Retreat(n), start) << n;
      // Advancing by period - n is moving back by n.
      cPrbsGen a(length, 1), b(length, 1);
      a.state = b.state = start;
      EXPECT_EQ(a.Advance(g.Mask() - n % g.Mask()), b.Retreat(n)) << n;
    }
    // Agrees with single shifts of the table's polynomial on a short walk.
    cPrbsGen s(length, 1);
    s.state = 1;
    const uint32_t after = s.Advance(3 * length + 1);
    cPrbsGen t(length, 1);
    uint32_t x = 1;
    for (int32_t i = 0; i < 3 * length + 1; ++i) x = t.Advance(1);
    EXPECT_EQ(after, x);
  }
}

TEST(PrbsGen, OutOfRangeConstructionIsClamped) {
  cPrbsGen g(40, 0);
  EXPECT_EQ(g.Length(), 32);
  EXPECT_EQ(g.StepShift(), 1);
  cPrbsGen small(0, 1);
  EXPECT_EQ(small.Length(), 1);
  EXPECT_EQ(small.Advance(5), 1u);
}

// A walk answers every step count as a generator seeded afresh and advanced that far: strides,
// other distances forward, counts that go back, and counts about the 32-bit wrap.
TEST(PrbsWalk, EqualsAFreshJumpForEveryCount) {
  struct sCase {
    int32_t length, stepShift;
    uint32_t seed, stride, first;
  };
  const sCase cases[] = {
      {32, 14, 0x1234567u, 1, 0},       {32, 14, 0xDEADBEEFu, 7, 1000},
      {32, 14, 1, 16, 0xFFFFFF00u},     {15, 1, 0x2345u, 3, 40000},
      {8, 3, 0x5Au, 1, 250},            {32, 14, 0x89ABCDEFu, 1, 0xFFFFFFF0u},
  };
  std::mt19937 random(7);
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " stride " << c.stride << " from " << c.first);
    const cPrbsGen gen(c.length, c.stepShift);
    cPrbsWalk walk(gen, c.seed, c.stride);
    uint32_t n = c.first;
    for (int32_t i = 0; i < 2000; ++i) {
      cPrbsGen fresh = gen;
      fresh.state = c.seed;
      ASSERT_EQ(walk.At(n), fresh.Advance(n)) << "count " << n << " (step " << i << ")";
      // Mostly the stride; now and then another distance forward, or back.
      const uint32_t pick = random() % 16;
      n += pick < 12 ? c.stride : pick < 15 ? random() % 100 : -(random() % 5000);
    }
  }
}

// A run gives the states a walk answers one count at a time, for short runs and runs that end
// inside a round of the interleaved chains, runs that pass the 32-bit wrap, and the walk goes on
// from where the run left it.
TEST(PrbsWalk, ARunEqualsTheCountsOneByOne) {
  struct sCase {
    uint32_t seed, stride, first;
    size_t count;
  };
  const sCase cases[] = {
      {0x1234567u, 1, 0, 1},          {0x1234567u, 1, 3, 7},       {0xDEADBEEFu, 1, 100, 8},
      {0xDEADBEEFu, 5, 1000, 4099},   {0x2468ACEu, 16, 77, 61},    {1, 3, 0xFFFFFFF0u, 20},
      {0x89ABCDEFu, 1, 0xFFFFFFFAu, 6},
  };
  const cPrbsGen gen;
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "stride " << c.stride << " from " << c.first << " count "
                                    << c.count);
    cPrbsWalk run(gen, c.seed, c.stride), single(gen, c.seed, c.stride);
    std::vector<uint32_t> states(c.count);
    run.Run(c.first, c.count, states.data());
    for (size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(states[i], single.At(c.first + static_cast<uint32_t>(i) * c.stride)) << i;
    const uint32_t next = c.first + static_cast<uint32_t>(c.count) * c.stride;
    EXPECT_EQ(run.At(next), single.At(next));
  }
}

TEST(PrbsPattern, Windows) {
  const struct {
    uint32_t bit, window;
  } cases[] = {{0, 0x01}, {8, 0xe2}, {4, 0x20}, {249, 0xb1}, {255, 0x02}};
  for (const auto& c : cases) EXPECT_EQ(PrbsPatternWindow(c.bit), c.window) << c.bit;
  EXPECT_EQ(PrbsPatternTable()[249], 0xb1);
  EXPECT_EQ(PrbsPatternMapWord(0xFEDCBA98u), 0x051459CAu);
  EXPECT_EQ(PrbsPatternMapWord(0x000045A8u), 0x0101D3BCu);
  // Every byte's window is its own, so the map undoes.
  for (uint32_t v : {0u, 0xFFu, 0x000045A8u, 0xFEDCBA98u, 625u, 0xFFFFFFFFu})
    EXPECT_EQ(PrbsPatternUnmapWord(PrbsPatternMapWord(v)), v) << v;
}

// The memory-controller self test's check of every length: from state L - 1, advancing by L
// must move, moving back by L must return, and advancing by period - L must give E[L].
TEST(PrbsGen, EveryLengthGivesTheSelfTestWord) {
  const uint32_t expected[] = {
      0x2,      0x7,       0x1,     0x16,      0x3,        0x2,        0xAE,      0x8C,
      0x1,      0x2,       0x242,   0x922,     0x3849,     0x7FFB,     0xB6CA,    0x12494,
      0x2E5DF,  0x1A340,   0x49249, 0x4,       0x3FFFF2,   0x6B5ACC,   0x924929,  0x16DB6DD,
      0x4752F7, 0x427B08D, 0x3,     0xAAAAAAD, 0x1B6DB6C6, 0x6DB6DB68, 0xA5D9FA91};
  for (int32_t length = 2; length <= 32; ++length) {
    SCOPED_TRACE(length);
    const uint32_t seed = static_cast<uint32_t>(length - 1);
    cPrbsGen g(length, 1);
    g.state = seed;
    EXPECT_NE(g.Advance(static_cast<uint32_t>(length)), seed);
    EXPECT_EQ(g.Retreat(static_cast<uint32_t>(length)), seed);
    g.state = seed;
    EXPECT_EQ(g.Advance(g.Mask() - static_cast<uint32_t>(length)), expected[length - 2]);
  }
}

TEST(PrbsGen, Gcd) {
  EXPECT_EQ(Gcd(12, 18), 6u);
  EXPECT_EQ(Gcd(7, 5), 1u);
  EXPECT_EQ(Gcd(9, 0), 9u);
  EXPECT_EQ(Gcd(32767, 7), 7u);
  EXPECT_EQ(Gcd(100, 75), 25u);
}

}  // namespace
