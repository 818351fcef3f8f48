// The polygon slots of the mask in force, as the mask test, its display, the hit tally and the
// setup images read them: 32 slots (1-8 the mask, 9-16 the test polygons made from the mask and
// its margins, 17-32 the margin polygons), each with its own table of at most 643 vertices in mask
// units; the mask's title, its loaded flag, the defined flags of polygons 1-8 and the current
// vertex limit. The mask test keeps these in step (analysis/masks); setups read them when an
// image is built and write them back when one is recalled.
#pragma once
#include <cstdint>

#include "measure/mask_region_map.h"

using sMaskPolygon = sMaskPolygonEntry;
using sMaskPoint = sMaskVertex;

constexpr int32_t kMaskPolygonSlots = kMaskPolygonCount;  // 32
constexpr int32_t kMaskOwnPolygons = 8;                    // polygons 1-8
constexpr int32_t kMaskPolygonMaxPoints = 643;             // vertices a slot can hold
constexpr int32_t kMaskVertexLimit = 642;                  // without the closing vertex
constexpr int32_t kMaskMarginVertexLimit = 128;            // with mask margins on
constexpr int32_t kMaskNameMax = 23;  // characters, without the terminating zero
static_assert(sizeof(sMaskPoint) == 8);

// Slot n (0-based, 0..31), or null outside.
sMaskPolygon* GetMaskPolygon(int32_t n);
// The vertex table of slot n (643 vertices), or null outside 0..31.
sMaskPoint* GetMaskPolygonPoints(int32_t n);
// The 32 slots in order (for the region map and the display).
sMaskPolygon* MaskPolygonTable();
// Frees every slot (state, count and closed 0; vertices zeroed, each slot bound to its own
// table); shown, tested and role are left to the mask model (`all` is kept for the callers' form).
void ClearMaskPolygons(int32_t all);
// Stores the mask title: at most 23 characters, surrounding double quotes removed.
void SetMaskName(const char* name);
const char* GetMaskName();
void SetMaskLoaded();
void ClearMaskLoaded();
bool IsMaskLoaded();
// A setup recall wrote the slots back: they hold the mask as it stood when the setup was saved,
// flipped or not as that setup's invert switch says. The mask test takes the note once it has
// read the recalled switch.
void MarkMaskPolygonsRecalled();
bool MaskPolygonsRecalled();
void TakeMaskPolygonsRecalled();
// The defined flag of mask polygon n (0..7): the results show the polygon's counts.
bool IsMaskPolygonDefined(int32_t n);
void SetMaskPolygonDefined(int32_t n, bool defined);
// The number of vertices (closing vertex not counted) a polygon may have now.
int32_t MaskVertexLimit();
void SetMaskVertexLimit(int32_t limit);
// Removes the mask: every slot, the title, the loaded and defined flags.
void ResetMaskTest();
