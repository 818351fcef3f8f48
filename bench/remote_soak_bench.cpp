// A soak of the running program on the simulated instrument: mixed remote queries at full speed
// over loopback (identity, status, errors, timebase, measurements, the learn string, a setting
// out of range), a new client every few hundred queries, for VANTOR_SOAK_MINUTES minutes (default 1;
// 10 for the long soak). The program's resident memory is read when the soak starts, after each
// minute and at its end, and printed; the counters report the end's ratio to the start (the
// baseline of the same run) and the growth per thousand queries. Nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/vantor_process.h"
#include "bench/bench_root.h"
#include "bench/bench_start.h"

namespace {

using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::Vantor;

constexpr double kDefaultMinutes = 1;
constexpr auto kReportPeriod = std::chrono::minutes(1);
// Queries one client sends before the next one takes its place.
constexpr int kQueriesPerClient = 500;
constexpr double kKiBPerMiB = 1024;

// The mix: each entry a message and whether its reply is a block.
struct sQuery {
  const char* message;
  bool block;
};
constexpr sQuery kMix[] = {
    {"*IDN?\n", false},           {":MEAS:VPP? CHAN1\n", false}, {"*ESR?\n", false},
    {":TIM:SCAL?\n", false},      {":MEAS:FREQ? CHAN1\n", false}, {":SYST:ERR?\n", false},
    {"*LRN?\n", true},            {":TIM:SCAL 200E-6;*OPC?\n", false},
    {":MEAS:VMAX? CHAN1;:MEAS:VMIN? CHAN1\n", false}, {":TIM:SCAL 1E+99;:SYST:ERR?\n", false},
};

double SoakMinutes() {
  const char* text = std::getenv("VANTOR_SOAK_MINUTES");
  const double minutes = text ? std::atof(text) : kDefaultMinutes;
  return minutes > 0 ? minutes : kDefaultMinutes;
}

void BM_RemoteSoak(benchmark::State& state) {
  cBenchRoot root(cBenchRoot::kBecomeRoot);
  const int port = FreePort();
  std::ofstream(root.Path() + "/platform.conf")
      << "sim.board = velmar\nsim.model = 21\nlan.bind = 127.0.0.1\nlan.telnet.port = 0\n"
      << "lan.socket.port = " << port << "\n";
  Vantor program({});
  if (!program.WaitRunning()) {
    state.SkipWithError("the program did not start");
    return;
  }
  const auto soak = std::chrono::duration<double, std::ratio<60>>(SoakMinutes());
  for (auto _ : state) {
    const double startKiB = bench_start::ResidentKiB(program.Pid());
    std::fprintf(stderr, "soak: %.1f min; resident %.1f MiB at the start\n", soak.count(),
                 startKiB / kKiBPerMiB);
    const auto start = std::chrono::steady_clock::now();
    auto nextReport = start + kReportPeriod;
    uint64_t queries = 0, failures = 0;
    size_t next = 0;
    std::unique_ptr<LanClient> client;
    while (std::chrono::steady_clock::now() - start < soak && !program.HasEnded()) {
      if (!client || queries % kQueriesPerClient == 0)
        client = std::make_unique<LanClient>(port, program);
      const sQuery& q = kMix[next++ % std::size(kMix)];
      const bool answered =
          client->Send(q.message) && (q.block ? !client->ReadBlock().empty()
                                              : !client->ReadLine().empty());
      if (!answered) {
        ++failures;
        client.reset();
      }
      ++queries;
      if (std::chrono::steady_clock::now() >= nextReport) {
        const auto minute = std::chrono::duration_cast<std::chrono::minutes>(
            std::chrono::steady_clock::now() - start);
        std::fprintf(stderr, "soak: minute %ld: resident %.1f MiB after %llu queries\n",
                     static_cast<long>(minute.count()),
                     bench_start::ResidentKiB(program.Pid()) / kKiBPerMiB,
                     static_cast<unsigned long long>(queries));
        nextReport += kReportPeriod;
      }
    }
    const double endKiB = bench_start::ResidentKiB(program.Pid());
    std::fprintf(stderr, "soak: resident %.1f MiB at the end after %llu queries (%llu failed)\n",
                 endKiB / kKiBPerMiB, static_cast<unsigned long long>(queries),
                 static_cast<unsigned long long>(failures));
    state.counters["queries"] = static_cast<double>(queries);
    state.counters["failed"] = static_cast<double>(failures);
    state.counters["rss_start_MiB"] = startKiB / kKiBPerMiB;
    state.counters["rss_end_MiB"] = endKiB / kKiBPerMiB;
    state.counters["rss_end_to_start"] = startKiB > 0 ? endKiB / startKiB : 0;
    state.counters["KiB_per_1000_queries"] =
        queries ? (endKiB - startKiB) * 1000 / static_cast<double>(queries) : 0;
  }
  program.Signal(SIGTERM);
  program.Wait();
}

}  // namespace

BENCHMARK(BM_RemoteSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
