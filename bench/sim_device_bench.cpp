// The register hook with the simulated boards in place: loads and stores per second through the
// hook outside any window (the instrument's ordinary memory) and inside the acquisition board's
// window, and protected pixel writes per second into the display board's frame buffer. Each is
// measured beside plain volatile accesses to the same memory in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device/mmio.h"
#include "sim/display_board.h"
#include "sim/scope_device.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAccessesPerBatch = 1 << 16;
constexpr uint32_t kPlainAcqRegister = 0x60;  // a register without side effects

std::shared_ptr<sim::ScopeDevice> Device() {
  static std::shared_ptr<sim::ScopeDevice> d =
      sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
  return d;
}

// `n` load-and-store pairs at `words` (cycling over `count` words), through the hook or plain.
double Run(volatile uint32_t* words, uint32_t count, uint32_t stride, bool hooked, int n) {
  const auto t0 = Clock::now();
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    volatile uint32_t* p = words + (static_cast<uint32_t>(i) % count) * stride;
    if (hooked) {
      sum += plat::mmio::Load(p);
      plat::mmio::Store(p, sum);
    } else {
      sum += *p;
      *p = sum;
    }
  }
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Report(benchmark::State& state, double hooked, double plain) {
  const double n = static_cast<double>(state.iterations()) * kAccessesPerBatch;
  state.counters["pairs_per_s"] = n / hooked;
  state.counters["baseline_pairs_per_s"] = n / plain;
  state.counters["ratio"] = hooked / plain;
}

void BM_HookOutsideWindows(benchmark::State& state) {
  Device();  // windows registered
  std::vector<uint32_t> memory(1024);
  double hooked = 0, plain = 0;
  for (auto _ : state) {
    const double h = Run(memory.data(), 1024, 1, true, kAccessesPerBatch);
    plain += Run(memory.data(), 1024, 1, false, kAccessesPerBatch);
    hooked += h;
    state.SetIterationTime(h);
  }
  Report(state, hooked, plain);
}
BENCHMARK(BM_HookOutsideWindows)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HookInsideAcquisitionWindow(benchmark::State& state) {
  auto d = Device();
  auto* reg = reinterpret_cast<volatile uint32_t*>(d->AcquisitionWindow().data() + kPlainAcqRegister);
  double hooked = 0, plain = 0;
  for (auto _ : state) {
    const double h = Run(reg, 1, 1, true, kAccessesPerBatch);
    plain += Run(reg, 1, 1, false, kAccessesPerBatch);
    hooked += h;
    state.SetIterationTime(h);
  }
  Report(state, hooked, plain);
}
BENCHMARK(BM_HookInsideAcquisitionWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ProtectedPixelWrites(benchmark::State& state) {
  auto d = Device();
  uint8_t* window = reinterpret_cast<uint8_t*>(d->DisplayWindow().data());
  plat::mmio::Store(reinterpret_cast<volatile uint16_t*>(window + sim::cDisplayBoard::kRegProtect),
                    uint16_t{0x4000});
  // Row 0 of every column: one word every 4 KiB.
  auto* frame = reinterpret_cast<volatile uint32_t*>(window);
  double hooked = 0, plain = 0;
  for (auto _ : state) {
    const double h = Run(frame, sim::cDisplayBoard::kColumns, sim::cDisplayBoard::kRowsPerColumn,
                         true, kAccessesPerBatch);
    plain += Run(frame, sim::cDisplayBoard::kColumns, sim::cDisplayBoard::kRowsPerColumn, false,
                 kAccessesPerBatch);
    hooked += h;
    state.SetIterationTime(h);
  }
  Report(state, hooked, plain);
}
BENCHMARK(BM_ProtectedPixelWrites)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
