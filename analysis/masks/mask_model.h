// The mask model: the rules that keep the polygon slots of settings/mask_polygons.h sound. A
// polygon is closed by a copy of its first vertex, no two of its edges may cross (a crossing
// leaves it invalid), and with mask margins on each mask polygon n (1-8) keeps its two margin
// polygons n+16 and n+24 at its own vertex count, from which the test polygon n+8 is made.
// Indexes are 0-based slot numbers (polygon number - 1).
#pragma once
#include <cstdint>

#include "analysis/masks/mask_settings_ids.h"
#include "settings/mask_polygons.h"

// Messages the model shows.
constexpr int32_t kMsgMaskIntersection = 129;  // "The selected point caused an intersection..."
constexpr int32_t kMsgMaskTooManyVertices = 130;
constexpr int32_t kMsgMaskStandardOnly = 150;  // "Operation permitted for standard masks only."


// The vertical sense of the mask: +1 when the 0 level lies above the 1 level, else -1. Heights
// are compared as sense x y so that "above" means the same on screen for both.
int32_t MaskVerticalSense();

// Frees every slot (with `clear`) and sets each slot's shown, tested and role flags; without
// `clear` only sets the defined flags of polygons 1-8 from their slots. Either way sets the vertex
// limit: 128 with mask margins on, else 642.
void InitMaskPolygons(bool clear, bool marginsOn);

// True when the edge between vertices a and b crosses another edge of the polygon. `strict`
// skips the edges next to a point that is being removed.
bool EdgeCrosses(const sMaskPoint* v, int32_t count, int32_t a, int32_t b, bool strict,
                 int32_t sense);

// Closes polygon `index` after `count` vertices: appends the first vertex as the closing one and
// tests the closing edge. Non-zero (message 129, state invalid) when it crosses another edge.
int32_t CloseMaskPolygon(int32_t index, int32_t count, bool marginsOn);

// With margins on, moves the two other members of the polygon's group {n, n+16, n+24} one vertex
// toward `count`.
void SyncMarginPolygons(int32_t index, int32_t count, bool marginsOn);

// Removes a closing copy of the first vertex from a valid, closed polygon.
void DropClosingVertex(int32_t index, bool marginsOn);

// The number of slots 1-32 in state valid.
int32_t CountValidPolygons();

// Rebuilds test polygons 9-16 from the mask polygons and their margins, `percent` of the way
// toward the margin (negative: toward 17-24, else toward 25-32).
void RecomputeMarginPolygons(double percent);

// Mask margins switched on or off. On: the test polygons are shown and tested, a mask polygon of
// more than 128 vertices is freed, each margin polygon is brought to its mask polygon's count.
// Off: the test polygons are neither shown nor tested.
void OnMaskMarginsChanged(bool on);
