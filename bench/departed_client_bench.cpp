// The gap a departed client leaves: a client queues thousands of messages on the running program
// (the simulated Velmar instrument) without reading a reply and leaves, by an orderly close (FIN)
// or a reset (RST); the time from its leaving to the next client's "*IDN?" answer is measured
// beside one "*IDN?" on a new connection (`ratio`: the gap in such queries' time).
// The floods: 3,000 disk listings (`:DISK:DIR?`), 2,000 waveform downloads (`:WAV:DATA?`) and
// 3,000 identity queries; the departed client's queries are skipped once its close is seen.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/sim_program.h"

namespace {

using Clock = std::chrono::steady_clock;

struct sFlood {
  const char* name;
  const char* message;
  int count;
};
constexpr sFlood kFloods[] = {
    {"disk_listings", ":DISK:DIR?\n", 3000},
    {"waveform_downloads", ":WAV:DATA?\n", 2000},
    {"identity_queries", "*IDN?\n", 3000},
};
enum eClose { kFin = 0, kReset = 1 };

bench_sim::sSimProgram& Program() {
  static bench_sim::sSimProgram program;
  if (!program.program) bench_sim::Start(program, "*IDN?\n");
  return program;
}

// Sends the flood on a connection of its own and leaves as `how` says; false when it could not.
bool FloodAndLeave(int port, const std::string& flood, eClose how) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return false;
  size_t sent = 0;
  while (sent < flood.size()) {
    const ssize_t n = ::send(fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  if (how == kReset) {
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  ::close(fd);
  return sent == flood.size();
}

// One "*IDN?" on a new connection, closed after its answer: seconds, negative without one.
double FreshIdn(bench_sim::sSimProgram& live) {
  const auto start = Clock::now();
  vantor::testing::LanClient client(live.port, *live.program);
  std::string reply;
  if (!client.Connected() || bench_sim::RoundTrip(client, "*IDN?\n", &reply) < 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_DepartedClientGap(benchmark::State& state) {
  const sFlood& kind = kFloods[state.range(0)];
  const auto how = static_cast<eClose>(state.range(1));
  bench_sim::sSimProgram& live = Program();
  if (!live.program || !live.program->WaitRunning()) return state.SkipWithError("no program");
  // The instrument serves one client at a time: the start's connection lets it go.
  live.client.reset();
  std::string flood;
  for (int i = 0; i < kind.count; ++i) flood += kind.message;
  std::vector<double> gaps, idns;
  for (auto _ : state) {
    const double idn = FreshIdn(live);
    if (idn < 0 || !FloodAndLeave(live.port, flood, how)) {
      state.SkipWithError("no reply or no flood");
      return;
    }
    const auto left = Clock::now();
    if (FreshIdn(live) < 0) {
      state.SkipWithError("the next client was not served");
      return;
    }
    const double gap = std::chrono::duration<double>(Clock::now() - left).count();
    state.SetIterationTime(gap);
    gaps.push_back(gap);
    idns.push_back(idn);
  }
  std::sort(gaps.begin(), gaps.end());
  std::sort(idns.begin(), idns.end());
  const double gap = gaps[gaps.size() / 2], idn = idns[idns.size() / 2];
  state.counters["gap_ms"] = gap * 1e3;
  state.counters["idn_ms"] = idn * 1e3;
  state.counters["ratio"] = gap / idn;
  state.SetLabel(std::string(kind.name) + (how == kFin ? ", FIN" : ", RST"));
}

constexpr int kRounds = 5;
BENCHMARK(BM_DepartedClientGap)
    ->ArgsProduct({{0, 1, 2}, {kFin, kReset}})
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
