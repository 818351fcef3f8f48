// Averaging (N = 16) and smoothing (N = 101) of a 1,000,000-point record by the math functions,
// each beside a plain copy of the same record measured in the same run. The ratios are the
// figures to watch (targets: average within 4, smoothing within 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_math_neighbours.h"
#include "math/operator_kinds.h"
#include "signals/data_format.h"
#include "signals/math_neighbours.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPoints = 1000000;
constexpr int32_t kFunction = 4;  // Function 1

// Channel 1 holds a record of kPoints codes, its window showing all of it.
cScopeSignal* Channel() {
  EnsureSignalMgr(sSignalMgrConfig());
  InitUserMessages();
  InstallMathNeighbours(std::make_unique<cFunctionMathNeighbours>());
  cScopeSignal* s = g_pSignalMgr->Signal(0);
  cSignalBufferMgr* m = s->GetBufferMgr();
  m->InitStrategy();
  // The framework calls the benchmark again with larger iteration counts, so this setup repeats
  // and allocates only when the capacity is below 2,000,000, two bytes for each code. The alias
  // must come before the pointer to kMainRecord is fetched.
  if (m->GetTypedCapacity(2) < kPoints * 2) m->AllocTypedBuffer(2, kPoints * 2);
  m->AliasTypedBuffer(2, kMainRecord);
  auto* codes = reinterpret_cast<int16_t*>(m->GetTypedBuffer(kMainRecord));
  // The codes run from -10000 to 9999, inside int16_t: i = 541 gives 20017, then 17, then -9983.
  // The largest product, about 37 million, still fits int32_t.
  for (int32_t i = 0; i < kPoints; ++i) codes[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  for (int32_t w = 0; w < 2; ++w) {
    s->SetKind(0, w);
    s->SetSampleInterval(1e-9, w);
    s->SetLastIndex(kPoints - 1, w);
    s->SetVerticalIncrement(1e-3, w);
    s->SetSignalFlags(0, w);
  }
  s->SetValidFlag(1);
  s->SetAcquiredDataCount(1);
  s->SetCurrentContext(0);
  s->SetVerticalFormat(kFormatSigned16);
  sXWindow& x = s->GetWindowSig(0)->X();
  x.status = kWindowValid;
  x.functionFirst = 0;
  // The last index is inclusive, hence kPoints - 1, matching SetLastIndex above.
  x.functionLast = kPoints - 1;
  return s;
}

// The size of `out` sets the bytes copied, so it must not exceed the record. DoNotOptimize keeps
// the compiler from dropping a copy nobody reads.
double CopySeconds(cScopeSignal* s, std::vector<int16_t>& out) {
  const auto t0 = Clock::now();
  std::memcpy(out.data(), s->GetBufferMgr()->GetTypedBuffer(kMainRecord), out.size() * 2);
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times the function and the copy alternately in each iteration, so both see the same conditions;
// `n` reaches the function as constant1.
void Run(benchmark::State& state, int32_t kind, double n) {
  cScopeSignal* s = Channel();
  ResetDerivedDefinitions();
  const int32_t src[1] = {0};
  sDerivedRequest r;
  r.sources = src;
  r.sourceCount = 1;
  r.constant1 = n;
  DefineDerived(kFunction, kind, 4, r);
  // Filled with zeros here, so the first timed copy does not pay for touching new memory.
  std::vector<int16_t> copy(kPoints);
  double function = 0, plain = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RunDependents(0, 1, 0, 0);
    const double f = std::chrono::duration<double>(Clock::now() - t0).count();
    plain += CopySeconds(s, copy);
    function += f;
    // Only the function's time counts as the iteration's; the copy stays out of it.
    state.SetIterationTime(f);
  }
  state.counters["baseline_ms"] = plain / static_cast<double>(state.iterations()) * 1e3;
  // Both are sums over the same iterations, so the count cancels: 0.8 s against 0.4 s gives 2.
  state.counters["ratio"] = function / plain;
  ResetDerivedDefinitions();
}

void BM_Average16(benchmark::State& state) { Run(state, kKindAverage, 16); }
void BM_Smoothing101(benchmark::State& state) { Run(state, kKindSmoothing, 101); }
BENCHMARK(BM_Average16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smoothing101)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
