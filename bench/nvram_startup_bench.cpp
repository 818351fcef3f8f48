// Start-up of `vantor -noscope` to its "running" line with a 1 GB sparse NVRAM file
// (sim/display_nvram.bin) beside the same start with the normal file, measured in the same run,
// and the resident memory of each once running. Only the layout's bytes of the NVRAM file are
// read, so the two should match.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "bench/bench_root.h"
#include "bench/bench_start.h"

namespace {

using bench_start::sStart;

constexpr off_t kLargeNvram = off_t{1} << 30;

// Starts vantor -noscope on `root` until it runs, then ends it.
sStart StartOnce(const std::string& root) {
  return bench_start::StartOnce({VANTOR_BINARY, "-noscope"}, root, nullptr,
                                std::chrono::milliseconds(0));
}

// The NVRAM file made 1 GB long without using disk (the stored bytes stay at its start).
void MakeLarge(const std::string& path) {
  if (::truncate(path.c_str(), kLargeNvram) != 0) std::abort();
}

void BM_StartupWithLargeNvram(benchmark::State& state) {
  cBenchRoot normal, large;
  StartOnce(normal.Path());
  StartOnce(large.Path());
  double seconds = 0, baseSeconds = 0, rss = 0, baseRss = 0;
  for (auto _ : state) {
    MakeLarge(large.Path() + "/sim/display_nvram.bin");  // each start stores the NVRAM back at its own length
    const sStart a = StartOnce(large.Path());
    const sStart b = StartOnce(normal.Path());
    if (a.seconds == 0 || b.seconds == 0) {
      state.SkipWithError("vantor showed no running line");
      return;
    }
    seconds += a.seconds;
    baseSeconds += b.seconds;
    rss = std::max(rss, a.residentKiB);
    baseRss = std::max(baseRss, b.residentKiB);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["start_ms"] = seconds / n * 1e3;
  state.counters["baseline_start_ms"] = baseSeconds / n * 1e3;
  state.counters["start_ratio"] = seconds / baseSeconds;
  state.counters["rss_MiB"] = rss / 1024;
  state.counters["baseline_rss_MiB"] = baseRss / 1024;
  state.counters["rss_ratio"] = rss / baseRss;
}
BENCHMARK(BM_StartupWithLargeNvram)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
