/*
 * Lays out, paints and answers message boxes drawn by the program itself. Layout measures the
 * text, stores the box's geometry in a map keyed by window handle and resizes the window; Handle
 * then looks that entry up for each message, paints from it or ends the modal loop with the chosen
 * button's id. Layout must therefore run before Handle or ButtonScreenRect can do anything for a
 * box, and Forget drops the entry. A mutex guards the map, and it is released before any window or
 * drawing call.
 */
#include "platform/ui/drawn_message_box.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace ui {

namespace {
constexpr int kDrawnMessageBoxMargin = 12;
constexpr int kDrawnMessageBoxButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kMaxTextWidth = 360;
constexpr int kFrameAndCaption = 2 * 2 + 18;  // dialog frame both sides, caption
constexpr UINT kReturnKey = 0x0D;
constexpr UINT kEscapeKey = 0x1B;

std::atomic<bool> g_on{false};

// The rectangles run parallel to Buttons(type): index i in one is the same button as index i in
// the other, so type must not change without a new layout.
struct BoxData {
  std::string text;
  UINT type = 0;
  RECT textRect{};
  std::vector<RECT> buttons;  // client coordinates
};
std::mutex g_drawnMessageBoxMutex;
std::map<uint32_t, BoxData> g_boxes;

const char* Label(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    case IDTRYAGAIN: return "&Try Again";
    case IDCONTINUE: return "&Continue";
  }
  return "?";
}

// The default button's number sits in bits 8 to 11: MB_YESNO with MB_DEFBUTTON2 (0x100) gives
// index 1, which is No. An index past the last button falls back to the first.
int DefaultOf(UINT type) {
  const std::vector<int> b = drawn_box::Buttons(type);
  const size_t def = (type & MB_DEFMASK) >> 8;
  return def < b.size() ? b[def] : b.front();
}
}  // namespace

void SetDrawnMessageBoxes(bool on) { g_on = on; }
bool DrawnMessageBoxes() { return g_on; }

namespace drawn_box {

// Types outside 1 to 6 get a lone OK, so the list is never empty; DefaultOf relies on that when it
// calls front().
std::vector<int> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case 1: return {IDOK, IDCANCEL};
    case 2: return {IDABORT, IDRETRY, IDIGNORE};
    case 3: return {IDYES, IDNO, IDCANCEL};
    case 4: return {IDYES, IDNO};
    case 5: return {IDRETRY, IDCANCEL};
    case 6: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
  }
  return {IDOK};
}

void Layout(HWND box, const std::string& text, UINT type) {
  // A canvas needs a surface, but DT_CALCRECT only measures, so one pixel is enough. Afterwards
  // t.right and t.bottom hold the size of the wrapped text.
  auto scratch = gfx::Surface::Create(1, 1);
  gfx::Canvas c(*scratch);
  c.SelectFont(gfx::GetFont(gfx::FontId::kDialog));
  RECT t{0, 0, kMaxTextWidth, 0};
  c.DrawText(text, t, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  const std::vector<int> ids = Buttons(type);
  // Three buttons take 3 * 75 + 2 * 6 = 237 pixels. With short text that row sets the client
  // width: 237 + 2 * 12 = 261.
  const int buttonsWidth = static_cast<int>(ids.size()) * kDrawnMessageBoxButtonWidth +
                           (static_cast<int>(ids.size()) - 1) * kButtonGap;
  const int clientW = std::max<int>(t.right, buttonsWidth) + 2 * kDrawnMessageBoxMargin;
  const int clientH = kDrawnMessageBoxMargin + t.bottom + kDrawnMessageBoxMargin + kButtonHeight +
                      kDrawnMessageBoxMargin;
  BoxData d;
  d.text = text;
  d.type = type;
  d.textRect = RECT{kDrawnMessageBoxMargin, kDrawnMessageBoxMargin,
                    clientW - kDrawnMessageBoxMargin, kDrawnMessageBoxMargin + t.bottom};
  int x = (clientW - buttonsWidth) / 2;
  const int y = clientH - kDrawnMessageBoxMargin - kButtonHeight;
  for (size_t i = 0; i < ids.size(); ++i, x += kDrawnMessageBoxButtonWidth + kButtonGap)
    d.buttons.push_back(RECT{x, y, x + kDrawnMessageBoxButtonWidth, y + kButtonHeight});
  {
    // Stored before SetWindowPos, so that a message sent during the resize finds the box. The lock
    // ends with this block because Handle takes the same mutex, which is not recursive.
    std::lock_guard<std::mutex> guard(g_drawnMessageBoxMutex);
    g_boxes[box.value] = d;
  }
  const int w = clientW + 4;
  const int h = clientH + kFrameAndCaption;
  SetWindowPos(box, nullptr, (kScreenWidth - w) / 2, (kScreenHeight - h) / 2, w, h,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Handle(HWND box, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  BoxData d;
  {
    std::lock_guard<std::mutex> guard(g_drawnMessageBoxMutex);
    auto it = g_boxes.find(box.value);
    if (it == g_boxes.end()) return false;
    // Works on a copy, so the lock is not held while painting or ending the loop.
    d = it->second;
  }
  const std::vector<int> ids = Buttons(d.type);
  *result = 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(box, &ps)) {
        RECT client{};
        GetClientRect(box, &client);
        dc->FillSolidRect(client, dc->Frame3d().face);
        dc->SelectFont(gfx::GetFont(gfx::FontId::kDialog));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(0, 0, 0));
        RECT t = d.textRect;
        dc->DrawText(d.text, t, DT_WORDBREAK | DT_NOPREFIX);
        const int def = DefaultOf(d.type);
        for (size_t i = 0; i < ids.size(); ++i) {
          RECT b = d.buttons[i];
          // The default button gets a one-pixel black ring, and its raised edge is drawn one pixel
          // further in to leave the ring visible.
          if (ids[i] == def) {
            dc->FrameRect(b, gfx::Brush::Solid(RGB(0, 0, 0)));
            b = RECT{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
          }
          dc->DrawEdge(b, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
          dc->DrawText(Label(ids[i]), b, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
      }
      EndPaint(box, &ps);
      return true;
    }
    case WM_LBUTTONUP: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (size_t i = 0; i < ids.size(); ++i) {
        const RECT& b = d.buttons[i];
        // Right and bottom are exclusive. A click that hits no button still counts as handled but
        // leaves the box open.
        if (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom) {
          EndModalLoop(box, ids[i]);
          return true;
        }
      }
      return true;
    }
    case WM_KEYDOWN:
      if (wParam == kReturnKey) {
        // Enter answers with the default button. Escape works only where the box has a Cancel
        // button; with Yes and No alone, or a lone OK, the key is swallowed and the box stays.
        EndModalLoop(box, DefaultOf(d.type));
      } else if (wParam == kEscapeKey &&
                 std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end()) {
        EndModalLoop(box, IDCANCEL);
      }
      return true;
  }
  return false;
}

bool ButtonScreenRect(HWND box, int answer, RECT* out) {
  RECT b{};
  {
    std::lock_guard<std::mutex> guard(g_drawnMessageBoxMutex);
    auto it = g_boxes.find(box.value);
    if (it == g_boxes.end()) return false;
    const std::vector<int> ids = Buttons(it->second.type);
    auto pos = std::find(ids.begin(), ids.end(), answer);
    if (pos == ids.end()) return false;
    b = it->second.buttons[static_cast<size_t>(pos - ids.begin())];
  }
  // The stored rectangles are in client coordinates, so they are shifted by the screen position of
  // the client area's corner.
  POINT corner{0, 0};
  ClientToScreen(box, &corner);
  *out = RECT{b.left + corner.x, b.top + corner.y, b.right + corner.x, b.bottom + corner.y};
  return true;
}

// Without this the entry would outlive its window, and a later window with the same handle value
// would be taken for this box. Erasing an unknown box does nothing.
void Forget(HWND box) {
  std::lock_guard<std::mutex> guard(g_drawnMessageBoxMutex);
  g_boxes.erase(box.value);
}

}  // namespace drawn_box
}  // namespace ui
