// A fast knob turn: 100 knob words queued for the view and drained by its handler as one batch
// (one dispatch, to a key binding that does nothing), beside 100 plain posts and peeks of the
// same messages on a plain window, measured in the same run. The ratio says what the batch loop
// costs over the queue itself (the aim: within 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "gui/scope_view.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWords = 100;
constexpr int kBatches = 200;
constexpr uint32_t kKnobWord = 208 | 1;  // the horizontal knob, one step right
constexpr LPARAM kMicros = 500;

LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return ui::DefWindowProc(h, m, w, l); }

HWND PlainWindow() {
  WNDCLASS wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "BenchKnobHost";
  ui::RegisterClass(wc);
  return ui::CreateWindowEx(0, "BenchKnobHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                            nullptr, nullptr, nullptr);
}

// The key bindings stay out of the measurement.
class cQuietNeighbours final : public cViewNeighbours {
 public:
  void PressKey(int32_t, int32_t) override { ++presses; }
  int64_t presses = 0;
};

double PlainPostsAndPeeks(HWND plain) {
  MSG msg;
  const auto start = Clock::now();
  for (int b = 0; b < kBatches; ++b) {
    for (int i = 0; i < kWords; ++i) ui::PostMessage(plain, WM_PANEL_WORD, kKnobWord, kMicros);
    while (ui::PeekMessage(&msg, plain, WM_PANEL_WORD, WM_PANEL_WORD, PM_REMOVE))
      benchmark::DoNotOptimize(msg.wParam);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kBatches;
}

void BM_KnobBatch(benchmark::State& state) {
  HWND host = PlainWindow();
  auto quiet = std::make_unique<cQuietNeighbours>();
  cQuietNeighbours* n = quiet.get();
  InstallViewNeighbours(std::move(quiet));
  auto view = std::make_unique<CScopeView>();
  if (!view->Create(host)) {
    InstallViewNeighbours(nullptr);
    return state.SkipWithError("no view window");
  }
  MSG msg;
  while (ui::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) ui::DispatchMessage(&msg);
  double total = 0;
  int64_t batches = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int b = 0; b < kBatches; ++b) {
      for (int i = 0; i < kWords; ++i)
        ui::PostMessage(view->GetSafeHwnd(), WM_PANEL_WORD, kKnobWord, kMicros);
      while (ui::PeekMessage(&msg, view->GetSafeHwnd(), WM_PANEL_WORD, WM_PANEL_WORD, PM_REMOVE))
        ui::DispatchMessage(&msg);
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    batches += kBatches;
  }
  const double perBatch = total / static_cast<double>(batches);
  const double baseline = PlainPostsAndPeeks(host);
  state.counters["batches_per_s"] = 1.0 / perBatch;
  state.counters["baseline_per_s"] = 1.0 / baseline;
  state.counters["ratio_to_queue"] = perBatch / baseline;
  state.counters["dispatches_per_batch"] =
      static_cast<double>(n->presses) / static_cast<double>(batches);
  view.reset();
  InstallViewNeighbours(nullptr);
  ui::DestroyWindow(host);
}
BENCHMARK(BM_KnobBatch)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
