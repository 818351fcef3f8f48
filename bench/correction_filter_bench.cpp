// Samples filtered per second by the Velmar correction filter's FIR routine (the whole of Apply
// but its one edge output) with a 69-tap filter of the bank over a million 16-bit samples. The baseline, measured in the same run, is a plain float dot-product
// loop over the same samples (already floats) with the same taps; the ratio says what the filter's
// conversion and edge handling cost beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "families/velmar/velmar_correction_filter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kSamples = 1000000;
constexpr int32_t kTaps = 69;
constexpr int kPasses = 5;

// The plain loop: each output the dot product of the taps with the samples under them.
void PlainDot(const std::vector<float>& x, const float* taps, int32_t n, std::vector<float>* y) {
  const int32_t outputs = static_cast<int32_t>(x.size()) - n + 1;
  for (int32_t j = 0; j < outputs; ++j) {
    float sum = 0.0f;
    for (int32_t k = 0; k < n; ++k) sum += taps[k] * x[j + k];
    (*y)[j] = sum;
  }
}

void BM_CorrectionFilterApply(benchmark::State& state) {
  std::vector<int16_t> samples(kSamples);
  std::vector<float> asFloat(kSamples), out(kSamples), plain(kSamples);
  for (int32_t i = 0; i < kSamples; ++i) {
    samples[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(i * 0.001)));
    asFloat[i] = samples[i];
  }
  // Filter 0 of the second built-in set: 69 taps (boards of revision 6).
  Velmar::cVelmarFilterBank bank(1);
  bank.BuildNative();
  const float* taps = bank.Native(0);
  double applied = 0, baseline = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int p = 0; p < kPasses; ++p) {
      FirFilter(kSamples, samples.data(), out.data(), taps, kTaps, 1, 1);
      benchmark::DoNotOptimize(out.data());
    }
    applied += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    for (int p = 0; p < kPasses; ++p) {
      PlainDot(asFloat, taps, kTaps, &plain);
      benchmark::DoNotOptimize(plain.data());
    }
    baseline += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["msamples_per_s"] = kSamples * kPasses * state.iterations() / applied / 1e6;
  state.counters["baseline_msamples_per_s"] = kSamples * kPasses * state.iterations() / baseline / 1e6;
  state.counters["ratio_to_plain_dot"] = applied / baseline;
}

}  // namespace

BENCHMARK(BM_CorrectionFilterApply)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
