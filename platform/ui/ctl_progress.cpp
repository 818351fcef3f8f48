// Progress bars: a sunken bar filled from the left (or the bottom) in proportion to the position
// within the range; a step past the maximum starts again at the minimum.
#include <algorithm>
#include <utility>

#include "platform/ui/control_kit.h"

namespace ui {

using namespace detail;

namespace {

// Keeps a range, position, step and colour for each progress bar and paints the filled share.
// ProgressProc handles the PBM_ messages, and position changes go through SetPos, which clamps to
// the range and repaints on a change. SetPos therefore relies on min not exceeding max, which the
// range messages restore before calling it.
struct ProgressState {
  int min = 0, max = 100, pos = 0, step = 10;
  COLORREF bar = CLR_INVALID;  // the highlight colour
};
ControlTable<ProgressState> g_bars;

void PaintProgress(HWND h, HDC dc, const RECT& client, const ProgressState& s) {
  dc->FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  RECT inner = client;
  dc->DrawEdge(inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // At least 1, so an empty range does not divide by zero.
  const int64_t span = std::max(1, s.max - s.min);
  const bool vertical = (Style(h) & PBS_VERTICAL) != 0;
  const int64_t along = vertical ? inner.bottom - inner.top : inner.right - inner.left;
  // In 64 bits, so the product cannot overflow: 200 pixels at position 30 of 0 to 100 fill 60.
  const auto filled = static_cast<LONG>(along * (s.pos - s.min) / span);
  const RECT bar = vertical ? RECT{inner.left, inner.bottom - filled, inner.right, inner.bottom}
                            : RECT{inner.left, inner.top, inner.left + filled, inner.bottom};
  dc->FillSolidRect(bar, s.bar == CLR_INVALID ? GetSysColor(COLOR_HIGHLIGHT) : s.bar);
}

// Takes 64 bits so that callers can add a step without overflow; returns the position before the
// change.
int SetPos(HWND h, ProgressState& s, int64_t pos) {
  const int previous = s.pos;
  s.pos = static_cast<int>(std::clamp<int64_t>(pos, s.min, s.max));
  if (s.pos != previous) InvalidateRect(h, nullptr, FALSE);
  return previous;
}

}  // namespace

LRESULT ProgressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonMessage(g_bars, h, msg, wParam, lParam, &common)) return common;
  ProgressState* s = g_bars.Get(h);
  switch (msg) {
    case WM_PAINT:
      if (s) PaintControl(h, [&](HDC dc, const RECT& r) { PaintProgress(h, dc, r, *s); });
      return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      if (!s) return 0;
      const LRESULT previous = MAKELRESULT(static_cast<WORD>(s->min), static_cast<WORD>(s->max));
      if (msg == PBM_SETRANGE) {
        s->min = LOWORD(static_cast<uintptr_t>(lParam));
        s->max = HIWORD(static_cast<uintptr_t>(lParam));
      } else {
        s->min = static_cast<int>(static_cast<intptr_t>(wParam));
        s->max = static_cast<int>(lParam);
      }
      // A reversed range such as 50 to 20 becomes 50 to 50.
      s->max = std::max(s->max, s->min);
      SetPos(h, *s, s->pos);
      // Needed even if the position stayed, because its share of the new range may differ.
      InvalidateRect(h, nullptr, FALSE);
      return previous;
    }
    case PBM_GETRANGE:
      return s ? (wParam ? s->min : s->max) : 0;
    case PBM_SETPOS:
      return s ? SetPos(h, *s, static_cast<int>(static_cast<intptr_t>(wParam))) : 0;
    case PBM_DELTAPOS:
      return s ? SetPos(h, *s, int64_t{s->pos} + static_cast<int>(static_cast<intptr_t>(wParam))) : 0;
    case PBM_GETPOS:
      return s ? s->pos : 0;
    case PBM_SETSTEP:
      return s ? std::exchange(s->step, static_cast<int>(static_cast<intptr_t>(wParam))) : 0;
    case PBM_STEPIT: {
      if (!s) return 0;
      const int64_t next = int64_t{s->pos} + s->step;
      // Only passing the maximum wraps: with step 10 and maximum 100, 90 goes to 100, while 95
      // goes to the minimum.
      return SetPos(h, *s, next > s->max ? s->min : next);
    }
    case PBM_SETBARCOLOR:
      if (!s) return 0;
      InvalidateRect(h, nullptr, FALSE);
      return static_cast<LRESULT>(std::exchange(s->bar, static_cast<COLORREF>(lParam)));
    default:
      break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
