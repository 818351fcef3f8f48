// Records analysed and drawn per second with Function 1 (channel 1 + channel 2) on beside off: the
// program without hardware, four channels of 4001 points served by the simulated data path; each
// record analyses the four channels (which computes the function when it is on) and redraws
// every shown signal. Both runs are measured in the same process; the ratio on / off is the
// figure to watch (target: at least 0.8).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "app/app.h"
#include "bench/bench_root.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "math/derived_defs.h"
#include "math/operator_kinds.h"
#include "platform/ui/message.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/function_controls.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "testing/shown_record.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 4001;
constexpr int32_t kChannels = 4;
constexpr int32_t kFunction1 = 4;
constexpr int32_t kFunction1Signal = 48;
constexpr int kRecords = 50;

int16_t Code(int32_t channel, int32_t i) {
  return static_cast<int16_t>(
      std::lround(3000.0 * std::sin(2 * M_PI * (i + channel * kPoints / 4) / kPoints)));
}

// Seconds per record: new data in the four channels, each analysed, then every shown signal
// redrawn.
double SecondsPerRecord(const std::vector<cScopeSignal*>& channels, bool function) {
  const auto start = Clock::now();
  for (int r = 0; r < kRecords; ++r) {
    for (int32_t n = 0; n < kChannels; ++n) {
      cScopeSignal* s = channels[static_cast<size_t>(n)];
      vantor::testing::ShowRecord(*s, kPoints, [n](int32_t i) { return Code(n, i); });
      s->Analyze(1, 0, nullptr);
    }
    BeginDisplayFrame();
    for (cScopeSignal* s : channels) {
      s->SetVerticalChangeBitsOr(kDisplayChanged, 0);
      s->Redisplay();
    }
    if (function) {
      cScopeSignal* f = g_pSignalMgr->Signal(kFunction1Signal);
      f->SetVerticalChangeBitsOr(kDisplayChanged, 0);
      f->Redisplay();
    }
    EndDisplayFrame();
    if (g_pOffscreen) g_pOffscreen->Update();
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kRecords;
}

void BM_RecordsWithFunctionOne(benchmark::State& state) {
  cBenchRoot root(cBenchRoot::kBecomeRoot);
  auto app = std::make_unique<CScopeApp>("-noscope");
  if (!app->InitInstance()) return state.SkipWithError("the program did not start");
  EnsureSignalMgr();
  EnableSimulatedData();
  std::vector<cScopeSignal*> channels;
  for (int32_t n = 0; n < kChannels; ++n) {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(n) : nullptr;
    if (s == nullptr) return state.SkipWithError("no channel");
    channels.push_back(s);
  }
  const int32_t g = FunctionGroup(kFunction1);
  SetControlIntById(g, kFnCtlOperator, kKindAdd);
  SetControlIntById(g, kFnCtlOperand1, 0);
  SetControlIntById(g, kFnCtlOperand1 + 1, 1);
  double off = 0, on = 0;
  for (auto _ : state) {
    SetControlIntById(g, kFnCtlDisplay, 0);
    off += SecondsPerRecord(channels, false);
    SetControlIntById(g, kFnCtlDisplay, 1);
    if (!IsDerivedDefined(kFunction1)) return state.SkipWithError("Function 1 was not defined");
    on += SecondsPerRecord(channels, true);
  }
  state.counters["records_per_s_off"] = static_cast<double>(state.iterations()) / off;
  state.counters["records_per_s_on"] = static_cast<double>(state.iterations()) / on;
  state.counters["ratio_on_to_off"] = off / on;
  ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0);
  app->Run();
  app.reset();
}
BENCHMARK(BM_RecordsWithFunctionOne)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
