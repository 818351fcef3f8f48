// "*IDN?" round trips on loopback through the LAN session: the client's query crosses the socket
// server, the session thread's parser, the hand-over to the GUI thread and back. Beside it, the
// baseline: a plain TCP ping-pong of the same sizes against an echo thread, one of each per
// iteration so that both see the same machine. The ratios (of the medians and of the 99th
// percentiles) are the remote interface's cost over the network's own. After the timed round
// trips, a run of each alone counts the process's context switches per round trip
// (`switches_per_idn`, `switches_per_tcp`), and of them the waits that slept until another thread
// woke them (`sleeps_per_idn`, `sleeps_per_tcp`; `session_sleeps_per_idn` those of the session
// thread, which waits for the query and for the GUI thread to run it): the wake-ups each costs,
// which a loaded machine leaves as they are. The second benchmark does the same with every thread of the remote
// interface, the GUI thread, the echo thread and the client on one processor: a wake-up of another
// processor, which the machine may do slowly and which the session's round trip makes more often
// than the baseline's, no longer weighs on the ratio.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/system_action.h"
#include "platform/net/socket.h"
#include "platform/os/config.h"
#include "platform/os/root.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "remote/commands/command_set_install.h"
#include "remote/gui_execute.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "bench/bench_root.h"
#include "bench/idn_round_trip.h"
#include "bench/one_processor.h"
#include "remote/tests/gui_thread.h"

namespace {

using namespace plat::net;
using bench_idn::cEchoServer;
using bench_idn::kLoopback;
using bench_idn::kQuery;
using bench_idn::RoundTrip;
using bench_idn::TimedRoundTrip;

using remote_test::GuiThread;

// The voluntary context switches so far of the LAN session's thread (its name, as the system
// keeps it, is cut to 15 characters).
constexpr std::string_view kSessionThreadName = "inetRemoteThrea";
double SessionThreadSleeps() {
  constexpr std::string_view kVoluntary = "voluntary_ctxt_switches:";
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != kSessionThreadName) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(kVoluntary)) total += std::atof(line.c_str() + kVoluntary.size());
  }
  return total;
}

// The process's context switches so far: all of them, the voluntary ones alone (a thread that
// slept in a wait, which another thread's wake-up had to end), and those of the session thread.
struct sSwitches {
  double all = 0, slept = 0, sessionSlept = 0;
};
sSwitches ContextSwitches() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return {static_cast<double>(use.ru_nvcsw + use.ru_nivcsw), static_cast<double>(use.ru_nvcsw),
          SessionThreadSleeps()};
}

// Round trips counted for the context switches of one kind alone.
constexpr int kCountedRoundTrips = 2000;

// The context switches per round trip of `count` round trips over `s`; negative when the peer
// is gone.
sSwitches SwitchesPerRoundTrip(SOCKET s, int count) {
  std::string reply;
  const sSwitches before = ContextSwitches();
  for (int i = 0; i < count; ++i)
    if (!RoundTrip(s, kQuery, sizeof kQuery - 1, &reply)) return {-1, -1, -1};
  const sSwitches after = ContextSwitches();
  return {(after.all - before.all) / count, (after.slept - before.slept) / count,
          (after.sessionSlept - before.sessionSlept) / count};
}

// Each iteration makes one round trip through the session and one to the echo thread, so both
// see the same machine; the ratios are of their medians and 99th percentiles.
// The round trips of one benchmark, with the remote interface started by the calling thread.
void TimeRoundTrips(benchmark::State& state) {
  cBenchRoot root(cBenchRoot::kBecomeRoot);
  plat::config::Set("lan.bind", "127.0.0.1");
  plat::config::Set("lan.reverse_lookup", "0");
  plat::config::Set("lan.telnet.port", "0");
  plat::config::Set("lan.socket.port", "0");
  RegisterLanDriverLibrary();
  InstallInstrumentCommandSet();
  {
    GuiThread gui;
    InitRemoteStatusModel();
    if (InitRemoteInterface() != 0) std::abort();
    StartRemoteThreads();
    const int port = LanLibraryServerPort(RemoteLanStream(), false);
    SOCKET s = ConnectTcp({kLoopback, static_cast<uint16_t>(port)});
    std::string reply;
    if (!RoundTrip(s, kQuery, sizeof kQuery - 1, &reply)) {
      state.SkipWithError("the session closed the connection");
    } else {
      cEchoServer echo(std::string(reply.size() - 1, 'x') + "\n");
      SOCKET t = ConnectTcp(echo.At());
      std::vector<double> idnUs, tcpUs;
      std::string line;
      for (auto _ : state) {
        const double a = TimedRoundTrip(s, &reply), b = TimedRoundTrip(t, &line);
        if (a < 0 || b < 0) {
          state.SkipWithError("a connection closed");
          break;
        }
        idnUs.push_back(a);
        tcpUs.push_back(b);
      }
      const sSwitches idnSwitches = SwitchesPerRoundTrip(s, kCountedRoundTrips);
      const sSwitches tcpSwitches = SwitchesPerRoundTrip(t, kCountedRoundTrips);
      CloseSocket(t);
      bench_idn::ReportSpreads(state, idnUs, tcpUs);
      state.counters["reply_bytes"] = static_cast<double>(reply.size());
      state.counters["switches_per_idn"] = idnSwitches.all;
      state.counters["switches_per_tcp"] = tcpSwitches.all;
      state.counters["sleeps_per_idn"] = idnSwitches.slept;
      state.counters["sleeps_per_tcp"] = tcpSwitches.slept;
      state.counters["session_sleeps_per_idn"] = idnSwitches.sessionSlept;
    }
    CloseSocket(s);
    ShutdownRemoteInterface();
  }
  UnregisterLanDriverLibrary();
}

void BM_IdnRoundTripBesideTcp(benchmark::State& state) { TimeRoundTrips(state); }

void BM_IdnRoundTripBesideTcpOneProcessor(benchmark::State& state) {
  bench_cpu::cOneProcessor one;
  if (!one.pinned()) return state.SkipWithError("the processor mask cannot be set");
  TimeRoundTrips(state);
}

constexpr int kRoundTrips = 20000;
BENCHMARK(BM_IdnRoundTripBesideTcp)->Iterations(kRoundTrips)->UseRealTime();
BENCHMARK(BM_IdnRoundTripBesideTcpOneProcessor)->Iterations(kRoundTrips)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
