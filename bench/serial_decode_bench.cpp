// The serial decoders' speed. 8b10b: DecodeSymbol over a stream of 100,000 ten-bit groups (a
// million bits), beside a plain scan of the same buffer. SPI: one decode pass over a list of a
// million bits (32-bit frames, all on the screen) drawn into primitives that do nothing, beside
// a plain scan of the same list. The ratios say how many plain scans one decode costs (the
// target is 5 or less).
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

}  // namespace

BENCHMARK_MAIN();
