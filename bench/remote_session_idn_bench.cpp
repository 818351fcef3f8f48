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
// than the baseline's, no longer weighs on the ratio. The third keeps the GUI thread busy for a
// while ahead of every query, as a view busy with long work does: the session thread's processor
// time per query (`session_cpu_us_per_idn`, also in the others) shows what its wait for the GUI
// thread burns.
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

// The LAN session's thread's name, as the system keeps it (cut to 15 characters).
constexpr std::string_view kSessionThreadName = "inetRemoteThrea";

// The sum over the LAN session's threads of what `read` reads from each one's /proc directory.
template <class Read>
double SumOverSessionThreads(Read&& read) {
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == kSessionThreadName) total += read(task.path());
  }
  return total;
}

// The voluntary context switches so far of the LAN session's thread.
double SessionThreadSleeps() {
  return SumOverSessionThreads([](const std::filesystem::path& task) {
    constexpr std::string_view kVoluntary = "voluntary_ctxt_switches:";
    std::ifstream status(task / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(kVoluntary)) return std::atof(line.c_str() + kVoluntary.size());
    return 0.0;
  });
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

// The processor time so far of the LAN session's thread, in nanoseconds.
double SessionThreadCpuNs() {
  return SumOverSessionThreads([](const std::filesystem::path& task) {
    std::ifstream schedstat(task / "schedstat");
    double ns = 0;
    return schedstat >> ns ? ns : 0.0;
  });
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
// The round trips of one benchmark, with the remote interface started by the calling thread; with
// `busyUs`, the GUI thread is kept busy that long ahead of every timed query.
void TimeRoundTrips(benchmark::State& state, int busyUs = 0) {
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
      const double cpuBefore = SessionThreadCpuNs();
      for (auto _ : state) {
        if (busyUs > 0) ui::PostMessage(GetSystemActionWindow(), remote_test::kBusyMessage, busyUs, 0);
        const double a = TimedRoundTrip(s, &reply), b = TimedRoundTrip(t, &line);
        if (a < 0 || b < 0) {
          state.SkipWithError("a connection closed");
          break;
        }
        idnUs.push_back(a);
        tcpUs.push_back(b);
      }
      constexpr double kNsPerUs = 1000;
      state.counters["session_cpu_us_per_idn"] =
          (SessionThreadCpuNs() - cpuBefore) / kNsPerUs / static_cast<double>(state.iterations());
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

// How long the GUI thread is busy ahead of each query of the third benchmark, and its queries.
constexpr int kBusyUs = 300;
constexpr int kBusyRoundTrips = 5000;
void BM_IdnRoundTripBehindBusyGuiThread(benchmark::State& state) { TimeRoundTrips(state, kBusyUs); }

constexpr int kRoundTrips = 20000;
BENCHMARK(BM_IdnRoundTripBesideTcp)->Iterations(kRoundTrips)->UseRealTime();
BENCHMARK(BM_IdnRoundTripBesideTcpOneProcessor)->Iterations(kRoundTrips)->UseRealTime();
BENCHMARK(BM_IdnRoundTripBehindBusyGuiThread)->Iterations(kBusyRoundTrips)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
