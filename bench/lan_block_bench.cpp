// A 1 MiB definite block through the socket server and a parser session of the test tree, each
// way, against a plain socket copy of the same bytes measured in the same run (each iteration
// moves the block once through each).
//   upload:   ":DISP:DATA #71048576<data>\n*OPC?\n", done when "1" comes back (the parser reads
//             the whole block through the stream; the test tree refuses one this large)
//   download: ":DISP:DATA?\n", done when the whole block and its line feed have arrived
//
// Counters: throughput of both in MiB/s and their ratio (server / baseline).
#include <benchmark/benchmark.h>

#include "bench/lan_bench_support.h"

namespace lan_bench {
namespace {

constexpr int kBlocks = 200;
constexpr double kMiB = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, double lanSeconds, double tcpSeconds, int64_t blocks) {
  double bytes = static_cast<double>(kBlockBytes) * static_cast<double>(blocks);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MiB_per_s"] = bytes / kMiB / lanSeconds;
  state.counters["tcp_MiB_per_s"] = bytes / kMiB / tcpSeconds;
  state.counters["ratio_throughput"] = tcpSeconds / lanSeconds;
}

void BM_BlockUpload(benchmark::State& state) {
  ParserServer server;
  PlainServer plain;
  Client lan(server.port());
  Client tcp(plain.port());
  if (!server.ok() || !lan.ok() || !tcp.ok()) return state.SkipWithError("no connection");
  std::string data(kBlockBytes, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string lanMessage = ":DISP:DATA " + BlockHeader(kBlockBytes) + data + "\n*OPC?\n";
  std::string tcpMessage = "U " + std::to_string(kBlockBytes + 2) + "\n" + data + "\n\n";
  double lanSeconds = 0, tcpSeconds = 0;
  std::string line;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!lan.Send(lanMessage) || !lan.ReadLine(&line) || line != "1\n")
      return state.SkipWithError(("upload failed: " + line).c_str());
    auto t1 = Clock::now();
    if (!tcp.Send(tcpMessage) || !tcp.ReadLine(&line)) return state.SkipWithError("plain failed");
    auto t2 = Clock::now();
    lanSeconds += Seconds(t1 - t0);
    tcpSeconds += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  Report(state, lanSeconds, tcpSeconds, state.iterations());
}
BENCHMARK(BM_BlockUpload)->Iterations(kBlocks)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BlockDownload(benchmark::State& state) {
  ParserServer server;
  PlainServer plain;
  Client lan(server.port());
  Client tcp(plain.port());
  if (!server.ok() || !lan.ok() || !tcp.ok()) return state.SkipWithError("no connection");
  std::string request = "D " + std::to_string(kBlockBytes) + "\n";
  std::vector<char> got;
  double lanSeconds = 0, tcpSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!lan.Send(":DISP:DATA?\n") || !lan.ReadBlock(&got) || got.size() != kBlockBytes)
      return state.SkipWithError("download failed");
    auto t1 = Clock::now();
    if (!tcp.Send(request) || !tcp.ReadBlock(&got)) return state.SkipWithError("plain failed");
    auto t2 = Clock::now();
    lanSeconds += Seconds(t1 - t0);
    tcpSeconds += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  Report(state, lanSeconds, tcpSeconds, state.iterations());
}
BENCHMARK(BM_BlockDownload)->Iterations(kBlocks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lan_bench

BENCHMARK_MAIN();
