// Waveform files: save then load of four channels of 1,048,576 16-bit points (four files) beside a
// plain write and read of the same bytes in the same run, and the CSV export of one such channel
// (lines per second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "core/instrument_info.h"
#include "core/signal_set.h"
#include "core/user_messages.h"
#include "files/wfm_file_io.h"
#include "files/wfm_text_export.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kPoints = 1048576;
constexpr int32_t kChannels = 4;
using Clock = std::chrono::steady_clock;

// Lays out the scratch root and fills four channels, so that SaveWaveformFile has complete records
// to write. root_ is built before the constructor body runs, because the directories and
// everything started there depend on it.
class Instrument {
 public:
  Instrument() : root_(cBenchRoot::kBecomeRoot) {
    std::filesystem::create_directories(root_.Path() + "/drives/c/scope/data");
    InitUserMessages();
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kTolviModelId);
    g_InstrumentInfo.SelectModel();
    EnsureSignalMgr(sSignalMgrConfig());
    for (int32_t id = 0; id < kChannels; ++id) {
      cScopeSignal* s = g_pSignalMgr->Signal(id);
      cSignalBufferMgr* mgr = s->GetBufferMgr();
      // Room for 1,048,576 points of 2 bytes, 2,097,152 bytes in all. The alias then makes the
      // same memory reachable as the main record, which is where the codes are written.
      if (!mgr->AllocTypedBuffer(2, kPoints * 2)) std::abort();
      mgr->AliasTypedBuffer(2, kMainRecord);
      auto* codes = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
      // A sawtooth in steps of 37 between -10000 and 9999: i = 540 gives 19980 - 10000 = 9980, and
      // i = 541 wraps to 17 - 10000 = -9983. The largest product, 38,797,275, still fits in 32
      // bits.
      for (int32_t i = 0; i < kPoints; ++i) codes[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
      s->SetSourceModel(7, kContextCurrent);
      s->SetKind(0, kContextCurrent);
      s->SetValidFlag(1);
      s->SetAcquiredDataCount(1);
      s->SetVerticalFormat(kFormatSigned16);
      // The last index is inclusive, hence one less than the point count.
      s->SetLastIndex(kPoints - 1, kContextCurrent);
      s->SetLastIndex(kPoints - 1, kContextStored);
      s->SetSampleInterval(1e-9, kContextCurrent);
      s->SetVerticalIncrement(0.001, kContextCurrent);
    }
  }
  // Path names a file as the program sees it, on drive C; Host gives the real location in the same
  // directory, for the plain stdio calls.
  std::string Path(int32_t n) const { return "C:\\scope\\data\\ch" + std::to_string(n) + ".wfm"; }
  std::string Host(const char* name) const { return root_.Path() + "/drives/c/scope/data/" + name; }

 private:
  cBenchRoot root_;
};

// Built on the first call and then shared by both benchmarks. Callers fetch it ahead of their
// timed loop, so the set-up stays out of the figures.
Instrument& TheInstrument() {
  static Instrument instrument;
  return instrument;
}

void BM_WfmSaveLoadFourChannels(benchmark::State& state) {
  Instrument& in = TheInstrument();
  // 2,097,448 bytes for each plain file: two per point and 296 more.
  std::vector<char> bytes(static_cast<size_t>(kPoints) * 2 + 296, 0x5a);
  double opSeconds = 0, baseSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int32_t n = 0; n < kChannels; ++n) {
      // A failed save or load ends the program, since its time would spoil the ratio.
      if (SaveWaveformFile(0, n, in.Path(n), false) != kWfmSaveOk) std::abort();
      if (LoadWaveformFile(kFirstMemory + n, in.Path(n), false, 0) != kWfmLoadOk) std::abort();
    }
    const auto t1 = Clock::now();
    for (int32_t n = 0; n < kChannels; ++n) {
      const std::string path = in.Host(("plain" + std::to_string(n)).c_str());
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) std::abort();
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      // Closing passes stdio's buffered bytes on before the file is opened again to be read.
      std::fclose(f);
      f = std::fopen(path.c_str(), "rb");
      if (!f) std::abort();
      benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
      std::fclose(f);
    }
    const auto t2 = Clock::now();
    opSeconds += std::chrono::duration<double>(t1 - t0).count();
    baseSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["op_ms"] = opSeconds / n * 1e3;
  state.counters["baseline_ms"] = baseSeconds / n * 1e3;
  state.counters["ratio"] = baseSeconds > 0 ? opSeconds / baseSeconds : 0;  // target: within 2
}
BENCHMARK(BM_WfmSaveLoadFourChannels)->Unit(benchmark::kMillisecond);

void BM_CsvExportOneChannel(benchmark::State& state) {
  // Called only for its set-up: channel 0 must hold a record even when this benchmark runs alone.
  TheInstrument();
  for (auto _ : state) {
    if (ExportWaveformText(0, 0, true, 2, "C:\\scope\\data\\ch0.csv", false, -1, -1) != kTextExportOk) std::abort();
  }
  // The counter holds the points of all iterations; kIsRate has the library divide them by the
  // measured time.
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kPoints) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CsvExportOneChannel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
