// Edge finding over a long record: "FindEdges" builds the full-record edge list of a 1,000,000
// sample record (1,000 noisy square cycles, codes of 1 mV), then the middle crossing of every
// rising and falling edge is interpolated. The baseline, measured in the same run, is a plain
// minimum/maximum loop over the same record; the ratio says how many plain loops one pass costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "bench/meas_channel.h"
#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/meas_definitions.h"
#include "measure/meas_iterators.h"
#include "measure/meas_kernel_table.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 1000000;
constexpr int32_t kCycles = 1000;

int16_t* FillRecord(cScopeSignal& s) {
  int16_t* record = BenchChannelRecord(s, kPoints, 1e-6);
  if (record == nullptr) return nullptr;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> noise(-100, 100);
  const int32_t period = kPoints / kCycles;
  for (int32_t i = 0; i < kPoints; ++i) {
    const int32_t level = (i % period) < period / 2 ? -1000 : 1000;
    record[i] = static_cast<int16_t>(level + noise(rng));
  }
  return record;
}

double PlainMinMaxSeconds(const int16_t* d) {
  constexpr int kRounds = 20;
  const auto start = Clock::now();
  for (int r = 0; r < kRounds; ++r) {
    int16_t lo = d[0], hi = d[0];
    for (int32_t i = 1; i < kPoints; ++i) {
      lo = std::min(lo, d[i]);
      hi = std::max(hi, d[i]);
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
}

void BM_FindEdgesAndMiddleCrossings(benchmark::State& state) {
  EnsureSignalMgr(sSignalMgrConfig());
  InstallIterFactoryTable();
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(0) : nullptr;
  const int16_t* record = s ? FillRecord(*s) : nullptr;
  if (record == nullptr) return state.SkipWithError("no channel to measure");
  sMeasPassState& p = g_MeasPassState;
  p.codes = {-499, -501, 1, -1, 501, 499};  // hysteresis of two codes around -500, 0 and 500
  p.lowerLevel = -500;
  p.middleLevel = 0;
  p.upperLevel = 500;
  p.thresholdStatus = 0;
  g_MeasAnalysisFlags.measureAllEdges = 1;
  // The list is made once per owner, not per pass: make it before timing.
  if (ActiveEdgeList() == nullptr) return state.SkipWithError("no edge list");
  double total = 0;
  int64_t passes = 0;
  int32_t edges = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    sMeasKernelInstance in;
    in.source = 0;
    int32_t status = 0;
    double value = 0;
    FindEdges(in, &status, &value, 1);
    const sEdgeList* list = ActiveEdgeList();
    edges = list ? list->risingCount + list->fallingCount : 0;
    for (int32_t slope : {kSlopeRising, kSlopeFalling}) {
      const int32_t n = slope == kSlopeRising ? list->risingCount : list->fallingCount;
      for (int32_t k = 1; k <= n; ++k) {
        double position = 0, level = 0;
        FindCrossing(0, 0, 1, static_cast<uint32_t>(k), 3, slope, kNoTimeKey, false, 0, false,
                     &status, &position, &level, nullptr);
        benchmark::DoNotOptimize(position);
      }
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    ++passes;
  }
  const double perPass = total / static_cast<double>(passes);
  const double baseline = PlainMinMaxSeconds(record);
  state.counters["edges"] = edges;
  state.counters["pass_ms"] = perPass * 1e3;
  state.counters["baseline_minmax_ms"] = baseline * 1e3;
  state.counters["ratio_to_minmax"] = perPass / baseline;
  g_MeasAnalysisFlags.measureAllEdges = 0;
  g_MeasPassState = sMeasPassState{};
  DeleteSignalMgr();
}
BENCHMARK(BM_FindEdgesAndMiddleCrossings)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
