/*
 * Implements the frame's toolbar and status bar as child windows of one window class. The window
 * procedure finds the bar object in the window's user data, and Dispatch turns messages into calls
 * that each bar answers in its own way. The toolbar derives its layout, hit test and tip areas
 * from GetItemRect, so a change of buttons or sizes must renew the tips and repaint. A click ends
 * as a WM_COMMAND posted to the frame.
 */
#include "gui/frame_bars.h"

#include <algorithm>

#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kBarClass = "ScopeControlBar";
// The bar's border around its buttons, on every side.
constexpr int32_t kBarBorder = 3;
// A separator's gap along the bar.
constexpr int32_t kSeparatorGap = 8;
// A status bar's pane: the text's height plus this, and the text's indent.
constexpr int32_t kStatusExtra = 8;
constexpr int32_t kStatusIndent = 4;

// CreateBar passes the bar as the creation parameter, and WM_NCCREATE stores it in the window's
// user data. A message that comes before that finds no bar and takes the default handling.
LRESULT BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    ui::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* bar = reinterpret_cast<CScopeControlBar*>(ui::GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!bar) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
  return CScopeControlBar::Dispatch(bar, hwnd, msg, wParam, lParam);
}

// The macros keep the sign, which matters while the mouse is captured: a low word of 0xFFFB, left
// of the window, reads as -5 and not 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// ---- the bar

CScopeControlBar::~CScopeControlBar() {
  // The frame may have destroyed its child window already, so the handle is tested first.
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
}

bool CScopeControlBar::CreateBar(HWND frame, UINT id, eBarDock dock) {
  WNDCLASS wc;
  wc.lpszClassName = kBarClass;
  wc.lpfnWndProc = BarProc;
  ui::RegisterClass(wc);  // already registered by an earlier bar: fine
  // Set before the window is created, because creation already sends messages to this object.
  // hwnd_ is filled only when CreateWindowEx returns, so code reached during creation must use the
  // handle it is given. The window starts hidden and with no size.
  frame_ = frame;
  id_ = id;
  dock_ = dock;
  hwnd_ = ui::CreateWindowEx(0, kBarClass, "", WS_CHILD, 0, 0, 0, 0, frame, ui::ChildId(id),
                             nullptr, this);
  return hwnd_ != HWND();
}

bool CScopeControlBar::IsVisible() const { return hwnd_ && ui::IsWindowVisible(hwnd_); }

void CScopeControlBar::Show(bool show) {
  if (hwnd_) ui::ShowWindow(hwnd_, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CScopeControlBar::Invalidate() {
  if (hwnd_) ui::InvalidateRect(hwnd_, nullptr, TRUE);
}

LRESULT CScopeControlBar::Dispatch(CScopeControlBar* bar, HWND hwnd, UINT msg, WPARAM wParam,
                                   LPARAM lParam) {
  // Runs before the switch, so the tips see a button press before the bar acts on it.
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    bar->OnMouseMessage(m);
  }
  switch (msg) {
    case WM_NOTIFY:
      return bar->OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ui::BeginPaint(hwnd, &ps);
      if (dc) {
        RECT client{};
        ui::GetClientRect(hwnd, &client);
        bar->Paint(*dc, client);
      }
      // Called even without a canvas, to close what BeginPaint started.
      ui::EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint fills everything
    case WM_LBUTTONDOWN:
      bar->OnButtonDown(PointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      bar->OnButtonUp(PointOf(lParam));
      return 0;
    case WM_RBUTTONUP:
      bar->OnRightButtonUp(PointOf(lParam));
      return 0;
    case WM_MOUSEWHEEL:
      bar->OnWheel(wParam, lParam);
      return 0;
    case WM_NCDESTROY:
      // Forgets the handle as the window dies, so later calls to Show or Invalidate and the
      // destructor leave it alone.
      bar->hwnd_ = HWND();
      break;
    default:
      break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- the toolbar

bool CScopeToolBar::Create(HWND frame, UINT id, eBarDock dock) {
  if (!CreateBar(frame, id, dock)) return false;
  // A failure here does not fail the toolbar: without the tips window, UpdateTools and
  // OnMouseMessage do nothing.
  tips_ = ui::CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, GetSafeHwnd(),
                             nullptr, nullptr, nullptr);
  UpdateTools();
  return true;
}

void CScopeToolBar::UpdateTools() {
  if (!tips_) return;
  // Covers the old tools as well as the new ones: going from 8 buttons to 5 still visits 5 to 7,
  // to delete their tips.
  const int32_t count = std::max(tools_, GetCount());
  for (int32_t i = 0; i < count; ++i) {
    TOOLINFO tool;
    tool.hwnd = GetSafeHwnd();
    tool.uId = static_cast<UINT_PTR>(i);
    // The range test must come first, since a leftover index lies beyond the end of buttons_.
    if (i >= GetCount() || buttons_[i].id == ID_SEPARATOR) {
      ui::SendMessage(tips_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&tool));
      continue;
    }
    tool.rect = GetItemRect(i);
    // The text is asked for when a tip is about to show, and OnNotify answers from the button's
    // current command.
    tool.lpszText = LPSTR_TEXTCALLBACK;
    ui::SendMessage(tips_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  }
  tools_ = GetCount();
}

void CScopeToolBar::OnMouseMessage(const MSG& msg) {
  if (tips_) ui::SendMessage(tips_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

LRESULT CScopeToolBar::OnNotify(NMHDR* header) {
  if (!header || header->code != TTN_NEEDTEXT) return 0;
  auto* info = reinterpret_cast<NMTTDISPINFO*>(header);
  // The tool's id is the button's index. The text is kept in a member because the tips window
  // reads the pointer after this method has returned.
  tipText_ = TipText(GetItemID(static_cast<int32_t>(header->idFrom)));
  info->lpszText = tipText_.data();
  return 0;
}

bool CScopeToolBar::LoadBitmap(uint32_t resourceId) { return strip_.LoadResource(resourceId); }

bool CScopeToolBar::SetButtons(const UINT* ids, int32_t count) {
  if (!ids || count <= 0) return false;
  buttons_.assign(static_cast<size_t>(count), sButton{});
  int32_t image = 0;
  for (int32_t i = 0; i < count; ++i) {
    buttons_[i].id = ids[i];
    // Separators take no picture from the strip: a button, a separator and a button get images 0,
    // -1 and 1.
    buttons_[i].image = ids[i] == ID_SEPARATOR ? -1 : image++;
  }
  UpdateTools();
  Invalidate();
  return true;
}

void CScopeToolBar::SetButtonInfo(int32_t index, UINT id, int32_t image) {
  if (index < 0 || index >= GetCount()) return;
  buttons_[index] = sButton{id, id == ID_SEPARATOR ? -1 : image};
  UpdateTools();
  Invalidate();
}

void CScopeToolBar::SetSizes(SIZE button, SIZE image) {
  button_ = button;
  image_ = image;
  UpdateTools();
  Invalidate();
}

// An index out of range answers like a separator, so callers need just one test for "no command".
UINT CScopeToolBar::GetItemID(int32_t index) const {
  return index >= 0 && index < GetCount() ? buttons_[index].id : ID_SEPARATOR;
}

int32_t CScopeToolBar::GetImage(int32_t index) const {
  return index >= 0 && index < GetCount() ? buttons_[index].image : -1;
}

int32_t CScopeToolBar::CommandToIndex(UINT id) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (buttons_[i].id == id) return i;
  return -1;
}

// Adds up the items before this one, along the column when docked left and along the row
// otherwise. With buttons 24 wide, the item after one button and one separator starts at 3 + 24 +
// 8 = 35.
RECT CScopeToolBar::GetItemRect(int32_t index) const {
  if (index < 0 || index >= GetCount()) return RECT{};
  const bool column = Dock() == eBarDock::kLeft;
  int32_t along = kBarBorder;
  for (int32_t i = 0; i < index; ++i)
    along += buttons_[i].id == ID_SEPARATOR ? kSeparatorGap : (column ? button_.cy : button_.cx);
  const bool gap = buttons_[index].id == ID_SEPARATOR;
  if (column)
    return RECT{kBarBorder, along, kBarBorder + button_.cx,
                along + (gap ? kSeparatorGap : button_.cy)};
  return RECT{along, kBarBorder, along + (gap ? kSeparatorGap : button_.cx),
              kBarBorder + button_.cy};
}

int32_t CScopeToolBar::HitTest(POINT p) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (buttons_[i].id == ID_SEPARATOR) continue;
    const RECT r = GetItemRect(i);
    // The right and bottom edges are excluded, so a point on the border of two neighbours belongs
    // to the second only.
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
  }
  return -1;
}

int32_t CScopeToolBar::Depth() const {
  return (Dock() == eBarDock::kLeft ? button_.cx : button_.cy) + 2 * kBarBorder;
}

void CScopeToolBar::Paint(gfx::Canvas& dc, const RECT& client) {
  dc.FillSolidRect(client, ui::GetSysColor(COLOR_BTNFACE));
  const SIZE strip = strip_.GetSize();
  for (int32_t i = 0; i < GetCount(); ++i) {
    const sButton& b = buttons_[i];
    if (b.id == ID_SEPARATOR) continue;
    RECT r = GetItemRect(i);
    dc.DrawEdge(r, i == pressed_ ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // Leaves the button blank when its picture would reach past the strip: with 16-pixel images in
    // a strip 64 wide, image 3 is drawn and image 4 is not.
    if (b.image < 0 || (b.image + 1) * image_.cx > strip.cx) continue;
    const RECT source{b.image * image_.cx, 0, (b.image + 1) * image_.cx, image_.cy};
    const int32_t shift = i == pressed_ ? 1 : 0;
    // Centres the picture and moves it by one pixel while pressed: 16 in a button of 24 gives an
    // offset of 4, or 5 when down.
    const int32_t x = r.left + (r.right - r.left - image_.cx) / 2 + shift;
    const int32_t y = r.top + (r.bottom - r.top - image_.cy) / 2 + shift;
    strip_.Draw(dc, x, y, nullptr, &source);
  }
}

void CScopeToolBar::OnButtonDown(POINT p) {
  pressed_ = HitTest(p);
  if (pressed_ < 0) return;
  // With the capture, the release reaches OnButtonUp even outside the bar; otherwise the button
  // would stay drawn as pressed.
  ui::SetCapture(GetSafeHwnd());
  Invalidate();
}

void CScopeToolBar::OnButtonUp(POINT p) {
  const int32_t pressed = pressed_;
  pressed_ = -1;
  if (pressed < 0) return;
  // Another window may have taken the capture meanwhile, so only the bar's own is released.
  if (ui::GetCapture() == GetSafeHwnd()) ui::ReleaseCapture();
  Invalidate();
  // Released over the pressed button: a click.
  if (HitTest(p) == pressed && Frame())
    ui::PostMessage(Frame(), WM_COMMAND, GetItemID(pressed), 0);
}

// ---- the status bar

bool CScopeStatusBar::Create(HWND frame, UINT id) { return CreateBar(frame, id, eBarDock::kBottom); }

// Panes are addressed by position, so only the number of ids matters here; earlier texts are
// dropped.
bool CScopeStatusBar::SetIndicators(const UINT* ids, int32_t count) {
  if (!ids || count <= 0) return false;
  panes_.assign(static_cast<size_t>(count), std::string());
  Invalidate();
  return true;
}

void CScopeStatusBar::SetPaneText(int32_t pane, const std::string& text) {
  if (pane < 0 || pane >= GetCount()) return;
  panes_[pane] = text;
  Invalidate();
}

std::string CScopeStatusBar::GetPaneText(int32_t pane) const {
  return pane >= 0 && pane < GetCount() ? panes_[pane] : std::string();
}

int32_t CScopeStatusBar::Depth() const {
  return gfx::GetFont(gfx::FontId::kDialog).height + kStatusExtra;
}

void CScopeStatusBar::Paint(gfx::Canvas& dc, const RECT& client) {
  dc.FillSolidRect(client, ui::GetSysColor(COLOR_BTNFACE));
  // Also keeps the division below from dividing by zero.
  if (panes_.empty()) return;
  // Whole pixels only: 200 across 3 panes gives 66 each, and the last 2 pixels stay plain
  // background.
  const LONG width = (client.right - client.left) / static_cast<LONG>(panes_.size());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(ui::GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < panes_.size(); ++i) {
    RECT pane{client.left + static_cast<LONG>(i) * width, client.top, 0, client.bottom};
    pane.right = pane.left + width;
    RECT edge = pane;
    dc.DrawEdge(edge, BDR_SUNKENOUTER, BF_RECT);
    RECT text{pane.left + kStatusIndent, pane.top, pane.right, pane.bottom};
    dc.DrawText(panes_[i], text, DT_SINGLELINE | DT_VCENTER);
  }
}
