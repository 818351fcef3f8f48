// The waveform hit test at its widest (radius 50, 8021 probe points) over an empty screen, beside
// the same 8021 points asked of the graphics layer's hit test directly, in the same run: the ratio
// is what the ring walk, the clamping and the edge checks add to the pixel reads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "display/board_io.h"
#include "display/monolite_graphics.h"
#include "drivers/display_requests.h"
#include "display/waveform_hit_test.h"
#include "platform/device/mmio.h"
#include "platform/os/zeroed_memory.h"
#include "sim/display_board.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kX = 320, kY = 200;
constexpr uint32_t kPageSize = 0x1000;
constexpr double kFramePeriod = 1.0 / 60.0;

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// An empty board: the display board's model over a window of our own, no device.
struct sEmptyScreen {
  sEmptyScreen() {
    window = plat::AllocateZeroed(kDisplayWindowSize);
    page = plat::AllocateZeroed(kPageSize);
    model = std::make_shared<sim::cDisplayBoard>(
        std::span<std::byte>(reinterpret_cast<std::byte*>(window.get()), kDisplayWindowSize));
    windowId = plat::mmio::AddWindow(window.get(), kDisplayWindowSize, model);
    graphics = std::make_unique<cMonoliteGraphics>(window.get(), page.get(), false, kFramePeriod);
  }
  ~sEmptyScreen() {
    graphics.reset();
    plat::mmio::RemoveWindow(windowId);
  }
  plat::ZeroedBytes window;
  plat::ZeroedBytes page;
  std::shared_ptr<sim::cDisplayBoard> model;
  uint32_t windowId = 0;
  std::unique_ptr<cMonoliteGraphics> graphics;
};

struct sBenchNeighbours final : cWaveformHitNeighbours {
  explicit sBenchNeighbours(cMonoliteGraphics* g) : g(g) {}
  int32_t GraphicsHitTest(int32_t x, int32_t y, int32_t flags, sSignalSet* signals) override {
    return g->HitTest(x, y, flags, signals);
  }
  int32_t GridCount() override { return 1; }
  int32_t GridBottom(int32_t) override { return board::kRows - 1; }
  cMonoliteGraphics* g;
};

void BM_HitTestRadius50(benchmark::State& state) {
  sEmptyScreen screen;
  InstallWaveformHitNeighbours(std::make_unique<sBenchNeighbours>(screen.graphics.get()));
  const sProbeTable& table = ProbeTable(kProbeCircle);
  std::vector<std::pair<int32_t, int32_t>> points;
  for (int32_t i = 0; i < table.count; ++i)
    points.push_back({kX + table.offsets[i].dx, kY + table.offsets[i].dy});
  double walked = 0, direct = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    sWaveformHit hit;
    benchmark::DoNotOptimize(HitTestWaveform(kX, kY, &hit, 0, kHitMaxRadius, kHitDropFlags));
    walked += Since(t0);
    t0 = Clock::now();
    int32_t any = 0;
    for (const auto& p : points) {
      sSignalSet found(kSignalCount);
      any |= screen.graphics->HitTest(p.first, p.second, kHitDropFlags, &found);
    }
    benchmark::DoNotOptimize(any);
    direct += Since(t0);
  }
  InstallWaveformHitNeighbours(nullptr);
  const double n = static_cast<double>(state.iterations());
  state.counters["hit_tests_per_s"] = n / walked;
  state.counters["direct_passes_per_s"] = n / direct;
  state.counters["ratio_to_direct"] = walked / direct;
}
BENCHMARK(BM_HitTestRadius50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
