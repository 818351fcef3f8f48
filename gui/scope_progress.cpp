#include "gui/scope_progress.h"

#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

CScopeProgress::CScopeProgress() = default;
CScopeProgress::~CScopeProgress() = default;

void CScopeProgress::SetRange(int32_t low, int32_t high, int32_t position, int32_t step) {
  if (!hwnd_) return;
  ui::SendMessage(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
  ui::SendMessage(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  ui::SendMessage(hwnd_, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

void CScopeProgress::Subclass(HWND parent, int32_t id) {
  hook_.Release();
  CScopeCtrl::Subclass(parent, id);
  if (hwnd_)
    hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
}

void CScopeProgress::Unsubclass() {
  hook_.Release();
  CScopeCtrl::Unsubclass();
}

bool CScopeProgress::OnMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  switch (msg) {
    case OCM_CTLCOLORSTATIC:
      *result = reinterpret_cast<LRESULT>(ApplyColors(reinterpret_cast<HDC>(wParam)));
      return true;
    case WM_MOUSEMOVE:
      TrackPointer();
      return false;
    default:
      return false;
  }
}
