// The harmonic fit of the effective-bits figure (H = 7, 15 basis functions, 160,000 samples:
// the largest capture), beside a plain normal-equations fit of the same 15 functions on the same
// samples measured in the same run. The ratio is the figure to watch (target: within 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "calibration/numeric/harmonic_fit.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 160000;
constexpr int kHarmonics = 7;
// One constant plus a sine and a cosine per harmonic: 2 * 7 + 1 = 15.
constexpr int kTerms = 2 * kHarmonics + 1;
constexpr double kFrequency = 0.0123457;

// atan(1) is a quarter of pi, so eight times it is a full turn.
const double kTwoPi = 8.0 * std::atan(1.0);

// Times are plain sample indices, so kFrequency is in cycles per sample. Rounding to whole numbers
// leaves an error that the sines cannot fit exactly.
struct sCapture {
  sCapture() : t(kSamples), y(kSamples), r(kSamples), full(kSamples), fund(kSamples) {
    for (int i = 0; i < kSamples; ++i) {
      t[static_cast<size_t>(i)] = i;
      y[static_cast<size_t>(i)] = std::round(2000 * std::sin(kTwoPi * kFrequency * i) +
                                             3 * std::sin(kTwoPi * 3 * kFrequency * i));
    }
  }
  // t and y stay as built; both fits overwrite r and full, so neither may rely on the other's
  // results.
  std::vector<double> t, y, r, full, fund;
};

double HarmonicFitSeconds(sCapture& c) {
  sHarmonicFit fit;
  fit.count = kSamples;
  fit.times = c.t.data();
  fit.samples = c.y.data();
  fit.residual = c.r.data();
  fit.fullFit = c.full.data();
  fit.fundamentalFit = c.fund.data();
  fit.harmonics = kHarmonics;
  fit.frequency = kFrequency;
  const auto t0 = Clock::now();
  // Building and freeing the basis lie inside the timed span, the field setup outside it.
  BuildHarmonicBasis(fit);
  FitHarmonics(fit);
  FreeHarmonicBasis(fit, kHarmonics);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The same basis, the normal equations accumulated and solved by Gauss-Jordan, the fit and the
// residual formed.
double NormalEquationsSeconds(sCapture& c) {
  const auto t0 = Clock::now();
  std::vector<std::vector<double>> basis(kTerms, std::vector<double>(kSamples));
  for (int i = 0; i < kSamples; ++i) {
    basis[0][static_cast<size_t>(i)] = 1.0;
    for (int k = 1; k <= kHarmonics; ++k) {
      const double a = kTwoPi * kFrequency * k * c.t[static_cast<size_t>(i)];
      // Function 0 is the constant, 2k - 1 the sine and 2k the cosine of harmonic k; k = 7 fills
      // 13 and 14.
      basis[2 * k - 1][static_cast<size_t>(i)] = std::sin(a);
      basis[2 * k][static_cast<size_t>(i)] = std::cos(a);
    }
  }
  double m[kTerms][kTerms + 1] = {};
  for (int r = 0; r < kTerms; ++r) {
    // The matrix is symmetric, so 120 sums fill all 225 entries.
    for (int k = r; k < kTerms; ++k) {
      double s = 0;
      for (int i = 0; i < kSamples; ++i)
        s += basis[r][static_cast<size_t>(i)] * basis[k][static_cast<size_t>(i)];
      m[r][k] = m[k][r] = s;
    }
    double s = 0;
    for (int i = 0; i < kSamples; ++i)
      s += basis[r][static_cast<size_t>(i)] * c.y[static_cast<size_t>(i)];
    // The extra last column holds the right-hand side, so elimination carries it along.
    m[r][kTerms] = s;
  }
  for (int k = 0; k < kTerms; ++k)
    for (int r = 0; r < kTerms; ++r) {
      // Clearing rows above and below the pivot leaves a diagonal matrix; a zero pivot is passed
      // over to avoid dividing by it.
      if (r == k || m[k][k] == 0) continue;
      const double f = m[r][k] / m[k][k];
      for (int j = k; j <= kTerms; ++j) m[r][j] -= f * m[k][j];
    }
  for (int i = 0; i < kSamples; ++i) {
    double v = 0;
    // On the diagonal matrix each coefficient is right-hand side over pivot; a term with a zero
    // pivot adds nothing.
    for (int k = 0; k < kTerms; ++k)
      if (m[k][k] != 0) v += m[k][kTerms] / m[k][k] * basis[k][static_cast<size_t>(i)];
    c.full[static_cast<size_t>(i)] = v;
    c.r[static_cast<size_t>(i)] = c.y[static_cast<size_t>(i)] - v;
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_FitHarmonics(benchmark::State& state) {
  sCapture capture;
  double fit = 0, plain = 0;
  for (auto _ : state) {
    const double f = HarmonicFitSeconds(capture);
    plain += NormalEquationsSeconds(capture);
    fit += f;
    // Only the harmonic fit counts as iteration time; the baseline shows up in the counters alone.
    state.SetIterationTime(f);
  }
  state.counters["baseline_ms"] = plain / static_cast<double>(state.iterations()) * 1e3;
  // Both sums cover the same iterations, so the count cancels: 30 ms against 20 ms gives 1.5.
  state.counters["ratio"] = fit / plain;
}
BENCHMARK(BM_FitHarmonics)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
