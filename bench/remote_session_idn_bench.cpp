// "*IDN?" round trips on loopback through the LAN session: the client's query crosses the socket
// server, the session thread's parser, the hand-over to the GUI thread and back. Beside it, the
// baseline: a plain TCP ping-pong of the same sizes against an echo thread, measured in the same
// run. The ratio is the remote interface's cost over the network's own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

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
#include "remote/tests/gui_thread.h"

namespace {

using namespace plat::net;
constexpr uint32_t kLoopback = 0x7F000001;
constexpr const char kQuery[] = "*IDN?\n";
// The size of the identification reply, measured first; the baseline answers as many bytes.
size_t g_replySize = 40;

using remote_test::GuiThread;

// Sends `query` and reads up to and including the newline; false when the peer is gone.
bool RoundTrip(SOCKET s, const char* query, size_t length, std::string* reply) {
  if (Send(s, query, static_cast<int>(length)) != static_cast<int>(length)) return false;
  reply->clear();
  char buffer[256];
  while (reply->empty() || reply->back() != '\n') {
    const int n = Recv(s, buffer, sizeof buffer);
    if (n <= 0) return false;
    reply->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void BM_IdnRoundTrip(benchmark::State& state) {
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
    for (auto _ : state) {
      if (!RoundTrip(s, kQuery, sizeof kQuery - 1, &reply)) {
        state.SkipWithError("the session closed the connection");
        break;
      }
    }
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
    if (!reply.empty()) g_replySize = reply.size();
    CloseSocket(s);
    ShutdownRemoteInterface();
  }
  UnregisterLanDriverLibrary();
}

// The baseline: the same query and a reply of the same size from a thread that only echoes.
void BM_TcpPingPong(benchmark::State& state) {
  const std::string answer = std::string(g_replySize - 1, 'x') + "\n";
  SOCKET listener = ListenTcp({kLoopback, 0}, 1);
  Endpoint at;
  LocalEndpoint(listener, &at);
  std::thread echo([&] {
    SOCKET c = Accept(listener, nullptr, nullptr);
    char buffer[256];
    std::string pending;
    for (int n; (n = Recv(c, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        pending.erase(0, nl + 1);
        Send(c, answer.data(), static_cast<int>(answer.size()));
      }
    }
    CloseSocket(c);
  });
  SOCKET s = ConnectTcp(at);
  std::string reply;
  for (auto _ : state) {
    if (!RoundTrip(s, kQuery, sizeof kQuery - 1, &reply)) break;
  }
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
  CloseSocket(s);
  echo.join();
  CloseSocket(listener);
}

BENCHMARK(BM_IdnRoundTrip)->UseRealTime();
BENCHMARK(BM_TcpPingPong)->UseRealTime();

}  // namespace

// Runs both and prints the ratio of the round-trip times.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Reporter : benchmark::ConsoleReporter {
    double baseline = 0, idn = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs) {
        const double t = r.GetAdjustedRealTime();
        if (r.benchmark_name().find("TcpPingPong") != std::string::npos) baseline = t;
        if (r.benchmark_name().find("IdnRoundTrip") != std::string::npos) idn = t;
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.baseline > 0 && reporter.idn > 0)
    std::printf("*IDN? round trip / plain TCP ping-pong: %.1f (%.0f vs %.0f round trips/s)\n",
                reporter.idn / reporter.baseline, 1e9 / reporter.idn, 1e9 / reporter.baseline);
  benchmark::Shutdown();
  return 0;
}
