// The reconstruction's cost per record: InterpolateToRecord at ratio 16 over 4,096 raw samples
// with 8 taps per phase beside a plain loop of the same polyphase sums (target: within 1.5x),
// and the plain real-time strategy's Filter on one record beside a copy of the raw window
// (target: within 1.2x). Both baselines are measured in the same run; the ratios are reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/user_messages.h"
#include "math/correction_filter.h"
#include "math/filter_neighbours.h"
#include "math/filter_strategy.h"
#include "math/filters.h"
#include "math/interp_strategy.h"
#include "math/recon_filter.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kRaw = 4096;
constexpr int32_t kRatio = 16;
constexpr int32_t kRecordPoints = 20000;

// The top rate class everywhere: the Velmar 8-tap filter.
class cTopRate : public cFilterNeighbours {
 public:
  // The signal is ignored, so this override also works for the null signal that
  // BM_InterpolateToRecord16 hands to SelectFilter.
  int32_t SampleRateClass(const cScopeSignal*) override { return 3; }
};

// The sine peaks at 9000, well inside int16_t, and 0.21 rad per sample gives about 30 samples per
// period.
std::vector<int16_t> Samples(int32_t n) {
  std::vector<int16_t> x(n);
  for (int32_t i = 0; i < n; ++i) x[i] = static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.21)));
  return x;
}

// The polyphase sums written out plainly, over the filter's own coefficients.
void PlainPolyphase(const float* c, int32_t n, const int16_t* x, int32_t a, int16_t* y) {
  // Each tap owns 16 consecutive coefficients, one per phase, so the ratio must divide 16. At
  // ratio 16 the step is 1 and every phase is used; at ratio 4 it would be 4.
  const int32_t step = 16 / kRatio;
  int32_t k = 0;
  // The last start is a - n, inclusive, so the window never reads beyond x[a - 1]. With 4,096
  // samples and 8 taps that is 4,089 starts of 16 outputs each.
  for (int32_t i = 0; i <= a - n; ++i)
    for (int32_t j = 0; j < kRatio; ++j) {
      double s = 0;
      // Samples run backwards against the taps: with n = 8 and i = 0, x[7] meets c[j], x[6] meets
      // c[16 + j], and so on down to x[0] with c[112 + j].
      for (int32_t m = 0; m < n; ++m) s += x[i + n - 1 - m] * static_cast<double>(c[16 * m + j * step]);
      y[k++] = static_cast<int16_t>(std::lround(std::fmin(std::fmax(s, -32736.0), 30720.0)));
    }
  // One closing point at phase 0 of the next start. Its m = 0 term would need x[a], one past the
  // input, so the sum begins at m = 1. For 8 taps this brings the total to 4,089 * 16 + 1 = 65,425
  // outputs.
  double s = 0;
  for (int32_t m = 1; m < n; ++m) s += x[a - m] * static_cast<double>(c[16 * m]);
  y[k] = static_cast<int16_t>(std::lround(s));
}

void BM_InterpolateToRecord16(benchmark::State& state) {
  InstallFilterNeighbours(std::make_unique<cTopRate>());
  cCorrectionFilter plain;
  cReconFilter f(1, 0, &plain, 0);
  f.SelectFilter(nullptr);
  const int32_t n = f.TapsPerPhase();
  const std::vector<int16_t> x = Samples(kRaw);
  // Sizes both outputs. PlainPolyphase checks no bounds, so the count must cover everything it
  // writes.
  const int64_t count = ReconOutputCount(kRaw, n, kRatio);
  std::vector<int16_t> out(count), ref(count);
  double kernel = 0, baseline = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    f.InterpolateToRecord(kRaw, x.data(), out.data(), kRatio, count);
    benchmark::DoNotOptimize(out.data());
    const double k = std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    PlainPolyphase(f.Coefficients(), n, x.data(), kRaw, ref.data());
    benchmark::DoNotOptimize(ref.data());
    baseline += std::chrono::duration<double>(Clock::now() - t0).count();
    kernel += k;
    // Only the kernel's time goes to the library; the baseline shows up through the counters
    // alone.
    state.SetIterationTime(k);
  }
  state.counters["baseline_us"] = baseline / static_cast<double>(state.iterations()) * 1e6;
  state.counters["ratio"] = kernel / baseline;
  InstallFilterNeighbours(nullptr);
}

// Leaves signal 0 holding a full synthetic record. The filter is registered by raw pointer, so the
// caller must keep it alive until it is unregistered.
cScopeSignal* Channel(cReconFilter* recon) {
  EnsureSignalMgr(sSignalMgrConfig());
  InitUserMessages();
  SetMainReconFilter(recon);
  cScopeSignal* s = g_pSignalMgr->Signal(0);
  cSignalBufferMgr* m = s->GetBufferMgr();
  m->InitStrategy();
  // The copy below writes 20,000 samples of 2 bytes, 40,000 bytes in all.
  if (m->GetTypedCapacity(2) < kRecordPoints * 2) m->AllocTypedBuffer(2, kRecordPoints * 2);
  m->AliasTypedBuffer(2, kMainRecord);
  const std::vector<int16_t> x = Samples(kRecordPoints);
  std::memcpy(m->GetTypedBuffer(2), x.data(), x.size() * 2);
  for (int32_t c : {0, 1, 2}) {
    s->SetKind(0, c);
    s->SetSampleInterval(1e-9, c);
    s->SetLastIndex(kRecordPoints - 1, c);
    s->SetHorizontalSpan(kRecordPoints * 1e-9, c);
    s->SetVerticalIncrement(1e-3, c);
  }
  s->SetValidFlag(1);
  s->SetAcquiredDataCount(1);
  s->SetCurrentContext(0);
  s->SetVerticalFormat(kFormatSigned16);
  sXWindow& w = s->GetWindowSig(0)->X();
  // The window spans the entire record; its last index is inclusive, 19,999.
  w.status = kWindowValid;
  w.current.first = 0;
  w.current.last = kRecordPoints - 1;
  return s;
}

void BM_RealTimeStrategyFilter(benchmark::State& state) {
  InstallFilterNeighbours(std::make_unique<cTopRate>());
  cCorrectionFilter plain;
  cReconFilter recon(1, 0, &plain, 0);
  cScopeSignal* s = Channel(&recon);
  cReconStrategy strategy(kRatio, false);
  std::vector<int16_t> copy(kRecordPoints);
  double filter = 0, baseline = 0;
  for (auto _ : state) {
    // Set again before every pass and outside the timed span, so each Filter call is presented
    // with a new raw record.
    s->SetSignalFlags(kSigFlagNewRawRecord, kContextCurrent);
    s->SetHorizontalChangeBits(0, kContextCurrent);
    auto t0 = Clock::now();
    strategy.Filter(s, 0, 1, 0);
    const double f = std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    // Copies the same 40,000 bytes that Channel filled in.
    std::memcpy(copy.data(), s->GetBufferMgr()->GetTypedBuffer(2), copy.size() * 2);
    benchmark::DoNotOptimize(copy.data());
    baseline += std::chrono::duration<double>(Clock::now() - t0).count();
    filter += f;
    state.SetIterationTime(f);
  }
  state.counters["baseline_us"] = baseline / static_cast<double>(state.iterations()) * 1e6;
  state.counters["ratio"] = filter / baseline;
  // The filter is a local of this function, so the global pointer is cleared before it goes out of
  // scope.
  SetMainReconFilter(nullptr);
  InstallFilterNeighbours(nullptr);
}

// Manual time is needed because each iteration also runs the baseline, which would otherwise count
// towards the reported time.
BENCHMARK(BM_InterpolateToRecord16)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealTimeStrategyFilter)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
