// ":CHAN1:SCAL?" round trips on loopback against the running program on the simulated
// instrument, stopped: each query crosses the LAN session and reads channel 1's scale control
// through its handler. The baseline, timed in the same iterations on the same connection, is
// "*OPC?", a query that does nothing; the ratio (the median of the iterations' own ratios;
// `ratio_of_sums` beside it) is the channel query's cost over a bare round trip (target: within
// 1.5).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/sim_program.h"

namespace {


constexpr const char* kQuery = ":CHAN1:SCAL?\n";
constexpr const char* kBaseline = "*OPC?\n";

bench_sim::sSimProgram& Running() {
  static bench_sim::sSimProgram r = [] {
    bench_sim::sSimProgram s;
    bench_sim::Start(s, ":STOP;*OPC?\n");
    return s;
  }();
  return r;
}

void BM_ChannelScaleQuery(benchmark::State& state) {
  bench_sim::sSimProgram& r = Running();
  if (!r.Ready()) return state.SkipWithError("the program did not start");
  bench_sim::sPairedSeconds seconds;
  std::string value;
  if (!bench_sim::TimeAgainstBaseline(state, *r.client, kQuery, kBaseline, &seconds, &value)) return;
  const double n = static_cast<double>(state.iterations());
  const double query = seconds.query, opc = seconds.baseline;
  state.counters["query_per_s"] = n / query;
  state.counters["opc_per_s"] = n / opc;
  state.counters["ratio"] = seconds.MedianRatio();
  state.counters["ratio_of_sums"] = query / opc;
  state.SetLabel(value);
}

}  // namespace

BENCHMARK(BM_ChannelScaleQuery)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
