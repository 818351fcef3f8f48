// The non-client area of a window: frames, caption and menu bar around the client area, from
// the window's style bits. A WS_POPUP window without frame bits has none: client = window.
#pragma once
#include "platform/ui/windef.h"

namespace ui {

// Widths in pixels of the non-client parts.
constexpr int kBorderWidth = 1;        // WS_BORDER alone
constexpr int kDialogFrameWidth = 2;   // WS_DLGFRAME (and WS_CAPTION, which includes it)
constexpr int kThickFrameWidth = 4;    // WS_THICKFRAME
constexpr int kClientEdgeWidth = 2;    // WS_EX_CLIENTEDGE, inside the frame
constexpr int kCaptionHeight = 18;     // WS_CAPTION
constexpr int kMenuBarHeight = 19;     // a top-level window with a menu

// The close box at the right end of a caption with a system menu: a square this many pixels
// wide, this far from the caption's top, right and bottom edges.
constexpr int kCloseBoxSize = 14;
constexpr int kCloseBoxMargin = 2;

// How far the client area lies inside the window on each side.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool hasMenuBar);
// The caption's close box within a window of this size (window coordinates); empty when the
// style has no caption or no system menu.
RECT CloseBoxRect(DWORD style, DWORD exStyle, LONG width);

}  // namespace ui
