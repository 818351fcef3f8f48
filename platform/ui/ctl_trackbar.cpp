// Sliders (track bars): a thumb on a channel between a minimum and a maximum (the minimum at the
// left, or at the top of a vertical one). They move themselves, by a line for the arrow keys, a
// page for a click on the channel or Page Up/Down, or by dragging the thumb, and tell the parent
// with WM_HSCROLL or WM_VSCROLL (TB_* codes, the control in lParam).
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

// Holds a slider's range, position and step sizes, and changes the position itself in answer to
// keys, clicks and drags. ThumbCentre turns a position into a pixel and PosAt a pixel into a
// position, both over the same channel. User input ends in MoveTo, which clamps, repaints and
// tells the parent, while the TBM_* setters change the state and repaint without telling it.
constexpr int kThumbLength = 10;
// Half a thumb and 2 pixels more, so the thumb stays inside the window at both ends.
constexpr int kChannelMargin = kThumbLength / 2 + 2;
constexpr int kDefaultPage = 20;  // a fifth of the default range

// min <= max and min <= pos <= max hold after each change; MoveTo and the setters restore them.
struct TrackState {
  int min = 0, max = 100, pos = 0;
  int page = kDefaultPage;
  int line = 1;
  bool dragging = false;
};
ControlTable<TrackState> g_tracks;

bool CtlTrackbarVertical(HWND h) { return (Style(h) & TBS_VERT) != 0; }

// At least 1, because PosAt divides by it.
int ChannelLength(HWND h) {
  const RECT r = ClientRect(h);
  return std::max(
      1, static_cast<int>(CtlTrackbarVertical(h) ? r.bottom : r.right) - 2 * kChannelMargin);
}

// The span counts as at least 1, so a range with min equal to max does not divide by zero. In a
// control 114 long the channel is 114 - 2 * 7 = 100, and position 50 of 0 to 100 lies at 7 + 50 =
// 57.
int ThumbCentre(HWND h, const TrackState& s) {
  const int64_t span = std::max(1, s.max - s.min);
  return kChannelMargin + static_cast<int>(int64_t{ChannelLength(h)} * (s.pos - s.min) / span);
}

// Adding half the channel length rounds to the nearest position. With a channel of 100 and range 0
// to 10, pixel 53 is 46 along and gives (460 + 50) / 100 = 5, while 44 along gives 4. Points
// beyond the ends give min or max.
int PosAt(HWND h, const TrackState& s, int at) {
  const int64_t span = s.max - s.min;
  const int64_t along = std::clamp(at - kChannelMargin, 0, ChannelLength(h));
  return s.min + static_cast<int>((along * span + ChannelLength(h) / 2) / ChannelLength(h));
}

// The position is stored before the message goes out, so a parent that asks for TBM_GETPOS gets
// the new one. wParam carries only its low 16 bits. The message is sent even when the position
// stays the same, which the end-of-move codes depend on.
void MoveTo(HWND h, TrackState& s, int pos, WORD code) {
  s.pos = std::clamp(pos, s.min, s.max);
  InvalidateRect(h, nullptr, TRUE);
  if (HWND parent = GetParent(h))
    SendMessage(parent, CtlTrackbarVertical(h) ? WM_VSCROLL : WM_HSCROLL,
                MAKEWPARAM(code, static_cast<WORD>(s.pos)), HwndToLParam(h));
}

void PaintTrack(HWND h, HDC dc, const RECT& client, const TrackState& s) {
  dc->FillRect(client, ControlBrush(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE));
  const int mid = (CtlTrackbarVertical(h) ? client.right : client.bottom) / 2;
  const int centre = ThumbCentre(h, s);
  RECT channel = CtlTrackbarVertical(h)
                     ? RECT{mid - 2, kChannelMargin, mid + 2, kChannelMargin + ChannelLength(h)}
                     : RECT{kChannelMargin, mid - 2, kChannelMargin + ChannelLength(h), mid + 2};
  dc->DrawEdge(channel, EDGE_SUNKEN, BF_RECT);
  RECT thumb = CtlTrackbarVertical(h) ? RECT{client.left + 2, centre - kThumbLength / 2,
                                             client.right - 2, centre + kThumbLength / 2}
                                      : RECT{centre - kThumbLength / 2, client.top + 2,
                                             centre + kThumbLength / 2, client.bottom - 2};
  dc->FillSolidRect(thumb, GetSysColor(COLOR_BTNFACE));
  dc->DrawEdge(thumb, EDGE_RAISED, BF_RECT);
}

}  // namespace

LRESULT TrackBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_tracks, h, msg, wParam, lParam, &common)) return common;
  TrackState* s = g_tracks.Get(h);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintTrack(h, dc, r, *s); });
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!s) return 0;
      if (GetWindowLongPtr(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
      const int at = CtlTrackbarVertical(h) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      const int centre = ThumbCentre(h, *s);
      // A press within 5 pixels of the centre takes hold of the thumb and sends nothing yet. No
      // grip offset is kept, so the first move brings the centre to the pointer.
      if (std::abs(at - centre) <= kThumbLength / 2) {
        s->dragging = true;
        SetCapture(h);
      } else if (at < centre) {
        MoveTo(h, *s, s->pos - s->page, TB_PAGEUP);
      } else {
        MoveTo(h, *s, s->pos + s->page, TB_PAGEDOWN);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s && s->dragging)
        MoveTo(h, *s,
               PosAt(h, *s, CtlTrackbarVertical(h) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)),
               TB_THUMBTRACK);
      return 0;
    case WM_LBUTTONUP:
      if (s && s->dragging) {
        // Cleared first, since ReleaseCapture brings on WM_CAPTURECHANGED. The two calls below
        // pass the current position and serve only to send their codes.
        s->dragging = false;
        ReleaseCapture();
        MoveTo(h, *s, s->pos, TB_THUMBPOSITION);
        MoveTo(h, *s, s->pos, TB_ENDTRACK);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (s) s->dragging = false;
      return 0;
    case WM_KEYDOWN:
      if (!s) return 0;
      switch (wParam) {
        case VK_LEFT:
        case VK_UP: MoveTo(h, *s, s->pos - s->line, TB_LINEUP); break;
        case VK_RIGHT:
        case VK_DOWN: MoveTo(h, *s, s->pos + s->line, TB_LINEDOWN); break;
        case VK_PRIOR: MoveTo(h, *s, s->pos - s->page, TB_PAGEUP); break;
        case VK_NEXT: MoveTo(h, *s, s->pos + s->page, TB_PAGEDOWN); break;
        case VK_HOME: MoveTo(h, *s, s->min, TB_TOP); break;
        case VK_END: MoveTo(h, *s, s->max, TB_BOTTOM); break;
        // Keys that do not move the thumb skip the TB_ENDTRACK below.
        default: return 0;
      }
      MoveTo(h, *s, s->pos, TB_ENDTRACK);
      return 0;
    case TBM_GETPOS:
      return s ? s->pos : 0;
    case TBM_GETRANGEMIN:
      return s ? s->min : 0;
    case TBM_GETRANGEMAX:
      return s ? s->max : 0;
    case TBM_GETPAGESIZE:
      return s ? s->page : 0;
    case TBM_GETLINESIZE:
      return s ? s->line : 0;
    case TBM_SETPOS:
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
    case TBM_SETPAGESIZE:
    case TBM_SETLINESIZE: {
      if (!s) return 0;
      int previous = 0;
      if (msg == TBM_SETPOS) s->pos = static_cast<int>(lParam);
      if (msg == TBM_SETRANGE) {
        // Each half is a signed 16-bit number, so the low word 0xFFF6 means -10.
        s->min = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        s->max = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
      }
      if (msg == TBM_SETRANGEMIN) s->min = static_cast<int>(lParam);
      if (msg == TBM_SETRANGEMAX) s->max = static_cast<int>(lParam);
      // Only the page and line setters answer with the old value; the others return 0.
      if (msg == TBM_SETPAGESIZE) previous = std::exchange(s->page, static_cast<int>(lParam));
      if (msg == TBM_SETLINESIZE) previous = std::exchange(s->line, static_cast<int>(lParam));
      // max is raised before the clamp, which needs min <= max. Setting the minimum to 150 on a 0
      // to 100 slider moves both max and pos to 150.
      s->max = std::max(s->max, s->min);
      s->pos = std::clamp(s->pos, s->min, s->max);
      InvalidateRect(h, nullptr, TRUE);
      return previous;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
