// Records per second of the Kandor loops' per-sample work. The average pass: four channels of a
// million points accumulated into the 16.16 running average (the step the implicit averaging loop
// runs on each record it reads from the memory controllers). The equivalent-time pass: a million
// samples scattered with their tags (plain) and into the per-point averages, by the shared steps
// the family's explicit loops run. The baseline, measured
// in the same run, is a plain copy of the same samples; the ratio says what the loops' fixed-point
// arithmetic costs beside it (the target is within 2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/hs_et_steps.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 1000000;
constexpr int32_t kChannels = 4;
constexpr int32_t kAverages = 16;

std::vector<int16_t> Samples() {
  std::vector<int16_t> s(kPoints);
  for (int32_t i = 0; i < kPoints; ++i)
    s[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(i * 0.001)) + (i % 13));
  return s;
}

void BM_KandorAveragePass(benchmark::State& state) {
  const std::vector<int16_t> fresh = Samples();
  std::vector<int16_t> hi(kPoints * kChannels), copy(kPoints * kChannels);
  std::vector<uint16_t> lo(kPoints * kChannels);
  double averaged = 0, baseline = 0;
  int32_t n = 1;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int32_t c = 0; c < kChannels; ++c)
      cHSImplAvgAcqLoop::Accumulate(kPoints, fresh.data(), hi.data() + c * kPoints,
                                    lo.data() + c * kPoints, false, n);
    benchmark::DoNotOptimize(hi.data());
    averaged += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    for (int32_t c = 0; c < kChannels; ++c)
      std::memcpy(copy.data() + c * kPoints, fresh.data(), kPoints * sizeof(int16_t));
    benchmark::DoNotOptimize(copy.data());
    baseline += std::chrono::duration<double>(Clock::now() - start).count();
    n = n < kAverages ? n + 1 : kAverages;
  }
  state.counters["records_per_s"] = state.iterations() / averaged;
  state.counters["baseline_records_per_s"] = state.iterations() / baseline;
  state.counters["ratio_to_copy"] = averaged / baseline;
}

void BM_KandorEquivalentTimePass(benchmark::State& state) {
  const std::vector<int16_t> fresh = Samples();
  std::vector<int16_t> out(kPoints), hi(kPoints), copy(kPoints);
  std::vector<uint16_t> tag(kPoints), lo(kPoints), counts(kPoints);
  ClearETRecord(hi.data(), lo.data(), counts.data(), kPoints);
  sETPlacement at;  // one output point per sample
  double plain = 0, averaged = 0, baseline = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    ScatterETNormal(at, fresh.data(), kPoints, out.data(), tag.data(), kPoints);
    benchmark::DoNotOptimize(out.data());
    plain += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    ScatterETAverage(at, fresh.data(), kPoints, hi.data(), lo.data(), counts.data(), kPoints,
                     kAverages, false);
    benchmark::DoNotOptimize(hi.data());
    averaged += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    std::memcpy(copy.data(), fresh.data(), kPoints * sizeof(int16_t));
    benchmark::DoNotOptimize(copy.data());
    baseline += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["plain_passes_per_s"] = state.iterations() / plain;
  state.counters["average_passes_per_s"] = state.iterations() / averaged;
  state.counters["baseline_passes_per_s"] = state.iterations() / baseline;
  state.counters["plain_ratio_to_copy"] = plain / baseline;
  state.counters["average_ratio_to_copy"] = averaged / baseline;
}

}  // namespace

BENCHMARK(BM_KandorAveragePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KandorEquivalentTimePass)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
