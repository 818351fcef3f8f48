// Painting: invalid regions, WM_PAINT and device contexts on a window's own pixels.
//
// Any thread may invalidate a window; the owner thread paints it. GetMessage and PeekMessage
// hand out WM_PAINT only when nothing else matching the filter is queued, one per window with an
// invalid region, and only to the window's own thread. A device context (HDC) is a canvas on the
// window's pixels whose origin is the client area's corner; what is drawn reaches the screen
// when the device context is released (EndPaint, ReleaseDC).
#pragma once
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/windef.h"

using HDC = gfx::Canvas*;

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint{};  // client coordinates
  BOOL fRestore = FALSE;
  BOOL fIncUpdate = FALSE;
  BYTE rgbReserved[32] = {};
};

namespace ui {

// Adds the client rectangle (null: the whole client area) to the window's invalid region and
// makes its WM_PAINT due. Any thread.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Removes the invalid region when the rectangle (null: everything) covers it.
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// The bounding rectangle of the invalid region; FALSE when there is none.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the window has an invalid region.
BOOL UpdateWindow(HWND hwnd);

// Owner thread only (else null with ERROR_ACCESS_DENIED). BeginPaint clips to the invalid
// region and validates it; GetDC gives the whole client area.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
// A context on the whole window, origin at its corner, for drawing its non-client parts (the
// menu bar). Released with ReleaseDC.
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

// A copy of the window's pixels as last released (the whole window); null before it was
// painted.
std::unique_ptr<gfx::Surface> CopyWindowPixels(HWND hwnd);

}  // namespace ui
