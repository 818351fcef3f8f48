/*
 * Binds a dialog item to its settings record and carries the look, show state, help id and
 * position that the derived controls share. Attach runs first: Subclass finds the window and
 * record, then the home rectangle and help id are set. Show, Invalidate and Redraw go through the
 * virtual Windows(), so a control made of several windows is handled as one, whereas the
 * positioning code here moves just hwnd_. When a window is about to paint, ApplyColors turns the
 * stored colour indices and highlight state into a brush. The highlight pattern is shared by all
 * live controls.
 */
#include "gui/scope_ctrl.h"

#include <memory>

#include "gui/dlg_interface.h"
#include "gui/look_brush.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"

namespace {

// The shared highlight pattern, living while controls do.
int32_t g_liveControls = 0;
std::unique_ptr<cPatternBrush> g_pattern;

}  // namespace

// Null for an item outside the binding range; otherwise the id is split into the group and control
// numbers that key the lookup.
sControl* FindControlForItem(int32_t item) {
  if (!IsBoundItemId(item)) return nullptr;
  return FindControl(ItemIdGroup(item), ItemIdControl(item));
}

void ShowWindowState(HWND window, int32_t state) {
  if (!ui::IsWindow(window)) return;
  const bool shown = state != kShowHidden;
  // States 1 and 2 leave the window visible but disabled; a hidden one is disabled too, so it
  // cannot take input.
  const bool enabled = shown && state != 1 && state != 2;
  ui::EnableWindow(window, enabled ? TRUE : FALSE);
  ui::ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
}

CScopeCtrl::CScopeCtrl() { ++g_liveControls; }

CScopeCtrl::~CScopeCtrl() {
  // The last control to go frees the pattern; a control made later gets a new one from
  // HighlightPattern.
  if (--g_liveControls == 0) g_pattern.reset();
}

int32_t CScopeCtrl::LiveCount() { return g_liveControls; }

// ---- attachment and binding

void CScopeCtrl::Attach(HWND parent, int32_t id, int32_t helpMode) {
  // Subclass must come first, since InitHomeRect measures the window it finds.
  Subclass(parent, id);
  InitHomeRect();
  SetHelpId(id, helpMode);
}

void CScopeCtrl::Subclass(HWND parent, int32_t id) {
  dialog_ = parent;
  id_ = id;
  hwnd_ = ui::GetDlgItem(parent, id);
  // Looked up before the window check, so record_ is set even when the dialog has no such item.
  record_ = BindsByItemId() ? FindControlForItem(id) : nullptr;
  if (!hwnd_) return;
  OnAttached();
  // Replays a Show made before the window existed. The record refresh comes afterwards, so what it
  // sets on the window wins.
  if (stateGiven_) ApplyShowState();
  if (record_) UpdateFromRecord();
}

// Drops the handles but keeps record, show state and home rectangle, so a later Subclass applies
// the same state again.
void CScopeCtrl::Unsubclass() {
  hwnd_ = HWND();
  dialog_ = HWND();
}

bool CScopeCtrl::IsWindow() const { return hwnd_ && ui::IsWindow(hwnd_); }

bool CScopeCtrl::BindControlRecord(sControl* record, bool refresh) {
  record_ = record;
  if (!refresh) return false;
  // Runs for a null record as well, so overrides have to cope with record_ being null.
  UpdateFromRecord();
  return true;
}

std::vector<HWND> CScopeCtrl::Windows() const {
  if (!hwnd_) return {};
  return {hwnd_};
}

// ---- colours and highlight

void CScopeCtrl::SetDefaultColours(int32_t text, int32_t back, int32_t brush) {
  // Sets defaults and current colours together without repainting.
  defaultText_ = text_ = text;
  defaultBack_ = back_ = back;
  defaultBrush_ = brush_ = brush;
}

void CScopeCtrl::Invalidate() {
  for (HWND w : Windows())
    if (ui::IsWindow(w)) ui::InvalidateRect(w, nullptr, TRUE);
}

void CScopeCtrl::InvalidateUnlessHighlighted() {
  // While highlighted, a colour change is just stored; the repaint that ends the highlight picks
  // it up.
  if (highlight_ == kHighlightNone) Invalidate();
}

int32_t CScopeCtrl::SetTextColor(int32_t index) {
  // The caller gets the effective colour, never the raw -1 unless the default is -1 too. With
  // text_ -1 and default 5, setting 5 returns 5 and still repaints, because raw values are
  // compared.
  const int32_t previous = GetTextColor();
  const bool changed = index != text_;
  text_ = index;
  if (changed) InvalidateUnlessHighlighted();
  return previous;
}

int32_t CScopeCtrl::SetBkColor(int32_t index, bool alsoBrush) {
  const int32_t previous = GetBkColor();
  bool changed = index != back_;
  back_ = index;
  if (alsoBrush) {
    changed = changed || index != brush_;
    brush_ = index;
  }
  if (changed) InvalidateUnlessHighlighted();
  return previous;
}

int32_t CScopeCtrl::SetBrushColor(int32_t index) {
  const int32_t previous = GetBrushColor();
  const bool changed = index != brush_;
  brush_ = index;
  if (changed) InvalidateUnlessHighlighted();
  return previous;
}

// An index of -1 means "use the default", so setting -1 undoes an override.
int32_t CScopeCtrl::GetTextColor() const { return text_ == -1 ? defaultText_ : text_; }
int32_t CScopeCtrl::GetBkColor() const { return back_ == -1 ? defaultBack_ : back_; }
int32_t CScopeCtrl::GetBrushColor() const { return brush_ == -1 ? defaultBrush_ : brush_; }

int32_t CScopeCtrl::SetHighlight(int32_t state) {
  const int32_t previous = highlight_;
  // A state set while highlighting is disabled is dropped, not remembered for when it is enabled
  // again.
  if (!highlightEnabled_ || state == highlight_) return previous;
  highlight_ = state;
  Invalidate();
  return previous;
}

int32_t CScopeCtrl::EnableHighlight(int32_t flag) {
  const int32_t previous = highlightEnabled_;
  highlightEnabled_ = flag;
  if (!flag && highlight_ != kHighlightNone) {
    // Written directly because SetHighlight refuses changes once the flag is zero.
    highlight_ = kHighlightNone;
    Invalidate();
  }
  return previous;
}

int32_t CScopeCtrl::HighlightTextColour() { return LookTextColour(); }

cPatternBrush& CScopeCtrl::HighlightPattern() {
  // Made on first use; the reference is good until the last control is destroyed.
  if (!g_pattern) g_pattern = std::make_unique<cPatternBrush>(kHighlightPatternBitmap);
  return *g_pattern;
}

HBRUSH CScopeCtrl::GetHighlightBrush() { return HighlightPattern().Get(); }

HBRUSH CScopeCtrl::ApplyColors(HDC dc) {
  if (!dc) return nullptr;
  sLook look;
  look.mode = highlight_;
  look.text = GetTextColor();
  look.back = GetBkColor();
  look.brush = GetBrushColor();
  look.solid = kHighlightColour;
  look.pattern = &HighlightPattern();
  // Has to precede the grey text below, which would otherwise be overwritten by the look's own
  // text colour.
  HBRUSH brush = ApplyLook(dc, look);
  // A greyed control keeps the system's grey text, as every disabled window draws it.
  if (hwnd_ && ui::IsWindow(hwnd_) && !ui::IsWindowEnabled(hwnd_))
    dc->SetTextColor(ui::GetSysColor(COLOR_GRAYTEXT));
  return brush;
}

// ---- show state, help

void CScopeCtrl::Show(int32_t state) {
  state_ = state;
  // Marks the state as chosen, so Subclass leaves a window's initial state alone when Show was
  // never called.
  stateGiven_ = true;
  ApplyShowState();
}

void CScopeCtrl::ApplyShowState() {
  for (HWND w : Windows()) ShowWindowState(w, state_);
}

bool CScopeCtrl::IsEnabled() const { return hwnd_ && ui::IsWindowEnabled(hwnd_); }

bool CScopeCtrl::IsVisible() const {
  // Tests the control's own style bit, so a control in a hidden dialog still counts as visible.
  return hwnd_ && (ui::GetWindowLongPtr(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Calls the virtual SetHelpId; a class whose SetHelpId forwards here must override this too, or
// the two recurse endlessly.
void CScopeCtrl::SetHelpIdAt(int32_t id, int32_t mode, int32_t /*member*/) { SetHelpId(id, mode); }

void CScopeCtrl::SetHelpId(int32_t id, int32_t mode) {
  helpId_ = mode == kHelpModeOwn ? MakeHelpId(id) : 0;
}

void CScopeCtrl::Redraw() {
  for (HWND w : Windows()) {
    if (!ui::IsWindow(w)) continue;
    ui::InvalidateRect(w, nullptr, TRUE);
    // Paints at once, where Invalidate waits for the next paint message.
    ui::UpdateWindow(w);
  }
}

bool CScopeCtrl::OnKnob(uint32_t, int32_t, int32_t, int32_t) { return false; }

// ---- positioning

RECT CScopeCtrl::GetRect(int32_t /*member*/) const {
  // Gives parent client coordinates, or an empty rectangle when there is no window or it cannot be
  // measured.
  RECT r{};
  if (!hwnd_ || !ui::GetWindowRect(hwnd_, &r)) return RECT{};
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  HWND parent = ui::GetParent(hwnd_);
  ui::ScreenToClient(parent, &a);
  ui::ScreenToClient(parent, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

void CScopeCtrl::Place(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!hwnd_) return;
  ui::SetWindowPos(hwnd_, HWND(), x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  // Read back from the window, since it may not accept the requested size exactly.
  current_ = GetRect();
}

void CScopeCtrl::MoveTo(int32_t x, int32_t y, int32_t) {
  const RECT r = GetRect();
  Place(x, y, r.right - r.left, r.bottom - r.top);
}

void CScopeCtrl::MoveBy(int32_t dx, int32_t dy, int32_t) {
  // Starts from the live position, so moves add up: from left 10, two calls with dx 5 end at 20,
  // while home_ stays at 10.
  const RECT r = GetRect();
  Place(r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top);
}

void CScopeCtrl::Resize(int32_t width, int32_t height, int32_t) {
  const RECT r = GetRect();
  Place(r.left, r.top, width, height);
}

void CScopeCtrl::Grow(int32_t dx, int32_t dy, int32_t) {
  const RECT r = GetRect();
  Place(r.left, r.top, r.right - r.left + dx, r.bottom - r.top + dy);
}

void CScopeCtrl::MoveHome(int32_t) {
  // Restores position and size; MoveHomePos keeps the current size.
  Place(home_.left, home_.top, home_.right - home_.left, home_.bottom - home_.top);
}

void CScopeCtrl::MoveHomePos(int32_t) { MoveTo(home_.left, home_.top); }

void CScopeCtrl::SetHomeRect(const RECT& home) { home_ = home; }

void CScopeCtrl::InitHomeRect() {
  // Measures just when width and height are both zero, so a home set earlier survives attaching.
  // {10,10,10,30} counts as set because its height is 20.
  if (home_.left != home_.right || home_.top != home_.bottom) return;
  home_ = GetRect();
  current_ = home_;
}

// ---- the parent dialog or pane

CDlgInterface* CScopeCtrl::GetParentDialog() const {
  return dialog_ ? CDlgInterface::FromWindow(dialog_) : nullptr;
}

void CScopeCtrl::RestartDialogTimeout() {
  if (CDlgInterface* d = GetParentDialog()) d->RestartAutoClose();
}

void CScopeCtrl::StopDialogTimeout() {
  if (CDlgInterface* d = GetParentDialog()) d->StopAutoClose();
}

void CScopeCtrl::ForwardHelp(int32_t contextId) {
  if (CDlgInterface* d = GetParentDialog()) d->ShowContextHelp(contextId);
}

void CScopeCtrl::TrackPointer() {
  if (CDlgInterface* d = GetParentDialog()) {
    CDlgInterface::SetDialogUnderPointer(d);
    return;
  }
  // Reached when the parent is not a dialog; it may then be a pane.
  if (CScopeWnd* pane = CScopeWnd::FromHandle(dialog_)) CScopeWnd::SetPaneUnderMouse(pane);
}

bool CScopeCtrl::ForwardWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) {
  CScopeView* view = g_pScopeView;
  return view && view->ForwardMouseWheel(keyFlags, delta, x, y);
}

// ---- text and commands

void CScopeCtrl::SetText(const std::string& text) {
  // Skips writing identical text, sparing a needless repaint on each record refresh.
  if (hwnd_ && ui::GetWindowTextString(hwnd_) != text) ui::SetWindowText(hwnd_, text.c_str());
}

std::string CScopeCtrl::GetText() const {
  return hwnd_ ? ui::GetWindowTextString(hwnd_) : std::string();
}

void CScopeCtrl::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  // Other notification codes are ignored here; derived controls override this to act on theirs.
  if (code == BN_CLICKED && dialog) dialog->OnControlClicked(this);
}
