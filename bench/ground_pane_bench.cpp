// The ground strips' recomposition: Render of both strips (19 x 380, the waveform grid's height)
// with eight markers placed, beside a plain fill of the same two pixel buffers with one colour,
// measured in the same run. The ratio says how many plain fills one recomposition costs (the
// aim: within 4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "gui/ground_pane.h"
#include "settings/palette.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kWidth = 19, kHeight = 380;
constexpr int32_t kMarkers = 8;
constexpr int kRenders = 50;
constexpr int kRounds = 20;
constexpr int32_t kFillColour = 32;

// One plain fill of both buffers with one colour's bytes.
void PlainFill(std::vector<uint8_t>& a, std::vector<uint8_t>& b, int32_t stride) {
  uint8_t bgr[3] = {};
  g_ScopePalette.GetColorBGR(kFillColour, bgr);
  for (std::vector<uint8_t>* buffer : {&a, &b})
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        std::memcpy(&(*buffer)[static_cast<size_t>(y) * stride + 3 * x], bgr, 3);
  benchmark::DoNotOptimize(a.data());
  benchmark::DoNotOptimize(b.data());
}

// The quickest of the rounds, per repetition: a loaded machine only ever slows a round down.
template <typename F>
double BestSeconds(F&& work) {
  double best = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < kRenders; ++i) work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / kRenders);
  }
  return best;
}

void BM_GroundStripsRender(benchmark::State& state) {
  CGroundPane strips[2] = {CGroundPane(0), CGroundPane(1)};
  std::vector<sGroundGlyph> glyphs;
  for (int32_t m = 0; m < kMarkers; ++m)
    glyphs.push_back(
        sGroundGlyph{m, 0, 21, {{141, 18, 13, 2}, {337, 18, 13, 2}, {342, 18, 13, 2}}});
  for (CGroundPane& s : strips) {
    if (!s.Create(kWidth, kHeight, CGroundPane::kOverlapColour, CGroundPane::kBackgroundColour))
      return state.SkipWithError("no strip");
    s.LoadGlyphs(kMarkers, glyphs.data());
    for (int32_t m = 0; m < kMarkers; ++m) {
      s.SetMarkerRange(m, 0, kHeight);
      s.PlaceMarker(m, 0, 0, 20 + 45 * m, false);
    }
  }
  std::vector<uint8_t> a(strips[0].PixelBuffer().size()), b(strips[1].PixelBuffer().size());
  double render = 0, fill = 0;
  for (auto _ : state) {
    render = BestSeconds([&] {
      for (CGroundPane& s : strips) s.Render();
    });
    fill = BestSeconds([&] { PlainFill(a, b, strips[0].RowStride()); });
  }
  state.counters["renders_per_s"] = 1.0 / render;
  state.counters["baseline_fills_per_s"] = 1.0 / fill;
  state.counters["ratio_to_fill"] = render / fill;
}
BENCHMARK(BM_GroundStripsRender)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
