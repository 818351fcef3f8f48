// Up-down (spin) controls: two arrows stepping a position within a range, wrapping with UDS_WRAP.
// Each step asks the parent first (UDN_DELTAPOS through WM_NOTIFY; non-zero refuses it), then
// moves, writes the number into the buddy with UDS_SETBUDDYINT, and tells the parent with
// WM_VSCROLL (WM_HSCROLL when horizontal). UDS_AUTOBUDDY takes the control made just before it.
#include <algorithm>
#include <string>

#include "platform/ui/control_kit.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"

namespace ui {

using namespace detail;

namespace {

struct UpDownState {
  int min = 0, max = 100, pos = 0;
  HWND buddy;
};
ControlTable<UpDownState> g_spins;

bool Horizontal(HWND h) { return (Style(h) & UDS_HORZ) != 0; }

void ShowInBuddy(HWND h, const UpDownState& s) {
  if (!(Style(h) & UDS_SETBUDDYINT) || !IsWindow(s.buddy)) return;
  SetWindowText(s.buddy, std::to_string(s.pos).c_str());
}

// One step up (+1) or down (-1), toward the maximum for up.
void Step(HWND h, UpDownState& s, int delta) {
  NMUPDOWN n;
  n.hdr.hwndFrom = h;
  n.hdr.idFrom = static_cast<UINT_PTR>(Id(h));
  n.hdr.code = UDN_DELTAPOS;
  n.iPos = s.pos;
  n.iDelta = delta;
  HWND parent = GetParent(h);
  if (parent && SendMessage(parent, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n))) return;
  const int lo = std::min(s.min, s.max), hi = std::max(s.min, s.max);
  // A reversed range (min above max) steps the other way, as the original's default range does.
  int next = s.pos + (s.min <= s.max ? n.iDelta : -n.iDelta);
  if (next > hi) next = (Style(h) & UDS_WRAP) ? lo : hi;
  if (next < lo) next = (Style(h) & UDS_WRAP) ? hi : lo;
  s.pos = next;
  ShowInBuddy(h, s);
  if (parent)
    SendMessage(parent, Horizontal(h) ? WM_HSCROLL : WM_VSCROLL,
                MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s.pos)), HwndToLParam(h));
}

void PaintSpin(HWND h, HDC dc, const RECT& client) {
  dc->FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  const bool horz = Horizontal(h);
  const RECT first = horz ? RECT{client.left, client.top, client.right / 2, client.bottom}
                          : RECT{client.left, client.top, client.right, client.bottom / 2};
  const RECT second = horz ? RECT{client.right / 2, client.top, client.right, client.bottom}
                           : RECT{client.left, client.bottom / 2, client.right, client.bottom};
  const COLORREF ink = GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int half = 0; half < 2; ++half) {
    RECT r = half ? second : first;
    dc->DrawEdge(r, EDGE_RAISED, BF_RECT);
    const LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int k = 0; k < 3; ++k) {
      // Up (or left) on the first half, down (or right) on the second.
      const int row = half ? 2 - k : k;
      if (horz) {
        dc->FillSolidRect(RECT{cx - 1 + (half ? -k : k), cy - row, cx + (half ? -k : k), cy + row + 1}, ink);
      } else {
        dc->FillSolidRect(RECT{cx - row, cy - 1 + k, cx + row + 1, cy + k}, ink);
      }
    }
  }
}

}  // namespace

LRESULT UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_spins, h, msg, wParam, lParam, &common)) return common;
  UpDownState* s = g_spins.Get(h);
  switch (msg) {
    case WM_CREATE:
      if (s && (Style(h) & UDS_AUTOBUDDY)) {
        const std::vector<HWND> siblings = ChildrenInOrder(GetParent(h));
        const auto it = std::find(siblings.begin(), siblings.end(), h);
        if (it != siblings.begin() && it != siblings.end()) s->buddy = *(it - 1);
      }
      return 0;
    case WM_PAINT:
      PaintControl(h, [h](HDC dc, const RECT& r) { PaintSpin(h, dc, r); });
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!s) return 0;
      const RECT r = ClientRect(h);
      const bool first = Horizontal(h) ? GET_X_LPARAM(lParam) < r.right / 2
                                       : GET_Y_LPARAM(lParam) < r.bottom / 2;
      // Up (the top arrow) and right step toward the maximum.
      Step(h, *s, Horizontal(h) ? (first ? -1 : 1) : (first ? 1 : -1));
      return 0;
    }
    case WM_KEYDOWN:
      if (s && (wParam == VK_UP || wParam == VK_DOWN)) Step(h, *s, wParam == VK_UP ? 1 : -1);
      return 0;
    case UDM_SETBUDDY: {
      if (!s) return 0;
      const HWND previous = s->buddy;
      s->buddy = HWND(static_cast<uint32_t>(wParam));
      ShowInBuddy(h, *s);
      return static_cast<LRESULT>(previous.value);
    }
    case UDM_GETBUDDY:
      return s ? static_cast<LRESULT>(s->buddy.value) : 0;
    case UDM_SETRANGE32:
      if (s) {
        s->min = static_cast<int>(static_cast<intptr_t>(wParam));
        s->max = static_cast<int>(lParam);
        s->pos = std::clamp(s->pos, std::min(s->min, s->max), std::max(s->min, s->max));
      }
      return 0;
    case UDM_GETRANGE32:
      if (s) {
        if (auto* p = reinterpret_cast<int*>(wParam)) *p = s->min;
        if (auto* p = reinterpret_cast<int*>(lParam)) *p = s->max;
      }
      return 0;
    case UDM_SETPOS32: {
      if (!s) return 0;
      const int previous = s->pos;
      s->pos = std::clamp(static_cast<int>(lParam), std::min(s->min, s->max), std::max(s->min, s->max));
      ShowInBuddy(h, *s);
      return previous;
    }
    case UDM_GETPOS32:
      if (auto* error = reinterpret_cast<BOOL*>(lParam)) *error = FALSE;
      return s ? s->pos : 0;
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
