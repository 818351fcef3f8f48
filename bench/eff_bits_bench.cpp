// The effective-bits fit (a three-parameter fit and the four-parameter steps) of a 1,000,000-sample
// quantised sine, beside the numeric core's one-harmonic fit (FitHarmonics, H = 1) of the same
// samples measured in the same run. The ratio is the figure to watch (target: within 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "calibration/numeric/harmonic_fit.h"
#include "measure/eff_bits.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 1000000;
constexpr double kFrequency = 0.0012345;  // cycles a sample, not coherent
constexpr int32_t kLowest = -32736, kHighest = 30720;
const double kTwoPi = 8.0 * std::atan(1.0);

struct sCapture {
  sCapture() : codes(kSamples), t(kSamples), y(kSamples), r(kSamples), full(kSamples), fund(kSamples) {
    for (int i = 0; i < kSamples; ++i) {
      const double v = 28000 * std::sin(kTwoPi * kFrequency * i + 0.4) - 1000;
      codes[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(std::round(v / 64) * 64));
      t[static_cast<size_t>(i)] = i;
      y[static_cast<size_t>(i)] = codes[static_cast<size_t>(i)];
    }
  }
  std::vector<int16_t> codes;
  std::vector<double> t, y, r, full, fund;
};

double EffBitsSeconds(const sCapture& c) {
  const sFitSamples samples{c.codes.data(), nullptr, kSamples, kLowest, kHighest};
  sSineFit fit;
  sFitStep step;
  const auto t0 = Clock::now();
  FitEffectiveBits(samples, kTwoPi * kFrequency * (1 + 1e-5), &fit, &step);
  benchmark::DoNotOptimize(step.effectiveBits);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double HarmonicFitSeconds(sCapture& c) {
  sHarmonicFit fit;
  fit.count = kSamples;
  fit.times = c.t.data();
  fit.samples = c.y.data();
  fit.residual = c.r.data();
  fit.fullFit = c.full.data();
  fit.fundamentalFit = c.fund.data();
  fit.harmonics = 1;
  fit.frequency = kFrequency;
  const auto t0 = Clock::now();
  BuildHarmonicBasis(fit);
  FitHarmonics(fit);
  FreeHarmonicBasis(fit, 1);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_EffBits(benchmark::State& state) {
  sCapture capture;
  double fit = 0, baseline = 0;
  for (auto _ : state) {
    const double f = EffBitsSeconds(capture);
    baseline += HarmonicFitSeconds(capture);
    fit += f;
    state.SetIterationTime(f);
  }
  state.counters["baseline_ms"] = baseline / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = fit / baseline;
}
BENCHMARK(BM_EffBits)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
