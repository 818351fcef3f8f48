// The mask test's work on one waveform against a plain point-in-polygon loop in the same run: a
// channel of 4001 drawn points counted into the colour-grade database and tallied against a mask
// of eight polygons through the region map (what a running mask test does per record), beside
// a crossing-number test of the same points against the same eight polygons in cell units. The
// target is within 2x. Both are timed in the thread's CPU time; reported as ratios and
// waveforms per second, never asserted.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/masks/mask_model.h"
#include "analysis/masks/mask_regions.h"
#include "measure/db_profiles.h"
#include "settings/mask_polygons.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kMaskBenchPoints = 4001;
constexpr int32_t kMaskBenchColumns = 600, kMaskBenchRows = 360;
constexpr int32_t kMaskBenchPolygons = 8;

double MaskBenchThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Channel 1's drawn points: a sine of a few periods across the grid, half the height.
std::vector<std::pair<int32_t, int32_t>> g_maskBenchPoints;

class cMaskBenchDisplay final : public cSignalDisplay {
 public:
  using cSignalDisplay::cSignalDisplay;
  void RestartPoints() override { next_ = 0; }
  bool NextPoint(int32_t* column, int32_t* row) override {
    if (next_ >= g_maskBenchPoints.size()) return false;
    *column = g_maskBenchPoints[next_].first;
    *row = g_maskBenchPoints[next_].second;
    ++next_;
    return true;
  }
  int32_t NextPoints(sPlotPoint* points, int32_t capacity) override {
    int32_t n = 0;
    for (; n < capacity && next_ < g_maskBenchPoints.size(); ++n, ++next_)
      points[n] = {g_maskBenchPoints[next_].first, g_maskBenchPoints[next_].second};
    return n;
  }

 private:
  size_t next_ = 0;
};

class cMaskBenchFactory final : public cSignalDisplayFactory {
 public:
  std::unique_ptr<cSignalDisplay> Create(cBaseSignal* s) override {
    return std::make_unique<cMaskBenchDisplay>(s);
  }
};

// Eight polygons of four to six vertices in mask units: four above the sine, four below it.
std::vector<std::vector<sMaskPoint>> MaskBenchPolygons() {
  std::vector<std::vector<sMaskPoint>> out;
  for (int32_t k = 0; k < kMaskBenchPolygons; ++k) {
    const float x0 = 0.25f * static_cast<float>(k % 4), x1 = x0 + 0.2f;
    const bool above = k < 4;
    const float inner = above ? 0.8f : 0.2f, outer = above ? 0.97f : 0.03f;
    out.push_back({{x0, inner}, {0.5f * (x0 + x1), above ? inner - 0.05f : inner + 0.05f},
                   {x1, inner}, {x1, outer}, {x0, outer}});
  }
  return out;
}

// The crossing-number test of a point against a polygon of cell corners.
bool MaskBenchInside(const std::vector<std::pair<double, double>>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

void BM_MaskTestWaveform(benchmark::State& state) {
  EnsureSignalMgr(sSignalMgrConfig());
  InstallSignalDisplayFactory(std::make_unique<cMaskBenchFactory>());
  g_maskBenchPoints.clear();
  for (int32_t i = 0; i < kMaskBenchPoints; ++i)
    g_maskBenchPoints.emplace_back(
        i * kMaskBenchColumns / kMaskBenchPoints,
        static_cast<int32_t>(kMaskBenchRows * (0.5 + 0.25 * std::sin(i * 0.005))));
  cDatabaseSignal* db = g_pSignalMgr ? g_pSignalMgr->Database() : nullptr;
  if (db == nullptr || !db->SetDatabaseSize(kMaskBenchColumns, kMaskBenchRows) ||
      db->Cells() == nullptr)
    return state.SkipWithError("no database");
  g_pSignalMgr->Signal(0)->RecreateDisplay();
  // The mask in the slots and its regions in the database's cells (no scaling: the grid).
  InitMaskPolygons(true, false);
  const auto polygons = MaskBenchPolygons();
  sWindowGeometry g;
  g.left = 0;
  g.right = kMaskBenchColumns - 1;
  g.top = 0;
  g.bottom = kMaskBenchRows - 1;
  std::vector<std::vector<std::pair<double, double>>> outlines;
  for (int32_t k = 0; k < kMaskBenchPolygons; ++k) {
    sMaskPolygon& p = *GetMaskPolygon(k);
    std::vector<std::pair<double, double>> outline;
    for (size_t i = 0; i < polygons[k].size(); ++i) {
      p.vertices[i] = polygons[k][i];
      const sMaskPixel px = MaskVertexToCell(polygons[k][i], sMaskScaling{}, g, kMaskBenchColumns,
                                             kMaskBenchRows);
      outline.emplace_back(px.x, px.y);
    }
    p.vertices[polygons[k].size()] = polygons[k][0];
    p.count = static_cast<uint16_t>(polygons[k].size() + 1);
    p.state = kPolygonValid;
    p.tested = 1;
    outlines.push_back(outline);
  }
  std::vector<uint16_t>& map = db->RegionMap();
  BuildMaskRegionMap({map.data(), kMaskBenchColumns, kMaskBenchRows}, sMaskScaling{}, g);
  double mask = 0.0, plain = 0.0;
  for (auto _ : state) {
    const double start = MaskBenchThreadSeconds();
    uint32_t largest = db->LargestCount();
    benchmark::DoNotOptimize(AccumulateDatabaseHits(0, &largest));
    benchmark::DoNotOptimize(TallyRegionMaskBits(0));
    db->SetLargestCount(largest);
    const double middle = MaskBenchThreadSeconds();
    uint32_t hits[kMaskBenchPolygons] = {};
    for (const auto& [x, y] : g_maskBenchPoints)
      for (int32_t k = 0; k < kMaskBenchPolygons; ++k)
        hits[k] += MaskBenchInside(outlines[k], x + 0.5, y + 0.5) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
    mask += middle - start;
    plain += MaskBenchThreadSeconds() - middle;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["mask_us"] = mask / runs * 1e6;
  state.counters["waveforms_per_s"] = runs / mask;
  state.counters["point_in_polygon_us"] = plain / runs * 1e6;
  state.counters["ratio_to_point_in_polygon"] = mask / plain;
  InitMaskPolygons(true, false);
  InstallSignalDisplayFactory(nullptr);
  DeleteSignalMgr();
}
BENCHMARK(BM_MaskTestWaveform)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
