/*
 * Turns mask polygons into a bitmap over a signal's window or database and counts the database
 * hits that fall in them. Vertices, given as fractions of a mask frame, become pixels; a scanline
 * fill then ORs one bit per polygon into the map's cells, so overlapping polygons share a cell and
 * earlier bits stay until ClearRegionMap runs. TallyPolygonHits reads such a map beside the hit
 * counts of the same database. ComputeMaskWindowScales goes the other way, from the window's
 * limits to frame fractions.
 */
#include "measure/mask_region_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "signals/signal_classes.h"

namespace {

constexpr int32_t kMaskRegionMapVersusKind = 4;
constexpr int32_t kMaskRegionMapVerticalHistogramKind = 5;
constexpr int32_t kMaskRegionMapDatabaseKind = 7;

// Casting an out-of-range or NaN double to an integer is undefined, so NaN gives 0 and large
// values saturate. The rest is cut toward zero: 2.7 gives 2 and -2.7 gives -2.
int32_t Truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Guards the divisions by a per-pixel scale; callers fall back to a box edge when it fails.
bool MaskRegionMapUsable(double v) { return std::isfinite(v) && v != 0.0; }

// One non-horizontal side of a polygon. During the fill x moves by dx per row, so it holds the
// crossing of the current row. A shortened edge gives up its yMax row to the edge that continues
// from there.
struct sEdge {
  int32_t yMax = 0;
  int32_t yMin = 0;
  double x = 0.0;  // at yMin
  float dx = 0.0f;
  bool shortened = false;
};

}  // namespace

void MaskPointsToPixels(const sMaskPixelSpace& sp, const sMaskFrame& f, const sMaskVertex* points,
                        int32_t count, sMaskPixel* pixels) {
  const sScreenRect& b = sp.box;
  for (int32_t k = 0; k < count; ++k) {
    const double x = points[k].x, y = points[k].y;
    // The frame maps 0 to x0 and 1 to x1: with x0 = 2 and x1 = 6, a fraction of 0.25 lands on 3.
    const double xv = f.x0 + x * (f.x1 - f.x0);
    const double yv = f.y0 + y * (double{f.y1} - f.y0);
    sMaskPixel& p = pixels[k];
    // Here the axes are swapped: the pixel's x follows the value scale and its y the time scale.
    // Edge markers are compared on the raw fraction, before the frame mapping, and go exactly to
    // the box's sides.
    if (sp.kind == kMaskRegionMapVerticalHistogramKind) {
      if (x == kMaskEdgeLow) p.x = b.left;
      else if (x == kMaskEdgeHigh) p.x = b.right;
      else if (xv < sp.bottomValue) p.x = b.left;
      else if (xv > sp.topValue) p.x = b.right;
      else
        p.x = MaskRegionMapUsable(sp.valuePerPixel)
                  ? std::clamp<int32_t>(
                        Truncated(b.cx + (xv - sp.verticalPosition) / sp.valuePerPixel), b.left,
                        b.right)
                  : b.left;
      if (y == kMaskEdgeLow) p.y = b.bottom;
      else if (y == kMaskEdgeHigh) p.y = b.top;
      else if (yv < sp.leftGuard) p.y = b.bottom;
      else if (yv > sp.rightGuard) p.y = b.top;
      else
        p.y = MaskRegionMapUsable(sp.timePerPixel)
                  ? Truncated(b.bottom - (yv - sp.leftGuard) / sp.timePerPixel)
                  : b.bottom;
      continue;
    }
    // The edge markers land one pixel outside the box, so the polygon's border lies beyond the
    // window and the fill's clipping brings it back to the last column or row.
    if (x == kMaskEdgeLow) p.x = b.left - 1;
    else if (x == kMaskEdgeHigh) p.x = b.right + 1;
    else if (!MaskRegionMapUsable(sp.timePerPixel))
      p.x = b.left;
    else if (sp.kind == kMaskRegionMapVersusKind)
      p.x = Truncated(b.cx + (xv - sp.horizontalPosition) / sp.timePerPixel);
    else
      p.x = Truncated(b.left + (xv - sp.leftGuard) / sp.timePerPixel);
    if (y == kMaskEdgeLow) {
      p.y = b.bottom + 1;
    } else if (y == kMaskEdgeHigh) {
      p.y = b.top - 1;
    } else if (!MaskRegionMapUsable(sp.valuePerPixel)) {
      p.y = b.bottom;
    } else if (sp.kind == kMaskRegionMapDatabaseKind) {
      const double row = (yv - sp.verticalPosition) / sp.valuePerPixel - sp.databaseRows / 2;
      // The inner max keeps the upper bound from falling below 0 when there are no rows, since
      // std::clamp needs ordered bounds.
      p.y = std::clamp<int32_t>(Truncated(row), 0, std::max(sp.databaseRows - 1, 0));
    } else {
      p.y = Truncated(b.cy + (yv - sp.verticalPosition) / sp.valuePerPixel);
    }
  }
}

void ClearRegionMap(const sRegionMapView& map) {
  if (map.cells == nullptr || map.columns <= 0 || map.rows <= 0) return;
  // The product is formed in size_t, so a large map can't overflow a 32-bit count.
  std::fill(map.cells, map.cells + static_cast<size_t>(map.columns) * map.rows, uint16_t{0});
}

// Even-odd scanline fill of a closed outline; the last point joins the first. Cell (0, 0) of the
// map corresponds to the clip rectangle's left and top. Bits are only added, never cleared.
void RasterizePixels(int32_t n, const sMaskPixel* pts, int32_t count, const sRegionMapView& map,
                     const sScreenRect& clip) {
  if (n < 0 || n >= kMaskRegionPolygons || pts == nullptr || count < 3 || map.cells == nullptr)
    return;
  // The polygon number is the bit number, so it has to fit in the 16-bit cell.
  const uint16_t bit = static_cast<uint16_t>(1u << n);
  // The edges, horizontal ones dropped; a vertex on a monotonic side is counted once.
  std::vector<sEdge> edges;
  for (int32_t k = 0; k < count; ++k) {
    const sMaskPixel& a = pts[k];
    const sMaskPixel& b = pts[(k + 1) % count];
    if (a.y == b.y) continue;
    const sMaskPixel& lo = a.y < b.y ? a : b;
    const sMaskPixel& hi = a.y < b.y ? b : a;
    sEdge e;
    e.yMin = lo.y;
    e.yMax = hi.y;
    e.x = lo.x;
    // The differences are taken in double because saturated pixel coordinates could overflow an
    // int32_t subtraction.
    e.dx = static_cast<float>((static_cast<double>(hi.x) - lo.x) / (static_cast<double>(hi.y) - lo.y));
    // The vertex at the edge's larger y: shortened when the path runs on through it.
    const int32_t endIndex = a.y < b.y ? (k + 1) % count : k;
    const sMaskPixel& v = pts[endIndex];
    // The path beyond that vertex, past any horizontal run on its row (a run of vertices on one
    // row, as a traced outline makes, must not count the vertex twice).
    const int32_t step = a.y < b.y ? 1 : count - 1;
    int32_t beyondIndex = (endIndex + step) % count;
    for (int32_t guard = 0; guard < count && pts[beyondIndex].y == v.y; ++guard)
      beyondIndex = (beyondIndex + step) % count;
    // On rows 2, 5, 9 the first edge stops after row 4 and the second starts at 5, giving one
    // crossing there. On a peak 2, 5, 2 both edges keep row 5, giving a pair. Either way the
    // crossings stay even.
    e.shortened = pts[beyondIndex].y > v.y;
    edges.push_back(e);
  }
  // Clipped to the rows of the clip rectangle.
  std::vector<sEdge> kept;
  for (sEdge e : edges) {
    if (e.yMax < clip.top || e.yMin > clip.bottom) continue;
    if (e.yMin < clip.top) {
      // Moves x along the slope to the first visible row: with dx 0.5 and yMin 4 rows above the
      // clip, x shifts by 2.
      e.x += static_cast<double>(e.dx) * (static_cast<double>(clip.top) - e.yMin);
      e.yMin = clip.top;
    }
    if (e.yMax > clip.bottom) {
      e.yMax = clip.bottom;
      // The joining vertex is now below the clip, so the edge must still cover the bottom row;
      // left shortened, it would drop out one row early.
      e.shortened = false;
    }
    kept.push_back(e);
  }
  if (kept.empty()) return;
  // The row loop takes edges in from the front when yMin equals the row, which needs this order.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const sEdge& l, const sEdge& r) { return l.yMin < r.yMin; });
  std::vector<sEdge> active;
  size_t next = 0;
  for (int32_t row = kept.front().yMin; row <= clip.bottom; ++row) {
    while (next < kept.size() && kept[next].yMin == row) active.push_back(kept[next++]);
    if (active.empty() && next >= kept.size()) break;
    // Sorted again on each row, because crossing edges swap places as their x advances.
    std::stable_sort(active.begin(), active.end(),
                     [](const sEdge& l, const sEdge& r) { return l.x < r.x; });
    const int32_t cellRow = row - clip.top;
    if (row >= clip.top && cellRow < map.rows) {
      // Crossings are taken in pairs, and the cells between the two of a pair are inside.
      for (size_t k = 0; k + 1 < active.size(); k += 2) {
        // The left end rounds to nearest and the right end rounds down: crossings at 2.6 and 5.8
        // fill columns 3 to 5, while two at 3.6 fill nothing.
        const double from = std::floor(active[k].x + 0.5);
        const double to = std::floor(active[k + 1].x);
        const int32_t first = static_cast<int32_t>(std::max<double>(from, clip.left));
        const int32_t last = static_cast<int32_t>(std::min<double>(to, clip.right));
        for (int32_t x = first; x <= last; ++x) {
          const int32_t column = x - clip.left;
          if (column < 0 || column >= map.columns) continue;
          // Cells are stored column by column, so the row count is the stride.
          map.cells[static_cast<size_t>(cellRow) + static_cast<size_t>(map.rows) * column] |= bit;
        }
      }
    }
    active.erase(std::remove_if(active.begin(), active.end(),
                                [row](const sEdge& e) {
                                  // Runs after the row is filled: a full edge leaves after its
                                  // yMax row, a shortened one after the row before it.
                                  return e.yMax == row || (e.shortened && e.yMax == row + 1);
                                }),
                 active.end());
    for (sEdge& e : active) e.x += e.dx;
  }
}

void RasterizePolygon(int32_t n, int32_t count, const sRegionMapView& map,
                      const sMaskVertex* points, const sMaskPixelSpace& space,
                      const sMaskFrame& frame) {
  if (points == nullptr || count < 3) return;
  std::vector<sMaskPixel> pixels(static_cast<size_t>(count));
  MaskPointsToPixels(space, frame, points, count, pixels.data());
  sScreenRect clip = space.box;
  // For this kind the pixel y is a database row, so the vertical clip is the database's row range
  // instead of the box's.
  if (space.kind == kMaskRegionMapDatabaseKind) {
    clip.top = 0;
    clip.bottom = static_cast<int16_t>(std::max(space.databaseRows - 1, 0));
  }
  RasterizePixels(n, pixels.data(), count, map, clip);
}

// Draws only valid polygons marked as tested; the array must hold kMaskRegionPolygons entries, and
// an entry's index becomes its bit.
void RasterizeAllPolygons(const sMaskPolygonEntry* polygons, const sRegionMapView& map,
                          const sMaskPixelSpace& space, const sMaskFrame& frame) {
  if (polygons == nullptr) return;
  for (int32_t n = 0; n < kMaskRegionPolygons; ++n) {
    const sMaskPolygonEntry& p = polygons[n];
    if (p.state == kPolygonValid && p.tested == 1)
      RasterizePolygon(n, p.count, map, p.vertices, space, frame);
  }
}

void TallyPolygonHits(const cDatabaseSignal* db, int32_t* suppress, sPolygonTallies* out) {
  *out = sPolygonTallies{};
  out->done = 1;
  if (db == nullptr) return;
  // A one-shot skip: the flag is consumed and the tallies stay zero, though still marked done.
  if (suppress != nullptr && *suppress != 0) {
    *suppress = 0;
    return;
  }
  const uint32_t* hits = db->Cells();
  const std::vector<uint16_t>& map = db->RegionMap();
  if (hits == nullptr) return;
  const size_t cells = static_cast<size_t>(db->Columns() + 1) * db->Rows();
  for (size_t c = 0; c < cells; ++c) {
    out->total += hits[c];
    // Cells past the end of the map count as outside every polygon, so an empty map still yields a
    // total.
    const uint16_t regions = c < map.size() ? map[c] : 0;
    if (regions == 0) continue;
    out->inside += hits[c];
    // A cell with 5 hits in two overlapping polygons adds 5 to each of them but only 5 to the
    // inside sum.
    for (int32_t n = 0; n < kMaskRegionPolygons; ++n)
      if (regions & (1u << n)) out->perPolygon[n] += hits[c];
  }
  if (out->inside != 0) {
    out->failed[0] = out->failed[1] = 1;
    out->summary = kTallyHitsInside;
  }
}

// Inverts the frame mapping for the window's limits: a frame from 0 to 10 and a window from -5 to
// 15 give -0.5 and 1.5. Without a space the result keeps its defaults.
sMaskWindowScales ComputeMaskWindowScales(const sMaskPixelSpace* space, const sMaskFrame& f) {
  sMaskWindowScales s;
  if (space == nullptr) return s;
  const bool histogram = space->kind == kMaskRegionMapVerticalHistogramKind;
  const double xmin = histogram ? space->bottomValue : space->leftGuard;
  const double xmax = histogram ? space->topValue : space->rightGuard;
  const double ymin = histogram ? space->leftGuard : space->bottomValue;
  const double ymax = histogram ? space->rightGuard : space->topValue;
  const double w = f.x1 - f.x0, h = double{f.y1} - f.y0;
  // A frame of zero width can't be divided by, so the distance from its origin is multiplied by a
  // fixed factor instead; the height is treated the same way.
  s.xa = w == 0.0 ? (xmin - f.x0) * kZeroWidthXFactor : (xmin - f.x0) / w;
  s.xb = w == 0.0 ? (xmax - f.x0) * kZeroWidthXFactor : (xmax - f.x0) / w;
  s.ya = h == 0.0 ? (ymin - f.y0) * kZeroHeightYFactor : (ymin - f.y0) / h;
  s.yb = h == 0.0 ? (ymax - f.y0) * kZeroHeightYFactor : (ymax - f.y0) / h;
  return s;
}
