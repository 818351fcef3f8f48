// ":AUToscale" on the running program on the simulated instrument, from the default setup each
// time: channel 1 carries a 1 kHz sine, channel 2 a 10 MHz square and channels 3 and 4 0 V (the
// simulated world's defaults). The search takes one record per trigger level it tries, so the
// baseline, timed in the same iterations on the same connection, is the mean of five records
// taken with ":DIGitize" at the default setup; the ratio says how many records' time an
// autoscale costs.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/sim_program.h"

namespace {

using bench_sim::RoundTrip;

constexpr const char* kReset = "*RST;*OPC?\n";
constexpr const char* kAutoscale = ":AUToscale;*OPC?\n";
constexpr const char* kOneRecord = ":DIGitize CHANnel1;*OPC?\n";
constexpr const char* kChosenScale = ":CHANnel2:SCALe?\n";
// Records timed per iteration for the baseline: one alone varies too much on a loaded machine.
constexpr int kBaselineRecords = 5;

bench_sim::sSimProgram& Program() {
  static bench_sim::sSimProgram p = [] {
    bench_sim::sSimProgram s;
    bench_sim::Start(s, "*OPC?\n");
    return s;
  }();
  return p;
}

void BM_Autoscale(benchmark::State& state) {
  bench_sim::sSimProgram& p = Program();
  if (!p.Ready()) return state.SkipWithError("the program did not start");
  std::string reply;
  double autoscale = 0, record = 0;
  for (auto _ : state) {
    state.PauseTiming();
    double one = RoundTrip(*p.client, kReset, &reply) >= 0 ? 0 : -1;
    for (int i = 0; i < kBaselineRecords && one >= 0; ++i) {
      const double r = RoundTrip(*p.client, kOneRecord, &reply);
      one = r < 0 ? -1 : one + r / kBaselineRecords;
    }
    const bool again = one >= 0 && RoundTrip(*p.client, kReset, &reply) >= 0;
    state.ResumeTiming();
    const double a = again ? RoundTrip(*p.client, kAutoscale, &reply) : -1;
    if (a < 0) return state.SkipWithError("no reply");
    autoscale += a;
    record += one;
  }
  std::string scale;
  RoundTrip(*p.client, kChosenScale, &scale);
  const double n = static_cast<double>(state.iterations());
  state.counters["autoscale_s"] = autoscale / n;
  state.counters["record_ms"] = 1e3 * record / n;
  state.counters["ratio"] = autoscale / record;
  state.SetLabel("channel 2 at " + scale + " V/div");
}

}  // namespace

BENCHMARK(BM_Autoscale)->UseRealTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
