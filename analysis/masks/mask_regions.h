// The mask's polygons as regions of the database cells: one 16-bit word per cell, bit n set where
// the cell lies inside tested polygon n + 1 (polygons 1-16). Mask units are x 0 at the time X1
// and 1 at X1 + delta X, y 0 at the 0 level and 1 at the 1 level; without a scaling (a delta of
// zero, equal levels) the mask spans the window's grid: x 0 to 1 from its left to its right
// column, y 0 to 1 from its bottom to its top row. +100 and -100 lie beyond the grid's edges.
#pragma once
#include <cstdint>

#include "math/window_geometry.h"
#include "measure/mask_region_map.h"

// The scaling of the mask in the window: the time and value of mask units 0 and 1.
struct sMaskScaling {
  double x1 = 0.0, xDelta = 0.0;
  double zeroLevel = 0.0, oneLevel = 0.0;
};
sMaskScaling MaskScalingFromSettings();

// The cell (column, row from the top) a mask vertex falls in, in a grid of `columns` x `rows`
// whose geometry is `g`.
sMaskPixel MaskVertexToCell(const sMaskVertex& v, const sMaskScaling& s, const sWindowGeometry& g,
                            int32_t columns, int32_t rows);

// Rebuilds `map` from the tested, valid polygons 1-16.
void BuildMaskRegionMap(const sRegionMapView& map, const sMaskScaling& s, const sWindowGeometry& g);

class cDatabaseSignal;
// The mask, its scaling or its polygons changed: the database's region map is made again before
// the database next counts.
void MarkMaskRegionsChanged();
// Brings the database's region map up to date for the mask test source's window (`restarted`:
// the cells were cleared for a new grid). On the analyzer thread, while the settings rest.
void UpdateMaskRegionMap(cDatabaseSignal& database, bool restarted);
