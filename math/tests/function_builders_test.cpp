#include "math/function_builders.h"

#include <gtest/gtest.h>

namespace function_builders_test {

// A record of `points` samples at `interval` from `origin`, computed over the whole of it.
sAlignSource Record(int32_t points, double interval, double origin) {
  sAlignSource s;
  s.origin = origin;
  s.interval = interval;
  s.lastIndex = points - 1;
  s.first = 0;
  s.last = points - 1;
  s.leftEdge = origin;
  s.rightEdge = s.TimeOf(points - 1);
  s.lastSampleTime = s.rightEdge;
  return s;
}

constexpr int32_t kDeep = 1 << 24;

TEST(FunctionBuilders, SpansThatDoNotOverlapGiveNothing) {
  const sAlignSource a = Record(100, 1.0, 0.0), b = Record(100, 1.0, 500.0);
  EXPECT_FALSE(AlignTwoSources(a, b, true, kDeep).ok);
  const sAlignment r = AlignTwoSources(b, a, true, kDeep);
  EXPECT_FALSE(r.ok);
  EXPECT_FLOAT_EQ(r.startLagA, 1.01f);
  EXPECT_FLOAT_EQ(r.startLagB, 1.01f);
  EXPECT_FLOAT_EQ(r.endShortA, 1.01f);
  EXPECT_FLOAT_EQ(r.endShortB, 1.01f);
}

TEST(FunctionBuilders, EqualStartsMoveOnlyForAStrictlyCloserSample) {
  struct sCase {
    double originB;
    int32_t firstA, firstB;
  };
  // A at 0, 1, 2 ...; B's first sample at originB (B's interval 1 as well).
  const sCase cases[] = {
      {0.0, 0, 0},   // together
      {0.5, 0, 0},   // a tie: neither moves
      {0.2, 0, 0},   // B's first is closest already
      {-0.8, 0, 1},  // B's next sample is closer to A's first
  };
  for (const sCase& c : cases) {
    sAlignSource a = Record(100, 1.0, 0.0), b = Record(100, 1.0, c.originB);
    // Windows that start together: both lags 0.
    const sAlignment r = AlignTwoSources(a, b, false, kDeep);
    ASSERT_TRUE(r.ok) << c.originB;
    EXPECT_EQ(r.firstA, c.firstA) << c.originB;
    EXPECT_EQ(r.firstB, c.firstB) << c.originB;
  }
  // A's next sample closer to B's first: A moves and F starts at A's new first sample.
  sAlignSource a = Record(100, 1.0, 0.0), b = Record(100, 1.0, 0.9);
  b.first = 0;
  const sAlignment r = AlignTwoSources(a, b, false, kDeep);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.firstA, 1);
  EXPECT_EQ(r.firstB, 0);
  EXPECT_DOUBLE_EQ(r.originF, 1.0);
}

TEST(FunctionBuilders, ALaterStartTakesTheOthersNearestSample) {
  // Whole records: B starts at 10.6 inside A (0..99): A's first is its sample nearest 10.6.
  const sAlignSource a = Record(100, 1.0, 0.0), b = Record(100, 1.0, 10.6);
  const sAlignment r = AlignTwoSources(a, b, true, kDeep);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.firstA, 11);
  EXPECT_EQ(r.firstB, 0);
  // A ends first: B's last index is truncated at A's end (99 - 10.6 = 88.4).
  EXPECT_EQ(r.firstB + r.countB - 1, 88);
  EXPECT_EQ(r.countA, 89);
  EXPECT_NEAR(r.originF, 10.6, 1e-4);
}

TEST(FunctionBuilders, CountsAndIntervalFollowTheShorterSource) {
  struct sCase {
    int32_t pointsA, pointsB;
    int32_t outPoints;
    double interval;
  };
  // The same span, 1000 against 4000 points.
  const sCase cases[] = {
      {1000, 4000, 1000, 4e-6}, {4000, 1000, 1000, 4e-6}, {1000, 1000, 1000, 4e-6}};
  for (const sCase& c : cases) {
    const double span = 4e-3;
    const sAlignSource a = Record(c.pointsA, span / c.pointsA, 0.0);
    const sAlignSource b = Record(c.pointsB, span / c.pointsB, 0.0);
    const sAlignment r = AlignTwoSources(a, b, false, kDeep);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.lastIndexF + 1, c.outPoints) << c.pointsA << "/" << c.pointsB;
    EXPECT_NEAR(r.intervalF, c.interval, 1e-12) << c.pointsA << "/" << c.pointsB;
  }
}

TEST(FunctionBuilders, TheDeepestFunctionRecordCutsBoth) {
  const sAlignSource a = Record(4000, 1.0, 0.0), b = Record(2000, 2.0, 0.0);
  const sAlignment r = AlignTwoSources(a, b, false, 1000);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.countA, 1000);
  EXPECT_LE(r.countB, 1000);
  EXPECT_NEAR(r.countB, 500, 1);
}

}  // namespace function_builders_test
