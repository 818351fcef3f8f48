// The simulated memory controller's read-out: samples per second that the instrument's DMA
// read-out (cQuillonUtil::Readout) gets from a chip model (16-bit words delivered, and the stored
// samples they cover), in reducer mode 1 (every sample) and mode 4 (max/min pairs of 16
// samples), for a noisy ramp with the corrector, scaler and dither at work (and in mode 1 once
// without the dither, which shows what the generator's step per sample costs). The baseline,
// measured in the same run and timed right after each read-out, is a plain memcpy of the same
// bytes out of a source of the same size that the caches do not hold (flushed before each copy):
// the floor of any read-out that takes its samples from memory. `ratio` is the median of the
// iterations' own ratios, `ratio_of_sums` that of the summed times; `ns_per_sample` and
// `baseline_ns_per_sample` the median times per delivered word. `cached_ratio` compares with the
// same memcpy from a source already in the cache (what the baseline was before). A max/min
// read-out goes through `interval` stored samples for each pair of words it delivers:
// `stored_ratio` compares it with an uncached memcpy of that many 16-bit words (the bytes it
// reads), beside `ratio` against the words it delivers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "bench/bench_root.h"
#include "bench/cache_evict.h"
#include "bench/round_trip_spread.h"
#include "sim/tests/sim_instrument_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kCount = 1 << 16;  // 16-bit words per read-out
constexpr int32_t kSlot = 0;

double Readout(sBufferDesc& buf) {
  const auto t0 = Clock::now();
  char text[kQuillonTextSize] = {};
  if (!g_pQuillonUtil->Readout(kSlot, 0, kCount, &buf, 0, text, 0)) std::abort();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Copy(std::vector<int16_t>& dst, const std::vector<int16_t>& src, bool cold) {
  if (cold) bench_cache::Evict(src.data(), src.size() * sizeof(int16_t));
  const auto t0 = Clock::now();
  std::memcpy(dst.data(), src.data(), src.size() * sizeof(int16_t));
  benchmark::DoNotOptimize(dst.data());
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Readout(benchmark::State& state) {
  const int32_t mode = static_cast<int32_t>(state.range(0));
  const int32_t interval = static_cast<int32_t>(state.range(1));
  const int32_t ditherScaling = static_cast<int32_t>(state.range(2));
  cBenchRoot root(cBenchRoot::kBecomeRoot);
  sim_rig::cSimInstrument rig;
  if (!rig.Open()) {
    state.SkipWithError("no simulated device");
    return;
  }
  {
    sim::cPatternSource::sPattern p = sim::cPatternSource::Ramp(3, 1);
    p.noiseCodes = 2;
    std::lock_guard<std::mutex> hold(rig.Acq().Mutex());
    rig.Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
  }
  rig.StartInstrument();
  g_pQuillonUtil->Init();
  char text[kQuillonTextSize] = {};
  sBufferDesc buf;
  cQuillonChip& chip = *rig.mgr->Live(kSlot);
  chip.linCor.SetPrbsScaling(ditherScaling);
  chip.reducer.SetDecimationMode(mode);
  chip.reducer.SetInterval(interval);
  if (!g_pQuillonUtil->RunAcquisition(1, 0, text, 1) ||
      !g_pQuillonUtil->AllocReadoutBuffer(-1, kSlot, kCount, &buf)) {
    state.SkipWithError("no record");
    rig.Close();
    return;
  }
  std::vector<int16_t> src(kCount, 0x1234), dst(kCount);
  // The stored samples a read-out goes through, as 16-bit words.
  const size_t stored = size_t{kCount} * static_cast<size_t>(interval) / (mode == 4 ? 2 : 1);
  std::vector<int16_t> storedSrc(stored, 0x1234), storedDst(stored);
  double model = 0, plain = 0;
  std::vector<double> models, plains, cached, storedPlains;
  for (auto _ : state) {
    models.push_back(Readout(buf));
    plains.push_back(Copy(dst, src, true));
    cached.push_back(Copy(dst, src, false));
    if (stored != kCount) storedPlains.push_back(Copy(storedDst, storedSrc, true));
    model += models.back();
    plain += plains.back();
  }
  const double n = static_cast<double>(state.iterations()) * kCount;
  constexpr double kNsPerSecond = 1e9;
  state.counters["samples_per_s"] = n / model;
  // Stored samples the read-out went through: a max/min pair covers `interval` of them.
  state.counters["stored_samples_per_s"] = n * interval / (mode == 4 ? 2 : 1) / model;
  state.counters["baseline_samples_per_s"] = n / plain;
  state.counters["ratio"] = bench_spread::MedianRatio(models, plains);
  state.counters["ratio_of_sums"] = model / plain;
  state.counters["cached_ratio"] = bench_spread::MedianRatio(models, cached);
  state.counters["stored_ratio"] = storedPlains.empty()
                                       ? state.counters["ratio"].value
                                       : bench_spread::MedianRatio(models, storedPlains);
  state.counters["ns_per_sample"] = bench_spread::SpreadOf(models).median / kCount * kNsPerSecond;
  state.counters["baseline_ns_per_sample"] =
      bench_spread::SpreadOf(plains).median / kCount * kNsPerSecond;
  if (!bench_cache::kCanEvict) state.SetLabel("baseline from the cache: no flush here");
  rig.Close();
}
// Arguments: reducer mode, interval, dither scaling.
BENCHMARK(BM_Readout)
    ->Args({1, 1, 4})
    ->Args({1, 1, 0})
    ->Args({4, 16, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
