// ":CHAN1:SCAL?" round trips on loopback against the running program on the simulated
// instrument, stopped: each query crosses the LAN session and reads channel 1's scale control
// through its handler. The baseline, timed in the same iterations on the same connection, is
// "*OPC?", a query that does nothing; the ratio is the channel query's cost over a bare round
// trip (target: within 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "app/tests/vantor_process.h"
#include "bench/bench_root.h"

namespace {

using Clock = std::chrono::steady_clock;
using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::Vantor;

constexpr const char* kQuery = ":CHAN1:SCAL?\n";
constexpr const char* kBaseline = "*OPC?\n";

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
    if (s.client->Connected() && s.client->Send(":STOP;*OPC?\n")) s.client->ReadLine();
    return s;
  }();
  return r;
}

// One round trip's seconds; negative when no reply came.
double RoundTrip(LanClient& client, const std::string& text, std::string* reply) {
  const auto t0 = Clock::now();
  if (!client.Send(text)) return -1;
  *reply = client.ReadLine();
  if (reply->empty()) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ChannelScaleQuery(benchmark::State& state) {
  sRunning& r = Running();
  if (!r.client || !r.client->Connected()) return state.SkipWithError("the program did not start");
  double query = 0, opc = 0;
  std::string value, reply;
  for (auto _ : state) {
    const double q = RoundTrip(*r.client, kQuery, &value);
    const double o = RoundTrip(*r.client, kBaseline, &reply);
    if (q < 0 || o < 0) return state.SkipWithError("no reply");
    query += q;
    opc += o;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["query_per_s"] = n / query;
  state.counters["opc_per_s"] = n / opc;
  state.counters["ratio"] = query / opc;
  state.SetLabel(value);
}

}  // namespace

BENCHMARK(BM_ChannelScaleQuery)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
