// Cursor shapes: the stock cursors, the shape the screen shows now and its display count. A
// window chooses the shape when it hears WM_SETCURSOR (the default handling takes the class
// cursor in the client area, the arrow elsewhere); the desktop presenter shows it as its X
// pointer. The composed screen never contains the cursor.
#pragma once
#include <cstdint>

#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"

enum class CursorKind : uint8_t {
  kArrow,
  kIBeam,
  kWait,
  kCross,
  kUpArrow,
  kSizeNWSE,
  kSizeNESW,
  kSizeWE,
  kSizeNS,
  kSizeAll,
  kNo,
  kHand,
  kAppStarting,
  kHelp,
};

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

// A resource id in a name argument (MAKEINTRESOURCE).
inline const char* MAKEINTRESOURCE(uintptr_t id) { return reinterpret_cast<const char*>(id); }
constexpr bool IS_INTRESOURCE(const char* name) {
  return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// The stock cursors' ids.
inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCE(32515);
inline const char* const IDC_UPARROW = MAKEINTRESOURCE(32516);
inline const char* const IDC_SIZENWSE = MAKEINTRESOURCE(32642);
inline const char* const IDC_SIZENESW = MAKEINTRESOURCE(32643);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCE(32644);
inline const char* const IDC_SIZENS = MAKEINTRESOURCE(32645);
inline const char* const IDC_SIZEALL = MAKEINTRESOURCE(32646);
inline const char* const IDC_NO = MAKEINTRESOURCE(32648);
inline const char* const IDC_HAND = MAKEINTRESOURCE(32649);
inline const char* const IDC_APPSTARTING = MAKEINTRESOURCE(32650);
inline const char* const IDC_HELP = MAKEINTRESOURCE(32651);

// The program's two cursor resources, both the hand shape: 302 over value fields and labels
// that open a keypad, 303 over links.
constexpr uintptr_t kValueFieldCursorId = 302;
constexpr uintptr_t kLinkCursorId = 303;

constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

namespace ui {

// A stock cursor or one of the program's two (the module is ignored); null with
// ERROR_RESOURCE_NAME_NOT_FOUND for any other name.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
// Makes `cursor` (null: none) the screen's cursor; answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Raises or lowers the display count; the cursor shows while it is 0 or more. The new count.
int ShowCursor(BOOL show);

// What a presenter shows: the current shape, and whether a cursor shows at all (a cursor is set
// and the display count is not negative). `serial` changes whenever either changes.
struct CursorView {
  CursorKind shape = CursorKind::kArrow;
  bool visible = true;
  uint64_t serial = 0;
};
CursorView CurrentCursor();
CursorKind ShapeOf(HCURSOR cursor);  // kArrow for null

}  // namespace ui
