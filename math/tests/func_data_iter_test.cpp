#include "math/func_data_iter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace func_data_iter_test {

sArithParams Coefs(float c0, float c1, float c2, float c3 = 0, float c4 = 0) {
  sArithParams p;
  p.c0 = c0;
  p.c1 = c1;
  p.c2 = c2;
  p.c3 = c3;
  p.c4 = c4;
  return p;
}

TEST(FuncDataIter, ResultCodesAreClampedAndTruncated) {
  struct sCase {
    float value;
    int16_t code;
  };
  const sCase cases[] = {
      {0.0f, 0},
      {2.9f, 2},
      {-2.9f, -2},
      {30720.0f, 30720},
      {30720.5f, 30720},
      {30721.0f, kCodeOverAbove},
      {31232.0f, kCodeOverAbove},  // would forge the no-data code
      {1e9f, kCodeOverAbove},
      {-32736.0f, -32736},
      {-32737.0f, kCodeOverBelow},
      {-1e9f, kCodeOverBelow},
      {std::numeric_limits<float>::infinity(), kCodeOverAbove},
      {std::numeric_limits<float>::quiet_NaN(), kCodeNoData},
  };
  for (const sCase& c : cases) EXPECT_EQ(ResultToCode(c.value), c.code) << c.value;
}

TEST(FuncDataIter, LongerSourceIsSteppedByTheCountRatio) {
  std::vector<int16_t> a(1000), b(4000), y(1000, -1);
  for (int32_t i = 0; i < 1000; ++i) a[i] = static_cast<int16_t>(i % 7);
  for (int32_t i = 0; i < 4000; ++i) b[i] = static_cast<int16_t>(i);
  // y = B, so the output shows which B sample each point read.
  ScaleAddTwoSrc(Coefs(0, 0, 1), a.data(), b.data(), y.data(), 1000, 4000, false);
  for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(y[k], 4 * k) << k;
  // And the other way round: y = A with A longer.
  std::vector<int16_t> y2(1000, -1);
  ScaleAddTwoSrc(Coefs(0, 1, 0), b.data(), a.data(), y2.data(), 4000, 1000, false);
  for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(y2[k], 4 * k) << k;
}

TEST(FuncDataIter, TwoSourceForms) {
  const std::vector<int16_t> a = {10, -20, 300, kCodeNoData, 5};
  const std::vector<int16_t> b = {1, 2, -3, 4, kCodeOverAbove};
  std::vector<int16_t> y(5);
  ScaleAddTwoSrc(Coefs(1, 2, 3), a.data(), b.data(), y.data(), 5, 5, true);
  EXPECT_EQ(y, (std::vector<int16_t>{24, -33, 592, kCodeNoData, kCodeNoData}));
  ScaleMultAddTwoSrc(Coefs(0, 0, 0, 1), a.data(), b.data(), y.data(), 5, 5, true);
  EXPECT_EQ(y, (std::vector<int16_t>{10, -40, -900, kCodeNoData, kCodeNoData}));
  // (c1 + c3 A) / (c2 + c4 B): A / B.
  ScaleDivAddTwoSrc(Coefs(0, 0, 0, 1, 1), a.data(), b.data(), y.data(), 5, 5, true);
  EXPECT_EQ(y[0], 10);
  EXPECT_EQ(y[1], -10);
  EXPECT_EQ(y[2], -100);
}

TEST(FuncDataIter, DivisionGuards) {
  // One source: y = c2 / (c1 + c4 x) with the band [-2, 2] around zero code 0.
  sArithParams p = Coefs(0, 0, 100, 0, 1);
  p.bandHigh = 2;
  p.bandLow = -2;
  p.zeroB = 0;
  const std::vector<int16_t> x = {-1, 0, 1, 10, -10, 3};
  std::vector<int16_t> y(x.size());
  ScaleMultAddOneSrc(p, x.data(), y.data(), 6, true);
  EXPECT_EQ(y, (std::vector<int16_t>{kCodeOverBelow, kCodeOverAbove, kCodeOverAbove, 10, -10, 33}));
  p.c2 = -100;  // a negative numerator swaps the sides
  ScaleMultAddOneSrc(p, x.data(), y.data(), 2, true);
  EXPECT_EQ(y[0], kCodeOverAbove);
  EXPECT_EQ(y[1], kCodeOverBelow);
  // Without a band a zero denominator gives no data.
  sArithParams q = Coefs(0, 0, 100, 0, 1);
  ScaleMultAddOneSrc(q, x.data() + 1, y.data(), 1, true);
  EXPECT_EQ(y[0], kCodeNoData);
  // Two sources: zero denominator, and a divisor inside the band by the signs.
  const std::vector<int16_t> a = {5, -5, 5};
  const std::vector<int16_t> b = {0, 1, -1};
  sArithParams r = Coefs(0, 0, 0, 1, 1);
  ScaleDivAddTwoSrc(r, a.data(), b.data(), y.data(), 1, 1, true);
  EXPECT_EQ(y[0], kCodeNoData);
  r.bandHigh = 1;
  r.bandLow = -1;
  ScaleDivAddTwoSrc(r, a.data(), b.data(), y.data(), 3, 3, true);
  EXPECT_EQ(y[0], kCodeOverAbove);  // neither below its zero code
  EXPECT_EQ(y[1], kCodeOverBelow);  // A below, B above
  EXPECT_EQ(y[2], kCodeOverBelow);  // A above, B below
}

TEST(FuncDataIter, OneSourceScaleAdd) {
  const std::vector<int16_t> x = {0, 100, -100, kCodeOverBelow};
  std::vector<int16_t> y(4);
  ScaleAddOneSrc(Coefs(5, 0.5f, 0), x.data(), y.data(), 4, true);
  EXPECT_EQ(y, (std::vector<int16_t>{5, 55, -45, kCodeNoData}));
  // Without the check a special code is computed like any other, and the result stays valid.
  ScaleAddOneSrc(Coefs(0, 1, 0), x.data() + 3, y.data(), 1, false);
  EXPECT_EQ(y[0], kCodeOverAbove);
}

TEST(FuncDataIter, Derivative) {
  constexpr int16_t H = kCodeNoData;
  constexpr int32_t lo = -32736, hi = 30720;
  struct sCase {
    const char* name;
    std::vector<int16_t> x;
    bool check, sparse, forward;
    float u, v;
    std::vector<int16_t> y;
  };
  const sCase cases[] = {
      // Central steps inside, one-sided doubled steps at the ends.
      {"plain", {0, 10, 30, 60}, false, false, false, 1, 0, {20, 30, 50, 60}},
      {"offset", {0, 10, 30, 60}, false, false, false, 1, 5, {15, 25, 45, 55}},
      {"forward", {0, 10, 30, 60}, false, false, true, 1, 0, {20, 40, 60, 60}},
      {"held", {0, 30000, -30000, 0}, false, false, false, 2, 0, {hi, lo, lo, hi}},
      // A hole spoils the points whose neighbours include it.
      {"hole", {0, 10, H, 60, 70}, true, false, false, 1, 0, {20, H, 50, H, 20}},
      // A sparse record differentiates between its valid samples.
      {"sparse", {0, H, 20, H, H, 50}, true, true, false, 1, 0, {20, H, 20, H, H, 20}},
      {"sparse alone", {H, 7, H}, true, true, false, 1, 0, {H, H, H}},
      // One sample: no neighbour, nothing read outside the window.
      {"one point", {42}, false, false, false, 1, 0, {H}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t last = static_cast<int32_t>(c.x.size()) - 1;
    std::vector<int16_t> y(c.x.size(), 0);
    cScaleDifferFuncDataIter it(c.x.data(), last, c.sparse);
    it.Compute(c.u, c.v, y.data(), c.check, c.forward, lo, hi);
    EXPECT_EQ(y, c.y);
  }
}

TEST(FuncDataIter, DerivativeLargestStep) {
  constexpr int16_t H = kCodeNoData;
  const std::vector<int16_t> a = {0, 5, 7, 40};
  EXPECT_EQ(cScaleDifferFuncDataIter(a.data(), 3, false).MaxStep(false, 999), 35);
  const std::vector<int16_t> flat = {3, 3, 3};
  EXPECT_EQ(cScaleDifferFuncDataIter(flat.data(), 2, false).MaxStep(false, 999), 1);
  const std::vector<int16_t> holes = {0, H, 20, H, H, 80};
  EXPECT_EQ(cScaleDifferFuncDataIter(holes.data(), 5, true).MaxStep(true, 999), 20);
  EXPECT_EQ(cScaleDifferFuncDataIter(a.data(), 0, false).MaxStep(false, 999), 999);
}

TEST(FuncDataIter, Envelope) {
  constexpr int16_t H = kCodeNoData;
  const std::vector<int16_t> pairs = {-5, 5, -7, 9, 1, 2};
  std::vector<int16_t> y(3);
  cScaleMaxMinFuncDataIter paired(pairs.data(), 2, false);
  paired.FirstPass(y.data(), 3, 18);
  EXPECT_EQ(y, (std::vector<int16_t>{5, 9, 2}));
  paired.FirstPass(y.data(), 3, 17);
  EXPECT_EQ(y, (std::vector<int16_t>{-5, -7, 1}));

  const std::vector<int16_t> next = {-6, 0, H, 3};
  std::vector<int16_t> env = {-5, 1, 4, H};
  cScaleMaxMinFuncDataIter plain(next.data(), 1, false);
  plain.Compute(env.data(), 4, true, 17);
  EXPECT_EQ(env, (std::vector<int16_t>{-6, 0, H, 3}));  // an empty point takes the input
  env = {-5, 1, 4, 2};
  plain.Compute(env.data(), 4, true, 18);
  EXPECT_EQ(env, (std::vector<int16_t>{-5, 1, H, 3}));
  // A sparse source repeats its last valid input over holes, none before the first.
  const std::vector<int16_t> sparse = {H, 8, H, kCodeOverAbove};
  env = {1, 1, 1, 1};
  cScaleMaxMinFuncDataIter(sparse.data(), 1, true).Compute(env.data(), 4, true, 18);
  EXPECT_EQ(env, (std::vector<int16_t>{1, 8, 8, H}));
}

TEST(FuncDataIter, IntegralOfAConstantIsARamp) {
  std::vector<int16_t> y(2049);
  cIntegConstSrcFuncDataIter(0.0).Ramp(y.data(), 2049, 2048);
  EXPECT_EQ(y.front(), kCodeMin);
  EXPECT_EQ(y.back(), kCodeMax);
  for (size_t k = 1; k < y.size(); ++k) ASSERT_GE(y[k], y[k - 1]);
  cIntegConstSrcFuncDataIter(-1.0).Ramp(y.data(), 2049, 2048);
  EXPECT_EQ(y.front(), kCodeMax);
  EXPECT_EQ(y.back(), kCodeMin);
}

}  // namespace func_data_iter_test
