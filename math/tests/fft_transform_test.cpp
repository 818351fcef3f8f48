#include "math/fft_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace fft_transform_test {

using LongComplex = std::complex<long double>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// X[k] = 2 sum y[n] e^(-2 pi i k n / N), k = 0 .. N/2, in long double.
std::vector<LongComplex> NaiveBins(const std::vector<float>& y) {
  const size_t n = y.size();
  std::vector<LongComplex> w(n);
  for (size_t i = 0; i < n; ++i)
    w[i] = LongComplex(std::cos(2 * kPi * i / n), -std::sin(2 * kPi * i / n));
  std::vector<LongComplex> x(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) {
    LongComplex sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<long double>(y[i]) * w[(k * i) % n];
    x[k] = 2.0L * sum;
  }
  return x;
}

struct sBins {
  std::vector<float> re, im;
};

sBins Transform(const cRealFft& fft, const std::vector<float>& y) {
  sBins b{std::vector<float>(y.size() / 2 + 1), std::vector<float>(y.size() / 2 + 1)};
  EXPECT_TRUE(fft.Forward(static_cast<int32_t>(y.size()), y.data(), b.re.data(), b.im.data()));
  return b;
}


TEST(RealFft, BinsMatchTheLongDoubleDftForEveryLength) {
  cRealFft fft;
  ASSERT_TRUE(fft.Prepare(4096));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int32_t n = 4; n <= 4096; n *= 2) {
    std::vector<float> y(n);
    for (float& v : y) v = value(random);
    y[0] += 3.0f;  // a DC part as well
    const std::vector<LongComplex> expected = NaiveBins(y);
    const sBins got = Transform(fft, y);
    long double largest = 0;
    for (const LongComplex& x : expected) largest = std::max(largest, std::abs(x));
    for (int32_t k = 0; k <= n / 2; ++k) {
      const LongComplex diff = LongComplex(got.re[k], got.im[k]) - expected[k];
      ASSERT_LE(std::abs(diff), 1e-5L * largest) << "N " << n << " bin " << k;
    }
  }
}

TEST(RealFft, TablesMadeForALongLengthServeShorterOnes) {
  cRealFft longFirst, exact;
  ASSERT_TRUE(longFirst.Prepare(1 << 14));
  ASSERT_TRUE(exact.Prepare(64));
  std::vector<float> y(64);
  for (int32_t i = 0; i < 64; ++i) y[i] = static_cast<float>(std::sin(0.3 * i) + 0.1 * i);
  const sBins a = Transform(longFirst, y), b = Transform(exact, y);
  for (int32_t k = 0; k <= 32; ++k) {
    EXPECT_FLOAT_EQ(a.re[k], b.re[k]);
    EXPECT_FLOAT_EQ(a.im[k], b.im[k]);
  }
  // A shorter Prepare keeps the longer tables.
  EXPECT_TRUE(longFirst.Prepare(16));
  EXPECT_EQ(longFirst.PreparedLength(), 1 << 14);
}

TEST(RealFft, UnsupportedOrUnpreparedLengthsAreRefused) {
  cRealFft fft;
  std::vector<float> y(64, 1.0f), re(33, -7.0f), im(33, -7.0f);
  EXPECT_FALSE(fft.Forward(64, y.data(), re.data(), im.data()));  // nothing prepared
  EXPECT_EQ(re[0], -7.0f);
  for (int64_t length : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{48}, int64_t{1} << 27,
                         int64_t{-16}})
    EXPECT_FALSE(cRealFft::IsSupportedLength(length)) << length;
  EXPECT_TRUE(cRealFft::IsSupportedLength(int64_t{1} << 26));
  EXPECT_FALSE(fft.Prepare(48));
  EXPECT_FALSE(fft.Prepare(1 << 30));
  EXPECT_EQ(fft.PreparedLength(), 0);
  ASSERT_TRUE(fft.Prepare(32));
  EXPECT_FALSE(fft.Forward(64, y.data(), re.data(), im.data()));  // longer than prepared
  EXPECT_EQ(re[0], -7.0f);
}

// Long transforms: a sum of sines exactly on bins gives those bins (N/2 x amplitude, from the
// factor 2 and the N/2 of a sine's half-power) and nothing else.
TEST(RealFft, OnBinSinesOfLongTransformsStayClean) {
  struct sTone {
    int64_t bin;
    double amplitude;
  };
  for (int32_t log2 : {20, 24}) {
    const int32_t n = 1 << log2;
    const std::vector<sTone> tones = {{3, 1.0}, {n / 8 + 5, 0.5}, {n / 2 - 7, 0.25}};
    std::vector<float> y(n);
    for (int32_t i = 0; i < n; ++i) {
      double v = 0;
      for (const sTone& t : tones)
        v += t.amplitude * std::sin(2.0 * M_PI * static_cast<double>((t.bin * i) % n) / n);
      y[i] = static_cast<float>(v);
    }
    cRealFft fft;
    ASSERT_TRUE(fft.Prepare(n));
    const sBins got = Transform(fft, y);
    const double peak = static_cast<double>(n);  // the 1.0 tone: |X| = 2 x N / 2
    std::vector<char> isTone(n / 2 + 1, 0);
    for (const sTone& t : tones) {
      isTone[t.bin] = 1;
      const double magnitude = std::hypot(got.re[t.bin], got.im[t.bin]);
      EXPECT_NEAR(magnitude, t.amplitude * peak, 1e-5 * peak) << "N 2^" << log2 << " bin " << t.bin;
    }
    double worst = 0;
    for (int32_t k = 0; k <= n / 2; ++k)
      if (!isTone[k]) worst = std::max(worst, static_cast<double>(std::hypot(got.re[k], got.im[k])));
    EXPECT_LT(worst, 1e-5 * peak) << "N 2^" << log2;
  }
}

// The transform against a plain long-double DFT at the lengths whose kernel paths differ: the
// shortest frames (butterfly by butterfly), the first ones done in groups of 64 values, an odd
// count of stages above the groups, one cache block, and one and two levels of quarters above a
// block. Long lengths check a spread of bins (both ends, around N/4, the rest at random); both
// entries, the frame and the packed arrays, must give the same bits.
TEST(RealFft, KernelMatchesAPlainDftAtEveryPathsLengths) {
  struct sCase {
    int32_t log2;
    const char* path;
  };
  const sCase cases[] = {
      {2, "shortest frame"},       {4, "shortest spectrum"},  {6, "longest butterfly-only"},
      {7, "first grouped"},        {8, "odd stages above groups"}, {10, "1K"},
      {13, "one cache block"},     {14, "one level of quarters"},  {17, "two levels of quarters"},
  };
  constexpr int32_t kBinsChecked = 48;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const sCase& c : cases) {
    const int32_t n = 1 << c.log2, half = n / 2;
    std::vector<float> y(n);
    for (float& v : y) v = value(random);
    cRealFft fft;
    ASSERT_TRUE(fft.Prepare(n));
    const sBins got = Transform(fft, y);
    // The packed entry.
    sBins packed{std::vector<float>(half + 1), std::vector<float>(half + 1)};
    const int32_t bits = cRealFft::PackBits(n);
    for (int32_t m = 0; m < half; ++m) {
      packed.re[cRealFft::PackIndexOfBits(m, bits)] = y[2 * m];
      packed.im[cRealFft::PackIndexOfBits(m, bits)] = y[2 * m + 1];
    }
    ASSERT_TRUE(fft.Transform(n, packed.re.data(), packed.im.data()));
    EXPECT_EQ(packed.re, got.re) << c.path;
    EXPECT_EQ(packed.im, got.im) << c.path;

    std::vector<int32_t> bins;
    if (half + 1 <= kBinsChecked) {
      for (int32_t k = 0; k <= half; ++k) bins.push_back(k);
    } else {
      bins = {0, 1, 2, half / 2 - 1, half / 2, half / 2 + 1, half - 1, half};
      std::uniform_int_distribution<int32_t> bin(0, half);
      while (static_cast<int32_t>(bins.size()) < kBinsChecked) bins.push_back(bin(random));
    }
    std::vector<LongComplex> turn(n);
    for (int32_t p = 0; p < n; ++p)
      turn[p] = LongComplex(std::cos(2 * kPi * p / n), -std::sin(2 * kPi * p / n));
    float largest = 0;
    for (int32_t k = 0; k <= half; ++k) largest = std::max(largest, std::hypot(got.re[k], got.im[k]));
    for (int32_t k : bins) {
      LongComplex sum = 0;
      for (int32_t p = 0; p < n; ++p) sum += static_cast<long double>(y[p]) * turn[(int64_t{k} * p) % n];
      const LongComplex diff = LongComplex(got.re[k], got.im[k]) - 2.0L * sum;
      ASSERT_LE(std::abs(diff), 1e-5L * largest) << c.path << " N 2^" << c.log2 << " bin " << k;
    }
  }
}

}  // namespace fft_transform_test
