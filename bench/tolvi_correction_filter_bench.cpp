// Samples filtered per second by the Tolvi correction filter's ApplyFilter (extended-precision
// accumulation, unrolled by four) with 20 and 64 taps over a million 16-bit samples. The
// baseline, measured in the same run, is a plain loop of the same convolution (the same samples,
// the same taps reversed, the same extended-precision sum); the ratio is what the filter costs
// beside it (target: at most 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "families/tolvi/tolvi_correction_filter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kSamples = 1000000;
constexpr int kPasses = 3;

void PlainConvolution(const std::vector<int16_t>& x, const float* h, int32_t m,
                      std::vector<float>* y) {
  const int32_t n = static_cast<int32_t>(x.size());
  for (int32_t j = 0; j + m <= n; ++j) {
    long double sum = 0;
    for (int32_t k = 0; k < m; ++k) sum += static_cast<long double>(x[j + k]) * h[m - 1 - k];
    (*y)[j] = static_cast<float>(sum);
  }
}

void BM_TolviApplyFilter(benchmark::State& state) {
  const int32_t m = static_cast<int32_t>(state.range(0));
  std::vector<int16_t> samples(kSamples);
  for (int32_t i = 0; i < kSamples; ++i)
    samples[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(i * 0.001)));
  std::vector<float> taps(m);
  for (int32_t k = 0; k < m; ++k) taps[k] = 1.0f / m + 0.001f * (k % 3);
  Tolvi::cTolviFilterBank bank;
  bank.SetFilter(0, taps.data(), m);
  Tolvi::cTolviCorrectionFilter filter(0, &bank);
  filter.ForceFilter(0);
  std::vector<float> out(kSamples), plain(kSamples);
  double applied = 0, baseline = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int p = 0; p < kPasses; ++p) {
      filter.ApplyFilter(kSamples, samples.data(), out.data());
      benchmark::DoNotOptimize(out.data());
    }
    applied += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    for (int p = 0; p < kPasses; ++p) {
      PlainConvolution(samples, taps.data(), m, &plain);
      benchmark::DoNotOptimize(plain.data());
    }
    baseline += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["msamples_per_s"] = kSamples * kPasses * state.iterations() / applied / 1e6;
  state.counters["baseline_msamples_per_s"] =
      kSamples * kPasses * state.iterations() / baseline / 1e6;
  state.counters["ratio_to_plain_loop"] = applied / baseline;
}

}  // namespace

BENCHMARK(BM_TolviApplyFilter)->Arg(20)->Arg(64)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
