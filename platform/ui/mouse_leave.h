// The pointer leaving a window: a window that asks hears WM_MOUSELEAVE (posted, once) when the
// pointer next moves outside its client area, onto another window, a frame or the desktop. One
// window is watched at a time: asking again re-arms the watch, another window's asking ends the
// earlier watch without a notice.
#pragma once
#include "platform/ui/windef.h"

constexpr UINT WM_MOUSELEAVE = 0x02A3;

namespace ui {

// FALSE for a window that does not exist.
BOOL TrackMouseLeave(HWND hwnd);

}  // namespace ui
