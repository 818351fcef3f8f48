// The per-slice means of a converter's raw record (160,000 8-bit codes over 80 slices), against a
// plain per-slice sum of the same codes in the same run. Reported as the ratio of the two; the
// target is within 1.5x.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kCodes = 160000;
constexpr int32_t kSlices = cOstrelQuillonAcquire::kBlockSamples;
constexpr int kBaselineReps = 200;

std::vector<int16_t> Record() {
  std::vector<int16_t> codes(kCodes);
  uint32_t noise = 12345;
  for (int16_t& c : codes) {
    noise = noise * 1103515245u + 12345u;
    c = static_cast<int16_t>((noise >> 16) & 0xFF);
  }
  return codes;
}

double PlainSliceSumSeconds(const std::vector<int16_t>& codes) {
  const auto start = Clock::now();
  for (int r = 0; r < kBaselineReps; ++r) {
    std::array<int64_t, kSlices> sum{};
    for (int32_t i = 0; i < kCodes; ++i) sum[static_cast<size_t>(i % kSlices)] += codes[i];
    benchmark::DoNotOptimize(sum);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kBaselineReps;
}

void BM_OstrelSliceMeans(benchmark::State& state) {
  const std::vector<int16_t> codes = Record();
  std::array<float, kSlices> means{};
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    OstrelSliceMeans(codes.data(), kCodes, kSlices, means.data());
    benchmark::DoNotOptimize(means);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    ++runs;
  }
  const double perRun = total / static_cast<double>(runs);
  const double baseline = PlainSliceSumSeconds(codes);
  state.counters["slice_means_us"] = perRun * 1e6;
  state.counters["plain_slice_sum_us"] = baseline * 1e6;
  state.counters["ratio_to_plain_slice_sum"] = perRun / baseline;
}
BENCHMARK(BM_OstrelSliceMeans)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
