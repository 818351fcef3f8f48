// The simulated display board read and drawn by spans against word by word: the display mirror's
// read of the visible frame (640 columns of 512 words) one word at a time (each a window lookup)
// and as one request for the 640 column spans, beside a plain copy of the same words; and drawn column runs of
// 64 words, one protected store at a time and as one span (one lock), beside plain stores; and
// the mirror's read of only the columns drawn into (the board's change stamps) against the whole
// frame. All measured in the same run; the ratios are to the plain baseline and between the paths.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/device/mmio.h"
#include "platform/device/mmio_stamps.h"
#include "sim/display_board.h"
#include "sim/scope_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using Board = sim::cDisplayBoard;
constexpr uint32_t kRun = 64;
constexpr uint32_t kRunsPerBatch = 4096;

std::shared_ptr<sim::ScopeDevice> Device() {
  static std::shared_ptr<sim::ScopeDevice> d =
      sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
  return d;
}

volatile uint32_t* Frame() {
  return reinterpret_cast<volatile uint32_t*>(Device()->DisplayWindow().data());
}

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void BM_FrameRead(benchmark::State& state) {
  volatile uint32_t* frame = Frame();
  std::vector<uint32_t> out(Board::kColumns * Board::kVisibleRows);
  double words = 0, spans = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (uint32_t x = 0; x < Board::kColumns; ++x)
      for (uint32_t y = 0; y < Board::kVisibleRows; ++y)
        out[x * Board::kVisibleRows + y] = plat::mmio::Load(frame + x * Board::kRowsPerColumn + y);
    words += Since(t0);
    t0 = Clock::now();
    plat::mmio::LoadWordBlocks(frame, out.data(), Board::kVisibleRows, Board::kColumns,
                               Board::kRowsPerColumn);
    spans += Since(t0);
    t0 = Clock::now();
    for (uint32_t x = 0; x < Board::kColumns; ++x)
      std::memcpy(&out[x * Board::kVisibleRows],
                  const_cast<const uint32_t*>(frame + x * Board::kRowsPerColumn),
                  Board::kVisibleRows * sizeof(uint32_t));
    plain += Since(t0);
    benchmark::DoNotOptimize(out.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["word_frames_per_s"] = n / words;
  state.counters["span_frames_per_s"] = n / spans;
  state.counters["plain_frames_per_s"] = n / plain;
  state.counters["ratio_words_to_plain"] = words / plain;
  state.counters["ratio_spans_to_plain"] = spans / plain;
  state.counters["ratio_words_to_spans"] = words / spans;
}
BENCHMARK(BM_FrameRead)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ColumnRuns(benchmark::State& state) {
  volatile uint32_t* frame = Frame();
  uint8_t* window = reinterpret_cast<uint8_t*>(Device()->DisplayWindow().data());
  plat::mmio::Store(reinterpret_cast<volatile uint16_t*>(window + Board::kRegProtect),
                    uint16_t{0x4000});
  std::vector<uint32_t> plainFrame(Board::kColumns * Board::kRowsPerColumn);
  double words = 0, spans = 0, plain = 0;
  for (auto _ : state) {
    auto column = [](uint32_t i) { return (i * 7) % Board::kColumns * Board::kRowsPerColumn + i % 400; };
    auto t0 = Clock::now();
    for (uint32_t i = 0; i < kRunsPerBatch; ++i)
      for (uint32_t k = 0; k < kRun; ++k) plat::mmio::Store(frame + column(i) + k, 0x0007u);
    words += Since(t0);
    t0 = Clock::now();
    for (uint32_t i = 0; i < kRunsPerBatch; ++i) plat::mmio::FillWords(frame + column(i), 0x0006u, kRun, 1);
    spans += Since(t0);
    t0 = Clock::now();
    volatile uint32_t* p = plainFrame.data();
    for (uint32_t i = 0; i < kRunsPerBatch; ++i)
      for (uint32_t k = 0; k < kRun; ++k) p[column(i) + k] = (p[column(i) + k] & 0x4000u) | 0x0005u;
    plain += Since(t0);
  }
  const double n = static_cast<double>(state.iterations()) * kRunsPerBatch;
  state.counters["word_runs_per_s"] = n / words;
  state.counters["span_runs_per_s"] = n / spans;
  state.counters["plain_runs_per_s"] = n / plain;
  state.counters["ratio_words_to_plain"] = words / plain;
  state.counters["ratio_spans_to_plain"] = spans / plain;
  state.counters["ratio_words_to_spans"] = words / spans;
}
BENCHMARK(BM_ColumnRuns)->Iterations(20)->Unit(benchmark::kMillisecond);

// The mirror's read after a typical record: a trace redrawn in kChangedColumns of the 640 columns.
// With the board's change stamps only those columns are read again (one stamp per column, then
// the changed runs); without them the whole visible frame is read. Ratio: whole / stamped.
constexpr uint32_t kChangedColumns = 40;

void BM_ChangedColumnsRead(benchmark::State& state) {
  volatile uint32_t* frame = Frame();
  std::vector<uint32_t> out(Board::kColumns * Board::kVisibleRows);
  std::vector<uint64_t> stamps(Board::kColumns), last(Board::kColumns);
  plat::mmio::LoadBlockStamps(frame, Board::kVisibleRows, Board::kColumns, Board::kRowsPerColumn,
                              last.data());
  uint32_t word = 1;
  double stamped = 0, whole = 0;
  for (auto _ : state) {
    for (uint32_t c = 0; c < kChangedColumns; ++c)
      plat::mmio::Store(frame + (100 + 3 * c) * Board::kRowsPerColumn + 200, ++word);
    auto t0 = Clock::now();
    if (!plat::mmio::LoadBlockStamps(frame, Board::kVisibleRows, Board::kColumns,
                                     Board::kRowsPerColumn, stamps.data()))
      return state.SkipWithError("the board keeps no change stamps");
    for (uint32_t x = 0; x < Board::kColumns; ++x) {
      if (stamps[x] == last[x]) continue;
      plat::mmio::LoadWordBlocks(frame + x * Board::kRowsPerColumn, &out[x * Board::kVisibleRows],
                                 Board::kVisibleRows, 1, Board::kRowsPerColumn);
    }
    stamps.swap(last);
    stamped += Since(t0);
    t0 = Clock::now();
    plat::mmio::LoadWordBlocks(frame, out.data(), Board::kVisibleRows, Board::kColumns,
                               Board::kRowsPerColumn);
    whole += Since(t0);
    benchmark::DoNotOptimize(out.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["stamped_reads_per_s"] = n / stamped;
  state.counters["whole_reads_per_s"] = n / whole;
  state.counters["ratio_whole_to_stamped"] = whole / stamped;
}
BENCHMARK(BM_ChangedColumnsRead)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
