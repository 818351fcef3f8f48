// "*IDN?" round trips on loopback against the running program on the simulated Velmar instrument
// (its default setup), beside a plain TCP ping-pong of the same sizes against an echo thread of
// this process: each iteration makes one round trip of each (in turn which first), so both see
// the same machine. The query crosses the program's socket server, the LAN session's parser, the
// hand-over to the GUI thread and back.
//
// Stopped: the instrument stopped, its GUI thread idle between queries. Acquiring: the instrument
// running, so that the GUI thread shows records and the display board draws them while the
// queries come; `records_per_s` counts the records completed meanwhile.
//
// Counters: the medians and 99th percentiles of both (`median_us`, `p99_us`, `tcp_median_us`,
// `tcp_p99_us`), their ratios (`ratio_median`, `ratio_p99`) and the median of the iterations'
// own ratios (`ratio_median_paired`); after the timed pairs, a run of queries alone counts the
// program's context switches per query, all of them and the waits that slept
// (`program_switches_per_idn`, `program_sleeps_per_idn`; while acquiring these include the
// acquisition's own), and the program's CPU time per query (`program_cpu_us_per_idn`, likewise).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/idn_round_trip.h"
#include "bench/round_trip_spread.h"
#include "bench/sim_program.h"

namespace {

using namespace plat::net;
using bench_idn::TimedRoundTrip;

// Records the running instrument completes before the first query is timed.
constexpr uint64_t kRecordsBeforeTiming = 3;
// Queries of the counting run that follows the timed pairs.
constexpr int kCountedQueries = 2000;
// How long a connection to the program is tried while its server does not listen yet.
constexpr int kConnectTries = 100;
constexpr int kConnectRetryMs = 50;

// The program's context switches (all, and the voluntary ones: waits that slept) and CPU seconds
// so far, summed over its threads.
struct sProgramUse {
  double switches = 0, sleeps = 0, cpuSeconds = 0;
};
sProgramUse ProgramUse(pid_t pid) {
  sProgramUse use;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return use;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + e->d_name;
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const double value = std::atof(line.c_str() + colon + 1);
      if (line.starts_with("voluntary_ctxt_switches")) use.sleeps += value, use.switches += value;
      if (line.starts_with("nonvoluntary_ctxt_switches")) use.switches += value;
    }
    std::ifstream stat(task + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: the state, then fields 4-13; utime and stime are fields 14 and 15.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 15 && rest >> field; ++i)
      if (i == 14 || i == 15) use.cpuSeconds += std::stod(field) / tick;
  }
  ::closedir(dir);
  return use;
}

// The program, and this process's own connection to its socket server (the program's client of
// the start is closed, so that the server serves this one).
struct sLive {
  bench_sim::sSimProgram program;
  SOCKET socket = INVALID_SOCKET;
  bool Ready() const { return socket != INVALID_SOCKET; }
};

sLive& Live() {
  static sLive live = [] {
    sLive l;
    bench_sim::Start(l.program, "*OPC?\n");
    if (!l.program.Ready()) return l;
    l.program.client.reset();
    for (int i = 0; i < kConnectTries && l.socket == INVALID_SOCKET; ++i) {
      l.socket = ConnectTcp({bench_idn::kLoopback, static_cast<uint16_t>(l.program.port)});
      std::string reply;
      if (l.socket != INVALID_SOCKET &&
          !bench_idn::RoundTrip(l.socket, "*OPC?\n", 6, &reply)) {
        CloseSocket(l.socket);
        l.socket = INVALID_SOCKET;
      }
      if (l.socket == INVALID_SOCKET) ::usleep(kConnectRetryMs * 1000);
    }
    if (l.socket != INVALID_SOCKET) SetNoDelay(l.socket, true);
    return l;
  }();
  return live;
}

// Sends `message` (a query message) and waits for its answer; false when none came.
bool Tell(sLive& live, const char* message) {
  std::string reply;
  return bench_idn::RoundTrip(live.socket, message, std::char_traits<char>::length(message),
                              &reply);
}

// The timed pairs and the counting run; false (the benchmark marked) when a connection ended.
bool TimePairs(benchmark::State& state, sLive& live) {
  std::string reply;
  if (!bench_idn::RoundTrip(live.socket, bench_idn::kQuery, sizeof bench_idn::kQuery - 1, &reply)) {
    state.SkipWithError("the program closed the connection");
    return false;
  }
  bench_idn::cEchoServer echo(std::string(reply.size() - 1, 'x') + "\n");
  SOCKET t = ConnectTcp(echo.At());
  std::vector<double> idnUs, tcpUs;
  std::string line;
  bool first = true;
  bool ok = true;
  for (auto _ : state) {
    double a, b;
    if (first) {
      a = TimedRoundTrip(live.socket, &reply);
      b = TimedRoundTrip(t, &line);
    } else {
      b = TimedRoundTrip(t, &line);
      a = TimedRoundTrip(live.socket, &reply);
    }
    first = !first;
    if (a < 0 || b < 0) {
      state.SkipWithError("a connection closed");
      ok = false;
      break;
    }
    idnUs.push_back(a);
    tcpUs.push_back(b);
  }
  CloseSocket(t);
  if (!ok) return false;
  const pid_t pid = live.program.program->Pid();
  const sProgramUse before = ProgramUse(pid);
  for (int i = 0; i < kCountedQueries; ++i)
    if (TimedRoundTrip(live.socket, &reply) < 0) {
      state.SkipWithError("the program closed the connection");
      return false;
    }
  const sProgramUse after = ProgramUse(pid);
  bench_idn::ReportSpreads(state, idnUs, tcpUs);
  state.counters["ratio_median_paired"] = bench_spread::MedianRatio(idnUs, tcpUs);
  state.counters["program_switches_per_idn"] = (after.switches - before.switches) / kCountedQueries;
  state.counters["program_sleeps_per_idn"] = (after.sleeps - before.sleeps) / kCountedQueries;
  state.counters["program_cpu_us_per_idn"] =
      1e6 * (after.cpuSeconds - before.cpuSeconds) / kCountedQueries;
  return true;
}

void BM_LiveIdnStopped(benchmark::State& state) {
  sLive& live = Live();
  if (!live.Ready()) return state.SkipWithError("the program did not start");
  if (!Tell(live, ":STOP;*OPC?\n")) return state.SkipWithError("no stop");
  TimePairs(state, live);
}

void BM_LiveIdnAcquiring(benchmark::State& state) {
  sLive& live = Live();
  if (!live.Ready()) return state.SkipWithError("the program did not start");
  if (!Tell(live, ":RUN;*OPC?\n")) return state.SkipWithError("no run");
  vantor::testing::SimControl sim(*live.program.program);
  if (!sim.Reached()) return state.SkipWithError("no simulation control");
  const uint64_t from = sim.Records().completed + kRecordsBeforeTiming;
  if (!sim.WaitForRecords(from)) return state.SkipWithError("no records while running");
  const auto t0 = std::chrono::steady_clock::now();
  const uint64_t first = sim.Records().completed;
  if (!TimePairs(state, live)) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["records_per_s"] = static_cast<double>(sim.Records().completed - first) / seconds;
}

constexpr int kRoundTrips = 20000;
BENCHMARK(BM_LiveIdnStopped)->Iterations(kRoundTrips)->UseRealTime();
BENCHMARK(BM_LiveIdnAcquiring)->Iterations(kRoundTrips)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
