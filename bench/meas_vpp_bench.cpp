// Records measured per second: "V p-p" with statistics on four channels of 4001 points each. Per
// record and channel the census is cleared where the last fill added to it (as the engine's census
// owner does) and filled with the raw extremes and the min/max codes of the measurement range, "MeasMinMax" judges the screen edges, "V min", "V max" and "V p-p"
// are computed and the result enters the slot's statistics, which post their readouts. The
// baseline, measured in the same run, is a plain minimum/maximum loop over the same four
// records; the ratio says how many plain loops one measured record costs.
//
// The second benchmark measures the same records through the analysis pass: each channel's
// instance list (census, completion, minimum and maximum, V min, V max, V p-p in a measurement
// slot) is walked by the evaluation, which records the result into the slot's statistics.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "measure/analysis_tables.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "measure/meas_kernel_table.h"
#include "measure/meas_statistics.h"
#include "measure/statistic_kernels.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 4001;
constexpr int32_t kChannels = 4;
constexpr int kRecords = 200;

// A sine of 3 V (codes of 1 mV) a quarter period apart per channel, the whole record measured.
int16_t* FillChannel(cScopeSignal& s, int32_t channel) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  if (mgr == nullptr) return nullptr;
  mgr->InitStrategy();
  if (mgr->GetTypedCapacity(2) < kPoints * 2 && !mgr->AllocTypedBuffer(2, kPoints * 2))
    return nullptr;
  mgr->AliasTypedBuffer(2, kMainRecord);
  auto* record = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  for (int32_t i = 0; i < kPoints; ++i)
    record[i] = static_cast<int16_t>(
        std::lround(3000.0 * std::sin(2 * M_PI * (i + channel * kPoints / 4) / kPoints)));
  for (int32_t w = 0; w < 2; ++w) {
    s.SetSampleInterval(1e-6, w);
    s.SetLastIndex(kPoints - 1, w);
    s.SetVerticalIncrement(1e-3, w);
    s.SetVerticalRange(8.0, w);
  }
  s.SetValidFlag(1);
  s.SetAcquiredDataCount(1);
  s.SetAcquisitionCount(1);
  s.SetCurrentContext(0);
  cWindowSig& ws = *s.GetWindowSig(0);
  ws.X().status = kWindowValid;
  ws.X().measureFirst = 0;
  ws.X().measureLast = kPoints - 1;
  ws.yStatus = kWindowValid;
  ws.firstCode = -4000;
  ws.lastCode = 4000;
  return record;
}

double PlainMinMaxSeconds(const std::vector<int16_t*>& records) {
  const auto start = Clock::now();
  for (int r = 0; r < kRecords; ++r) {
    for (const int16_t* d : records) {
      int16_t lo = d[0], hi = d[0];
      for (int32_t i = 1; i < kPoints; ++i) {
        lo = std::min(lo, d[i]);
        hi = std::max(hi, d[i]);
      }
      benchmark::DoNotOptimize(lo);
      benchmark::DoNotOptimize(hi);
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kRecords;
}

void BM_VppWithStatistics(benchmark::State& state) {
  EnsureSignalMgr(sSignalMgrConfig());
  InstallIterFactoryTable();
  std::vector<int32_t> census(kCodeCensusSize);
  g_MeasScratch.census = census.data();
  sBinSpan occupied;
  g_MeasScratch.censusBound = {census.data(), &occupied};
  std::vector<int16_t*> records;
  for (int32_t n = 0; n < kChannels; ++n) {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(n) : nullptr;
    int16_t* record = s ? FillChannel(*s, n) : nullptr;
    if (record == nullptr) return state.SkipWithError("no channel to measure");
    records.push_back(record);
  }
  auto fill = IterSlot<tCensusFillFn>(kSlotCensusFill + kSampleFormat16);
  if (fill == nullptr) return state.SkipWithError("no census fill");
  sMeasStatisticsBlock stats[kChannels];
  double total = 0;
  int64_t measured = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int r = 0; r < kRecords; ++r) {
      for (int32_t n = 0; n < kChannels; ++n) {
        if (!occupied.Empty())
          std::fill(census.begin() + occupied.first + kCodeCensusZero,
                    census.begin() + occupied.last + kCodeCensusZero + 1, 0);
        fill(n, 0, kPoints, 1, 1);
        occupied = g_MeasScratch.censusFilled;
        sMeasKernelInstance in;
        in.source = n;
        int32_t status = 0;
        double value = 0;
        ComputeMeasMinMax(in, &status, &value, 1);
        ComputeVMin(in, &status, &value, 1);
        ComputeVMax(in, &status, &value, 1);
        ComputeVpp(in, &status, &value, 1);
        sMeasStatisticsOwner owner;
        owner.type = 34;
        owner.source1 = owner.source2 = n;
        owner.changed = 1;
        owner.outputs = kStatsToSlotReadouts;
        owner.key = n;
        UpdateMeasurementStatistics(stats[n], owner, value, status);
      }
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    measured += kRecords;
  }
  const double perRecord = total / static_cast<double>(measured);
  const double baseline = PlainMinMaxSeconds(records);
  state.counters["records_per_s"] = 1.0 / perRecord;
  state.counters["baseline_minmax_per_s"] = 1.0 / baseline;
  state.counters["ratio_to_minmax"] = perRecord / baseline;
  g_MeasScratch = sMeasScratch();
  DeleteSignalMgr();
}
BENCHMARK(BM_VppWithStatistics)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int32_t kVpp = 34;

void BM_VppThroughTheAnalysisPass(benchmark::State& state) {
  EnsureSignalMgr(sSignalMgrConfig());
  InitAnalysis();
  std::vector<int16_t*> records;
  std::vector<sMeasInstance*> vpp;
  const sMeasCallerParams block{};
  for (int32_t n = 0; n < kChannels; ++n) {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(n) : nullptr;
    int16_t* record = s ? FillChannel(*s, n) : nullptr;
    if (record == nullptr) return state.SkipWithError("no channel to measure");
    vpp.push_back(
        AddOwnedInstance(1, n, 0, kVpp, &block, kMeasOwnedBySlot, 0, n, -1, nullptr, nullptr));
    if (vpp.back() == nullptr) return state.SkipWithError("no instance");
    records.push_back(record);
  }
  double total = 0;
  int64_t measured = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int r = 0; r < kRecords; ++r) {
      for (int32_t n = 0; n < kChannels; ++n) {
        int32_t listStatus = 0;
        benchmark::DoNotOptimize(MeasureSignal(n, 1, &listStatus));
      }
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    measured += kRecords;
  }
  for (const sMeasInstance* i : vpp)
    if (i->lastStatus != 0) return state.SkipWithError("V p-p measured no value");
  const double perRecord = total / static_cast<double>(measured);
  const double baseline = PlainMinMaxSeconds(records);
  state.counters["records_per_s"] = 1.0 / perRecord;
  state.counters["baseline_minmax_per_s"] = 1.0 / baseline;
  state.counters["ratio_to_minmax"] = perRecord / baseline;
  FreeAnalysisEngineTables();
  DeleteSignalMgr();
}
BENCHMARK(BM_VppThroughTheAnalysisPass)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
