// The mask test's user polygons as a setup image carries them: eight polygon slots, each with a
// state word (1 in use), a point count, a polygon word and a table of at most 643 points; the
// mask's name and its loaded flag. The mask test draws and tests against these tables; setups
// read them when an image is built and write them back when one is recalled.
#pragma once
#include <cstdint>

constexpr int32_t kMaskPolygonSlots = 8;
constexpr int32_t kMaskPolygonMaxPoints = 643;
constexpr int32_t kMaskNameMax = 23;  // characters, without the terminating zero

#pragma pack(push, 1)
struct sMaskPoint {
  int32_t x;
  int32_t y;
};
#pragma pack(pop)
static_assert(sizeof(sMaskPoint) == 8);

struct sMaskPolygon {
  int32_t state;        // 1 in use
  uint16_t pointCount;  // 0..643
  int32_t word;
  int32_t used;
};

// Slot n (0..7), or null outside.
sMaskPolygon* GetMaskPolygon(int32_t n);
// The point table of slot n (643 points), or null outside 0..7.
sMaskPoint* GetMaskPolygonPoints(int32_t n);
// Removes every polygon and clears the point tables (`all` is kept for the callers' form).
void ClearMaskPolygons(int32_t all);
// Stores the mask name: at most 23 characters, surrounding double quotes removed.
void SetMaskName(const char* name);
const char* GetMaskName();
void SetMaskLoaded();
bool IsMaskLoaded();
// Stops and resets the mask test: clears the mask, its name and its polygons.
void ResetMaskTest();
