// The serial decoders' speed. 8b10b: DecodeSymbol over a stream of 100,000 ten-bit groups (a
// million bits), beside a plain scan of the same buffer. SPI: one decode pass over a list of a
// million bits (32-bit frames, all on the screen) drawn into primitives that do nothing, beside
// a plain scan of the same list. The ratios say how many plain scans one decode costs (the
// target is 5 or less). Clock recovery: the first-order loop over the 100,000 edges of a
// 1,000,000-sample NRZ record beside finding those edges (the target is 2 or less); the 8b10b
// sampling, comma search and alignment of 20,000 symbols at the recovered times beside that
// recovery (the target is 1.5 or less).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/serial/decode_standards.h"
#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/spi_decode.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "display/scope_graphics.h"
#include "measure/clock_recovery.h"
#include "measure/decode_8b10b.h"
#include "display/screen_coords.h"
#include "display/tests/board_font_graphics.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kGroups = 100000;
constexpr int32_t kBits = 1000000;
constexpr int32_t kFrameBits = 32;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_DecodeSymbols(benchmark::State& state) {
  g_8b10bTable.BuildDataCodes();
  InstallDecodeStandard(kStandardPciExpress);
  SerialAnalysisParams().symbolFormat = kSymbolFormatLabel;
  std::mt19937 random(7);
  std::vector<uint16_t> groups(kGroups);
  for (uint16_t& g : groups) {
    const s8b10bEntry e = g_8b10bTable.GetEntry(1 + static_cast<int32_t>(random() % 256));
    g = random() & 1 ? e.code : e.alternateCode;
  }
  double decode = 0, scan = 0;
  std::string text, shortText, kind;
  for (auto _ : state) {
    auto start = Clock::now();
    for (uint16_t g : groups) {
      g_8b10bTable.DecodeSymbol(g, true, &text, &shortText, &kind);
      benchmark::DoNotOptimize(text.data());
    }
    decode += Seconds(start);
    start = Clock::now();
    uint32_t sum = 0;
    for (uint16_t g : groups) sum += g & kCodeMask;
    benchmark::DoNotOptimize(sum);
    scan += Seconds(start);
  }
  state.counters["ratio_to_scan"] = decode / scan;
}
BENCHMARK(BM_DecodeSymbols)->Iterations(20)->Unit(benchmark::kMillisecond);

// Only the small font, so every annotation takes the same path.
class cNoGraphics : public cBoardFontGraphics {
 public:
  cNoGraphics() : cBoardFontGraphics(none_) {}
  int32_t ChooseFont(int32_t, int32_t height) override { return height >= 9 ? 0 : -1; }

 private:
  cNullPrimitives none_;
};

void BM_SpiDecode(benchmark::State& state) {
  EnsureSignalMgr(sSignalMgrConfig());
  ComputeGridLayouts(0, 0, 500, 400);
  ApplyGridLayout();
  cScopeSignal* signal = g_pSignalMgr ? g_pSignalMgr->Signal(0) : nullptr;
  if (signal == nullptr || signal->GetWindowSig(0) == nullptr)
    return state.SkipWithError("no signal");
  signal->SetCurrentContext(0);
  sXWindowBlock& x = signal->GetWindowSig(0)->X().attribute;
  x.leftEdge = 0.0;
  x.rightEdge = kBits * 1e-6;
  x.timePerPixel = x.rightEdge / 500;
  SerialAnalysisParams().wordSize = 8;
  std::mt19937 random(11);
  std::vector<sSerialBit> bits(kBits);
  for (int32_t i = 0; i < kBits; ++i) {
    bits[i].time = i * 1e-6;
    bits[i].bit = random() & 1;
    bits[i].marker = i % kFrameBits == 0                ? kFrameFirstBit
                     : i % kFrameBits == kFrameBits - 1 ? kFrameLastBit
                                                        : kFrameNoMarker;
  }
  cNoGraphics graphics;
  g_SPIDecode.UseGraphics(&graphics);
  double decode = 0, scan = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    g_SPIDecode.DecodeAll(bits.data(), kBits, 0);
    decode += Seconds(start);
    start = Clock::now();
    double sum = 0;
    for (const sSerialBit& b : bits) sum += b.bit ? b.time : -b.time;
    benchmark::DoNotOptimize(sum);
    scan += Seconds(start);
  }
  g_SPIDecode.UseGraphics(nullptr);
  state.counters["ratio_to_scan"] = decode / scan;
  DeleteSignalMgr();
}
BENCHMARK(BM_SpiDecode)->Iterations(5)->Unit(benchmark::kMillisecond);

constexpr int32_t kRecordSamples = 1000000;
constexpr int32_t kRecordEdges = 100000;
constexpr int32_t kDecodeSymbols = 20000;
constexpr double kSampleInterval = 1e-11;

// A 1,000,000-sample NRZ record with 100,000 edges (runs of 1 to 3 bits of 5 samples).
std::vector<double> NrzRecord() {
  std::mt19937 random(11);
  std::vector<double> v;
  v.reserve(kRecordSamples);
  double level = -0.4;
  while (static_cast<int32_t>(v.size()) < kRecordSamples) {
    const int32_t run = 5 * (1 + static_cast<int32_t>(random() % 3));
    for (int32_t k = 0; k < run && static_cast<int32_t>(v.size()) < kRecordSamples; ++k)
      v.push_back(level);
    level = -level;
  }
  return v;
}

// The middle crossings of the record: the edge list the recovery follows.
std::vector<double> FindEdges(const std::vector<double>& v) {
  std::vector<double> edges;
  for (size_t k = 1; k < v.size(); ++k)
    if ((v[k - 1] < 0.0) != (v[k] < 0.0))
      edges.push_back(static_cast<double>(k - 1) + v[k - 1] / (v[k - 1] - v[k]));
  return edges;
}

sLoopFilter FirstOrder() {
  sLoopFilter loop;
  loop.omega = 6.283185307179586 * 1e8;
  loop.nominal = 1.0 / (5 * kSampleInterval);
  loop.settle = 1000;
  loop.centring = true;
  return loop;
}

void BM_ClockRecovery(benchmark::State& state) {
  const std::vector<double> record = NrzRecord();
  double recover = 0, find = 0;
  size_t edges = 0, times = 0;
  std::vector<double> out;
  for (auto _ : state) {
    auto start = Clock::now();
    const std::vector<double> e = FindEdges(record);
    find += Seconds(start);
    start = Clock::now();
    RunClockLoop(e, FirstOrder(), {&out, kSampleInterval, 0.0, kRecordSamples - 1});
    recover += Seconds(start);
    edges = e.size();
    times = out.size();
  }
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["times"] = static_cast<double>(times);
  state.counters["ratio_to_edge_list"] = (find + recover) / find;
}
BENCHMARK(BM_ClockRecovery)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Decode8b10bSymbols(benchmark::State& state) {
  g_8b10bTable.BuildDataCodes();
  InstallDecodeStandard(kStandardPciExpress);
  // 20,000 symbols of 10 bits at 5 samples a bit.
  std::mt19937 random(13);
  std::vector<double> volts;
  for (int32_t s = 0; s < kDecodeSymbols; ++s) {
    const s8b10bEntry e = g_8b10bTable.GetEntry(1 + static_cast<int32_t>(random() % 256));
    for (int32_t b = 9; b >= 0; --b) volts.insert(volts.end(), 5, (e.code >> b) & 1 ? 0.4 : -0.4);
  }
  const std::vector<double> edges = FindEdges(volts);
  std::vector<double> times;
  for (int32_t k = 0; k < kDecodeSymbols * 10; ++k) times.push_back((5.0 * k + 2.5) * kSampleInterval);
  const sSymbolSampling in{&volts, kSampleInterval, 0.0, 0.0, volts.size() * kSampleInterval, 0.0};
  double decode = 0, recover = 0;
  std::vector<uint16_t> symbols;
  std::vector<double> out;
  for (auto _ : state) {
    auto start = Clock::now();
    RunClockLoop(edges, FirstOrder(), {&out, kSampleInterval, 0.0, static_cast<int32_t>(volts.size()) - 1});
    recover += Seconds(start);
    start = Clock::now();
    const sSampledBits bits = SampleSymbols(in, times, &symbols);
    AlignSymbols(&symbols, bits.comma < 0 ? 9 : bits.comma, bits.examined);
    decode += Seconds(start);
    benchmark::DoNotOptimize(symbols.data());
  }
  state.counters["symbols"] = static_cast<double>(symbols.size());
  state.counters["ratio_to_recovery"] = decode / recover;
}
BENCHMARK(BM_Decode8b10bSymbols)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
