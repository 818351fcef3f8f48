/*
 * Answers the window's colour requests and notes mouse moves through a hook that Subclass and
 * Unsubclass both release before the base changes the window, so that it does not outlive the
 * attachment.
 */
#include "gui/scope_hooked_ctrl.h"

#include "platform/ui/controls.h"

void CScopeHookedCtrl::Subclass(HWND parent, int32_t id) {
  hook_.Release();
  CScopeCtrl::Subclass(parent, id);
  HookWindow();
}

void CScopeHookedCtrl::Unsubclass() {
  hook_.Release();
  CScopeCtrl::Unsubclass();
}

void CScopeHookedCtrl::HookWindow() {
  if (hwnd_)
    hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
}

bool CScopeHookedCtrl::OnMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  switch (msg) {
    case OCM_CTLCOLORBTN:
    case OCM_CTLCOLORSTATIC:
    case OCM_CTLCOLOREDIT:
    case OCM_CTLCOLORLISTBOX:
      *result = reinterpret_cast<LRESULT>(ApplyColors(reinterpret_cast<HDC>(wParam)));
      return true;
    // The move is noted and still passed on.
    case WM_MOUSEMOVE:
      TrackPointer();
      return false;
    default:
      return false;
  }
}
