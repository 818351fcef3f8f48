/*
 * Holds the mask's polygon slots, title and flags in one store for the whole process. The vertices
 * live in a separate static table, and each slot points at its own row of it. Lookups by index
 * check the range and give null or false outside it.
 */
#include "settings/mask_polygons.h"

#include <cstring>

namespace {
// The slots' vertex tables (160 KiB). Constant-initialised to zero, so the process writes only the
// pages a mask fills: a member of the store below would be written whole by its constructor.
sMaskPoint g_points[kMaskPolygonSlots][kMaskPolygonMaxPoints];

// The one instance is static, so the members without an initialiser start as zero; the constructor
// only has to bind the slots to their tables.
struct MaskStore {
  sMaskPolygon polygons[kMaskPolygonSlots];
  char name[kMaskNameMax + 1];
  bool defined[kMaskOwnPolygons];
  int32_t vertexLimit = kMaskVertexLimit;
  bool loaded;
  bool recalled = false;
  MaskStore() {
    for (int32_t n = 0; n < kMaskPolygonSlots; ++n) polygons[n].vertices = g_points[n];
  }
};
MaskStore& MaskPolygonsStore() {
  static MaskStore s;
  return s;
}
}  // namespace

sMaskPolygon* GetMaskPolygon(int32_t n) {
  return n >= 0 && n < kMaskPolygonSlots ? &MaskPolygonsStore().polygons[n] : nullptr;
}

sMaskPoint* GetMaskPolygonPoints(int32_t n) {
  return n >= 0 && n < kMaskPolygonSlots ? g_points[n] : nullptr;
}

sMaskPolygon* MaskPolygonTable() { return MaskPolygonsStore().polygons; }

void ClearMaskPolygons(int32_t all) {
  (void)all;
  MaskStore& s = MaskPolygonsStore();
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n) {
    sMaskPolygon& p = s.polygons[n];
    p.state = kPolygonUnused;
    p.count = 0;
    p.closed = 0;
    // Binds the slot to its own table again, in case its pointer was changed through
    // GetMaskPolygon or MaskPolygonTable.
    p.vertices = g_points[n];
    // Only vertices that hold something are written: the tables of slots never used stay on
    // pages the process has not touched.
    static const sMaskPoint kZero{};
    for (sMaskPoint& v : g_points[n])
      if (std::memcmp(&v, &kZero, sizeof v) != 0) v = kZero;
  }
}

// Quotes go before the cut to 23 characters, so a quoted title of 23 keeps them all; "abc" in
// quotes goes from length 5 to 4 to 3. Null gives an empty title. The buffer is cleared first,
// which also supplies the terminating zero, so the argument must not be the pointer from
// GetMaskName.
void SetMaskName(const char* name) {
  MaskStore& s = MaskPolygonsStore();
  std::memset(s.name, 0, sizeof(s.name));
  if (!name) return;
  size_t len = strnlen(name, 4096);
  if (len > 0 && name[0] == '"') {
    ++name;
    --len;
  }
  if (len > 0 && name[len - 1] == '"') --len;
  if (len > static_cast<size_t>(kMaskNameMax)) len = kMaskNameMax;
  std::memcpy(s.name, name, len);
}

const char* GetMaskName() { return MaskPolygonsStore().name; }

void SetMaskLoaded() { MaskPolygonsStore().loaded = true; }
void ClearMaskLoaded() { MaskPolygonsStore().loaded = false; }
bool IsMaskLoaded() { return MaskPolygonsStore().loaded; }

void MarkMaskPolygonsRecalled() { MaskPolygonsStore().recalled = true; }
bool MaskPolygonsRecalled() { return MaskPolygonsStore().recalled; }
void TakeMaskPolygonsRecalled() { MaskPolygonsStore().recalled = false; }

bool IsMaskPolygonDefined(int32_t n) {
  return n >= 0 && n < kMaskOwnPolygons && MaskPolygonsStore().defined[n];
}

void SetMaskPolygonDefined(int32_t n, bool defined) {
  if (n >= 0 && n < kMaskOwnPolygons) MaskPolygonsStore().defined[n] = defined;
}

int32_t MaskVertexLimit() { return MaskPolygonsStore().vertexLimit; }
void SetMaskVertexLimit(int32_t limit) { MaskPolygonsStore().vertexLimit = limit; }

// The vertex limit is not part of the reset and keeps its current value.
void ResetMaskTest() {
  ClearMaskPolygons(1);
  MaskStore& s = MaskPolygonsStore();
  std::memset(s.name, 0, sizeof(s.name));
  for (bool& d : s.defined) d = false;
  s.loaded = false;
  s.recalled = false;
}
