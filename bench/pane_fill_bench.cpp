// A pane's whole-area fill with its repaint on the GUI thread: FillArea of a 632 x 380 pane (the
// waveform pane's size), which fills the off-screen surface and copies it to the pane's window at
// once. The baseline, measured in the same run, is a plain copy of the same pixels into a
// screen-sized surface; the ratio says how many plain copies one fill and repaint cost (the aim:
// within 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "gui/scope_wnd.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 632, kHeight = 380;
constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr int kFills = 200;
// Two palette colours the fills alternate between.
constexpr int32_t kColours[] = {21, 22};

LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return ui::DefWindowProc(h, m, w, l); }

HWND Host() {
  WNDCLASS wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "BenchPaneHost";
  ui::RegisterClass(wc);
  return ui::CreateWindowEx(0, "BenchPaneHost", "", WS_POPUP | WS_VISIBLE, 0, 0, kScreenWidth,
                            kScreenHeight, nullptr, nullptr, nullptr, nullptr);
}

void PumpPending() {
  MSG msg;
  while (ui::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) ui::DispatchMessage(&msg);
}

double PlainCopySeconds() {
  auto pane = gfx::Surface::Create(kWidth, kHeight);
  auto screen = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  gfx::Canvas dc(*screen);
  pane->Fill(RGB(1, 2, 3));
  const auto start = Clock::now();
  for (int i = 0; i < kFills; ++i) {
    dc.BitBlt(6, 28, kWidth, kHeight, *pane, 0, 0);
    benchmark::DoNotOptimize(screen->Bits());
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kFills;
}

void BM_PaneFillAndRepaint(benchmark::State& state) {
  HWND host = Host();
  auto pane = std::make_unique<CScopeWnd>();
  if (!pane->Create(host, RECT{6, 28, 6 + kWidth, 28 + kHeight}, 1)) {
    ui::DestroyWindow(host);
    return state.SkipWithError("no pane window");
  }
  PumpPending();
  double total = 0;
  int64_t fills = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kFills; ++i) pane->FillArea(RECT{}, kColours[i & 1]);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    fills += kFills;
  }
  const double perFill = total / static_cast<double>(fills);
  const double baseline = PlainCopySeconds();
  state.counters["fills_per_s"] = 1.0 / perFill;
  state.counters["baseline_copies_per_s"] = 1.0 / baseline;
  state.counters["ratio_to_copy"] = perFill / baseline;
  pane.reset();
  ui::DestroyWindow(host);
}
BENCHMARK(BM_PaneFillAndRepaint)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
