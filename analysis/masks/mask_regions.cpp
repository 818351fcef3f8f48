/*
 * Turns the mask polygons into a map of screen cells that tells which polygon covers a cell.
 * Vertices go from mask units to time and level, then through the source's window to columns and
 * rows, and the resulting outlines are rasterized into the database's region map. A generation
 * counter, raised by MarkMaskRegionsChanged, lets UpdateMaskRegionMap skip the work while nothing
 * has changed.
 */
#include "analysis/masks/mask_regions.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/masks/mask_settings_ids.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "signals/signal_classes.h"

namespace mask_regions {

// Covers the mask polygons and the test polygons; the margin slots behind them are never drawn.
constexpr int32_t kRegionPolygons = 16;

// Changes of the mask since the map was made, and whether one was made since.
std::atomic<uint32_t> g_generation{1};
// Starts below the first generation, so the first update builds the map.
uint32_t g_builtGeneration = 0;

// Holds the result to the 16-bit range; NaN fails the v > 0 test and gives the minimum. Rounding
// down puts -0.5 in cell -1, outside the grid, where truncation would give 0.
int32_t ToCell(double v) {
  if (!std::isfinite(v)) return v > 0 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min();
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int32_t>(std::floor(v));
}

}  // namespace mask_regions

sMaskScaling MaskScalingFromSettings() {
  sMaskScaling s;
  s.x1 = GetControlDouble(kMaskGroup, kMaskX1Id);
  s.xDelta = GetControlDouble(kMaskGroup, kMaskXDeltaId);
  s.zeroLevel = GetControlDouble(kMaskGroup, kMaskZeroLevelId);
  s.oneLevel = GetControlDouble(kMaskGroup, kMaskOneLevelId);
  return s;
}

sMaskPixel MaskVertexToCell(const sMaskVertex& v, const sMaskScaling& s, const sWindowGeometry& g,
                            int32_t columns, int32_t rows) {
  using mask_regions::ToCell;
  sMaskPixel p;
  // Edge markers go one cell beyond the grid, so the polygon reaches past the border.
  if (v.x == kMaskEdgeLow) {
    p.x = -1;
  } else if (v.x == kMaskEdgeHigh) {
    p.x = columns;
  } else if (s.xDelta == 0.0 || !std::isfinite(s.xDelta) || g.timePerColumn == 0.0) {
    // Without a usable scale the mask's 0 to 1 is spread over the window itself, which also avoids
    // the division by zero.
    p.x = ToCell(g.left + static_cast<double>(v.x) * (g.right - g.left));
  } else {
    const double t = s.x1 + v.x * s.xDelta;
    p.x = ToCell((t - g.leftTime) / g.timePerColumn);
  }
  if (v.y == kMaskEdgeLow) {
    // Rows count downward, so the low edge is below the last row and the high edge above row 0.
    p.y = rows;
  } else if (v.y == kMaskEdgeHigh) {
    p.y = -1;
  } else if (s.zeroLevel == s.oneLevel || g.valuePerRow == 0.0) {
    p.y = ToCell(g.bottom - static_cast<double>(v.y) * (g.bottom - g.top));
  } else {
    const double value = s.zeroLevel + v.y * (s.oneLevel - s.zeroLevel);
    p.y = ToCell(g.centreRow + (value - g.verticalCentre) / g.valuePerRow);
  }
  return p;
}

void BuildMaskRegionMap(const sRegionMapView& map, const sMaskScaling& s, const sWindowGeometry& g) {
  ClearRegionMap(map);
  if (map.cells == nullptr || map.columns <= 0 || map.rows <= 0) return;
  sScreenRect clip;
  clip.bottom = static_cast<int16_t>(map.rows - 1);
  clip.top = 0;
  clip.left = 0;
  clip.right = static_cast<int16_t>(map.columns - 1);
  std::vector<sMaskPixel> pixels;
  for (int32_t n = 0; n < mask_regions::kRegionPolygons; ++n) {
    const sMaskPolygon& p = *GetMaskPolygon(n);
    if (p.state != kPolygonValid || p.tested != 1 || p.count < 3) continue;
    pixels.resize(p.count);
    for (int32_t i = 0; i < p.count; ++i)
      pixels[i] = MaskVertexToCell(p.vertices[i], s, g, map.columns, map.rows);
    RasterizePixels(n, pixels.data(), p.count, map, clip);
  }
}

void MarkMaskRegionsChanged() { mask_regions::g_generation.fetch_add(1); }

void UpdateMaskRegionMap(cDatabaseSignal& database, bool restarted) {
  // Read before the build: a change made meanwhile raises the counter past this value, and the
  // next call builds again.
  const uint32_t generation = mask_regions::g_generation.load();
  if (!restarted && generation == mask_regions::g_builtGeneration && database.RegionsWritten()) return;
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  sWindowGeometry g;
  if (!WindowGeometryOf(source, &g)) return;
  std::vector<uint16_t>& cells = database.RegionMap();
  const int32_t columns = database.Columns(), rows = database.Rows();
  if (columns <= 0 || rows <= 0 || cells.size() < static_cast<size_t>(columns) * rows) return;
  BuildMaskRegionMap({cells.data(), columns, rows}, MaskScalingFromSettings(), g);
  // Reached only after a build, so an early return above leaves the map due for the next call.
  mask_regions::g_builtGeneration = generation;
}
