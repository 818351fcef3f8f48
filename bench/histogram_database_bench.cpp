// The colour-grade database and the waveform histogram over it, each against a plain loop over the
// same cells in the same run:
// - one database update of four channels of 4001 drawn points each (the measurement engine's
//   accumulation through each channel's display iterator) beside a plain increment of the same
//   cells; the target is within 1.5x;
// - a waveform histogram over the whole window (the band sums the histogram kinds use) beside a
//   plain sum of the same cells; the target is within 1.2x.
// Each iteration times its path and one pass of the plain loop, both in the thread's CPU time: on
// a machine shared with other work, wall time would charge the long measured loop with the
// preemptions the short baseline escapes. The loop that runs second finds the cells the first
// one brought into the cache, so the two take turns at running first, after a few untimed
// passes of both have warmed the cells, the points and the code. Reported as ratios, never
// asserted.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "measure/db_profiles.h"
#include "signals/database_cells.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kChannels = 4;
constexpr int32_t kPoints = 4001;
constexpr int32_t kColumns = 600, kRows = 360;
constexpr uint32_t kCellLimit = 0x1FFFFF;

// The CPU time this thread has used, in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The drawn points of channel n: a sine of a few periods across the grid, each channel a quarter
// of the height apart.
std::vector<sPlotPoint> g_benchPoints[kChannels];

void MakePoints() {
  for (int32_t n = 0; n < kChannels; ++n) {
    std::vector<sPlotPoint>& p = g_benchPoints[n];
    p.clear();
    for (int32_t i = 0; i < kPoints; ++i) {
      const int32_t column = i * kColumns / kPoints;
      const double y = kRows * (0.125 + 0.25 * n) + kRows * 0.1 * std::sin(i * 0.01 + n);
      p.push_back({column, static_cast<int32_t>(y)});
    }
  }
}

class cBenchPointsDisplay final : public cSignalDisplay {
 public:
  using cSignalDisplay::cSignalDisplay;
  void RestartPoints() override { next_ = 0; }
  bool NextPoint(int32_t* column, int32_t* row) override {
    const auto& p = g_benchPoints[Signal()->GetId()];
    if (next_ >= p.size()) return false;
    *column = p[next_].column;
    *row = p[next_].row;
    ++next_;
    return true;
  }
  // The points are at hand: a batch is a copy of the next ones.
  int32_t NextPoints(sPlotPoint* points, int32_t capacity) override {
    const auto& p = g_benchPoints[Signal()->GetId()];
    const size_t n = std::min(static_cast<size_t>(std::max(capacity, 0)), p.size() - next_);
    std::copy_n(p.data() + next_, n, points);
    next_ += n;
    return static_cast<int32_t>(n);
  }

 private:
  size_t next_ = 0;
};

class cBenchPointsFactory final : public cSignalDisplayFactory {
 public:
  std::unique_ptr<cSignalDisplay> Create(cBaseSignal* s) override {
    return std::make_unique<cBenchPointsDisplay>(s);
  }
};

// Untimed passes of both loops before the timed ones.
constexpr int32_t kWarmUpPasses = 20;

// Times `measured` and `baseline` once each, the one that runs first taking turns, and adds
// their CPU times to the sums.
template <class Measured, class Baseline>
void TimeInTurn(int64_t turn, Measured&& measured, Baseline&& baseline, double* measuredSum,
                double* baselineSum) {
  auto timed = [](auto&& f) {
    const double start = ThreadSeconds();
    f();
    return ThreadSeconds() - start;
  };
  if (turn % 2 == 0) {
    *measuredSum += timed(measured);
    *baselineSum += timed(baseline);
  } else {
    *baselineSum += timed(baseline);
    *measuredSum += timed(measured);
  }
}

// The plain loop: one saturating increment a point into the same cells.
void PlainIncrement(uint32_t* cells) {
  for (const auto& points : g_benchPoints)
    for (const sPlotPoint& p : points) {
      uint32_t& c = cells[static_cast<int64_t>(p.column) * kRows + p.row];
      if (c < kCellLimit) ++c;
    }
  benchmark::DoNotOptimize(cells);
}

void BM_DatabaseUpdateFourChannels(benchmark::State& state) {
  EnsureSignalMgr(sSignalMgrConfig());
  InstallSignalDisplayFactory(std::make_unique<cBenchPointsFactory>());
  MakePoints();
  cDatabaseSignal* db = g_pSignalMgr ? g_pSignalMgr->Database() : nullptr;
  if (db == nullptr || !db->SetDatabaseSize(kColumns, kRows) || db->Cells() == nullptr)
    return state.SkipWithError("no database");
  for (int32_t n = 0; n < kChannels; ++n) g_pSignalMgr->Signal(n)->RecreateDisplay();
  auto accumulate = [db] {
    uint32_t largest = db->LargestCount();
    int32_t added = 0;
    for (int32_t n = 0; n < kChannels; ++n) added += AccumulateDatabaseHits(n, &largest);
    db->SetLargestCount(largest);
    benchmark::DoNotOptimize(added);
  };
  auto increment = [db] { PlainIncrement(db->Cells()); };
  for (int32_t i = 0; i < kWarmUpPasses; ++i) {
    accumulate();
    increment();
  }
  double update = 0.0, plain = 0.0;
  int64_t turn = 0;
  for (auto _ : state) TimeInTurn(turn++, accumulate, increment, &update, &plain);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["update_us"] = update / runs * 1e6;
  state.counters["plain_increment_us"] = plain / runs * 1e6;
  state.counters["ratio_to_plain_increment"] = update / plain;
  InstallSignalDisplayFactory(nullptr);
  DeleteSignalMgr();
}
BENCHMARK(BM_DatabaseUpdateFourChannels)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The plain loop: every cell of the window summed, a sum a row.
void PlainSum(const std::vector<uint32_t>& cells, std::vector<uint64_t>& rows) {
  std::fill(rows.begin(), rows.end(), 0);
  for (int32_t x = 0; x < kColumns; ++x)
    for (int32_t y = 0; y < kRows; ++y) rows[y] += cells[static_cast<size_t>(x) * kRows + y];
  benchmark::DoNotOptimize(rows.data());
}

void BM_WaveformHistogramFullWindow(benchmark::State& state) {
  std::vector<uint32_t> cells(static_cast<size_t>(kColumns + 1) * kRows);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint32_t>(i * 2654435761u >> 24);
  const sDatabaseView view{cells.data(), kColumns, kRows, kCellLimit};
  std::vector<uint32_t> bins(kRows);
  std::vector<uint64_t> rows(kRows);
  auto sum = [&] {
    const sProfileTotals t = SumDatabaseRows(view, 0, kColumns, 0, kRows, 0, bins.data());
    benchmark::DoNotOptimize(t.total);
  };
  auto plainSum = [&] { PlainSum(cells, rows); };
  for (int32_t i = 0; i < kWarmUpPasses; ++i) {
    sum();
    plainSum();
  }
  double histogram = 0.0, plain = 0.0;
  int64_t turn = 0;
  for (auto _ : state) TimeInTurn(turn++, sum, plainSum, &histogram, &plain);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["histogram_us"] = histogram / runs * 1e6;
  state.counters["plain_sum_us"] = plain / runs * 1e6;
  state.counters["ratio_to_plain_sum"] = histogram / plain;
}
BENCHMARK(BM_WaveformHistogramFullWindow)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
