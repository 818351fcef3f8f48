// Traces drawn and mirrored per second: the program without hardware, four channels of 4001
// points served by the simulated data path, each frame redrawn into the board's planes (frame
// begin, four redisplays, frame end) and mirrored into the screen's waveform picture. The
// baseline, measured in the same run, is a plain copy of one frame's bytes; the ratio says how
// many plain frame copies one drawn and mirrored frame costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/app.h"
#include "bench/bench_root.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "platform/ui/message.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "testing/shown_record.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 4001;
constexpr int32_t kChannels = 4;
constexpr int kFrames = 50;

// A sine of 3 V per channel, a quarter period apart.
bool FillChannel(cScopeSignal& s, int32_t channel) {
  return vantor::testing::ShowRecord(s, kPoints, [channel](int32_t i) {
           return static_cast<int16_t>(
               std::lround(3000.0 * std::sin(2 * M_PI * (i + channel * kPoints / 4) / kPoints)));
         }) != nullptr;
}

double PlainCopySeconds() {
  std::vector<uint8_t> a(640 * 480 * 3, 1), b(a.size());
  const auto start = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kFrames;
}

void BM_FourChannelFrames(benchmark::State& state) {
  cBenchRoot root(cBenchRoot::kBecomeRoot);
  auto app = std::make_unique<CScopeApp>("-noscope");
  if (!app->InitInstance()) return state.SkipWithError("the program did not start");
  EnsureSignalMgr();
  EnableSimulatedData();
  std::vector<cScopeSignal*> channels;
  for (int32_t n = 0; n < kChannels; ++n) {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(n) : nullptr;
    if (s == nullptr || !FillChannel(*s, n)) return state.SkipWithError("no channel to draw");
    channels.push_back(s);
  }
  double total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      BeginDisplayFrame();
      for (cScopeSignal* s : channels) {
        s->SetVerticalChangeBitsOr(kDisplayChanged, 0);  // redrawn every frame
        s->Redisplay();
      }
      EndDisplayFrame();
      if (g_pOffscreen) g_pOffscreen->Update();
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    frames += kFrames;
  }
  const double perFrame = total / static_cast<double>(frames);
  const double baseline = PlainCopySeconds();
  state.counters["frames_per_s"] = 1.0 / perFrame;
  state.counters["baseline_copies_per_s"] = 1.0 / baseline;
  state.counters["ratio_to_copy"] = perFrame / baseline;
  ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0);
  app->Run();
  app.reset();
}
BENCHMARK(BM_FourChannelFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
