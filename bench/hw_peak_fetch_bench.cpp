// The display fetch of acquired channels through the hardware data strategy: the scaled peak
// fetch of 4 channels x 4001 points from a 1 M-point record held by a memory-controller double
// that reduces to (max, min) rows as the chip does. The baseline, measured in the same run, is
// the reduction alone over the same samples; the ratio shows what the strategy adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "signals/acq_record_words.h"
#include "signals/hw_data_chips.h"
#include "signals/hw_data_strategy.h"
#include "signals/tests/data_strategy_test_util.h"

namespace {

constexpr int32_t kRecord = 1000000;
constexpr int32_t kPoints = 4001;
constexpr int32_t kChannels = 4;

std::vector<int16_t>& Record() {
  static std::vector<int16_t> r = [] {
    std::vector<int16_t> v(kRecord);
    for (int32_t i = 0; i < kRecord; ++i) v[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
    return v;
  }();
  return r;
}

// (max, min) rows of `n` words from `address`, `decimation` samples per row.
void PeakRows(int32_t address, int32_t n, int32_t decimation, int16_t* dst) {
  const std::vector<int16_t>& r = Record();
  for (int32_t p = 0; p < n / 2; ++p) {
    const int64_t a = static_cast<int64_t>(address) + static_cast<int64_t>(p) * decimation;
    const int64_t b = std::min<int64_t>(a + decimation, kRecord);
    int16_t hi = -32768, lo = 32767;
    for (int64_t i = a; i < b; ++i) {
      hi = std::max(hi, r[i]);
      lo = std::min(lo, r[i]);
    }
    dst[2 * p] = hi;
    dst[2 * p + 1] = lo;
  }
}

class Chip : public cHwDataChip {
 public:
  bool IsReadable() const override { return true; }
  void SetReducer(int32_t, int32_t d) override { decimation_ = std::max(d, 1); }
  bool Readout(int32_t address, int32_t n, int16_t* dst) override {
    PeakRows(address, n, decimation_, dst);
    return true;
  }

 private:
  int32_t decimation_ = 1;
};

class Board : public cHwDataNeighbours {
 public:
  cHwDataChip* ChipForSource(int32_t) override { return &chip; }
  Chip chip;
};

void BM_ReductionAlone(benchmark::State& state) {
  std::vector<int16_t> out(2 * kPoints);
  const int32_t d = (kRecord + kPoints - 1) / kPoints;
  for (auto _ : state) {
    for (int32_t c = 0; c < kChannels; ++c) PeakRows(0, 2 * kPoints, d, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
}

void BM_FetchScaledPeak(benchmark::State& state) {
  InstallHwDataNeighbours(std::make_unique<Board>());
  std::vector<std::unique_ptr<datatest::Signal>> channels;
  for (int32_t c = 0; c < kChannels; ++c) {
    channels.push_back(std::make_unique<datatest::Signal>(c, 0, kRecord - 1));
    channels.back()->SetGeometry(1e-9, 0);
    channels.back()->SetHorizontalSpan(kRecord * 1e-9, kContextCurrent);
    AcqRecordWords(c) = sAcqRecordWords{};
  }
  std::vector<int16_t> storage(4 * kPoints + 64);
  sBufferDesc buffer;
  buffer.data = reinterpret_cast<uint8_t*>(storage.data());
  buffer.size = static_cast<int32_t>(storage.size() * 2);
  cHwDataStrategy strategy;
  sSignalDataDesc d;
  for (auto _ : state) {
    for (auto& ch : channels) {
      strategy.FetchScaledPeak(ch.get(), 0, kRecord - 1, kPoints, 0, buffer, 1, d);
      benchmark::DoNotOptimize(d.data);
    }
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
  state.counters["fetches/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kChannels),
                         benchmark::Counter::kIsRate);
  InstallHwDataNeighbours(nullptr);
}

BENCHMARK(BM_ReductionAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchScaledPeak)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
