/*
 * Paints the windows back to front, then lets the overlay picture through wherever a finished
 * pixel equals the key colour. DrawWindow recurses from the top-level windows to their children,
 * narrowing the clip at each level; DrawNonClient supplies the frame and the window's stored
 * picture the contents. Window state is read under plat::WaitLock, which is released before the
 * overlay's mutex is taken. The composing functions do not wait for a pending redraw: a capture
 * calls AwaitRequestedRedraw first.
 */
#include "platform/ui/compositor.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "platform/ui/controls.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/window.h"
#include "platform/ui/wm_state.h"

namespace ui {

using namespace detail;

namespace {

constexpr int kCaptionTextIndent = 2;

// Held shared while a composition copies the source's picture, alone while the source changes:
// a source that is replaced is no longer in use once SetOverlaySource returns.
std::shared_mutex g_overlayMutex;
std::shared_ptr<OverlaySource> g_overlay;
std::mutex g_settleMutex;
std::shared_ptr<CaptureSettle> g_settle;

// The caption's close box: a raised button face with a cross.
void DrawCloseBox(gfx::Canvas& screen, RECT box) {
  constexpr int kCrossInset = 4;
  screen.FillSolidRect(box, screen.Frame3d().face);
  screen.DrawEdge(box, EDGE_RAISED, BF_RECT);
  // A box 16 wide gives size 8: i runs from 0 to 7, and the falling stroke starts on the two
  // pixels left + 3 and left + 4. A box no wider than 8 gets no cross.
  const int size = box.right - box.left - 2 * kCrossInset;
  for (int i = 0; i < size; ++i) {
    for (int thick = 0; thick < 2; ++thick) {
      const int x = box.left + kCrossInset + i - 1 + thick;
      screen.SetPixel(x, box.top + kCrossInset + i, kCloseCrossColour);
      screen.SetPixel(x, box.bottom - kCrossInset - 1 - i, kCloseCrossColour);
    }
  }
}

// Lock held. Draws the frame, caption and menu bar of a window whose corner is at `at` on the
// screen canvas.
void DrawNonClient(gfx::Canvas& screen, const WindowEntry& e, POINT at) {
  const LONG w = e.rect.right - e.rect.left;
  const LONG h = e.rect.bottom - e.rect.top;
  // r shrinks past each part as it is drawn, so the order frame, caption, menu bar, client edge
  // decides where the later parts land.
  RECT r{at.x, at.y, at.x + w, at.y + h};
  if (e.style & (WS_THICKFRAME | WS_DLGFRAME)) {
    screen.DrawEdge(r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (e.style & WS_THICKFRAME) {
      for (int i = kDialogFrameWidth; i < kThickFrameWidth; ++i) {
        screen.FrameRect(r, gfx::Brush::Solid(screen.Frame3d().face));
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      }
    }
  } else if (e.style & WS_BORDER) {
    screen.FrameRect(r, gfx::Brush::Solid(kBorderColour));
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits are compared: a plain & would
  // give a caption to a window with a border alone.
  if ((e.style & WS_CAPTION) == WS_CAPTION) {
    RECT bar{r.left, r.top, r.right, r.top + kCaptionHeight};
    screen.FillSolidRect(bar, kCaptionColour);
    const gfx::Font& previous = screen.SelectFont(gfx::GetFont(gfx::FontId::kDialogBold));
    screen.SetBkMode(TRANSPARENT);
    screen.SetTextColor(kCaptionTextColour);
    bar.left += kCaptionTextIndent;
    // The close box is relative to the window's corner, and an empty one means there is none;
    // otherwise the title ends where the box begins.
    const RECT box = CloseBoxRect(e.style, e.exStyle, w);
    if (box.right > box.left) bar.right = at.x + box.left;
    screen.DrawText(e.title, bar, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    screen.SelectFont(previous);
    if (box.right > box.left) DrawCloseBox(screen, RECT{at.x + box.left, at.y + box.top,
                                                        at.x + box.right, at.y + box.bottom});
    r.top += kCaptionHeight;
  }
  if (!e.parent && e.menu) {
    const RECT bar{r.left, r.top, r.right, r.top + kMenuBarHeight};
    // The stored picture covers the whole window, non-client parts included, so the strip is
    // copied from window coordinates. Until the bar has been drawn, a flat one stands in.
    if (e.menuBarDrawn && e.shown) {
      screen.BitBlt(bar.left, bar.top, bar.right - bar.left, kMenuBarHeight, *e.shown,
                    bar.left - at.x, bar.top - at.y);
    } else {
      screen.FillSolidRect(bar, kMenuBarColour);
    }
    r.top += kMenuBarHeight;
  }
  if (e.exStyle & WS_EX_CLIENTEDGE) screen.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
}

bool IsGroupBox(const WindowEntry& e) {
  return e.cls && e.cls->name == WC_BUTTON && (e.style & BS_TYPEMASK) == BS_GROUPBOX;
}

// Lock held. Draws a window and its children (bottom of the z-order first) within `clip`.
void DrawWindow(gfx::Canvas& screen, const WindowEntry& e, POINT parentClient, const RECT& clip) {
  if (!(e.style & WS_VISIBLE) || (e.style & WS_MINIMIZE)) return;
  const POINT at{parentClient.x + e.rect.left, parentClient.y + e.rect.top};
  const RECT windowOnScreen{at.x, at.y, at.x + (e.rect.right - e.rect.left),
                            at.y + (e.rect.bottom - e.rect.top)};
  // The part of the window inside clip: a window from x 600 to 700 in a clip 640 wide keeps 600 to
  // 640. When nothing is left the children are skipped too, as they are clipped to this same area.
  RECT own{std::max(clip.left, windowOnScreen.left), std::max(clip.top, windowOnScreen.top),
           std::min(clip.right, windowOnScreen.right),
           std::min(clip.bottom, windowOnScreen.bottom)};
  if (own.right <= own.left || own.bottom <= own.top) return;
  screen.SetClipRect(own);
  DrawNonClient(screen, e, at);
  // The menu condition has to agree with the one in DrawNonClient, or the client picture would be
  // shifted against the drawn frame.
  const RECT in = NonClientInsets(e.style, e.exStyle, !e.parent && e.menu != nullptr);
  const RECT client{at.x + in.left, at.y + in.top, windowOnScreen.right - in.right,
                    windowOnScreen.bottom - in.bottom};
  RECT inner{std::max(own.left, client.left), std::max(own.top, client.top),
             std::min(own.right, client.right), std::min(own.bottom, client.bottom)};
  if (inner.right <= inner.left || inner.bottom <= inner.top) return;
  // The clip is not restored on return: each DrawWindow call sets its own before it draws.
  screen.SetClipRect(inner);
  if (e.shown) {
    screen.BitBlt(client.left, client.top, client.right - client.left,
                  client.bottom - client.top, *e.shown, in.left, in.top);
  }
  // A group box paints only its frame and title and leaves what lies inside it to the controls
  // it frames: it goes under its siblings wherever it stands among them.
  for (const bool groupBoxes : {true, false})
    for (auto it = e.children.rbegin(); it != e.children.rend(); ++it)
      if (const WindowEntry* child = Find(*it); child && IsGroupBox(*child) == groupBoxes)
        DrawWindow(screen, *child, POINT{client.left, client.top}, inner);
}

}  // namespace

void SetOverlaySource(std::shared_ptr<OverlaySource> source) {
  // Declared outside the lock's scope so that, if this is the old source's last owner, its
  // destructor runs after the mutex is free.
  std::shared_ptr<OverlaySource> previous;
  {
    std::unique_lock<std::shared_mutex> alone(g_overlayMutex);
    previous = std::exchange(g_overlay, std::move(source));
  }
}

void SetCaptureSettle(std::shared_ptr<CaptureSettle> settle) {
  std::lock_guard<std::mutex> guard(g_settleMutex);
  g_settle = std::move(settle);
}

void AwaitRequestedRedraw() {
  // The shared copy keeps the object alive through the wait, and waiting outside the lock leaves
  // SetCaptureSettle free to run.
  std::shared_ptr<CaptureSettle> settle;
  {
    std::lock_guard<std::mutex> guard(g_settleMutex);
    settle = g_settle;
  }
  if (settle) settle->AwaitRequestedRedraw();
}

void ComposeWindowsInto(gfx::Surface& screen) {
  screen.Fill(kDesktopColour);
  gfx::Canvas canvas(screen);
  plat::WaitLock lock;
  const State& s = S();
  const RECT all{0, 0, kScreenWidth, kScreenHeight};
  for (auto it = s.topLevel.rbegin(); it != s.topLevel.rend(); ++it)
    if (const WindowEntry* e = Find(*it)) DrawWindow(canvas, *e, POINT{0, 0}, all);
}

std::unique_ptr<gfx::Surface> ComposeWindows() {
  auto screen = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  ComposeWindowsInto(*screen);
  return screen;
}

void ComposeScreenInto(gfx::Surface& screen, gfx::Surface& overlay) {
  ComposeWindowsInto(screen);
  {
    std::shared_lock<std::shared_mutex> copying(g_overlayMutex);
    if (!g_overlay || !g_overlay->CopyOverlay(overlay)) return;
  }
  // The smallest size bounds the loops, so a surface of another size is not read or written past
  // its edge.
  const int rows = std::min({screen.Height(), overlay.Height(), kScreenHeight});
  const int columns = std::min({screen.Width(), overlay.Width(), kScreenWidth});
  for (int y = 0; y < rows; ++y) {
    uint8_t* p = screen.PixelAddress(0, y);
    const uint8_t* o = overlay.PixelAddress(0, y);
    for (int x = 0; x < columns; ++x, p += 3, o += 3) {
      // All three bytes have to match: 9, 9, 10 takes the overlay's pixel, while 9, 9, 11 keeps
      // the window's.
      if (p[0] == GetBValue(kOverlayKey) && p[1] == GetGValue(kOverlayKey) &&
          p[2] == GetRValue(kOverlayKey)) {
        p[0] = o[0];
        p[1] = o[1];
        p[2] = o[2];
      }
    }
  }
}

std::unique_ptr<gfx::Surface> ComposeScreen() {
  auto screen = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  auto overlay = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  ComposeScreenInto(*screen, *overlay);
  return screen;
}

}  // namespace ui
