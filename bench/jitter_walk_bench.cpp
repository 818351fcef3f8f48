// Jitter mode over a long record: the period, the rise time, the cycle-to-cycle jitter and the
// clock TIE (the clock fitted through the edges) of every edge of a 1,000,000 sample record with
// 10,000 cycles (the per-edge statistics, arrays and tracker fed on the way).
// The baseline, measured in the same run, is building that record's full edge list alone; the
// ratio says how many list builds one walk costs (the aim is at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "bench/meas_channel.h"
#include "measure/clock_tie.h"
#include "measure/crossing_times.h"
#include "measure/cycle_jitter.h"
#include "measure/edge_lists.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "measure/meas_kernel_table.h"
#include "measure/period_edges.h"
#include "measure/rise_fall.h"
#include "measure/top_base.h"
#include "signals/data_desc.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 1000000;
constexpr int32_t kCycles = 10000;
constexpr int32_t kRamp = 10;  // samples of each transition

bool FillRecord(cScopeSignal& s) {
  int16_t* record = BenchChannelRecord(s, kPoints, 1e-9);
  if (record == nullptr) return false;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-20, 20);
  const int32_t period = kPoints / kCycles;
  const int32_t half = period / 2;
  for (int32_t i = 0; i < kPoints; ++i) {
    const int32_t k = i % period;
    int32_t level = 0;
    if (k < half - kRamp)
      level = -1000;
    else if (k < half)
      level = -1000 + 2000 * (k - (half - kRamp)) / kRamp;
    else if (k < period - kRamp)
      level = 1000;
    else
      level = 1000 - 2000 * (k - (period - kRamp)) / kRamp;
    record[i] = static_cast<int16_t>(level + noise(rng));
  }
  cWindowSig& ws = *s.GetWindowSig(0);
  ws.X().attribute.first = kPoints / 2;  // the result is an edge in the middle
  ws.X().attribute.last = kPoints - 1;
  return true;
}

double BuildSeconds() {
  const auto start = Clock::now();
  BuildEdgeList(0, nullptr, true);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using tCompute = int32_t (*)(sMeasInstance*, int32_t*, double*, uint32_t);

void Walk(benchmark::State& state, tCompute compute, int32_t slope, int32_t type) {
  EnsureSignalMgr(sSignalMgrConfig());
  InstallIterFactoryTable();
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(0) : nullptr;
  if (s == nullptr || !FillRecord(*s)) return state.SkipWithError("no channel to measure");
  sMeasPassState& p = g_MeasPassState;
  p.codes = {-799, -801, 1, -1, 801, 799};
  p.lowerLevel = -800;
  p.middleLevel = 0;
  p.upperLevel = 800;
  p.thresholdStatus = 0;
  p.firstEdgeSlope = kSlopeRising;
  if (ActiveEdgeList() == nullptr) return state.SkipWithError("no edge list");
  sMeasInstance instance;
  sMeasParams params;
  instance.type = type;
  instance.source = 0;
  instance.allEdgesMode = 1;
  instance.functionUsers = 1;
  instance.markerTracking = 1;
  instance.params = &params;
  params.edgeNumber = 1;
  params.edgeDirection = slope == kSlopeBoth ? kSlopeRising : slope;
  double walk = 0, build = 0;
  int64_t passes = 0;
  int32_t edges = 0, status = 0;
  for (auto _ : state) {
    build += BuildSeconds();  // fresh crossings for every walk
    edges = ActiveEdgeList()->risingCount;
    const auto start = Clock::now();
    // The whole record, as the compute wrapper hands it to all-edges instances.
    params.dataDescriptor = const_cast<sSignalDataDesc*>(GetFullRecordDescriptor(0));
    double value = 0;
    compute(&instance, &status, &value, 1);
    benchmark::DoNotOptimize(value);
    walk += std::chrono::duration<double>(Clock::now() - start).count();
    ++passes;
  }
  const double perWalk = walk / static_cast<double>(passes);
  const double perBuild = build / static_cast<double>(passes);
  state.counters["rising_edges"] = edges;
  state.counters["status"] = status;
  state.counters["walk_ms"] = perWalk * 1e3;
  state.counters["baseline_list_build_ms"] = perBuild * 1e3;
  state.counters["ratio_to_list_build"] = perWalk / perBuild;
  g_MeasPassState = sMeasPassState{};
  DeleteSignalMgr();
}

void BM_JitterModePeriod(benchmark::State& state) { Walk(state, ComputePeriod, kSlopeBoth, 116); }
void BM_JitterModeRiseTime(benchmark::State& state) {
  Walk(state, ComputeRiseTime, kSlopeRising, 28);
}
void BM_CycleToCycleJitter(benchmark::State& state) {
  Walk(state, ComputeCycleJitter, kSlopeRising, 141);
}
void BM_ClockTie(benchmark::State& state) { Walk(state, ComputeClockTie, kSlopeRising, 153); }
BENCHMARK(BM_JitterModePeriod)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JitterModeRiseTime)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CycleToCycleJitter)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockTie)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
