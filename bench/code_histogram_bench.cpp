// The code histogram with the raw extremes (the census fill) and the sums ("V avg") over one
// record of 16M 16-bit samples, against a plain summing read of the same record in the same run.
// Reported as the ratio of the two; the target is within 2x.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "measure/meas_kernel_table.h"
#include "measure/statistic_kernels.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

using Clock = std::chrono::steady_clock;
// 16,777,216 samples, which is 32 MiB at two bytes each.
constexpr int32_t kPoints = 16 * 1024 * 1024;

// A noisy sine of 3 V in codes of 1 mV, the whole record measured.
int16_t* FillRecord(cScopeSignal& s) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  if (mgr == nullptr) return nullptr;
  mgr->InitStrategy();
  // Allocates only when the buffer is too small for kPoints * 2 = 33,554,432; a null return makes
  // the benchmark skip with an error.
  if (mgr->GetTypedCapacity(2) < kPoints * 2 && !mgr->AllocTypedBuffer(2, kPoints * 2))
    return nullptr;
  mgr->AliasTypedBuffer(2, kMainRecord);
  auto* record = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  // The fixed seed gives every run the same record, so timings compare like with like.
  uint32_t noise = 12345;
  for (int32_t i = 0; i < kPoints; ++i) {
    noise = noise * 1103515245u + 12345u;
    // Six bits of the generator give 0 to 63, shifted to -32 to 31, so with the sine's peak of
    // 3000 the codes stay within -3032 to 3031 and fit 16 bits.
    record[i] = static_cast<int16_t>(std::lround(3000.0 * std::sin(2 * M_PI * i / 100000.0)) +
                                     static_cast<int32_t>((noise >> 16) % 64) - 32);
  }
  for (int32_t w = 0; w < 2; ++w) {
    s.SetSampleInterval(1e-9, w);
    // Indices are inclusive, hence kPoints - 1 here and in the window limits below.
    s.SetLastIndex(kPoints - 1, w);
    s.SetDisplayedLastIndex(kPoints - 1, w);
    s.SetVerticalIncrement(1e-3, w);
    s.SetVerticalRange(8.0, w);
    s.SetSignalFlags(0, w);
  }
  s.SetValidFlag(1);
  s.SetAcquiredDataCount(1);
  s.SetCurrentContext(0);
  mgr->ReleaseBuffers();
  cWindowSig& ws = *s.GetWindowSig(0);
  ws.X().status = kWindowValid;
  ws.X().measureFirst = 0;
  ws.X().measureLast = kPoints - 1;
  ws.X().attribute.first = 0;
  ws.X().attribute.last = kPoints - 1;
  ws.yStatus = kWindowValid;
  // These limits bracket every code the record can hold, -3032 to 3031.
  ws.firstCode = -4000;
  ws.lastCode = 4000;
  return record;
}

// Returns the mean seconds of one pass. DoNotOptimize keeps the compiler from dropping a loop
// whose sum nobody reads.
double PlainSumSeconds(const int16_t* d, int reps) {
  const auto start = Clock::now();
  for (int r = 0; r < reps; ++r) {
    double sum = 0;
    for (int32_t i = 0; i < kPoints; ++i) sum += d[i];
    benchmark::DoNotOptimize(sum);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / reps;
}

void BM_CodeHistogramAndSums(benchmark::State& state) {
  EnsureSignalMgr(sSignalMgrConfig());
  InstallIterFactoryTable();
  std::vector<int32_t> census(kCodeCensusSize);
  // The scratch only borrows the vector's storage, so the vector must outlive each use of the
  // pointer.
  g_MeasScratch.census = census.data();
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(0) : nullptr;
  const int16_t* record = s ? FillRecord(*s) : nullptr;
  if (record == nullptr) return state.SkipWithError("no record to measure");
  // The slot is the census base plus the sample format, which picks the 16-bit variant to match
  // the record.
  auto fill = IterSlot<tCensusFillFn>(kSlotCensusFill + kSampleFormat16);
  if (fill == nullptr) return state.SkipWithError("no census fill");
  double total = 0, histogram = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    // Clearing the counts is inside the timed span, so its cost is part of the histogram figure.
    std::fill(census.begin(), census.end(), 0);
    fill(0, 0, kPoints, 1, 1);
    const auto filled = Clock::now();
    g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = 0;
    sMeasKernelInstance in;
    int32_t status = 0;
    double value = 0;
    ComputeVAvg(in, &status, &value, 1);
    benchmark::DoNotOptimize(value);
    // Both spans begin at the same start, so the total contains the histogram time: a 30 ms fill
    // followed by 10 ms of sums adds 40 ms here and 30 ms below.
    total += std::chrono::duration<double>(Clock::now() - start).count();
    histogram += std::chrono::duration<double>(filled - start).count();
    ++runs;
  }
  const double perRun = total / static_cast<double>(runs);
  state.counters["histogram_and_extremes_ms"] = histogram / static_cast<double>(runs) * 1e3;
  const double baseline = PlainSumSeconds(record, 3);
  state.counters["histogram_and_sums_ms"] = perRun * 1e3;
  state.counters["plain_sum_ms"] = baseline * 1e3;
  // Both figures are seconds per pass, so 40 ms against a 25 ms plain sum reports 1.6.
  state.counters["ratio_to_plain_sum"] = perRun / baseline;
  // Drops the pointer to the census before the vector is freed on return.
  g_MeasScratch = sMeasScratch();
  DeleteSignalMgr();
}
BENCHMARK(BM_CodeHistogramAndSums)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
