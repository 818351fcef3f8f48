// The two-source add of a math function over 16,777,216 points (the deepest function record):
// the scale-add kernel with its clamping to the valid codes, beside a plain int16 loop with the
// same float coefficients measured in the same run. The ratio is the figure to watch (target:
// within 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "math/func_data_iter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPoints = 16777216;

struct sRecords {
  sRecords() : a(kPoints), b(kPoints), y(kPoints) {
    for (int32_t i = 0; i < kPoints; ++i) {
      a[static_cast<size_t>(i)] = static_cast<int16_t>((i * 37) % 20000 - 10000);
      b[static_cast<size_t>(i)] = static_cast<int16_t>((i * 11) % 16000 - 8000);
    }
    p.c0 = 3.0f;
    p.c1 = 0.5f;
    p.c2 = 0.5f;
  }
  std::vector<int16_t> a, b, y;
  sArithParams p;
};

double KernelSeconds(sRecords& r) {
  const auto t0 = Clock::now();
  ScaleAddTwoSrc(r.p, r.a.data(), r.b.data(), r.y.data(), kPoints, kPoints, false);
  benchmark::DoNotOptimize(r.y.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double PlainSeconds(sRecords& r) {
  const auto t0 = Clock::now();
  const float c0 = r.p.c0, c1 = r.p.c1, c2 = r.p.c2;
  for (int32_t i = 0; i < kPoints; ++i)
    r.y[static_cast<size_t>(i)] =
        static_cast<int16_t>(c0 + c1 * static_cast<float>(r.a[static_cast<size_t>(i)]) +
                             c2 * static_cast<float>(r.b[static_cast<size_t>(i)]));
  benchmark::DoNotOptimize(r.y.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_FunctionAdd(benchmark::State& state) {
  sRecords records;
  double kernel = 0, plain = 0;
  for (auto _ : state) {
    const double k = KernelSeconds(records);
    plain += PlainSeconds(records);
    kernel += k;
    state.SetIterationTime(k);
  }
  state.counters["baseline_ms"] = plain / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = kernel / plain;
}
BENCHMARK(BM_FunctionAdd)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
