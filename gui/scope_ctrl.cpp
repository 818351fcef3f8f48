#include "gui/scope_ctrl.h"

#include "gui/dlg_interface.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"

sControl* FindControlForItem(int32_t item) {
  if (!IsBoundItemId(item)) return nullptr;
  const int32_t offset = item - kBoundItemBase;
  return FindControl(offset / kBoundItemGroupSpan, offset % kBoundItemGroupSpan);
}

void CScopeCtrl::Attach(HWND dialog, int32_t id) {
  dialog_ = dialog;
  id_ = id;
  hwnd_ = ui::GetDlgItem(dialog, id);
  home_ = GetRect();
  record_ = BindsByItemId() ? FindControlForItem(id) : nullptr;
  if (!hwnd_) return;
  OnAttached();
  if (stateGiven_) ApplyShowState();
  UpdateFromRecord();
}

void CScopeCtrl::Detach() {
  hwnd_ = HWND();
  dialog_ = HWND();
}

std::vector<HWND> CScopeCtrl::Windows() const {
  if (!hwnd_) return {};
  return {hwnd_};
}

void CScopeCtrl::SetShowState(int32_t state) {
  state_ = state;
  stateGiven_ = true;
  ApplyShowState();
}

void CScopeCtrl::ApplyShowState() {
  const bool shown = state_ != kShowHidden;
  const bool enabled = state_ != kShowHidden && state_ != 1 && state_ != 2;
  for (HWND w : Windows()) {
    if (!ui::IsWindow(w)) continue;
    ui::EnableWindow(w, enabled ? TRUE : FALSE);
    ui::ShowWindow(w, shown ? SW_SHOWNA : SW_HIDE);
  }
}

bool CScopeCtrl::IsEnabled() const { return hwnd_ && ui::IsWindowEnabled(hwnd_); }

bool CScopeCtrl::IsShown() const {
  return hwnd_ && (ui::GetWindowLongPtr(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

RECT CScopeCtrl::GetRect() const {
  RECT r{};
  if (!hwnd_ || !ui::GetWindowRect(hwnd_, &r)) return RECT{};
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  HWND parent = ui::GetParent(hwnd_);
  ui::ScreenToClient(parent, &a);
  ui::ScreenToClient(parent, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

void CScopeCtrl::MoveTo(int32_t x, int32_t y) {
  if (!hwnd_) return;
  ui::SetWindowPos(hwnd_, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CScopeCtrl::MoveBy(int32_t dx, int32_t dy) {
  const RECT r = GetRect();
  MoveTo(r.left + dx, r.top + dy);
}

void CScopeCtrl::ReturnHome() { MoveTo(home_.left, home_.top); }

void CScopeCtrl::SetText(const std::string& text) {
  if (hwnd_ && ui::GetWindowTextString(hwnd_) != text) ui::SetWindowText(hwnd_, text.c_str());
}

std::string CScopeCtrl::GetText() const {
  return hwnd_ ? ui::GetWindowTextString(hwnd_) : std::string();
}

void CScopeCtrl::SetHelpId(int32_t id, int32_t flag) { helpId_ = flag == 1 ? id + kHelpIdOffset : 0; }

void CScopeCtrl::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  if (code == BN_CLICKED && dialog) dialog->OnControlClicked(this);
}
