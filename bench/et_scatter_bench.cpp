// The equivalent-time scatter steps over 1,000,000 placed samples (2.5 bins a sample, so the
// phase carries at every second sample): the normal scatter, the averaging scatter with per-bin
// sums and as a running average, each beside a plain copy of the same samples into the same
// record measured in the same run. The ratios are the figures to watch (target: within 2).
// What bounds them: the copy moves the samples with whole-vector stores, a small fraction of a
// cycle a sample, while every placed sample is a store of its own (two with its tag, three with
// the averaging's low word and tag) into records 2.5 times the samples' size, whatever order the
// loop takes; a per-bin reciprocal in place of the running average's division measured the same.
// The loops place about 22 samples an acquisition at 100 ps/div, so this walk of 1,000,000 is the
// scatter's cost per sample, not an acquisition's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "acquisition/hs/hs_et_steps.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kSamples = 1000000;
constexpr int32_t kStep = 2;
constexpr uint16_t kStepFraction = 0x8000;
constexpr int32_t kBins = kSamples * 5 / 2 + 2;
constexpr int32_t kAverages = 16;

struct sRecord {
  std::vector<int16_t> samples, high;
  std::vector<uint16_t> low, tags;
  sETPlacement at;
  sRecord() : samples(kSamples), high(kBins), low(kBins), tags(kBins) {
    for (int32_t i = 0; i < kSamples; ++i)
      samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    ClearETRecord(high.data(), low.data(), tags.data(), kBins);
    at.step = kStep;
    at.stepFraction = kStepFraction;
  }
};

double CopySeconds(sRecord& r) {
  const auto t0 = Clock::now();
  std::memcpy(r.high.data(), r.samples.data(), r.samples.size() * sizeof(int16_t));
  benchmark::DoNotOptimize(r.high.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <class Scatter>
void Run(benchmark::State& state, Scatter scatter) {
  sRecord r;
  double steps = 0, plain = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(scatter(r));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::ClobberMemory();
    plain += CopySeconds(r);
    steps += s;
    state.SetIterationTime(s);
  }
  state.counters["baseline_ms"] = plain / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = steps / plain;
}

void BM_NormalScatter(benchmark::State& state) {
  Run(state, [](sRecord& r) {
    return ScatterETNormal(r.at, r.samples.data(), kSamples, r.high.data(), r.tags.data(), kBins);
  });
}

void BM_AverageScatterPerBinSum(benchmark::State& state) {
  Run(state, [](sRecord& r) {
    // A fresh record each time: the sums never reach the average count.
    std::fill(r.tags.begin(), r.tags.end(), uint16_t{0});
    return ScatterETAverage(r.at, r.samples.data(), kSamples, r.high.data(), r.low.data(),
                            r.tags.data(), kBins, kAverages, true);
  });
}

void BM_AverageScatterRunning(benchmark::State& state) {
  Run(state, [](sRecord& r) {
    return ScatterETAverage(r.at, r.samples.data(), kSamples, r.high.data(), r.low.data(),
                            r.tags.data(), kBins, kAverages, false);
  });
}

BENCHMARK(BM_NormalScatter)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageScatterPerBinSum)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageScatterRunning)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
