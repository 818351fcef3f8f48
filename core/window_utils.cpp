/*
 * Pumps waiting paint messages, tells windows apart by class name and title, and tests two window
 * rectangles for overlap; the functions share no state, and three of them answer at once without
 * looking at their window.
 */
#include "core/window_utils.h"

#include <cstring>

#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {
// A window that invalidates itself on every paint would otherwise hold the caller for ever.
constexpr int32_t kMaxPaintsPumped = 1000;
constexpr int kTitleChars = 80;
}  // namespace

int32_t PumpPaintMessages() {
  int32_t handled = 0;
  MSG msg;
  while (handled < kMaxPaintsPumped && ui::PeekMessage(&msg, HWND(), WM_PAINT, WM_PAINT, PM_REMOVE)) {
    ui::DispatchMessage(&msg);
    ++handled;
  }
  return handled;
}

bool IsConsoleWindow(HWND window) {
  char name[64] = {};
  ui::GetClassName(window, name, sizeof(name));
  return std::strcmp(name, "ConsoleWindowClass") == 0;
}

bool HasEmptyTitle(HWND window) {
  // Starts zeroed, so a call that writes nothing counts as an empty title.
  char title[kTitleChars + 1] = {};
  ui::GetWindowText(window, title, sizeof(title));
  return title[0] == '\0';
}

void ForceForeground(HWND, HWND) {}

bool WindowsOverlap(HWND a, HWND b) {
  RECT ra, rb;
  if (!ui::GetWindowRect(a, &ra) || !ui::GetWindowRect(b, &rb)) return false;
  if (ra.left >= ra.right || ra.top >= ra.bottom || rb.left >= rb.right || rb.top >= rb.bottom) return false;
  // Strict comparisons keep windows that only touch apart: right edge 100 against left edge 100 is
  // no overlap.
  return ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom;
}

int32_t WaitWindowIdle(HWND) { return 0; }

BOOL RaiseTopLevelWindow(HWND, LPARAM) { return TRUE; }
