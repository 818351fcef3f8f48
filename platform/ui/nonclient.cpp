/*
 * Works out from style bits how much of a window its frame, caption and menu bar take, and from
 * the same frame width where the close box sits.
 */
#include "platform/ui/nonclient.h"

#include "platform/ui/winuser.h"

namespace ui {

RECT NonClientInsets(DWORD style, DWORD exStyle, bool hasMenuBar) {
  int frame = 0;
  if (style & WS_THICKFRAME) {
    frame = kThickFrameWidth;
  } else if (style & WS_DLGFRAME) {
    frame = kDialogFrameWidth;
  } else if (style & WS_BORDER) {
    frame = kBorderWidth;
  }
  if (exStyle & WS_EX_CLIENTEDGE) frame += kClientEdgeWidth;
  RECT insets{frame, frame, frame, frame};
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; either alone is
  // just a frame.
  if ((style & WS_CAPTION) == WS_CAPTION) insets.top += kCaptionHeight;
  if (hasMenuBar && !(style & WS_CHILD)) insets.top += kMenuBarHeight;
  return insets;
}

// With WS_CAPTION and WS_SYSMENU at width 100 the frame is 2, giving {82, 4, 96, 18}; below width
// 20 the box does not fit and the result is empty.
RECT CloseBoxRect(DWORD style, DWORD exStyle, LONG width) {
  if ((style & WS_CAPTION) != WS_CAPTION || !(style & WS_SYSMENU)) return RECT{};
  // The frame lies as wide on the top as on the sides, the caption just under it.
  const LONG frame = NonClientInsets(style, exStyle & ~WS_EX_CLIENTEDGE, false).left;
  const LONG right = width - frame - kCloseBoxMargin;
  const LONG top = frame + kCloseBoxMargin;
  if (right - kCloseBoxSize < frame) return RECT{};
  return RECT{right - kCloseBoxSize, top, right, top + kCloseBoxSize};
}

}  // namespace ui
