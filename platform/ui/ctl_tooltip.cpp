// Tooltips: a small pop-up beside the pointer naming the tool under it. The tool's window relays
// its mouse messages (TTM_RELAYEVENT); resting on a tool for the initial delay shows its text
// (asked from the tool's window with TTN_NEEDTEXT when it is a call-back), a press or leaving
// the tool hides it, and it goes by itself after the auto-pop delay.
#include <algorithm>
#include <cstring>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"

namespace ui {

using namespace detail;

namespace {

// Tracks which registered tool the pointer is on and shows one pop-up window for it, driven by two
// timers. Relayed moves go through ToolAt; a change of tool hides the tip and starts the show
// timer, whose expiry calls Show, which fetches the text, places the window and starts the pop
// timer. Hide stops both timers but leaves current alone, so a tip that has gone does not come
// back until the pointer moves to another tool or off and on again.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr int kTipPadding = 3;
constexpr int kBelowPointer = 20;
constexpr size_t kMaxTipText = 79;

struct Tool {
  UINT flags = 0;
  HWND hwnd;
  UINT_PTR id = 0;
  RECT rect{};
  bool callback = false;
  std::string text;
  LPARAM lParam = 0;
};

// current is an index into tools, so it has to be reset whenever entries are removed.
struct TipState {
  std::vector<Tool> tools;
  bool active = true;
  int current = -1;  // the tool under the pointer
  UINT initialMs = kToolTipInitialMs;
  UINT autoPopMs = kToolTipAutoPopMs;
};
ControlTable<TipState> g_tips;

// The window and the id together identify a tool; neither is enough alone.
bool Same(const Tool& t, const TOOLINFO& ti) { return t.hwnd == ti.hwnd && t.id == ti.uId; }

// The tool a relayed mouse message lies on, or -1.
int ToolAt(const TipState& s, const MSG& m) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    // Here the id is itself a window handle and the tool is that whole window, so its rectangle is
    // not looked at. Other tools are a rectangle in the client coordinates of hwnd, right and
    // bottom edges excluded. The first match in the list wins.
    if (t.flags & TTF_IDISHWND) {
      if (HWND(static_cast<uint32_t>(t.id)) == m.hwnd) return static_cast<int>(i);
      continue;
    }
    const POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    if (t.hwnd == m.hwnd && p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top &&
        p.y < t.rect.bottom)
      return static_cast<int>(i);
  }
  return -1;
}

void Hide(HWND h) {
  // Stopping the show timer as well keeps a tip still waiting to appear from popping up after a
  // press.
  KillTimer(h, kShowTimer);
  KillTimer(h, kPopTimer);
  if (IsWindowVisible(h)) ShowWindow(h, SW_HIDE);
}

std::string TextOf(HWND h, const Tool& t) {
  if (!t.callback) return t.text;
  NMTTDISPINFO info;
  info.hdr.hwndFrom = h;
  info.hdr.idFrom = t.id;
  info.hdr.code = TTN_NEEDTEXT;
  info.lParam = t.lParam;
  SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
  // The answering window may have filled the buffer completely, so the end is forced before it is
  // read as a string.
  info.szText[sizeof info.szText - 1] = '\0';
  // A pointer set by the tool's window wins over the buffer. The text is copied at once, as info
  // ends with this function.
  const char* text = info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK ? info.lpszText : info.szText;
  return std::string(text).substr(0, kMaxTipText);
}

void Show(HWND h, TipState& s) {
  if (s.current < 0 || !s.active) return;
  const std::string text = TextOf(h, s.tools[static_cast<size_t>(s.current)]);
  if (text.empty()) return;
  const gfx::Font& f = gfx::GetFont(gfx::FontId::kDialog);
  int width = 2 * kTipPadding;
  // Each '&' counts here because the tip is drawn with DT_NOPREFIX.
  for (char c : text) width += f.Advance(static_cast<uint8_t>(c));
  const int height = f.height + 2 * kTipPadding;
  POINT at{};
  GetCursorPos(&at);
  const int x = std::clamp<int>(at.x, 0, std::max(0, kScreenWidth - width));
  int y = at.y + kBelowPointer;
  // When the tip would cross the bottom of the screen it goes above the pointer. On a screen 600
  // high, a pointer at 590 and a tip of 20 give 610 + 20 > 600, so y becomes 570.
  if (y + height > kScreenHeight) y = std::max(0, static_cast<int>(at.y) - height);
  DefWindowProc(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // SWP_NOACTIVATE leaves the active window as it is while the tip appears.
  SetWindowPos(h, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(h, nullptr, TRUE);
  SetTimer(h, kPopTimer, s.autoPopMs, nullptr);
}

}  // namespace

LRESULT ToolTipProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_tips, h, msg, wParam, lParam, &common)) return common;
  TipState* s = g_tips.Get(h);
  switch (msg) {
    case WM_NCHITTEST:
      // Lets mouse messages pass to the window underneath, even where the tip covers it.
      return HTTRANSPARENT;
    case WM_PAINT:
      PaintControl(h, [h](HDC dc, const RECT& r) {
        dc->FillSolidRect(r, GetSysColor(COLOR_INFOBK));
        dc->FrameRect(r, gfx::Brush::Solid(GetSysColor(COLOR_INFOTEXT)));
        dc->SetTextColor(GetSysColor(COLOR_INFOTEXT));
        dc->SetBkMode(TRANSPARENT);
        RECT text{r.left + kTipPadding, r.top, r.right, r.bottom};
        dc->DrawText(GetWindowTextString(h), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      });
      return 0;
    case WM_TIMER:
      if (!s) return 0;
      // Window timers repeat until killed, and both of these should fire once.
      KillTimer(h, wParam);
      if (wParam == kShowTimer) Show(h, *s);
      if (wParam == kPopTimer) Hide(h);
      return 0;
    case TTM_ACTIVATE:
      if (s) s->active = wParam != 0;
      if (!wParam) Hide(h);
      return 0;
    case TTM_SETDELAYTIME:
      if (s && lParam >= 0) {
        if (wParam == TTDT_INITIAL) s->initialMs = static_cast<UINT>(lParam);
        if (wParam == TTDT_AUTOPOP) s->autoPopMs = static_cast<UINT>(lParam);
      }
      return 0;
    case TTM_ADDTOOL:
    case TTM_UPDATETIPTEXT: {
      const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
      if (!s || !ti || !IsWindow(ti->hwnd)) return FALSE;
      auto it = std::find_if(s->tools.begin(), s->tools.end(), [&](const Tool& t) { return Same(t, *ti); });
      if (msg == TTM_UPDATETIPTEXT && it == s->tools.end()) return FALSE;
      // Both messages rebuild the whole entry, so an update also replaces flags, rectangle and
      // lParam. Adding a tool that is already listed overwrites it instead of making a duplicate.
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.callback = ti->lpszText == LPSTR_TEXTCALLBACK;
      if (!t.callback && ti->lpszText) t.text = std::string(ti->lpszText).substr(0, kMaxTipText);
      t.lParam = ti->lParam;
      if (it == s->tools.end()) {
        s->tools.push_back(t);
      } else {
        *it = t;
      }
      return TRUE;
    }
    case TTM_DELTOOL: {
      const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
      if (!s || !ti) return 0;
      std::erase_if(s->tools, [&](const Tool& t) { return Same(t, *ti); });
      // Removal shifts the later indexes, so the old one could name a different tool.
      s->current = -1;
      Hide(h);
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return s ? static_cast<LRESULT>(s->tools.size()) : 0;
    case TTM_POP:
      Hide(h);
      return 0;
    case TTM_RELAYEVENT: {
      const auto* m = reinterpret_cast<const MSG*>(lParam);
      if (!s || !m) return 0;
      if (m->message == WM_MOUSEMOVE) {
        const int tool = ToolAt(*s, *m);
        // Moves within one tool change nothing, so the delay counts from entering it.
        if (tool != s->current) {
          Hide(h);
          s->current = tool;
          if (tool >= 0 && s->active) SetTimer(h, kShowTimer, s->initialMs, nullptr);
        }
      } else if (m->message >= WM_LBUTTONDOWN && m->message <= WM_MOUSELAST) {
        // The range of messages also takes in button releases and the wheel.
        Hide(h);  // a press puts the tip away until the pointer moves to another tool
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
