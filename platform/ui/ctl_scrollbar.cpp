// Scroll bar controls: arrows at both ends, a track and a thumb sized by the page. They never
// move themselves: they tell the parent (WM_HSCROLL or WM_VSCROLL with the control in lParam)
// what was asked for, a line, a page, a thumb drag, and the parent sets the new position.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"

namespace ui {

using namespace detail;

namespace {

// Turns mouse, wheel and key input on a scroll bar into requests to its parent, and stores the
// range, page and position that the SBM_* messages set. Painting, hit testing and dragging all
// take their numbers from Measure, so what is drawn and what can be clicked agree. Input changes
// only the drag state, never nPos; the thumb moves once the parent answers with SBM_SETPOS or
// SBM_SETSCROLLINFO. The functions at the end are thin wrappers that send those messages, and they
// serve SB_CTL only.
constexpr int kMinThumb = 8;

constexpr int kDefaultMax = 100;

// While dragging is set, info.nTrackPos follows the pointer and info.nPos stays where the parent
// last put it. The setters keep nMin <= nPos <= MaxPos.
struct ScrollState {
  ScrollState() { info.nMax = kDefaultMax; }
  SCROLLINFO info;
  bool dragging = false;
  int dragOffset = 0;  // from the thumb's start to the pointer
};
ControlTable<ScrollState> g_scrolls;

bool Vertical(HWND h) { return (Style(h) & SBS_VERT) != 0; }

// Lengths along the bar: the arrow size, the track, the thumb's start and length.
struct Geometry {
  int arrow, length, thumbStart, thumbLength;
};

// Works along one axis for both directions. A 200 by 16 horizontal bar has arrows of 16 and a
// track of 168. With range 0 to 100 and page 0, counted as 1, the thumb would be 168 * 1 / 101 = 1
// long and is raised to 8. That leaves room for 160 pixels of movement, so position 50 puts its
// start at 16 + 160 * 50 / 100 = 96.
Geometry Measure(HWND h, const SCROLLINFO& si) {
  const RECT r = ClientRect(h);
  const int along = Vertical(h) ? r.bottom : r.right;
  const int across = Vertical(h) ? r.right : r.bottom;
  Geometry g{};
  // On a bar too short for two square arrows, each arrow takes half and the track shrinks to
  // nothing.
  g.arrow = std::min(across, along / 2);
  g.length = std::max(0, along - 2 * g.arrow);
  // Computed in 64 bits, since a wide range such as one from a large negative minimum overflows
  // int.
  const int64_t span = int64_t{si.nMax} - si.nMin + 1;
  const int64_t page = si.nPage ? si.nPage : 1;
  g.thumbLength = span <= 0 ? g.length
                            : static_cast<int>(std::clamp<int64_t>(g.length * page / span, kMinThumb, g.length));
  const int64_t travel = std::max<int64_t>(1, span - page);
  const int64_t room = g.length - g.thumbLength;
  const int pos = si.nPos - si.nMin;
  g.thumbStart = g.arrow + static_cast<int>(room <= 0 ? 0 : std::clamp<int64_t>(room * pos / travel, 0, room));
  return g;
}

// The last position at which a full page still fits: range 0 to 100 with page 25 ends at 76. A
// page of 0 or 1 leaves nMax reachable, and the result never falls below nMin, which the clamp in
// the setters relies on.
int MaxPos(const SCROLLINFO& si) {
  return std::max(si.nMin, si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0));
}

// Only the low 16 bits of pos fit in wParam. For a larger range the parent can ask for
// SIF_TRACKPOS during a drag.
void Tell(HWND h, WORD code, int pos = 0) {
  HWND parent = GetParent(h);
  if (!parent) return;
  SendMessage(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL,
              MAKEWPARAM(code, static_cast<WORD>(pos)), HwndToLParam(h));
}

void PaintScroll(HWND h, HDC dc, const RECT& client, const ScrollState& s) {
  const Geometry g = Measure(h, s.info);
  dc->FillRect(client, ControlBrush(h, dc, WM_CTLCOLORSCROLLBAR, COLOR_SCROLLBAR));
  // Maps a stretch along the bar to a rectangle across its full width, so one loop draws arrows
  // and thumb in both directions.
  auto band = [&](int from, int length) {
    return Vertical(h) ? RECT{client.left, from, client.right, from + length}
                       : RECT{from, client.top, from + length, client.bottom};
  };
  const int along = Vertical(h) ? client.bottom : client.right;
  for (RECT r : {band(0, g.arrow), band(along - g.arrow, g.arrow), band(g.thumbStart, g.thumbLength)}) {
    dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    dc->DrawEdge(r, EDGE_RAISED, BF_RECT);
  }
}

}  // namespace

LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_scrolls, h, msg, wParam, lParam, &common)) return common;
  ScrollState* s = g_scrolls.Get(h);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintScroll(h, dc, r, *s); });
      return 0;
    case WM_LBUTTONDOWN:
    // Double clicks count as presses, otherwise every second click of a quick series would be
    // lost.
    case WM_LBUTTONDBLCLK: {
      if (!s) return 0;
      const Geometry g = Measure(h, s->info);
      const int at = Vertical(h) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      const RECT r = ClientRect(h);
      const int along = Vertical(h) ? r.bottom : r.right;
      // The tests run from the ends inwards; whatever passes all four lies on the thumb.
      if (at < g.arrow) {
        Tell(h, SB_LINEUP);
      } else if (at >= along - g.arrow) {
        Tell(h, SB_LINEDOWN);
      } else if (at < g.thumbStart) {
        Tell(h, SB_PAGEUP);
      } else if (at >= g.thumbStart + g.thumbLength) {
        Tell(h, SB_PAGEDOWN);
      } else {
        s->dragging = true;
        // Keeping the grip point stops the thumb from jumping so that its start meets the pointer.
        s->dragOffset = at - g.thumbStart;
        s->info.nTrackPos = s->info.nPos;
        SetCapture(h);
        // Leaves before SB_ENDSCROLL, which for a drag is sent when the button goes up.
        return 0;
      }
      Tell(h, SB_ENDSCROLL);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s && s->dragging) {
        const Geometry g = Measure(h, s->info);
        const int at = (Vertical(h) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - s->dragOffset;
        const int room = std::max(1, g.length - g.thumbLength);
        const int64_t travel = MaxPos(s->info) - s->info.nMin;
        // The inverse of the thumbStart formula in Measure. With arrow 16, room 160 and travel
        // 100, a thumb start of 96 gives 80 * 100 / 160 = 50. Dragging past either end stays at
        // that end.
        s->info.nTrackPos = s->info.nMin + static_cast<int>(std::clamp<int64_t>(
                                               (int64_t{at} - g.arrow) * travel / room, 0, travel));
        Tell(h, SB_THUMBTRACK, s->info.nTrackPos);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s && s->dragging) {
        // Cleared before the capture is released, because ReleaseCapture itself brings on
        // WM_CAPTURECHANGED.
        s->dragging = false;
        ReleaseCapture();
        Tell(h, SB_THUMBPOSITION, s->info.nTrackPos);
        Tell(h, SB_ENDSCROLL);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Without this, a bar that lost the capture would go on treating plain pointer moves as a
      // drag.
      if (s) s->dragging = false;
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_UP:
        case VK_LEFT: Tell(h, SB_LINEUP); break;
        case VK_DOWN:
        case VK_RIGHT: Tell(h, SB_LINEDOWN); break;
        case VK_PRIOR: Tell(h, SB_PAGEUP); break;
        case VK_NEXT: Tell(h, SB_PAGEDOWN); break;
        case VK_HOME: Tell(h, SB_TOP); break;
        case VK_END: Tell(h, SB_BOTTOM); break;
        // Other keys leave here, so no SB_ENDSCROLL goes out without a request before it.
        default: return 0;
      }
      Tell(h, SB_ENDSCROLL);
      return 0;
    case WM_MOUSEWHEEL: {
      // A delta of 240 gives two line requests up, -120 one down. The division drops anything
      // short of a full notch, and then nothing is sent.
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      for (int i = 0; i < std::abs(notches); ++i) Tell(h, notches > 0 ? SB_LINEUP : SB_LINEDOWN);
      if (notches) Tell(h, SB_ENDSCROLL);
      return 0;
    }
    case SBM_SETPOS:
    case SBM_GETPOS:
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
    case SBM_GETRANGE:
    case SBM_SETSCROLLINFO:
    case SBM_GETSCROLLINFO: {
      if (!s) return 0;
      SCROLLINFO& si = s->info;
      const int oldPos = si.nPos;
      if (msg == SBM_GETPOS) return si.nPos;
      if (msg == SBM_GETRANGE) {
        if (auto* p = reinterpret_cast<int*>(wParam)) *p = si.nMin;
        if (auto* p = reinterpret_cast<int*>(lParam)) *p = si.nMax;
        return 0;
      }
      if (msg == SBM_GETSCROLLINFO) {
        auto* out = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!out) return FALSE;
        if (out->fMask & SIF_RANGE) {
          out->nMin = si.nMin;
          out->nMax = si.nMax;
        }
        if (out->fMask & SIF_PAGE) out->nPage = si.nPage;
        if (out->fMask & SIF_POS) out->nPos = si.nPos;
        // Outside a drag nTrackPos may be left over from an earlier one, so the current position
        // is given instead.
        if (out->fMask & SIF_TRACKPOS) out->nTrackPos = s->dragging ? si.nTrackPos : si.nPos;
        return TRUE;
      }
      if (msg == SBM_SETPOS) {
        si.nPos = static_cast<int>(static_cast<intptr_t>(wParam));
      } else if (msg == SBM_SETRANGE || msg == SBM_SETRANGEREDRAW) {
        si.nMin = static_cast<int>(static_cast<intptr_t>(wParam));
        // A maximum below the minimum is raised to it, giving a range of one position.
        si.nMax = std::max(si.nMin, static_cast<int>(lParam));
      } else {
        const auto* in = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!in) return si.nPos;
        if (in->fMask & SIF_RANGE) {
          si.nMin = in->nMin;
          si.nMax = std::max(in->nMin, in->nMax);
        }
        if (in->fMask & SIF_PAGE) si.nPage = in->nPage;
        if (in->fMask & SIF_POS) si.nPos = in->nPos;
      }
      // The page is limited first because MaxPos depends on it; the position is then pulled into
      // what remains. After a range change to 0 to 10 with page 4, a position of 50 becomes 7.
      si.nPage = std::min<UINT>(si.nPage, static_cast<UINT>(int64_t{si.nMax} - si.nMin + 1));
      si.nPos = std::clamp(si.nPos, si.nMin, MaxPos(si));
      InvalidateRect(h, nullptr, TRUE);
      // SBM_SETSCROLLINFO answers with the position after clamping, SBM_SETPOS with the one before
      // the change.
      return msg == SBM_SETSCROLLINFO ? si.nPos : msg == SBM_SETPOS ? oldPos : 0;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

// The redraw flag is ignored, since the control repaints after each change. A negative pos
// survives the trip through WPARAM because the receiver casts it back through intptr_t.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
  if (bar != SB_CTL) return 0;
  return static_cast<int>(SendMessage(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), TRUE));
}

int GetScrollPos(HWND hwnd, int bar) {
  return bar == SB_CTL ? static_cast<int>(SendMessage(hwnd, SBM_GETPOS, 0, 0)) : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL) {
  if (bar != SB_CTL) return FALSE;
  SendMessage(hwnd, SBM_SETRANGE, static_cast<WPARAM>(min), max);
  return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL) {
  if (bar != SB_CTL) return 0;
  return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(info)));
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (bar != SB_CTL) return FALSE;
  return static_cast<BOOL>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

}  // namespace ui
