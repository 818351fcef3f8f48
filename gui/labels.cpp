/*
 * Provides what the on-screen labels share and the window behind each of them. Global tables hold
 * the screen regions that labels are kept in, and new regions cause labels to be placed again and
 * the regions to be stored. Window messages go through Dispatch to the label's own handler first
 * and then to BaseMessage, which paints, edits, drags and confines the window. A move or resize is
 * recorded at once but saved through a timer that restarts with each change, and saving is held
 * back during start-up and setup recall.
 */
#include "gui/labels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/contract.h"
#include "core/startup_state.h"
#include "gui/alpha_pad.h"
#include "gui/annotations.h"
#include "gui/dlg_mgr.h"
#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/menu_resources.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_wnd.h"
#include "gui/signal_labels.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/annotation_records.h"
#include "settings/setup_slots.h"

namespace {

constexpr const char* kLblLabelClass = "Label";
// Template 641: 200 x 14 dialog units.
constexpr int32_t kLblLabelTemplateWidth = 200;
constexpr int32_t kLblLabelTemplateHeight = 14;
// The edit colours.
constexpr int32_t kLblLabelEditText = 19;
constexpr int32_t kLblLabelEditBackground = 4;
// A drag takes the point 3 pixels right and down of the click, as a caption drag does.
constexpr int32_t kLblLabelDragOffset = 3;
constexpr const char* kLblBlankTextMessage = "Sorry, you may not enter blank text.\n";
constexpr const char* kLblEnterTextCaption = "Enter Text";
// The text keypad.
constexpr int32_t kLblLabelKeypadId = kAlphaPadDialogId;

cContract<cLabelNeighbours> g_labelNeighbours;
bool g_labelClassRegistered = false;
int32_t g_labelRegionCount = 0;
RECT g_labelRegions[kLabelRegionMax] = {};
RECT g_previousLabelRegions[kLabelRegionMax] = {};
// Set only while a popup menu is being tracked. TrackLabelMenu owns the menu itself, so this
// handle must not be destroyed by its readers.
HMENU g_openLabelMenu{};

// Rejects empty or inverted rectangles and those reaching off the screen. The right and bottom
// edges are exclusive, so a rectangle ending exactly at the screen size is accepted.
bool LblLabelRegionUsable(const RECT& r) {
  return r.right > r.left && r.bottom > r.top && r.left >= 0 && r.top >= 0 &&
         r.right <= ui::kScreenWidth && r.bottom <= ui::kScreenHeight;
}

// Squares are enough for comparing distances. For a rectangle from (0, 0) to (100, 50) the centre
// is (50, 25), and the point (53, 29) gives 9 + 16 = 25.
int64_t LblSquaredDistanceToCentre(const RECT& r, int32_t x, int32_t y) {
  const int64_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy);
}

const gfx::Font& LblLabelFontOf(int32_t font) {
  const gfx::Font* f = CScopeWnd::GetScopeFont(font);
  return f ? *f : gfx::GetFont(gfx::FontId::kDialog);
}

bool LblIsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// ---- the regions

bool IsNullRegion(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// Takes null rectangles as none. The tables are always filled to their full length, so entries
// past `count` become null regions and none from the last call survive.
void SetLabelRegions(int32_t count, const RECT* rectangles) {
  if (count < 0) count = 0;
  if (count > kLabelRegionMax) count = kLabelRegionMax;
  // The copy must be made before the next loop overwrites the current regions, since
  // PreviousLabelRegion reads it.
  for (int32_t i = 0; i < kLabelRegionMax; ++i) g_previousLabelRegions[i] = g_labelRegions[i];
  for (int32_t i = 0; i < kLabelRegionMax; ++i) {
    const RECT r = i < count && rectangles ? rectangles[i] : RECT{};
    g_labelRegions[i] = LblLabelRegionUsable(r) ? r : RECT{};
  }
  // This is the clamped count that was asked for; rectangles rejected above are still included in
  // it.
  g_labelRegionCount = count;
  // The signal labels stand at their signals' reference levels, which moved with the grids.
  PlaceSignalLabelsAgain();
  // During a recall the tables are set and the signal labels placed, but annotations are not laid
  // out again and the stored regions are not overwritten.
  if (IsRecallInProgress()) return;
  RelayoutAnnotations();
  sLabelRegionRecord stored[kLabelRegionCount];
  for (int32_t i = 0; i < kLabelRegionCount; ++i) {
    const RECT& r = g_labelRegions[i];
    stored[i] = sLabelRegionRecord{r.left, r.top, r.right, r.bottom};
  }
  WriteLabelRegions(stored);
  SaveSetupAfterLabelChange();
}

int32_t LabelRegionCount() { return g_labelRegionCount; }
RECT CurrentLabelRegion(int32_t index) {
  return index >= 0 && index < kLabelRegionMax ? g_labelRegions[index] : RECT{};
}
RECT PreviousLabelRegion(int32_t index) {
  return index >= 0 && index < kLabelRegionMax ? g_previousLabelRegions[index] : RECT{};
}

// Steps forward while the next region is at least as near, so a tie goes to the later one. Squared
// distances of 100, 25 and 49 give index 1. The walk ends at the first null region, and a null
// first region gives -1.
int32_t NearestLabelRegion(int32_t x, int32_t y) {
  if (IsNullRegion(g_labelRegions[0])) return -1;
  int32_t i = 0;
  while (i + 1 < kLabelRegionMax && !IsNullRegion(g_labelRegions[i + 1]) &&
         LblSquaredDistanceToCentre(g_labelRegions[i], x, y) >=
             LblSquaredDistanceToCentre(g_labelRegions[i + 1], x, y))
    ++i;
  return i;
}

// ---- menus and boxes

HMENU OpenLabelMenu() { return g_openLabelMenu; }
void SetOpenLabelMenu(HMENU menu) { g_openLabelMenu = menu; }
// Ends the tracking but leaves the menu to TrackLabelMenu, which destroys it when its tracking
// call returns.
void DestroyOpenLabelMenu() {
  if (g_openLabelMenu) ui::EndMenu();
  g_openLabelMenu = HMENU();
}

// `prepare` may adjust the submenu before it appears. The chosen command reaches the label as
// WM_COMMAND, because the flags do not ask for it as a return value.
void TrackLabelMenu(HWND label, int32_t resourceId, POINT screen, void (*prepare)(HMENU, void*),
                    void* context) {
  HMENU menu = LoadMenuResource(resourceId);
  if (!menu) return;
  HMENU sub = ui::GetSubMenu(menu, 0);
  if (sub) {
    if (prepare) prepare(sub, context);
    SetOpenLabelMenu(sub);
    // Returns only when the menu has closed, so the open-menu handle is valid for just this call
    // and is cleared straight after it.
    ui::TrackPopupMenu(sub, TPM_RIGHTBUTTON, screen.x, screen.y, 0, label, nullptr);
    SetOpenLabelMenu(HMENU());
  }
  // Destroying the loaded menu also destroys its submenu, so `sub` needs no call of its own.
  ui::DestroyMenu(menu);
}

void TrackLabelMenuAtClick(HWND label, LPARAM lParam, int32_t resourceId,
                           void (*prepare)(HMENU, void*), void* context) {
  if (!LabelsInGraphicalMode()) return;
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The message gives client coordinates, while the menu is placed in screen coordinates.
  ui::ClientToScreen(label, &at);
  TrackLabelMenu(label, resourceId, at, prepare, context);
}

int32_t LabelMessageBox(const char* text, const char* caption, UINT type) {
  return ui::MessageBox(GetScopeViewWindow(), text, caption, type);
}

// The leading colons are needed: without them the name would find this member, which takes no
// argument.
void cLabelNeighbours::SaveCurrentSetup() { ::SaveCurrentSetup(0); }
cLabelNeighbours& LabelNeighbours() { return g_labelNeighbours.Get(); }
// Ownership of the object passes to the contract that LabelNeighbours reads.
void InstallLabelNeighbours(std::unique_ptr<cLabelNeighbours> impl) {
  g_labelNeighbours.Install(std::move(impl));
}

void SaveSetupAfterLabelChange() {
  if (!IsRecallInProgress() && !g_StartupInProgress) LabelNeighbours().SaveCurrentSetup();
}

// False as well while there is no main frame, so clicks on labels then do nothing.
bool LabelsInGraphicalMode() {
  const CMainFrame* frame = g_pMainFrame;
  return frame && frame->HasUiFlags(UI_GRAPHICAL);
}

// ---- the window class

void RegisterLabelClass() {
  if (g_labelClassRegistered) return;
  WNDCLASS wc;
  wc.lpszClassName = kLblLabelClass;
  // A double click edits a label's text (or, on the status label, opens the jitter setup).
  wc.style = CS_DBLCLKS;
  // The label's pointer travels in the creation parameter and is stored on WM_NCCREATE. Messages
  // that arrive before that, or for a window other than the label's own, get default handling.
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      ui::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* label = reinterpret_cast<CLabel*>(ui::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!label || (label->Hwnd() && label->Hwnd() != hwnd))
      return ui::DefWindowProc(hwnd, msg, wParam, lParam);
    return label->Dispatch(hwnd, msg, wParam, lParam);
  };
  ui::RegisterClass(wc);
  g_labelClassRegistered = true;
}

// Places the label directly behind the last dialog in the manager's order, or at the top when
// there is none. Position, size and activation are left alone.
void RaiseBelowDialogs(const CLabel* label) {
  if (!label || !label->Hwnd()) return;
  const HWND last = g_pDlgMgr ? g_pDlgMgr->GetLastInOrder() : HWND();
  ui::SetWindowPos(label->Hwnd(), last ? last : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

// ---- CLabel

CLabel::CLabel() = default;

CLabel::~CLabel() { DestroyLabelWindow(); }

// A second call keeps the existing window. The window has no owner and is created without the
// visible style, and `this` is passed for the window procedure to store.
bool CLabel::CreateLabelWindow() {
  if (hwnd_) return true;
  RegisterLabelClass();
  hwnd_ = ui::CreateWindowEx(0, kLblLabelClass, "", WS_POPUP, 0, 0,
                             ui::DialogUnitsToPixelsX(kLblLabelTemplateWidth),
                             ui::DialogUnitsToPixelsY(kLblLabelTemplateHeight), HWND(), HMENU(),
                             nullptr, this);
  return hwnd_ != HWND();
}

void CLabel::DestroyLabelWindow() {
  // The view must not keep a pointer to a label whose window is going, since the destructor comes
  // through here too.
  if (CScopeView::GetLabelUnderMouse() == this) CScopeView::SetLabelUnderMouse(nullptr);
  // The handle is kept in a local because the member is cleared first. Messages sent during
  // DestroyWindow can set the member again through Dispatch, and WM_NCDESTROY then clears it.
  const HWND h = hwnd_;
  hwnd_ = HWND();
  if (h && ui::IsWindow(h)) {
    ui::KillTimer(h, kLabelSaveTimer);
    ui::DestroyWindow(h);
  }
  saveTimer_ = 0;
  dragging_ = false;
}

RECT CLabel::WindowRect() const {
  RECT r{};
  if (hwnd_) ui::GetWindowRect(hwnd_, &r);
  return r;
}

// A label that may be blank keeps its text; any other gets "?" so that it stays visible and can be
// clicked.
int32_t CLabel::SetDefaultText() {
  if (!IsBlankTextAllowed()) text_ = "?";
  return 1;
}

void CLabel::ShowBlankTextMessage() {
  LabelMessageBox(kLblBlankTextMessage, kLblEnterTextCaption, MB_ICONEXCLAMATION);
}

// `which` selects region 0 or 1 directly, or with -1 the one nearest the point; other values fail,
// as does a label that is not confined. `region` may be null when only the answer matters.
bool CLabel::FindRegion(int32_t x, int32_t y, int32_t which, RECT* region) const {
  if (!confined_) return false;
  int32_t index = -1;
  if (which == 0 || which == 1) {
    index = which;
  } else if (which == -1) {
    index = NearestLabelRegion(x, y);
  }
  if (index < 0) return false;
  if (region) *region = g_labelRegions[index];
  return true;
}

// A confined label wraps at its region's width: a region from 100 to 400 allows text 300 pixels
// wide. Without a region the fixed limit applies.
RECT CLabel::TextRect(int32_t x, int32_t y) const {
  RECT text{kLabelTextLeft, kLabelTextTop, kLabelTextRight, kLabelTextBottom};
  RECT region{};
  if (FindRegion(x, y, -1, &region)) text.right = kLabelTextLeft + (region.right - region.left);
  return text;
}

// Null counts as empty text. Without a window only the text is stored; with one, the top left
// corner stays and the size follows the text.
void CLabel::SetText(const char* text) {
  text_ = text ? text : "";
  if (!hwnd_) return;
  const RECT r = WindowRect();
  SizeToText(r.left, r.top);
  ui::InvalidateRect(hwnd_, nullptr, TRUE);
  ui::UpdateWindow(hwnd_);
  RaiseBelowDialogs(this);
}

void CLabel::SizeToText(int32_t x, int32_t y) {
  RECT text = TextRect(x, y);
  if (text_.empty()) SetDefaultText();
  int32_t width = 0, height = 0;
  // Text that is still empty here belongs to a label that may be blank, and its window shrinks to
  // zero size.
  if (!text_.empty()) {
    // The tiny surface serves only to measure: DT_CALCRECT draws nothing and shrinks `text` to the
    // wrapped size. If no surface can be made, the full text rectangle is used.
    auto surface = gfx::Surface::Create(1, 1);
    if (surface) {
      gfx::Canvas canvas(*surface);
      canvas.SelectFont(LblLabelFontOf(font_));
      canvas.DrawText(text_, text, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
    }
    width = text.right - text.left + kLabelExtraWidth;
    height = text.bottom - text.top + kLabelExtraHeight;
  }
  // A null handle here means the top of the window order, which is why SetText and OnEditText call
  // RaiseBelowDialogs afterwards.
  if (hwnd_) ui::SetWindowPos(hwnd_, HWND(), x, y, width, height, SWP_NOACTIVATE);
}

void CLabel::Paint() {
  PAINTSTRUCT ps;
  HDC dc = ui::BeginPaint(hwnd_, &ps);
  if (!dc) return;
  // The web pages cannot show through a label: a transparent background turns opaque for good.
  if (background_ == kLabelTransparentBackground && InWebRemoteControl()) background_ = kLabelOpaqueBackground;
  RECT client{};
  ui::GetClientRect(hwnd_, &client);
  const int32_t textIndex = editing_ ? kLblLabelEditText : textColour_;
  const int32_t backIndex = editing_ ? kLblLabelEditBackground : background_;
  const COLORREF text = PaletteColorRef(textIndex), back = PaletteColorRef(backIndex);
  void* previous = SelectPaletteIntoDC(dc);
  dc->SetTextColor(text);
  dc->SetBkColor(back);
  dc->SetBkMode(OPAQUE);
  dc->SelectFont(LblLabelFontOf(font_));
  dc->FillSolidRect(client, back);
  // The frame is four filled strips, each one pixel wide and just inside the client area, in the
  // text colour.
  if (outline_ == 1) {
    dc->FillSolidRect(RECT{client.left, client.top, client.right, client.top + 1}, text);
    dc->FillSolidRect(RECT{client.left, client.bottom - 1, client.right, client.bottom}, text);
    dc->FillSolidRect(RECT{client.left, client.top, client.left + 1, client.bottom}, text);
    dc->FillSolidRect(RECT{client.right - 1, client.top, client.right, client.bottom}, text);
  }
  const RECT window = WindowRect();
  RECT rect = TextRect(window.left, window.top);
  // The first call only measures and narrows the rectangle; the second draws into it with the same
  // wrapping.
  dc->DrawText(text_, rect, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
  dc->DrawText(text_, rect, DT_NOPREFIX | DT_WORDBREAK);
  RestoreDCPalette(dc, previous);
  ui::EndPaint(hwnd_, &ps);
}

// Keeps a confined label inside its region by changing the proposed position before it takes
// effect. This covers drags as well as moves made by the program.
void CLabel::OnWindowPosChanging(WINDOWPOS* pos) {
  if ((pos->flags & SWP_NOMOVE) && (pos->flags & SWP_NOSIZE)) return;
  const RECT now = WindowRect();
  // Fields that the flags declare unused may hold anything, so the present size or position stands
  // in for them.
  const int32_t w = (pos->flags & SWP_NOSIZE) ? now.right - now.left : pos->cx;
  const int32_t h = (pos->flags & SWP_NOSIZE) ? now.bottom - now.top : pos->cy;
  const int32_t x = (pos->flags & SWP_NOMOVE) ? now.left : pos->x;
  const int32_t y = (pos->flags & SWP_NOMOVE) ? now.top : pos->y;
  RECT region{};
  // The region is chosen by the centre of the proposed window, so a label dragged past the
  // midpoint between two regions jumps into the other.
  if (!FindRegion(x + w / 2, y + h / 2, -1, &region)) return;
  // In a region from 100 to 400 a label 80 wide asked to go to 350 lands at 320, and one asked to
  // go to 50 lands at 100. The left and top edges win when the label is larger than the region.
  const int32_t nx = std::max<int32_t>(region.left, std::min<int32_t>(x, region.right - w));
  const int32_t ny = std::max<int32_t>(region.top, std::min<int32_t>(y, region.bottom - h));
  // True only for a label wider than its region: 350 wide in a region from 100 to 400 is cut to
  // 300. The size flag must then be cleared or the cut would be ignored.
  if (nx + w > region.right) {
    pos->cx = region.right - nx;
    pos->flags &= ~SWP_NOSIZE;
    if (pos->flags & SWP_NOSIZE) pos->cy = h;
  }
  if (ny + h > region.bottom) {
    pos->cy = region.bottom - ny;
    if (pos->cx == 0) pos->cx = w;
    pos->flags &= ~SWP_NOSIZE;
  }
  // A drag passes zero for width and height. Once clipping has made the size count, a zero left in
  // the other dimension would collapse the window, so the present size is filled in.
  if ((pos->flags & SWP_NOSIZE) == 0) {
    if (pos->cx == 0) pos->cx = w;
    if (pos->cy == 0) pos->cy = h;
  }
  pos->x = nx;
  pos->y = ny;
  // The corrected position must apply even when only a resize was asked for.
  pos->flags &= ~SWP_NOMOVE;
}

void CLabel::OnWindowPosChanged(const WINDOWPOS* pos) {
  if ((pos->flags & SWP_NOMOVE) && (pos->flags & SWP_NOSIZE)) return;
  RecordState(true);
  // Restarting the timer means that a drag with many small moves leads to one save after the last
  // of them. If the old timer cannot be stopped it is left to run.
  if (saveTimer_) {
    if (!ui::KillTimer(hwnd_, kLabelSaveTimer)) return;
    saveTimer_ = 0;
  }
  if (ui::SetTimer(hwnd_, kLabelSaveTimer, kLabelSaveDelayMs, nullptr)) saveTimer_ = 1;
}

// The timer repeats by nature, so it is stopped here to fire once per change. The flag stays set
// if stopping fails, and the next tick then tries again.
void CLabel::OnSaveTimer() {
  saveTimer_ = ui::KillTimer(hwnd_, kLabelSaveTimer) ? 0 : 1;
  SaveSetupAfterLabelChange();
}

void CLabel::BeginDrag(POINT screen) {
  const RECT r = WindowRect();
  if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom) return;
  dragging_ = true;
  // Stores the grip relative to the window. A click at 110 on a label whose left edge is 100 gives
  // 13, and the move handler computes 110 + 3 - 13 = 100, so the label does not jump when the drag
  // starts.
  dragFrom_ = POINT{screen.x + kLblLabelDragOffset - r.left, screen.y + kLblLabelDragOffset - r.top};
  // Capture keeps mouse messages coming when the pointer leaves the label.
  ui::SetCapture(hwnd_);
}

// Runs the text keypad and applies its result. The limit `n` includes the final zero, so the
// prompt states n - 1 characters.
void CLabel::OnEditText() {
  const int32_t n = GetMaxTextLength();
  editing_ = 1;
  // Repainted at once so that the editing colours show while the keypad is open.
  ui::InvalidateRect(hwnd_, nullptr, TRUE);
  ui::UpdateWindow(hwnd_);
  const std::string initial = text_;
  char prompt[128] = {};
  if (const char* format = GetPromptFormat())
    std::snprintf(prompt, sizeof(prompt), format, static_cast<int>(n - 1));
  const RECT window = WindowRect();
  auto* pad = g_pDlgMgr ? dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kLblLabelKeypadId)) : nullptr;
  if (pad) pad->SetEntryRect(window);
  // Holds at least one character and starts as zeros, so it reads as an empty string if nothing is
  // written.
  std::vector<char> result(static_cast<size_t>(n > 0 ? n : 1), 0);
  const int32_t ok =
      AlphaPadEdit(result.data(), prompt, n, initial.c_str(), IsMultiLineText(), 0, kLblLabelKeypadId);
  if (pad) pad->SetEntryRect(RECT{});
  // Any other result leaves the text as it was.
  if (ok == 1) {
    std::string entry(result.data());
    if (!LblIsBlank(entry)) {
      text_ = entry;
      SizeToText(window.left, window.top);
    } else if (IsBlankTextAllowed() == 1) {
      text_.clear();
      SetDefaultText();
      SizeToText(window.left, window.top);
    } else {
      // A refused blank entry keeps the old text. Only if that was blank too does the default take
      // its place.
      ShowBlankTextMessage();
      if (LblIsBlank(text_)) {
        text_.clear();
        SetDefaultText();
        SizeToText(window.left, window.top);
      }
    }
  }
  editing_ = 0;
  // The window may have been destroyed while the keypad was open.
  if (hwnd_) {
    ui::InvalidateRect(hwnd_, nullptr, TRUE);
    ui::UpdateWindow(hwnd_);
  }
  RaiseBelowDialogs(this);
}

LRESULT CLabel::Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Creation sends messages before CreateWindowEx returns, so the handle is taken from the first
  // of them.
  if (!hwnd_) hwnd_ = hwnd;
  if (msg == WM_NCCREATE) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
  // The label's own handler comes first and can take over any message after WM_NCCREATE; a false
  // return passes the message on to the common handling.
  if (LRESULT own = 0; hwnd_ && OnLabelMessage(msg, wParam, lParam, &own)) return own;
  return BaseMessage(msg, wParam, lParam);
}

LRESULT CLabel::BaseMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A local copy, because a handler may clear the member before the default procedure needs the
  // handle.
  const HWND h = hwnd_;
  switch (msg) {
    case WM_CLOSE:
      // Closing a label asks the main frame to close instead; the label's window stays.
      if (const CMainFrame* frame = g_pMainFrame) ui::PostMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
      return 0;
    // Paint fills the whole client area, so erasing it first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_TIMER:
      if (wParam == kLabelSaveTimer && saveTimer_) {
        OnSaveTimer();
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      if (!Draggable() || !LabelsInGraphicalMode()) return 0;
      {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ui::ClientToScreen(h, &at);
        BeginDrag(at);
      }
      return 0;
    case WM_MOUSEMOVE:
      CScopeView::SetLabelUnderMouse(this);
      if (dragging_) {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ui::ClientToScreen(h, &at);
        // The move itself raises WM_WINDOWPOSCHANGING, where a confined label is held in its
        // region.
        ui::SetWindowPos(h, HWND(), at.x + kLblLabelDragOffset - dragFrom_.x,
                         at.y + kLblLabelDragOffset - dragFrom_.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) {
        // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED to this
        // window.
        dragging_ = false;
        ui::ReleaseCapture();
        RaiseBelowDialogs(this);
        // Sent to the label itself so that its own handler can react to a finished drag.
        ui::SendMessage(h, kLabelDragEnded, 0, 0);
      }
      return 0;
    // When another window takes the capture the drag just stops where it is, without the
    // drag-ended message.
    case WM_CAPTURECHANGED:
      dragging_ = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      if (LabelsInGraphicalMode()) OnEditText();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) RaiseBelowDialogs(this);
      break;
    case WM_MOUSEWHEEL:
      if (CScopeView* view = g_pScopeView)
        view->ForwardMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), GET_X_LPARAM(lParam),
                                GET_Y_LPARAM(lParam));
      return 0;
    case WM_WINDOWPOSCHANGING:
      if (FollowsMoves()) OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
      // Returning without the default procedure keeps it from adjusting the position further. For
      // WM_WINDOWPOSCHANGED the same return means that no WM_MOVE or WM_SIZE follows.
      return 0;
    case WM_WINDOWPOSCHANGED:
      if (FollowsMoves()) OnWindowPosChanged(reinterpret_cast<const WINDOWPOS*>(lParam));
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kLabelEditCommand) {
        OnEditText();
        return 0;
      }
      break;
    case WM_NCDESTROY:
      // The last message of a window, after which the handle is invalid; clearing it lets
      // CreateLabelWindow make a new one.
      if (hwnd_ == h) hwnd_ = HWND();
      break;
    default: break;
  }
  return ui::DefWindowProc(h, msg, wParam, lParam);
}
