// ":MEAS:VPP? CHAN1" round trips on loopback against the running program on the simulated
// instrument: each query crosses the LAN session, selects the measurement, takes one measurement
// on channel 1 and replies its value. Timebase 200 us/div.
//
// Stopped: the instrument stopped with a record of channel 1; the baseline, timed in the same
// iterations on the same connection, is "*OPC?", a query that does nothing, and the ratio (the
// median of the iterations' own ratios; `ratio_of_sums` beside it) is the measurement's cost over
// a bare round trip.
// Running: the instrument acquiring; the baseline is one record's time (records the board
// completes while no query runs, counted on its own clock) plus the stopped measurement, and the
// ratio is a query's time over it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/sim_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_sim::RoundTrip;

constexpr const char* kQuery = ":MEAS:VPP? CHAN1\n";
constexpr const char* kBaseline = "*OPC?\n";
// Records counted to time one record while nothing else asks the instrument.
constexpr uint64_t kTimedRecords = 20;

// One program and one connection for every benchmark.
struct sRunning : bench_sim::sSimProgram {
  double stoppedQuerySeconds = 0;  // the stopped case's mean, for the running case's baseline
};

sRunning& Running() {
  static sRunning r = [] {
    sRunning s;
    // The sine of channel 1 at 200 us/div, records coming in, before the first query is timed.
    bench_sim::Start(s, ":TIM:SCAL 200E-6;:RUN;*OPC?\n");
    if (s.Ready()) {
      vantor::testing::SimControl sim(*s.program);
      if (sim.Reached()) sim.WaitForRecords(sim.Records().completed + 3);
    }
    return s;
  }();
  return r;
}

bool Ready(benchmark::State& state, sRunning& r) {
  if (r.client && r.client->Connected()) return true;
  state.SkipWithError("the program did not start");
  return false;
}

// Seconds per record while the instrument runs and nothing asks it anything.
double RecordSeconds(sRunning& r) {
  vantor::testing::SimControl sim(*r.program);
  if (!sim.Reached()) return -1;
  const uint64_t first = sim.Records().completed + 1;
  if (!sim.WaitForRecords(first)) return -1;
  const auto t0 = Clock::now();
  if (!sim.WaitForRecords(first + kTimedRecords)) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count() / kTimedRecords;
}

void BM_MeasVppQueryStopped(benchmark::State& state) {
  sRunning& r = Running();
  if (!Ready(state, r)) return;
  std::string reply;
  if (RoundTrip(*r.client, ":STOP;*OPC?\n", &reply) < 0) return state.SkipWithError("no stop");
  bench_sim::sPairedSeconds seconds;
  std::string value;
  if (!bench_sim::TimeAgainstBaseline(state, *r.client, kQuery, kBaseline, &seconds, &value)) return;
  const double n = static_cast<double>(state.iterations());
  const double query = seconds.query, opc = seconds.baseline;
  r.stoppedQuerySeconds = query / n;
  state.counters["query_ms"] = 1e3 * query / n;
  state.counters["opc_ms"] = 1e3 * opc / n;
  state.counters["ratio"] = seconds.MedianRatio();
  state.counters["ratio_of_sums"] = query / opc;
  state.SetLabel(value);
}

void BM_MeasVppQueryRunning(benchmark::State& state) {
  sRunning& r = Running();
  if (!Ready(state, r)) return;
  std::string reply;
  if (RoundTrip(*r.client, ":RUN;*OPC?\n", &reply) < 0) return state.SkipWithError("no run");
  const double record = RecordSeconds(r);
  if (record <= 0) return state.SkipWithError("no records while running");
  double query = 0;
  for (auto _ : state) {
    const double q = RoundTrip(*r.client, kQuery, &reply);
    if (q < 0) return state.SkipWithError("no reply");
    query += q;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["query_ms"] = 1e3 * query / n;
  state.counters["record_ms"] = 1e3 * record;
  state.counters["stopped_query_ms"] = 1e3 * r.stoppedQuerySeconds;
  state.counters["ratio"] = query / n / (record + r.stoppedQuerySeconds);
  state.SetLabel(reply);
}

}  // namespace

BENCHMARK(BM_MeasVppQueryStopped)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasVppQueryRunning)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
