// The harmonic fit and the effective-bits figure, against known signals and an independent
// three-parameter sine fit (known frequency, least squares in long double).
#include "calibration/numeric/harmonic_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/os/crt.h"

namespace {

const double kTwoPi = 8.0 * std::atan(1.0);

// The figure by a three-parameter sine fit: A, B, C of A sin + B cos + C by the normal
// equations solved in long double; the residual's RMS over N - 3 as the noise.
double ReferenceEnob(const std::vector<double>& t, const std::vector<double>& y, double f) {
  long double m[3][4] = {};
  for (size_t i = 0; i < t.size(); ++i) {
    const long double b[3] = {std::sin(kTwoPi * f * t[i]), std::cos(kTwoPi * f * t[i]), 1.0L};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += b[r] * b[c];
      m[r][3] += b[r] * y[i];
    }
  }
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r) {
      if (r == k) continue;
      const long double f2 = m[r][k] / m[k][k];
      for (int c = k; c < 4; ++c) m[r][c] -= f2 * m[k][c];
    }
  const long double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
  long double e2 = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const long double e =
        y[i] - (a * std::sin(kTwoPi * f * t[i]) + b * std::cos(kTwoPi * f * t[i]) + c);
    e2 += e * e;
  }
  const long double sigma = std::sqrt(e2 / (t.size() - 3));
  const long double amplitude = std::sqrt(a * a + b * b);
  return static_cast<double>(std::log2(amplitude / std::sqrt(2.0L) / sigma) -
                             std::log2(std::sqrt(1.5L)));
}

struct sArrays {
  explicit sArrays(size_t n) : t(n), y(n), r(n), full(n), fund(n) {}
  sHarmonicFit Fit(int h, double f) {
    sHarmonicFit fit;
    fit.count = static_cast<int32_t>(t.size());
    fit.times = t.data();
    fit.samples = y.data();
    fit.residual = r.data();
    fit.fullFit = full.data();
    fit.fundamentalFit = fund.data();
    fit.harmonics = h;
    fit.frequency = f;
    return fit;
  }
  std::vector<double> t, y, r, full, fund;
};

TEST(HarmonicFit, KnownHarmonics) {
  const double f = 1.0;
  sArrays a(1000);
  for (size_t i = 0; i < 1000; ++i) {
    const double t = 10.0 * i / 1000;
    a.t[i] = t;
    a.y[i] = 3 + 4 * std::sin(kTwoPi * f * t) + 3 * std::cos(kTwoPi * f * t) +
             0.5 * std::sin(kTwoPi * 2 * f * t);
  }
  sHarmonicFit fit = a.Fit(7, f);
  ASSERT_EQ(BuildHarmonicBasis(fit), 1);
  ASSERT_EQ(FitHarmonics(fit), 1);
  FreeHarmonicBasis(fit, 7);
  EXPECT_NEAR(fit.coefficients[0], 3.0, 1e-9);
  EXPECT_NEAR(std::hypot(fit.coefficients[1], fit.coefficients[2]), 5.0, 1e-9);
  sHarmonicRow table[kEffBitsHarmonics];
  BuildHarmonicTable(fit.coefficients, f, table);
  EXPECT_NEAR(table[1].peakAmplitude, 0.5, 1e-9);
  EXPECT_NEAR(table[1].phase, 0.0, 1e-6);
  for (int k = 3; k <= 7; ++k) EXPECT_NEAR(table[k - 1].peakAmplitude, 0.0, 1e-9) << k;
  for (size_t i = 0; i < 1000; i += 97) {
    EXPECT_NEAR(a.r[i], 0.0, 1e-9);
    EXPECT_NEAR(a.fund[i], a.y[i] - 0.5 * std::sin(kTwoPi * 2 * f * a.t[i]), 1e-9);
  }
}

TEST(HarmonicFit, AFunctionSampledAtItsZerosIsDropped) {
  // Samples at every half period: sin(2 pi f t) is 0 at each, so it is dropped; the cosine and
  // the constant are fitted as if it were absent.
  const double f = 0.5;
  sArrays a(64);
  for (size_t i = 0; i < 64; ++i) {
    a.t[i] = static_cast<double>(i);
    a.y[i] = 2 + 1.5 * std::cos(kTwoPi * f * a.t[i]);
  }
  sHarmonicFit fit = a.Fit(1, f);
  ASSERT_EQ(BuildHarmonicBasis(fit), 1);
  ASSERT_EQ(FitHarmonics(fit), 1);
  FreeHarmonicBasis(fit, 1);
  EXPECT_EQ(fit.coefficients[1], 0.0);
  EXPECT_NEAR(fit.coefficients[0], 2.0, 1e-12);
  EXPECT_NEAR(fit.coefficients[2], 1.5, 1e-12);
}

TEST(EffectiveBits, TheFigureOfAKnownAmplitudeAndNoise) {
  // A1 = 2048 and a noise of exactly 1 code RMS over N - 3: alternating +-sqrt(N / (N - 3)) on
  // a coherent sine makes the residual of the three-term fit exactly that.
  const int n = 4096;
  const double f = 31.0 / n;
  std::vector<double> t(n), y(n);
  const double e = std::sqrt(static_cast<double>(n - 3) / n);
  for (int i = 0; i < n; ++i) {
    t[static_cast<size_t>(i)] = i;
    y[static_cast<size_t>(i)] = 2048 * std::sin(kTwoPi * f * i) + (i & 1 ? e : -e);
  }
  sEffBitsResult r;
  ASSERT_EQ(EffectiveBitsOfSamples(t.data(), y.data(), n, f, &r), 1);
  EXPECT_NEAR(r.amplitude, 2048.0, 1e-6);
  EXPECT_NEAR(r.sigma, 1.0, 1e-6);
  EXPECT_NEAR(r.enob, 10.2075, 5e-5);
  EXPECT_NEAR(r.maxNoise, e, 1e-6);
}

TEST(EffectiveBits, QuantisedSinesAgreeWithASineFit) {
  std::mt19937 rng(11);
  for (int bits : {8, 10, 12}) {
    for (double noiseLsb : {0.0, 0.5, 1.0}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, noise " << noiseLsb);
      const int n = 16384;
      const double f = 0.0712345;  // not coherent with the record, many phases per code
      const double amplitude = std::ldexp(1.0, bits - 1) - 1.0;
      std::normal_distribution<double> noise(0.0, noiseLsb > 0 ? noiseLsb : 1.0);
      std::vector<double> t(n), y(n);
      for (int i = 0; i < n; ++i) {
        t[static_cast<size_t>(i)] = i;
        const double v =
            amplitude * std::sin(kTwoPi * f * i + 0.3) + (noiseLsb > 0 ? noise(rng) : 0.0);
        y[static_cast<size_t>(i)] = std::round(v);
      }
      sEffBitsResult r;
      ASSERT_EQ(EffectiveBitsOfSamples(t.data(), y.data(), n, f, &r), 1);
      EXPECT_NEAR(r.enob, ReferenceEnob(t, y, f), 0.01);
      const double expected = bits - std::log2(std::sqrt(1.0 + 12.0 * noiseLsb * noiseLsb));
      EXPECT_NEAR(r.enob, expected, 0.05);
    }
  }
}

TEST(EffectiveBits, RefusesWhatHasNoFigure) {
  plat::crt::SetFloatTraps(true);
  std::vector<double> t = {0, 1, 2, 3, 4, 5}, y(6, 0.0);
  sEffBitsResult r;
  r.enob = 7;
  EXPECT_EQ(EffectiveBitsOfSamples(t.data(), y.data(), 3, 0.1, &r), 0) << "N < 4";
  EXPECT_EQ(r.enob, 0.0);
  EXPECT_EQ(EffectiveBitsOfSamples(t.data(), y.data(), 6, 0.1, &r), 0) << "A1 = 0";
  for (size_t i = 0; i < 6; ++i) y[i] = std::sin(kTwoPi * 0.1 * t[i]);
  EXPECT_EQ(EffectiveBitsOfSamples(t.data(), y.data(), 6, 0.1, &r), 0) << "sigma = 0";
  sHarmonicFit empty;
  EXPECT_EQ(BuildHarmonicBasis(empty), 0);
  EXPECT_EQ(FitHarmonics(empty), 0);
  sArrays a(4);
  sHarmonicFit tooMany = a.Fit(11, 0.1);
  EXPECT_EQ(BuildHarmonicBasis(tooMany), 0);
  plat::crt::SetFloatTraps(false);
}

}  // namespace
