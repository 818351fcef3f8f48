/*
 * Keeps a fixed table of cursors and the state of the one cursor on the screen. LoadCursor hands
 * out addresses of table entries, and SetCursor makes one of them current. ShowCursor moves a
 * separate display count. CurrentCursor reads shape, visibility and serial together under the one
 * mutex, so a presenter gets a consistent view and can compare serials to see whether to redraw.
 */
#include "platform/ui/cursor.h"

#include <array>
#include <mutex>

#include "platform/os/wintypes.h"

struct HCURSOR__ {
  uintptr_t id;
  CursorKind shape;
};

namespace ui {

namespace {

// Handles point into this array, so it must not be copied or reordered while the program runs.
std::array<HCURSOR__, 16> g_stock{{
    {32512, CursorKind::kArrow},
    {32513, CursorKind::kIBeam},
    {32514, CursorKind::kWait},
    {32515, CursorKind::kCross},
    {32516, CursorKind::kUpArrow},
    {32642, CursorKind::kSizeNWSE},
    {32643, CursorKind::kSizeNESW},
    {32644, CursorKind::kSizeWE},
    {32645, CursorKind::kSizeNS},
    {32646, CursorKind::kSizeAll},
    {32648, CursorKind::kNo},
    {32649, CursorKind::kHand},
    {32650, CursorKind::kAppStarting},
    {32651, CursorKind::kHelp},
    // The program's own: the pointer over value fields, labels and links.
    {kValueFieldCursorId, CursorKind::kHand},
    {kLinkCursorId, CursorKind::kHand},
}};

std::mutex g_mutex;
HCURSOR g_current = &g_stock[0];
int g_showCount = 0;
uint64_t g_serial = 0;

}  // namespace

HCURSOR LoadCursor(HINSTANCE, const char* name) {
  // A name whose value fits in 16 bits is an id, not a pointer to text, and must not be read as a
  // string.
  if (IS_INTRESOURCE(name)) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    for (HCURSOR__& c : g_stock)
      if (c.id == id) return &c;
  }
  plat::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> guard(g_mutex);
  HCURSOR previous = g_current;
  if (cursor != previous) {
    g_current = cursor;
    ++g_serial;
  }
  return previous;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_current;
}

int ShowCursor(BOOL show) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_showCount += show ? 1 : -1;
  // Counts each call, even one that leaves the cursor's visibility as it was.
  ++g_serial;
  return g_showCount;
}

CursorView CurrentCursor() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return CursorView{ShapeOf(g_current), g_current != nullptr && g_showCount >= 0, g_serial};
}

CursorKind ShapeOf(HCURSOR cursor) { return cursor ? cursor->shape : CursorKind::kArrow; }

}  // namespace ui
