// Query round trip: "*IDN?" through the socket server and a parser session of the test tree,
// against a plain TCP ping-pong of the same sizes measured in the same run (each iteration does
// one of each, so both see the same machine; every 1000 iterations both connections are made
// afresh). The second benchmark does the same with 8 idle connections open in every other round
// and compares the rounds with and without them.
//
// Counters: median and p99 in microseconds of both, and their ratios (server / baseline).
#include <benchmark/benchmark.h>

#include "bench/lan_bench_support.h"

namespace lan_bench {
namespace {

constexpr int kSamples = 20000;
constexpr int kIdleConnections = 8;
// Samples are taken in rounds, each on fresh connections (fresh threads on the server side), so
// where the scheduler happens to put a connection's threads weighs on one round only.
constexpr int kRoundSamples = 1000;
constexpr int kWarmUpRoundTrips = 20;

// One round trip; its time in microseconds (negative when the connection failed).
double RoundTrip(Client& c, std::string* line) {
  auto t0 = std::chrono::steady_clock::now();
  if (!c.Send(kIdnQuery, sizeof kIdnQuery - 1) || !c.ReadLine(line)) return -1;
  return Seconds(std::chrono::steady_clock::now() - t0) * 1e6;
}

// The measured pair of connections of one round: to the socket server and to the plain server.
struct Pair {
  std::unique_ptr<Client> lan, tcp;
  bool Open(ParserServer& server, PlainServer& plain, int* sessions) {
    lan = std::make_unique<Client>(server.port());
    tcp = std::make_unique<Client>(plain.port());
    if (!lan->ok() || !tcp->ok() || !server.WaitSessions(++*sessions)) return false;
    std::string line;
    for (int i = 0; i < kWarmUpRoundTrips; ++i)
      if (RoundTrip(*lan, &line) < 0 || RoundTrip(*tcp, &line) < 0) return false;
    return true;
  }
};

void BM_IdnRoundTrip(benchmark::State& state) {
  ParserServer server;
  PlainServer plain;
  if (!server.ok()) return state.SkipWithError("no server");
  std::vector<double> lanUs, tcpUs;
  std::string line;
  Pair pair;
  int sessions = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (n++ % kRoundSamples == 0) {
      state.PauseTiming();
      bool ok = pair.Open(server, plain, &sessions);
      state.ResumeTiming();
      if (!ok) return state.SkipWithError("no connection");
    }
    double a = RoundTrip(*pair.lan, &line);
    if (a < 0 || line != kIdnReply) return state.SkipWithError(("bad reply: " + line).c_str());
    double b = RoundTrip(*pair.tcp, &line);
    if (b < 0) return state.SkipWithError("plain server failed");
    lanUs.push_back(a);
    tcpUs.push_back(b);
    state.SetIterationTime(a * 1e-6);
  }
  Spread l = SpreadOf(lanUs), t = SpreadOf(tcpUs);
  state.counters["median_us"] = l.median;
  state.counters["p99_us"] = l.p99;
  state.counters["tcp_median_us"] = t.median;
  state.counters["tcp_p99_us"] = t.p99;
  state.counters["ratio_median"] = l.median / t.median;
  state.counters["ratio_p99"] = l.p99 / t.p99;
}
BENCHMARK(BM_IdnRoundTrip)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Rounds alternate between no idle connections and kIdleConnections of them.
void BM_IdnRoundTripIdleConnections(benchmark::State& state) {
  ParserServer server;
  PlainServer plain;
  if (!server.ok()) return state.SkipWithError("no server");
  std::vector<double> busyUs, quietUs, tcpUs;
  std::vector<std::unique_ptr<Client>> idle;
  std::string line;
  Pair pair;
  int sessions = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (n++ % kRoundSamples == 0) {
      state.PauseTiming();
      if (idle.empty()) {
        for (int i = 0; i < kIdleConnections; ++i)
          idle.push_back(std::make_unique<Client>(server.port()));
        sessions += kIdleConnections;
      } else {
        idle.clear();
      }
      // Every idle connection has its session waiting for input before the round starts.
      bool ok = server.WaitSessions(sessions) && pair.Open(server, plain, &sessions);
      state.ResumeTiming();
      if (!ok) return state.SkipWithError("no connection");
    }
    double a = RoundTrip(*pair.lan, &line);
    if (a < 0 || line != kIdnReply) return state.SkipWithError(("bad reply: " + line).c_str());
    double b = RoundTrip(*pair.tcp, &line);
    if (b < 0) return state.SkipWithError("plain server failed");
    (idle.empty() ? quietUs : busyUs).push_back(a);
    tcpUs.push_back(b);
    state.SetIterationTime(a * 1e-6);
  }
  Spread busy = SpreadOf(busyUs), quiet = SpreadOf(quietUs), t = SpreadOf(tcpUs);
  state.counters["idle8_median_us"] = busy.median;
  state.counters["idle8_p99_us"] = busy.p99;
  state.counters["idle0_median_us"] = quiet.median;
  state.counters["idle0_p99_us"] = quiet.p99;
  state.counters["tcp_median_us"] = t.median;
  state.counters["ratio_median_idle8_to_idle0"] = busy.median / quiet.median;
  state.counters["ratio_median_idle8_to_tcp"] = busy.median / t.median;
  state.counters["ratio_p99_idle8_to_tcp"] = busy.p99 / t.p99;
}
BENCHMARK(BM_IdnRoundTripIdleConnections)
    ->Iterations(kSamples)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lan_bench

BENCHMARK_MAIN();
