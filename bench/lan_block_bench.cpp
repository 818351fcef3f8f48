// A 1 MiB definite block through the socket server and a parser session of the test tree, each
// way, against a plain socket copy of the same bytes measured in the same run (each iteration
// moves the block once through each).
//   upload:   ":DISP:DATA #71048576<data>\n*OPC?\n", done when "1" comes back (the parser reads
//             the whole block through the stream; the test tree refuses one this large)
//   download: ":DISP:DATA?\n", done when the whole block and its line feed have arrived
// And the waveform download of the running program on the simulated instrument: a stopped record
// of 1 M or 16 M points of channel 1 as WORD or BYTE data (":WAV:DATA?\n"), against the plain
// server's block of the same byte count.
//
// Counters: throughput of both in MiB/s and their ratio (server / baseline; target at least 0.5).
// The ratio is the median of the iterations' own ratios: each iteration times the server and the
// baseline back to back (in turn which goes first), so a loaded machine slows both alike, and the
// median leaves out the iterations a scheduling delay hit; `ratio_of_sums` is the ratio of the
// summed times. The waveform's first download of a record also makes the simulated instrument
// compute every sample of it; `first_ms` is that download's time and `ratio_throughput_again` the
// median ratio of the downloads after it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/lan_bench_support.h"
#include "bench/round_trip_spread.h"
#include "bench/sim_program.h"

namespace lan_bench {
namespace {

constexpr int kBlocks = 200;
constexpr double kMiB = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

// The seconds of each iteration's server transfer and baseline transfer.
struct sPairs {
  std::vector<double> lan, tcp;
  void Add(double lanSeconds, double tcpSeconds) {
    lan.push_back(lanSeconds);
    tcp.push_back(tcpSeconds);
  }
  // The median of the iterations' baseline / server ratios from `from` on.
  double MedianRatio(size_t from = 0) const { return bench_spread::MedianRatio(tcp, lan, from); }
  static double Sum(const std::vector<double>& v, size_t from = 0) {
    double sum = 0;
    for (size_t i = from; i < v.size(); ++i) sum += v[i];
    return sum;
  }
};

void Report(benchmark::State& state, const sPairs& pairs) {
  const double lanSeconds = sPairs::Sum(pairs.lan), tcpSeconds = sPairs::Sum(pairs.tcp);
  double bytes = static_cast<double>(kBlockBytes) * static_cast<double>(pairs.lan.size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MiB_per_s"] = bytes / kMiB / lanSeconds;
  state.counters["tcp_MiB_per_s"] = bytes / kMiB / tcpSeconds;
  state.counters["ratio_throughput"] = pairs.MedianRatio();
  state.counters["ratio_of_sums"] = tcpSeconds / lanSeconds;
}

// Each iteration downloads `bytes` once through `lan` with `query` and once from the plain server,
// in turn which first; the seconds of each kept. False (and the benchmark marked) when a download
// failed.
bool TimeDownloads(benchmark::State& state, Client& lan, const char* query, Client& tcp,
                   size_t bytes, sPairs* pairs) {
  const std::string request = "D " + std::to_string(bytes) + "\n";
  std::vector<char> got;
  auto fromServer = [&] { return lan.Send(query) && lan.ReadBlock(&got) && got.size() == bytes; };
  auto plainCopy = [&] { return tcp.Send(request) && tcp.ReadBlock(&got); };
  bool serverFirst = true;
  for (auto _ : state) {
    double seconds[2] = {};  // server, plain
    for (int k = 0; k < 2; ++k) {
      const bool server = (k == 0) == serverFirst;
      const auto t0 = Clock::now();
      if (!(server ? fromServer() : plainCopy())) {
        state.SkipWithError(server ? "download failed" : "plain failed");
        return false;
      }
      seconds[server ? 0 : 1] = Seconds(Clock::now() - t0);
    }
    serverFirst = !serverFirst;
    pairs->Add(seconds[0], seconds[1]);
    state.SetIterationTime(seconds[0]);
  }
  return true;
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
  sPairs pairs;
  std::string line;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!lan.Send(lanMessage) || !lan.ReadLine(&line) || line != "1\n")
      return state.SkipWithError(("upload failed: " + line).c_str());
    auto t1 = Clock::now();
    if (!tcp.Send(tcpMessage) || !tcp.ReadLine(&line)) return state.SkipWithError("plain failed");
    auto t2 = Clock::now();
    pairs.Add(Seconds(t1 - t0), Seconds(t2 - t1));
    state.SetIterationTime(Seconds(t1 - t0));
  }
  Report(state, pairs);
}
BENCHMARK(BM_BlockUpload)->Iterations(kBlocks)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BlockDownload(benchmark::State& state) {
  ParserServer server;
  PlainServer plain;
  Client lan(server.port());
  Client tcp(plain.port());
  if (!server.ok() || !lan.ok() || !tcp.ok()) return state.SkipWithError("no connection");
  sPairs pairs;
  if (!TimeDownloads(state, lan, ":DISP:DATA?\n", tcp, kBlockBytes, &pairs)) return;
  Report(state, pairs);
}
BENCHMARK(BM_BlockDownload)->Iterations(kBlocks)->UseManualTime()->Unit(benchmark::kMillisecond);

// The waveform record: 1 M or 16 M points of channel 1, acquired once and stopped, downloaded as
// WORD (least significant byte first) or BYTE data. DIGitize returns only when its acquisition has
// ended; SINGle only arms one, and the queries after it would read whatever record the channel
// held at that moment.
constexpr int kWaveformDownloads = 20;
constexpr int kLongWaveformDownloads = 5;
constexpr int64_t kShortRecord = 1000000;
constexpr int64_t kLongRecord = 16000000;
constexpr int64_t kWord = 2, kByte = 1;

std::string WaveformSetup(int64_t points) {
  return ":ACQ:POIN " + std::to_string(points) + ";:TIM:RANG 1E-3;:DIG CHAN1;*OPC?\n";
}
std::string WaveformFormat(int64_t width) {
  return std::string(":WAV:SOUR CHAN1;:WAV:FORM ") + (width == kWord ? "WORD" : "BYTE") +
         ";:WAV:BYT LSBF;:WAV:VIEW ALL;:WAV:POIN?\n";
}

// Arguments: the record's points and the bytes a point is sent as.
void BM_WaveformDownload(benchmark::State& state) {
  const int64_t asked = state.range(0), width = state.range(1);
  bench_sim::sSimProgram program;
  bench_sim::Start(program, WaveformSetup(asked));
  if (!program.Ready()) return state.SkipWithError("the program did not start");
  if (!program.client->Send(WaveformFormat(width))) return state.SkipWithError("no connection");
  const size_t points = std::strtoul(program.client->ReadLine().c_str(), nullptr, 10);
  if (points < static_cast<size_t>(asked / 2)) return state.SkipWithError("no long record");
  const size_t bytes = points * static_cast<size_t>(width);
  // The instrument serves one client at a time: the starting one goes before the timed one comes.
  program.client.reset();
  PlainServer plain;
  Client lan(program.port);
  Client tcp(plain.port());
  if (!lan.ok() || !tcp.ok()) return state.SkipWithError("no connection");
  sPairs pairs;
  if (!TimeDownloads(state, lan, ":WAV:DATA?\n", tcp, bytes, &pairs)) return;
  const double lanSeconds = sPairs::Sum(pairs.lan), tcpSeconds = sPairs::Sum(pairs.tcp);
  const double moved = static_cast<double>(bytes) * static_cast<double>(pairs.lan.size());
  state.SetBytesProcessed(static_cast<int64_t>(moved));
  state.SetLabel(width == kWord ? "WORD" : "BYTE");
  state.counters["points"] = static_cast<double>(points);
  state.counters["MiB_per_s"] = moved / kMiB / lanSeconds;
  state.counters["tcp_MiB_per_s"] = moved / kMiB / tcpSeconds;
  state.counters["ratio_throughput"] = pairs.MedianRatio();
  state.counters["ratio_of_sums"] = tcpSeconds / lanSeconds;
  state.counters["first_ms"] = pairs.lan.empty() ? 0 : pairs.lan.front() * 1e3;
  state.counters["ratio_first"] =
      pairs.lan.empty() ? 0 : pairs.tcp.front() / pairs.lan.front();
  state.counters["ratio_throughput_again"] = pairs.MedianRatio(1);
}
BENCHMARK(BM_WaveformDownload)
    ->Args({kShortRecord, kWord})
    ->Args({kShortRecord, kByte})
    ->Iterations(kWaveformDownloads)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveformDownload)
    ->Args({kLongRecord, kWord})
    ->Args({kLongRecord, kByte})
    ->Iterations(kLongWaveformDownloads)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lan_bench

BENCHMARK_MAIN();
