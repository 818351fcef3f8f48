// ":MEAS:VPP? CHAN1" round trips per second on loopback against the running program on the
// simulated instrument: each query crosses the LAN session, selects the measurement, takes one
// measurement on channel 1 and replies its value. The baseline, measured in the same run on the
// same connection, is "*OPC?", a query that does nothing; the ratio is the measurement's cost.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/tests/vantor_process.h"
#include "bench/bench_root.h"

namespace {

using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::Vantor;

// One program and one connection for both benchmarks.
struct sRunning {
  std::unique_ptr<cBenchRoot> root;
  std::unique_ptr<Vantor> program;
  std::unique_ptr<LanClient> client;
};

sRunning& Running() {
  static sRunning r = [] {
    sRunning s;
    s.root = std::make_unique<cBenchRoot>(cBenchRoot::kBecomeRoot);
    const int port = FreePort();
    std::ofstream(s.root->Path() + "/platform.conf")
        << "sim.board = velmar\nsim.model = 21\nlan.bind = 127.0.0.1\nlan.telnet.port = 0\n"
        << "lan.socket.port = " << port << "\n";
    s.program = std::make_unique<Vantor>(std::vector<std::string>{});
    if (!s.program->WaitRunning()) return s;
    s.client = std::make_unique<LanClient>(port, *s.program);
    // The sine of channel 1 at 200 us/div, records coming in, before the first query is timed.
    if (s.client->Connected() && s.client->Send(":TIM:SCAL 200E-6;:RUN;*OPC?\n")) {
      s.client->ReadLine();
      vantor::testing::SimControl sim(*s.program);
      if (sim.Reached()) sim.WaitForRecords(sim.Records().completed + 3);
    }
    return s;
  }();
  return r;
}

void RoundTrips(benchmark::State& state, const std::string& query) {
  sRunning& r = Running();
  if (!r.client || !r.client->Connected()) {
    state.SkipWithError("the program did not start");
    return;
  }
  std::string reply;
  for (auto _ : state) {
    if (!r.client->Send(query) || (reply = r.client->ReadLine()).empty()) {
      state.SkipWithError("no reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(reply);
}

void BM_MeasVppQuery(benchmark::State& state) { RoundTrips(state, ":MEAS:VPP? CHAN1\n"); }
void BM_OpcQueryBaseline(benchmark::State& state) { RoundTrips(state, "*OPC?\n"); }

}  // namespace

BENCHMARK(BM_OpcQueryBaseline)->UseRealTime();
BENCHMARK(BM_MeasVppQuery)->UseRealTime();
BENCHMARK_MAIN();
