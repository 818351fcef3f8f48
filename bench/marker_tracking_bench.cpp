// The analysis pass of a 1,000,000-point channel ("V p-p" in a measurement slot) with both
// markers tracking it, beside the same pass without markers, in the same run: the markers step
// every pass, find their place in the record, read the level there and post the cursor readouts.
// Reported as the ratio of the two (expected within 1.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/meas_channel.h"
#include "measure/analysis_tables.h"
#include "measure/marker_tracks.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 1000000;
constexpr double kInterval = 1e-9;
constexpr int32_t kChannel = 0;
constexpr int32_t kVpp = 34;
constexpr int kPasses = 20;

double PassSeconds(bool markers) {
  const auto start = Clock::now();
  for (int p = 0; p < kPasses; ++p) {
    int32_t listStatus = 0;
    benchmark::DoNotOptimize(MeasureSignal(kChannel, 1, &listStatus));
    if (markers) {
      MarkerTrack(0)->pendingSteps = (p % 2) ? 1 : -1;
      MarkerTrack(1)->pendingSteps = (p % 2) ? -1 : 1;
      benchmark::DoNotOptimize(RunMarkerHooks(kChannel, 0, 1));
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kPasses;
}

void BM_AnalysisPassWithTrackingMarkers(benchmark::State& state) {
  EnsureSignalMgr(sSignalMgrConfig());
  InitAnalysis();
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(kChannel) : nullptr;
  int16_t* record = s ? BenchChannelRecord(*s, kPoints, kInterval) : nullptr;
  if (record == nullptr) return state.SkipWithError("no channel record");
  for (int32_t i = 0; i < kPoints; ++i)
    record[i] = static_cast<int16_t>(std::lround(3000.0 * std::sin(2 * M_PI * i / 50000.0)));
  // Every pass takes the census of the record again, as a new record would.
  for (int32_t w = 0; w < 2; ++w) s->SetSignalFlags(0, w);
  SignalAnalysisRecord(kChannel)->displayWord[0] = 1;
  // The whole record on a grid 500 columns wide.
  constexpr double kColumns = 500.0;
  cWindowSig& ws = *s->GetWindowSig(0);
  ws.yStatus = kWindowValid;
  ws.firstCode = -4000;
  ws.lastCode = 4000;
  ws.valuePerPixel = -0.02f;
  sXWindowBlock& b = ws.X().attribute;
  b.leftGuard = 0.0;
  b.rightGuard = kPoints * kInterval;
  b.timePerPixel = b.rightGuard / kColumns;
  b.pixelsPerSample = kColumns / kPoints;
  const sMeasCallerParams block{};
  const sMeasInstance* vpp =
      AddOwnedInstance(1, kChannel, 0, kVpp, &block, kMeasOwnedBySlot, 0, 0, -1, nullptr, nullptr);
  if (vpp == nullptr) return state.SkipWithError("no instance");
  ClearMarkerTracks();
  AttachMarkerPair(3, kChannel, kChannel, 250e-6, 750e-6, kMarkerPostReadouts, nullptr);
  double with = 0, without = 0;
  for (auto _ : state) {
    without += PassSeconds(false);
    with += PassSeconds(true);
  }
  if (vpp->lastStatus != 0) return state.SkipWithError("V p-p measured no value");
  if (MarkerTrack(0)->index == kMarkerNotOnRecord) return state.SkipWithError("marker off the record");
  state.counters["pass_ms"] = 1e3 * with / static_cast<double>(state.iterations());
  state.counters["baseline_pass_ms"] = 1e3 * without / static_cast<double>(state.iterations());
  state.counters["ratio_to_baseline"] = with / without;
  ClearMarkerTracks();
  FreeAnalysisEngineTables();
  DeleteSignalMgr();
}
BENCHMARK(BM_AnalysisPassWithTrackingMarkers)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
