// Query round trip: "*IDN?" through the socket server and a parser session of the test tree,
// against a plain TCP ping-pong of the same sizes measured in the same run. Each iteration is a
// pair: one round trip of each, in turn which goes first, so both see the same machine; every
// 1000 iterations (a round) both connections are made afresh, with fresh server threads. The
// third benchmark does the same with 8 idle connections open in every other round and compares
// the rounds with and without them.
//
// A round trip that wakes a thread on another processor can cost 50-130 us instead of 15-25: the
// processor was idle (a virtual machine wakes it slowly) or busy with other work. Where the
// scheduler puts a round's threads decides it, for the server and for the baseline each on its
// own, so whole rounds of either side, and whole runs, switch between the two modes and the
// ratio of a run swings (0.2 to 1.4 seen on one loaded machine). `slow_round_share` and
// `tcp_slow_round_share` say how many rounds each side spent in the slow mode (a round median
// above twice that of the side's fastest round); `ratio_median_paired` is the median of the pairs'
// own ratios and `ratio_round_median` the median over the rounds of each round's ratio of medians.
// The second benchmark keeps the client and both servers on one processor: no round trip wakes
// another processor, no round is slow, and its ratio is the server's own cost (its extra work and
// the hand-over from the connection's input thread to the session thread).
//
// Counters: median and p99 in microseconds of both, and their ratios (server / baseline).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/lan_bench_support.h"
#include "bench/one_processor.h"

namespace lan_bench {
namespace {

constexpr int kSamples = 20000;
constexpr int kIdleConnections = 8;
// Samples are taken in rounds, each on fresh connections (fresh threads on the server side), so
// where the scheduler happens to put a connection's threads weighs on one round only.
constexpr int kRoundSamples = 1000;
constexpr int kWarmUpRoundTrips = 20;

// A baseline round above this many times the fastest round's median is in the slow mode.
constexpr double kSlowRoundFactor = 2;

// One round trip; its time in microseconds (negative when the connection failed).
double RoundTrip(Client& c, std::string* line) {
  auto t0 = std::chrono::steady_clock::now();
  if (!c.Send(kIdnQuery, sizeof kIdnQuery - 1) || !c.ReadLine(line)) return -1;
  return Seconds(std::chrono::steady_clock::now() - t0) * 1e6;
}

// The server's and the baseline's round-trip times of every pair, in microseconds.
struct sPairs {
  std::vector<double> lan, tcp;
  // One pair: the server and the baseline in turn which goes first. False with *error set when a
  // connection failed or the server answered wrong.
  bool Add(Client& server, Client& plain, std::string* line, const char** error) {
    const bool serverFirst = lan.size() % 2 == 0;
    double a = 0, b = 0;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == serverFirst) {
        a = RoundTrip(server, line);
        if (a < 0 || *line != kIdnReply) return *error = "bad reply from the server", false;
      } else {
        b = RoundTrip(plain, line);
        if (b < 0) return *error = "plain server failed", false;
      }
    }
    lan.push_back(a);
    tcp.push_back(b);
    return true;
  }
};

// The share of `roundMedians` above kSlowRoundFactor times the smallest of them.
double SlowShare(const std::vector<double>& roundMedians) {
  if (roundMedians.empty()) return 0;
  const double fastest = *std::min_element(roundMedians.begin(), roundMedians.end());
  const auto slow = std::count_if(roundMedians.begin(), roundMedians.end(),
                                  [fastest](double us) { return us > kSlowRoundFactor * fastest; });
  return static_cast<double>(slow) / static_cast<double>(roundMedians.size());
}

// The ratios of the pairs and the rounds each side spent in the slow mode (see the head of this
// file).
void ReportPairs(benchmark::State& state, const sPairs& pairs) {
  state.counters["ratio_median_paired"] = bench_spread::MedianRatio(pairs.lan, pairs.tcp);
  std::vector<double> roundRatios, roundLan, roundTcp;
  for (size_t from = 0; from + kRoundSamples <= pairs.lan.size(); from += kRoundSamples) {
    const auto at = [from](const std::vector<double>& v) {
      return std::vector<double>(v.begin() + from, v.begin() + from + kRoundSamples);
    };
    const Spread l = SpreadOf(at(pairs.lan)), t = SpreadOf(at(pairs.tcp));
    roundRatios.push_back(l.median / t.median);
    roundLan.push_back(l.median);
    roundTcp.push_back(t.median);
  }
  if (roundRatios.empty()) return;
  state.counters["ratio_round_median"] = SpreadOf(roundRatios).median;
  state.counters["slow_round_share"] = SlowShare(roundLan);
  state.counters["tcp_slow_round_share"] = SlowShare(roundTcp);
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

// The pairs of one benchmark, on servers made by the calling thread.
void TimePairs(benchmark::State& state) {
  ParserServer server;
  PlainServer plain;
  if (!server.ok()) return state.SkipWithError("no server");
  sPairs pairs;
  std::string line;
  const char* error = nullptr;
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
    if (!pairs.Add(*pair.lan, *pair.tcp, &line, &error)) return state.SkipWithError(error);
    state.SetIterationTime(pairs.lan.back() * 1e-6);
  }
  Spread l = SpreadOf(pairs.lan), t = SpreadOf(pairs.tcp);
  state.counters["median_us"] = l.median;
  state.counters["p99_us"] = l.p99;
  state.counters["tcp_median_us"] = t.median;
  state.counters["tcp_p99_us"] = t.p99;
  state.counters["ratio_median"] = l.median / t.median;
  state.counters["ratio_p99"] = l.p99 / t.p99;
  ReportPairs(state, pairs);
}

void BM_IdnRoundTrip(benchmark::State& state) { TimePairs(state); }
BENCHMARK(BM_IdnRoundTrip)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same pairs with the client and both servers on one processor: no round trip wakes a thread
// on another one, so the slow mode cannot come, and the ratio is the server's own cost.
void BM_IdnRoundTripOneProcessor(benchmark::State& state) {
  bench_cpu::cOneProcessor one;
  if (!one.pinned()) return state.SkipWithError("the processor mask cannot be set");
  TimePairs(state);
}
BENCHMARK(BM_IdnRoundTripOneProcessor)
    ->Iterations(kSamples)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Rounds alternate between no idle connections and kIdleConnections of them.
void BM_IdnRoundTripIdleConnections(benchmark::State& state) {
  ParserServer server;
  PlainServer plain;
  if (!server.ok()) return state.SkipWithError("no server");
  std::vector<double> busyUs, quietUs, tcpUs;
  std::vector<std::unique_ptr<Client>> idle;
  sPairs pairs;
  const char* error = nullptr;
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
    if (!pairs.Add(*pair.lan, *pair.tcp, &line, &error))
      return state.SkipWithError(error);
    const double a = pairs.lan.back();
    (idle.empty() ? quietUs : busyUs).push_back(a);
    tcpUs.push_back(pairs.tcp.back());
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
