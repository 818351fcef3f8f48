/*
 * Keeps a bitmap for each child window, draws text and fills into it, and copies the invalid part
 * to the screen when the window paints. Create passes the object through the window's user data to
 * Dispatch, which routes messages; WM_PAINT ends in OnPaint. The drawing calls change the bitmap
 * first and then invalidate, so what they drew outlives the paint that shows it. The panes share
 * one font table, one set of text surfaces, one paint guard and one pending-refresh flag. The
 * first pane constructed fixes which thread may paint at once, so panes belong on the GUI thread.
 */
#include "gui/scope_wnd.h"

#include "gui/signal_labels.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/main_frame.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_view.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kPaneClass = "ScopePane";
// Maps a caller's selector to an index into kFontIds. Selectors 1, 3 and 4 all give index 1, and
// no selector reaches index 3, which needs a direct SelectFont call.
constexpr int32_t kFontSelectors[] = {0, 1, 2, 1, 1};
constexpr UINT kAlignments[] = {TA_LEFT, TA_CENTER, TA_RIGHT};
constexpr gfx::FontId kFontIds[kScopeFontCount] = {
    gfx::FontId::kScopeFixed, gfx::FontId::kScopeVariable, gfx::FontId::kDialog,
    gfx::FontId::kDialogBold};
// The character spacing of each font.
constexpr int32_t kFontSpacing[kScopeFontCount] = {0, 0, 0, 0};
// The styles the window loses at creation (it paints over its siblings and children).
constexpr LONG_PTR kDroppedStyles = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// Shared state of the panes (the GUI thread's, apart from the marks other threads read).
std::mutex g_panesMutex;
// Non-owning pointers: the constructor adds a pane and the destructor removes it, both under
// g_panesMutex.
std::vector<CScopeWnd*> g_panes;
const gfx::Font* g_fonts[kScopeFontCount] = {};
int32_t g_fontLoads = 0;
// A default id means that no pane exists, and IsGuiThread is then false on every thread.
std::atomic<std::thread::id> g_guiThread{};
std::atomic<CScopeWnd*> g_paneUnderMouse{nullptr};
// One guard for all panes together: while one of them paints, a nested paint of another is turned
// away too.
std::atomic<bool> g_paintAllowed{true};
std::atomic<bool> g_refreshPending{false};
sTextSurface g_surfaces[kTextSurfaceCount];

bool MainWindowMinimised() { return g_MainWindowMinimised.load() != 0; }

// Only the all-zero rectangle counts as empty, because callers pass RECT{} to mean the whole
// client area. A rectangle such as {5, 5, 5, 5} is not empty here.
bool IsEmpty(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

void RegisterPaneClass() {
  WNDCLASS wc;
  wc.lpszClassName = kPaneClass;
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // The pointer is the last argument of CreateWindowEx in Create. Messages that come before it
    // is stored, or after the destructor has cleared it, get default handling.
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      ui::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* pane = reinterpret_cast<CScopeWnd*>(ui::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!pane) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
    return CScopeWnd::Dispatch(pane, hwnd, msg, wParam, lParam);
  };
  ui::RegisterClass(wc);  // already registered by an earlier pane: fine
}

// Returns a copy so that callers can work on the panes without holding the mutex, which the
// constructor, the destructor and PaneCount also take.
std::vector<CScopeWnd*> Panes() {
  std::lock_guard<std::mutex> lock(g_panesMutex);
  return g_panes;
}

}  // namespace

int32_t FontOfSelector(int32_t selector) {
  return selector >= 0 && selector < static_cast<int32_t>(std::size(kFontSelectors))
             ? kFontSelectors[selector]
             : 0;
}

UINT TextAlignOf(int32_t alignment) {
  return alignment >= 0 && alignment < static_cast<int32_t>(std::size(kAlignments))
             ? kAlignments[alignment]
             : TA_LEFT;
}

bool IsGuiThread() {
  const std::thread::id gui = g_guiThread.load();
  return gui != std::thread::id() && gui == std::this_thread::get_id();
}

// ---- life

CScopeWnd::CScopeWnd() {
  std::lock_guard<std::mutex> lock(g_panesMutex);
  if (g_panes.empty()) {
    // The first pane takes the fonts and marks its thread as the GUI thread.
    for (int32_t i = 0; i < kScopeFontCount; ++i) g_fonts[i] = &gfx::GetFont(kFontIds[i]);
    ++g_fontLoads;
    g_guiThread = std::this_thread::get_id();
  }
  g_panes.push_back(this);
}

CScopeWnd::~CScopeWnd() {
  if (hwnd_ && ui::IsWindow(hwnd_)) {
    // DestroyWindow sends messages before it returns. With the pointer cleared first, they go to
    // DefWindowProc and not to an object that is already being destroyed.
    ui::SetWindowLongPtr(hwnd_, GWLP_USERDATA, 0);
    ui::DestroyWindow(hwnd_);
  }
  // The exchange needs a modifiable expected value, hence the local copy. It clears the entry only
  // if this pane is still the one under the mouse.
  CScopeWnd* self = this;
  g_paneUnderMouse.compare_exchange_strong(self, nullptr);
  for (sTextSurface& s : g_surfaces)
    if (s.pane == this) s.pane = nullptr;
  std::lock_guard<std::mutex> lock(g_panesMutex);
  g_panes.erase(std::remove(g_panes.begin(), g_panes.end(), this), g_panes.end());
  if (g_panes.empty()) {
    std::fill(std::begin(g_fonts), std::end(g_fonts), nullptr);
    g_guiThread = std::thread::id();
  }
}

// Takes the rectangle in parent coordinates with right and bottom exclusive: {10, 20, 110, 70}
// gives a 100 by 50 window. WM_CREATE has already set hwnd_ by the time CreateWindowEx returns.
bool CScopeWnd::Create(HWND parent, const RECT& rect, int32_t id, const char* name) {
  RegisterPaneClass();
  hwnd_ = ui::CreateWindowEx(0, kPaneClass, name ? name : "", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, parent,
                             ui::ChildId(static_cast<UINT>(id)), nullptr, this);
  return static_cast<bool>(hwnd_);
}

CScopeWnd* CScopeWnd::FromHandle(HWND hwnd) {
  // The class is checked before the user data is read, since a window of another class may keep
  // something unrelated there.
  if (!hwnd || !ui::IsWindow(hwnd) || ui::GetClassNameString(hwnd) != kPaneClass) return nullptr;
  return reinterpret_cast<CScopeWnd*>(ui::GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

int32_t CScopeWnd::FontLoads() { return g_fontLoads; }

int32_t CScopeWnd::PaneCount() {
  std::lock_guard<std::mutex> lock(g_panesMutex);
  return static_cast<int32_t>(g_panes.size());
}

// ---- the off-screen surface

void CScopeWnd::BuildOffscreen(int32_t width, int32_t height) {
  // The canvas goes before the surface it was built on, and dib_ is detached from the old bits.
  offscreen_.reset();
  surface_.reset();
  dib_.Attach(nullptr, nullptr);
  if (width <= 0 || height <= 0) return;  // a pane without a bitmap
  surface_ = gfx::Surface::Create(width, height);
  if (!surface_) return;
  const BITMAPINFOHEADER header = surface_->Header();
  dib_.Attach(&header, surface_->Bits());
  offscreen_ = std::make_unique<gfx::Canvas>(*surface_);
  SelectPaletteIntoDC(offscreen_.get());
  offscreen_->FillSolidRect(RECT{0, 0, width, height}, PaletteColorRef(kPaneColour));
  OnOffscreenCreated(offscreen_.get(), SIZE{width, height});
}

HDC CScopeWnd::GetOffscreenDC() { return offscreen_.get(); }

CDib* CScopeWnd::GetOffscreenDib() { return surface_ ? &dib_ : nullptr; }

RECT CScopeWnd::Area(const RECT& rect) const { return IsEmpty(rect) ? client_ : rect; }

// ---- invalidation and the repaint rule

int32_t CScopeWnd::InvalidateArea(const RECT& rect, bool paintNow) {
  if (!hwnd_) return 0;
  const RECT area = Area(rect);
  ui::InvalidateRect(hwnd_, &area, FALSE);
  if (deferred_) return 1;
  if (paintNow) RepaintNow();
  return 0;
}

void CScopeWnd::RepaintNow() {
  if (MainWindowMinimised()) {
    // Nothing paints while minimised; the restore runs one full refresh.
    g_refreshPending = true;
    return;
  }
  if (IsGuiThread()) {
    if (hwnd_) ui::UpdateWindow(hwnd_);
    return;
  }
  // Another thread does not paint here: the area stays invalid, and the GUI thread's message loop
  // delivers the WM_PAINT later.
  std::this_thread::yield();
}

// Areas invalidated during the deferral have accumulated in the window's update region, so a
// single repaint covers them.
void CScopeWnd::EndDeferUpdate() {
  deferred_ = false;
  RepaintNow();
}

void CScopeWnd::RunPendingRefresh() {
  // The minimised test comes first so that the flag is not consumed while painting is still
  // impossible.
  if (MainWindowMinimised() || !g_refreshPending.exchange(false)) return;
  RebuildAll();
}

bool CScopeWnd::RefreshPending() { return g_refreshPending.load(); }

// Only marks and invalidates; the bitmaps are rebuilt in OnPaint as each window gets its WM_PAINT.
void CScopeWnd::RebuildAll() {
  for (CScopeWnd* pane : Panes()) {
    pane->MarkForRebuild();
    if (pane->hwnd_) ui::InvalidateRect(pane->hwnd_, nullptr, FALSE);
  }
}

void CScopeWnd::InvalidateScreenRect(const RECT& screen) {
  for (CScopeWnd* pane : Panes()) {
    if (!pane->hwnd_) continue;
    POINT a{screen.left, screen.top}, b{screen.right, screen.bottom};
    ui::ScreenToClient(pane->hwnd_, &a);
    ui::ScreenToClient(pane->hwnd_, &b);
    const RECT client = pane->client_;
    // Clips to the client area. For a 200 by 100 pane at screen (100, 50), the screen rectangle
    // {50, 40, 150, 90} becomes {-50, -10, 50, 40} and is clipped to {0, 0, 50, 40}. A pane it
    // misses ends up with left >= right or top >= bottom and is skipped.
    const RECT r{std::max(a.x, client.left), std::max(a.y, client.top),
                 std::min(b.x, client.right), std::min(b.y, client.bottom)};
    if (r.left < r.right && r.top < r.bottom) ui::InvalidateRect(pane->hwnd_, &r, FALSE);
  }
}

// ---- drawing

void CScopeWnd::Redraw() {
  DrawContent();
  InvalidateArea(RECT{}, true);
}

void CScopeWnd::Erase() {
  // BuildOffscreen creates the canvas only after the surface, so a non-null offscreen_ implies a
  // valid surface_.
  if (offscreen_)
    offscreen_->FillSolidRect(RECT{0, 0, surface_->Width(), surface_->Height()},
                              PaletteColorRef(kPaneColour));
  EndDraw();
  InvalidateArea(RECT{}, true);
}

// An all-zero rectangle fills the whole client area, through Area, and invalidates the same
// region.
void CScopeWnd::FillArea(const RECT& rect, int32_t colour) {
  if (HDC dc = GetOffscreenDC()) {
    gfx::Brush brush = gfx::Brush::Solid(PaletteColorRef(colour));
    ui::ResolveBrush(PaletteBrush(colour), &brush);
    dc->FillRect(Area(rect), brush);
  }
  EndDraw();
  InvalidateArea(rect, true);
}

// Returns the previous index so that a caller can borrow a font and put the old one back, as
// DrawText does. An index out of range selects font 0.
int32_t CScopeWnd::SelectFont(int32_t index) {
  const int32_t previous = font_;
  if (index < 0 || index >= kScopeFontCount) index = 0;
  font_ = index;
  if (HDC dc = GetOffscreenDC()) {
    if (const gfx::Font* f = g_fonts[index]) dc->SelectFont(*f);
    dc->SetTextCharacterExtra(kFontSpacing[index]);
  }
  EndDraw();
  return previous;
}

void CScopeWnd::DrawText(int32_t colourA, int32_t colourB, int32_t bkMode, int32_t fontSelector,
                         int32_t x, int32_t y, int32_t alignment, int32_t inverse,
                         uint32_t attributes, std::string_view text) {
  // Either condition swaps the two colours; both together do not cancel out.
  const bool swapped = inverse == 1 || (attributes & kTextAttributeInverse) != 0;
  const int32_t font = FontOfSelector(fontSelector);
  RECT covered{x, y, x, y};
  if (HDC dc = GetOffscreenDC()) {
    dc->SetTextColor(PaletteColorRef(swapped ? colourB : colourA));
    dc->SetBkColor(PaletteColorRef(swapped ? colourA : colourB));
    dc->SetBkMode(bkMode);
    const int32_t previous = SelectFont(font);
    // TA_UPDATECP makes TextOut start at the current position and move it, so MoveTo must come
    // first and the position afterwards tells how far the text ran.
    dc->SetTextAlign(TextAlignOf(alignment) | TA_UPDATECP);
    dc->MoveTo(x, y);
    dc->TextOut(x, y, text);
    const POINT end = dc->GetCurrentPosition();
    const int32_t height = g_fonts[font] ? g_fonts[font]->height : 0;
    SelectFont(previous);
    // The end may lie left of the start, hence min and max: x = 100 with an end at 60 covers 60 to
    // 100. Without a font the height is 0 and nothing is invalidated below.
    covered = RECT{std::min<LONG>(x, end.x), y, std::max<LONG>(x, end.x), y + height};
  }
  EndDraw();
  if (covered.left < covered.right && covered.top < covered.bottom) InvalidateArea(covered, true);
}

// Clears the bitmap and draws the content again under the current palette. Unlike Redraw, it does
// not itself invalidate the window.
void CScopeWnd::RefreshPalette() {
  if (HDC dc = GetOffscreenDC()) {
    SelectPaletteIntoDC(dc);
    dc->FillSolidRect(RECT{0, 0, surface_->Width(), surface_->Height()},
                      PaletteColorRef(kPaneColour));
  }
  EndDraw();
  DrawContent();
}

// ---- shared fonts and text surfaces

const gfx::Font* CScopeWnd::GetScopeFont(int32_t index) {
  return index >= 0 && index < kScopeFontCount ? g_fonts[index] : nullptr;
}

int32_t CScopeWnd::GetTextWidth(std::string_view text, int32_t font) {
  const gfx::Font* f = GetScopeFont(font);
  if (!f) return 0;
  int32_t width = 0;
  // The cast keeps character codes above 127 from turning negative. Spacing is added after the
  // last character too.
  for (char c : text) width += f->Advance(static_cast<uint8_t>(c)) + kFontSpacing[font];
  return width;
}

int32_t CScopeWnd::GetTextWidthByStyle(std::string_view text, int32_t style) {
  return GetTextWidth(text, style == 0 ? 0 : style == 1 ? 1 : 2);
}

CScopeWnd* CScopeWnd::GetPaneUnderMouse() { return g_paneUnderMouse.load(); }

CScopeWnd* CScopeWnd::SetPaneUnderMouse(CScopeWnd* pane) { return g_paneUnderMouse.exchange(pane); }

// The pane is not owned; its destructor resets the pointer here, and drawing to the surface then
// does nothing.
void CScopeWnd::SetTextSurface(int32_t index, CScopeWnd* pane, int32_t x, int32_t y,
                               int32_t colour, int32_t bkMode) {
  if (index < 0 || index >= kTextSurfaceCount) return;
  g_surfaces[index] = sTextSurface{pane, x, y, colour, bkMode};
}

// Succeeds for a valid index even when no pane is attached. Each output pointer may be null.
bool CScopeWnd::GetTextSurfaceOrigin(int32_t index, int32_t* x, int32_t* y, int32_t* colour) {
  if (index < 0 || index >= kTextSurfaceCount) return false;
  const sTextSurface& s = g_surfaces[index];
  if (x) *x = s.x;
  if (y) *y = s.y;
  if (colour) *colour = s.colour;
  return true;
}

void CScopeWnd::DrawSurfaceText(int32_t surface, int32_t colourA, int32_t colourB,
                                int32_t fontSelector, int32_t x, int32_t y, int32_t alignment,
                                int32_t inverse, uint32_t attributes, std::string_view text) {
  if (surface < 0 || surface >= kTextSurfaceCount) return;
  const sTextSurface& s = g_surfaces[surface];
  if (!s.pane) return;
  // Coordinates are relative to the surface's origin: with origin (20, 10), text at (5, 3) lands
  // at (25, 13) in the pane. The background mode comes from the surface, the colours from the
  // caller.
  s.pane->DrawText(colourA, colourB, s.bkMode, fontSelector, x + s.x, y + s.y, alignment, inverse,
                   attributes, text);
}

void CScopeWnd::FillSurfaceRect(int32_t colour, int32_t width, int32_t height, int32_t x,
                                int32_t y, int32_t surface) {
  if (surface < 0 || surface >= kTextSurfaceCount) return;
  const sTextSurface& s = g_surfaces[surface];
  if (!s.pane) return;
  const int32_t left = x + s.x, top = y + s.y;
  // FillRect excludes the right and bottom edges, so the added 1 includes the end point: a width
  // of 10 fills 11 columns.
  s.pane->FillArea(RECT{left, top, left + width + 1, top + height + 1}, colour);
}

// ---- messages

void CScopeWnd::OnPaint() {
  // The signal labels follow the markers the display reported since the last repaint.
  ApplyPendingSignalLabels();
  if (MainWindowMinimised()) {
    // Nothing paints while minimised; the restore repaints every pane in full.
    g_refreshPending = true;
    // BeginPaint is not reached on this path, so the region must be validated here or WM_PAINT
    // would keep coming.
    ui::ValidateRect(hwnd_, nullptr);
    return;
  }
  // A paint inside a paint leaves its region invalid for the next one.
  if (!g_paintAllowed.exchange(false)) return;
  RECT update{};
  // Read before BeginPaint, which validates the region and would leave nothing to query.
  ui::GetUpdateRect(hwnd_, &update, FALSE);
  PAINTSTRUCT ps;
  HDC dc = ui::BeginPaint(hwnd_, &ps);
  if (dc) {
    RECT client{};
    ui::GetClientRect(hwnd_, &client);
    if (rebuild_ || client.left != client_.left || client.top != client_.top ||
        client.right != client_.right || client.bottom != client_.bottom) {
      // client_ must be current before Redraw, because an empty rectangle resolves to it. Redraw
      // invalidates the whole client area and its nested paint is refused, so this pass copies
      // only the old update area and a later WM_PAINT copies the rest.
      client_ = client;
      rebuild_ = false;
      BuildOffscreen(client.right - client.left, client.bottom - client.top);
      Redraw();
      EndDraw();
    }
    void* previous = SelectPaletteIntoDC(dc);
    OnPaintBefore(dc, update);
    if (surface_)
      dc->BitBlt(update.left, update.top, update.right - update.left, update.bottom - update.top,
                 *surface_, update.left, update.top);
    // Runs after the copy, so what it draws on the window lies over the bitmap and is not stored
    // in it.
    OnPaintAfter(dc, update);
    RestoreDCPalette(dc, previous);
    ui::EndPaint(hwnd_, &ps);
  }
  g_paintAllowed = true;
}

LRESULT CScopeWnd::Dispatch(CScopeWnd* pane, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pane's own handler sees messages first and ends the handling by returning non-zero.
  // Creation and final destruction bypass it, so it cannot keep hwnd_ from being set or cleared.
  if (LRESULT own = 0; msg != WM_CREATE && msg != WM_NCDESTROY && pane->hwnd_ &&
                       pane->OnPaneMessage(msg, wParam, lParam, &own))
    return own;
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      ui::SetWindowLongPtr(hwnd, GWL_STYLE, ui::GetWindowLongPtr(hwnd, GWL_STYLE) & ~kDroppedStyles);
      pane->hwnd_ = hwnd;
      ui::GetClientRect(hwnd, &pane->client_);
      // The bitmap exists from creation on, so drawing done before the first WM_PAINT has
      // somewhere to go.
      pane->BuildOffscreen(cs->cx, cs->cy);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, since the bitmap copy covers it and erasing first would
      // flicker.
      return 1;
    case WM_PAINT:
      pane->OnPaint();
      return 0;
    case WM_PANE_UPDATE:
      ui::UpdateWindow(hwnd);
      return 0;
    case WM_RBUTTONUP:
      // No menu opens while the left button is still held. The menu position must be in screen
      // coordinates, hence the conversion.
      if ((wParam & MK_LBUTTON) == 0) {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ui::ClientToScreen(hwnd, &at);
        CMainFrame::TrackContextMenu(kPaneContextMenu, at);
      }
      return 0;
    case WM_MOUSEMOVE: {
      const LRESULT r = ui::DefWindowProc(hwnd, msg, wParam, lParam);
      // The pane left behind is told only when the pointer moves over another pane.
      if (CScopeWnd* previous = SetPaneUnderMouse(pane); previous && previous != pane)
        previous->OnPointerLeft();
      return r;
    }
    case WM_MOUSEWHEEL:
      if (CScopeView* view = g_pScopeView) {
        // Wheel messages carry screen coordinates, unlike the button messages, and they are passed
        // on unconverted.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        view->ForwardMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam),
                                at.x, at.y);
      }
      return 0;
    case WM_NCDESTROY:
      // This also runs when the parent destroys the window; the destructor then finds no handle
      // and does not destroy it again.
      pane->hwnd_ = HWND();
      break;
    default:
      break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}
