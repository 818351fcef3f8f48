// The mask test's region map and hit tallies. The mask's polygons (normalised mask coordinates)
// become a map of one 16-bit word per database cell, bit n set where the cell lies inside polygon
// n (polygons 0-15 only); the database's hits are then totalled per polygon from that map.
#pragma once
#include <cstdint>
#include <vector>

#include "signals/screen_rect.h"

class cDatabaseSignal;

constexpr int32_t kMaskPolygonCount = 32;
constexpr int32_t kMaskRegionPolygons = 16;
// A polygon's states: unused, valid, edges crossing.
constexpr int32_t kPolygonUnused = 0;
constexpr int32_t kPolygonValid = 1;
constexpr int32_t kPolygonEdgesCross = 2;
// Mask units of the grid's edges.
constexpr float kMaskEdgeLow = -100.0f;
constexpr float kMaskEdgeHigh = 100.0f;

struct sMaskVertex {
  float x = 0.0f;
  float y = 0.0f;
};

// Polygon roles: the mask's own polygons (1-8), the margins (17-32), the test polygons (9-16).
constexpr int32_t kPolygonRoleMask = 0;
constexpr int32_t kPolygonRoleMargin = 1;
constexpr int32_t kPolygonRoleTest = 2;

// One polygon slot of the mask: its state, whether it is drawn and tested, its role, whether its
// last vertex is a closing copy of the first, and its vertices (closing vertex included).
struct sMaskPolygonEntry {
  int32_t state = kPolygonUnused;
  int32_t shown = 0;
  int32_t tested = 0;
  int32_t role = kPolygonRoleMask;
  int32_t closed = 0;
  uint16_t count = 0;
  sMaskVertex* vertices = nullptr;
};

// The mask's frame: x origin and end, y origin and end.
struct sMaskFrame {
  double x0 = 0.0, x1 = 1.0;
  float y0 = 0.0f, y1 = 1.0f;
};

// The geometry of the mask source's current context that the conversion reads.
struct sMaskPixelSpace {
  sScreenRect box;
  int32_t kind = 0;  // data kind: 4 versus, 5 vertical histogram, 7 database
  double leftGuard = 0.0, rightGuard = 0.0, timePerPixel = 0.0;
  double bottomValue = 0.0, topValue = 0.0, valuePerPixel = 0.0;
  double verticalPosition = 0.0, horizontalPosition = 0.0;
  int32_t databaseRows = 0;
};

struct sMaskPixel {
  int32_t x = 0;
  int32_t y = 0;
};

void MaskPointsToPixels(const sMaskPixelSpace& space, const sMaskFrame& frame,
                        const sMaskVertex* points, int32_t count, sMaskPixel* pixels);

// A region map: `columns` x `rows` cells, column by column (cell = row + rows x column).
struct sRegionMapView {
  uint16_t* cells = nullptr;
  int32_t columns = 0;
  int32_t rows = 0;
};

void ClearRegionMap(const sRegionMapView& map);
// Sets bit n (0-15) in every cell inside the polygon of pixel points: cell column = pixel x -
// clip.left, cell row = pixel y - clip.top; only cells inside the clip rectangle and the map.
void RasterizePixels(int32_t n, const sMaskPixel* pixels, int32_t count, const sRegionMapView& map,
                     const sScreenRect& clip);
// The polygon's mask points converted in `space`, then rasterised.
void RasterizePolygon(int32_t n, int32_t count, const sRegionMapView& map,
                      const sMaskVertex* points, const sMaskPixelSpace& space,
                      const sMaskFrame& frame);
// Every valid, tested polygon among the first sixteen.
void RasterizeAllPolygons(const sMaskPolygonEntry* polygons, const sRegionMapView& map,
                          const sMaskPixelSpace& space, const sMaskFrame& frame);

struct sPolygonTallies {
  uint32_t total = 0;
  uint32_t inside = 0;
  uint32_t perPolygon[kMaskRegionPolygons] = {};
  int32_t failed[2] = {};
  int32_t summary = 0;  // 0 no hits inside, 3 hits inside
  int32_t done = 0;
};
constexpr int32_t kTallyHitsInside = 3;

// Recounts the tallies from the database's hits and its region map; without a database, or while
// `suppress` is set (it is then cleared), every count stays 0.
void TallyPolygonHits(const cDatabaseSignal* database, int32_t* suppress, sPolygonTallies* out);

// The window's edges in the mask frame, for the mask's scaling display.
struct sMaskWindowScales {
  double xa = 0.1, xb = 1.0, ya = 1.0, yb = -1.0;
};
constexpr double kZeroWidthXFactor = 1000000003995.8029;
constexpr double kZeroHeightYFactor = 1000000.0;
// `space` null: no mask source with data (the fixed scales).
sMaskWindowScales ComputeMaskWindowScales(const sMaskPixelSpace* space, const sMaskFrame& frame);
