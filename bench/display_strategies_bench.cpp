// The digital and colour-grade drawing beside their baselines, measured in the same run.
//
// Digital traces: the program without hardware, 16 digital channels and 2 buses of 4001 points
// redrawn every frame into the board's planes, beside four analog channels of 4001 points drawn
// the same way (the trace benchmark's case). The ratio is the time of one digital trace to the
// time of one analog trace (target: within 1.5).
//
// Colour grade: a full draw of the colour-grade database's cells (a sine's band of hits) into
// its plane, beside a plain copy of the same cells (target: within 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/app.h"
#include "bench/bench_root.h"
#include "display/display_manager.h"
#include "display/histogram_strategies.h"
#include "platform/ui/message.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "testing/shown_record.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 4001;
constexpr int32_t kAnalogChannels = 4;
constexpr int32_t kFirstDigital = 4;
constexpr int32_t kDigitalChannels = 16;
constexpr int32_t kBuses = 2;
constexpr int kFrames = 20;

// The program without hardware, run for one benchmark and closed after it.
struct sProgram {
  cBenchRoot root{cBenchRoot::kBecomeRoot};
  std::unique_ptr<CScopeApp> app = std::make_unique<CScopeApp>("-noscope");
  bool started = app->InitInstance();
  ~sProgram() {
    if (started) {
      ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0);
      app->Run();
    }
  }
};

// Seconds a frame of redrawing the signals costs.
double FrameSeconds(const std::vector<cScopeSignal*>& signals) {
  const auto start = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    BeginDisplayFrame();
    for (cScopeSignal* s : signals) {
      s->SetVerticalChangeBitsOr(kDisplayChanged, 0);
      s->Redisplay();
    }
    EndDisplayFrame();
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kFrames;
}

void BM_DigitalTraces(benchmark::State& state) {
  sProgram program;
  if (!program.started) return state.SkipWithError("the program did not start");
  EnsureSignalMgr();
  EnableSimulatedData();
  std::vector<cScopeSignal*> analog, digital;
  for (int32_t n = 0; n < kAnalogChannels; ++n) {
    cScopeSignal* s = g_pSignalMgr->Signal(n);
    if (s == nullptr || vantor::testing::ShowRecord(*s, kPoints, [n](int32_t i) {
          return static_cast<int16_t>(std::lround(3000.0 * std::sin(2 * M_PI * (i + n * 1000) / kPoints)));
        }) == nullptr)
      return state.SkipWithError("no channel to draw");
    analog.push_back(s);
  }
  // The digital words: every bit toggling at its own rate.
  auto words = [](int32_t i) { return static_cast<int16_t>(i ^ (i >> 3)); };
  for (int32_t n = 0; n < kDigitalChannels + kBuses; ++n) {
    const int32_t id = n < kDigitalChannels ? kFirstDigital + n : 36 + (n - kDigitalChannels);
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (auto* bus = dynamic_cast<cBusSignal*>(s)) bus->SetBitMask(n == kDigitalChannels ? 0x00FF : 0xFF00);
    if (s == nullptr || vantor::testing::ShowRecord(*s, kPoints, words) == nullptr)
      return state.SkipWithError("no digital signal to draw");
    s->RecreateDisplay();
    digital.push_back(s);
  }
  double analogTotal = 0, digitalTotal = 0;
  for (auto _ : state) {
    analogTotal += FrameSeconds(analog);
    digitalTotal += FrameSeconds(digital);
  }
  const double passes = static_cast<double>(state.iterations());
  const double perAnalog = analogTotal / (passes * kAnalogChannels);
  const double perDigital = digitalTotal / (passes * (kDigitalChannels + kBuses));
  state.counters["analog_traces_per_s"] = 1.0 / perAnalog;
  state.counters["digital_traces_per_s"] = 1.0 / perDigital;
  state.counters["ratio_digital_to_analog_trace"] = perDigital / perAnalog;
}
BENCHMARK(BM_DigitalTraces)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ColourGradeDraw(benchmark::State& state) {
  sProgram program;
  if (!program.started) return state.SkipWithError("the program did not start");
  EnsureSignalMgr();
  cDatabaseSignal* db = g_pSignalMgr->Database();
  if (db == nullptr || db->Cells() == nullptr) return state.SkipWithError("no database");
  const int32_t columns = db->Columns(), rows = db->Rows();
  uint32_t* cells = db->Cells();
  const size_t n = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  // A sine's hits: a band of counts around the trace in every column, the rest of the cells
  // empty, as a database shows a repeating waveform.
  std::memset(cells, 0, n * sizeof(uint32_t));
  for (int32_t c = 0; c < columns; ++c) {
    const int32_t centre = rows / 2 + static_cast<int32_t>(rows / 3 * std::sin(2 * M_PI * c / columns * 3));
    for (int32_t d = -12; d <= 12; ++d) {
      const int32_t r = centre + d;
      if (r >= 0 && r < rows) cells[static_cast<size_t>(c) * rows + r] = static_cast<uint32_t>(999 - 80 * std::abs(d));
    }
  }
  db->SetLargestCount(999);
  BuildColorGradeLevels(999);
  db->SetAcquiredDataCount(1);
  cDispColorGrade grade(db);
  std::vector<uint32_t> copy(n);
  double drawTotal = 0, copyTotal = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) grade.Draw(0);
    drawTotal += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      std::memcpy(copy.data(), cells, n * sizeof(uint32_t));
      benchmark::DoNotOptimize(copy.data());
    }
    copyTotal += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["draws_per_s"] = state.iterations() * kFrames / drawTotal;
  state.counters["baseline_copies_per_s"] = state.iterations() * kFrames / copyTotal;
  state.counters["ratio_to_copy"] = drawTotal / copyTotal;
}
BENCHMARK(BM_ColourGradeDraw)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
