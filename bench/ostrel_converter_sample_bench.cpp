// The simulated Ostrel converter's cost per sample: a DC sample through a slice with seeded errors
// at the default coefficients (noise draw, the slice's gain and offset, its pipeline decisions and
// the coefficient sum), against the front end's own sample in the same run (the same noise draw
// and a rounding). Reported as the ratio of the two.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sim/ostrel_slice_model.h"
#include "sim/sim_random.h"

namespace {

// The thread's own processor time: a loaded machine's waits count in neither figure.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int64_t kSamples = 1 << 20;
constexpr int32_t kSlices = sim::cOstrelSliceModel::kSlices;
constexpr double kVolts = 0.05;
constexpr double kNoiseCodes = 0.3;
constexpr double kMidCode = 127.5;
constexpr double kTopCode = 255.0;
constexpr uint64_t kKey = 7;
constexpr int kBaselineReps = 5;

// The front end's sample: a noise draw about the analog code, rounded.
double FrontEndSampleSeconds() {
  const double analog = kMidCode + kVolts * sim::cOstrelSliceModel::DefaultCodesPerVolt();
  double best = 1e9;
  for (int r = 0; r < kBaselineReps; ++r) {
    const double start = ThreadSeconds();
    int64_t sum = 0;
    for (int64_t i = 0; i < kSamples; ++i) {
      const double code = analog + kNoiseCodes * sim::GaussianOf(sim::KeyOf(kKey, i));
      sum += code > 0 ? static_cast<int64_t>(std::min(std::floor(code + 0.5), kTopCode)) : 0;
    }
    benchmark::DoNotOptimize(sum);
    best = std::min(best, ThreadSeconds() - start);
  }
  return best / kSamples;
}

void BM_OstrelConverterSample(benchmark::State& state) {
  sim::cOstrelSliceModel model(0x5EED, 1, true);
  for (int32_t s = 0; s < kSlices; ++s)
    for (int32_t g = 0; g < 4; ++g)
      for (int32_t j = 0; j < 8; ++j)
        model.state.coef[s][g][j] = sim::cOstrelSliceModel::NominalCoefficient(g, j);
  double best = 1e9;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    int64_t sum = 0;
    for (int64_t i = 0; i < kSamples; ++i)
      sum += model.DcSample(static_cast<int32_t>(i % kSlices), kVolts, kKey, i);
    benchmark::DoNotOptimize(sum);
    best = std::min(best, ThreadSeconds() - start);
  }
  const double perSample = best / kSamples;
  const double baseline = FrontEndSampleSeconds();
  state.counters["converter_sample_ns"] = perSample * 1e9;
  state.counters["front_end_sample_ns"] = baseline * 1e9;
  state.counters["ratio_to_front_end_sample"] = perSample / baseline;
}
BENCHMARK(BM_OstrelConverterSample)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
