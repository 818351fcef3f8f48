#include "settings/mask_polygons.h"

#include <cstring>

namespace {
struct MaskStore {
  sMaskPolygon polygons[kMaskPolygonSlots];
  sMaskPoint points[kMaskPolygonSlots][kMaskPolygonMaxPoints];
  char name[kMaskNameMax + 1];
  bool loaded;
};
MaskStore g_mask{};
}  // namespace

sMaskPolygon* GetMaskPolygon(int32_t n) {
  return n >= 0 && n < kMaskPolygonSlots ? &g_mask.polygons[n] : nullptr;
}

sMaskPoint* GetMaskPolygonPoints(int32_t n) {
  return n >= 0 && n < kMaskPolygonSlots ? g_mask.points[n] : nullptr;
}

void ClearMaskPolygons(int32_t all) {
  (void)all;
  std::memset(g_mask.polygons, 0, sizeof(g_mask.polygons));
  std::memset(g_mask.points, 0, sizeof(g_mask.points));
}

void SetMaskName(const char* name) {
  std::memset(g_mask.name, 0, sizeof(g_mask.name));
  if (!name) return;
  size_t len = strnlen(name, 4096);
  if (len > 0 && name[0] == '"') {
    ++name;
    --len;
  }
  if (len > 0 && name[len - 1] == '"') --len;
  if (len > static_cast<size_t>(kMaskNameMax)) len = kMaskNameMax;
  std::memcpy(g_mask.name, name, len);
}

const char* GetMaskName() { return g_mask.name; }

void SetMaskLoaded() { g_mask.loaded = true; }

bool IsMaskLoaded() { return g_mask.loaded; }

void ResetMaskTest() {
  ClearMaskPolygons(1);
  std::memset(g_mask.name, 0, sizeof(g_mask.name));
  g_mask.loaded = false;
}
