/*
 * Draws rectangles, edges, lines and bitmap copies on a Surface it holds by reference, which must
 * outlive the canvas. Callers select pen, brush, colours, origin and clip first; drawing calls
 * then shift logical coordinates by origin_ into device coordinates, cut them to clip_ and write
 * the pixels. Rectangular shapes end in FillRect, lines pass through StyledSegment to PlotDevice,
 * and the blits share Copy. The clip is held in device coordinates, so moving the origin later
 * does not move it.
 */
#include "platform/ui/gfx_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace gfx {

namespace {
constexpr int kPatternSide = 8;

// Integer division drops the fraction towards zero; this steps down when the signs differ and a
// remainder is left, so -3 / 2 gives -2 and not -1.
int64_t FloorDiv(__int128 a, int64_t b) {
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int64_t>(q);
}
// a / b rounded to the nearest integer, halves away from zero (b > 0).
// Wide enough for a span of the whole 32-bit plane times a step count of the same size.
int64_t RoundDiv(__int128 a, int64_t b) {
  // The negative branch rounds the magnitude and puts the sign back, so 3 / 2 gives 2 and -3 / 2
  // gives -2.
  return static_cast<int64_t>(a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b));
}
}  // namespace

// The pattern is anchored to the device origin and not to the shape, so neighbouring fills join
// without a seam. The highest bit is the leftmost pixel: x = 10 is column 2 of the tile, bit 5. A
// set bit takes colour, a clear one background.
COLORREF Brush::ColourAt(int device_x, int device_y) const {
  if (kind != Kind::kPattern) return colour;
  const uint8_t row = pattern[static_cast<size_t>(device_y & (kPatternSide - 1))];
  const int bit = 7 - (device_x & (kPatternSide - 1));
  return ((row >> bit) & 1) ? colour : background;
}

// An empty rectangle is ignored, so its coordinates do not stretch the result; when both are
// empty, b is returned as it is.
RECT Bounding(const RECT& a, const RECT& b) {
  const auto empty = [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; };
  if (empty(a)) return b;
  if (empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

Canvas::Canvas(Surface& surface) : surface_(surface) { ResetClip(); }

// The selectors hand back the previous value, so a caller can put it back when done.
Pen Canvas::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush Canvas::SelectBrush(const Brush& brush) { return std::exchange(brush_, brush); }
int Canvas::SetBkMode(int mode) {
  // An unknown mode changes nothing and returns 0 instead of the previous mode.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(bk_mode_, mode);
}
COLORREF Canvas::SetBkColor(COLORREF colour) { return std::exchange(bk_colour_, colour); }
COLORREF Canvas::SetTextColor(COLORREF colour) { return std::exchange(text_colour_, colour); }
UINT Canvas::SetTextAlign(UINT flags) { return std::exchange(text_align_, flags); }
int Canvas::SetTextCharacterExtra(int extra) { return std::exchange(char_extra_, extra); }
POINT Canvas::SetViewportOrg(int x, int y) { return std::exchange(origin_, POINT{x, y}); }
POINT Canvas::MoveTo(int x, int y) { return std::exchange(current_, POINT{x, y}); }

void Canvas::ResetClip() {
  clip_ = RECT{0, 0, surface_.Width(), surface_.Height()};
  reach_ = clip_;
}

void Canvas::SetClipRect(const RECT& device) {
  // Saved first because ResetClip overwrites reach_; the union at the end then covers the earlier
  // reach as well as the new clip.
  const RECT before = reach_;
  ResetClip();
  clip_.left = std::max(clip_.left, device.left);
  clip_.top = std::max(clip_.top, device.top);
  // Keeps right from falling below left. On a surface 100 wide, a request for 120..150 becomes the
  // empty range 120..120.
  clip_.right = std::max(clip_.left, std::min(clip_.right, device.right));
  clip_.bottom = std::max(clip_.top, std::min(clip_.bottom, device.bottom));
  reach_ = Bounding(before, clip_);
}

// Takes logical coordinates and can only narrow the present clip, unlike SetClipRect, which starts
// again from the whole surface. Without an overlap the clip becomes empty, with right equal to
// left or bottom equal to top.
void Canvas::IntersectClipRect(const RECT& logical) {
  const int64_t l = std::max<int64_t>(clip_.left, int64_t{logical.left} + origin_.x);
  const int64_t t = std::max<int64_t>(clip_.top, int64_t{logical.top} + origin_.y);
  const int64_t r = std::min<int64_t>(clip_.right, int64_t{logical.right} + origin_.x);
  const int64_t b = std::min<int64_t>(clip_.bottom, int64_t{logical.bottom} + origin_.y);
  clip_ = RECT{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(std::max(l, r)),
               static_cast<LONG>(std::max(t, b))};
}

// Subtracts the origin to give the clip in logical coordinates, the reverse of what the drawing
// calls add.
RECT Canvas::GetClipBox() const {
  return RECT{clip_.left - origin_.x, clip_.top - origin_.y, clip_.right - origin_.x,
              clip_.bottom - origin_.y};
}

bool Canvas::InClip(int64_t dx, int64_t dy) const {
  return dx >= clip_.left && dx < clip_.right && dy >= clip_.top && dy < clip_.bottom;
}

// The coordinates stay 64-bit until InClip has accepted them, so narrowing to int cannot bring a
// far-off point back into view.
void Canvas::PlotDevice(int64_t dx, int64_t dy, COLORREF colour) {
  if (InClip(dx, dy)) surface_.SetPixel(static_cast<int>(dx), static_cast<int>(dy), colour);
}

// Returns false when nothing is left to draw. With origin 10 and a clip from 0 to 100, logical
// -20..5 is device -10..15 and comes out as 0..15, right end excluded.
bool Canvas::ClipDeviceRect(const RECT& logical, int64_t& l, int64_t& t, int64_t& r,
                            int64_t& b) const {
  l = std::max<int64_t>(clip_.left, int64_t{logical.left} + origin_.x);
  t = std::max<int64_t>(clip_.top, int64_t{logical.top} + origin_.y);
  r = std::min<int64_t>(clip_.right, int64_t{logical.right} + origin_.x);
  b = std::min<int64_t>(clip_.bottom, int64_t{logical.bottom} + origin_.y);
  return l < r && t < b;
}

// A point outside the clip gives CLR_INVALID even when it lies on the surface.
COLORREF Canvas::GetPixel(int x, int y) const {
  const int64_t dx = int64_t{x} + origin_.x;
  const int64_t dy = int64_t{y} + origin_.y;
  if (!InClip(dx, dy)) return CLR_INVALID;
  return surface_.GetPixel(static_cast<int>(dx), static_cast<int>(dy));
}

COLORREF Canvas::SetPixel(int x, int y, COLORREF colour) {
  const int64_t dx = int64_t{x} + origin_.x;
  const int64_t dy = int64_t{y} + origin_.y;
  if (!InClip(dx, dy)) return CLR_INVALID;
  surface_.SetPixel(static_cast<int>(dx), static_cast<int>(dy), colour & 0xFFFFFF);
  return colour & 0xFFFFFF;
}

namespace {

// One colour over a clipped device rectangle: its first row pixel by pixel, the others copied
// from it (what lies outside the surface is left alone, as SetPixel leaves it).
void FillSolidSpan(Surface& surface, int64_t l, int64_t t, int64_t r, int64_t b, COLORREF colour) {
  // Clamped to the surface because the rows below are written straight to memory, without going
  // through SetPixel.
  l = std::max<int64_t>(l, 0);
  t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>(r, surface.Width());
  b = std::min<int64_t>(b, surface.Height());
  if (l >= r || t >= b) return;
  uint8_t* first = surface.PixelAddress(static_cast<int>(l), static_cast<int>(t));
  // Surface memory holds blue, green, red.
  const uint8_t pixel[kBytesPerPixel] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
  const size_t bytes = static_cast<size_t>(r - l) * kBytesPerPixel;
  for (size_t i = 0; i < bytes; i += kBytesPerPixel) std::memcpy(first + i, pixel, kBytesPerPixel);
  for (int64_t y = t + 1; y < b; ++y)
    std::memcpy(surface.PixelAddress(static_cast<int>(l), static_cast<int>(y)), first, bytes);
}

}  // namespace

// A solid brush takes the row-copy route; a pattern has to be asked pixel by pixel, because its
// colour depends on the device position.
void Canvas::FillRect(const RECT& rect, const Brush& brush) {
  if (brush.kind == Brush::Kind::kNull) return;
  int64_t l, t, r, b;
  if (!ClipDeviceRect(rect, l, t, r, b)) return;
  if (brush.kind == Brush::Kind::kSolid) return FillSolidSpan(surface_, l, t, r, b, brush.colour);
  for (int64_t y = t; y < b; ++y)
    for (int64_t x = l; x < r; ++x)
      surface_.SetPixel(static_cast<int>(x), static_cast<int>(y),
                        brush.ColourAt(static_cast<int>(x), static_cast<int>(y)));
}


void Canvas::FillSolidRect(const RECT& rect, COLORREF colour) {
  FillRect(rect, Brush::Solid(colour));
}

void Canvas::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  // A negative extent reaches back from (x, y), as on the original.
  const int64_t x1 = int64_t{x} + cx;
  const int64_t y1 = int64_t{y} + cy;
  auto clamp = [](int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // Ordering the two ends turns a negative extent round: x = 10 with cx = -3 covers 7, 8 and 9.
  // The clamp brings sums beyond 32 bits back into the range of LONG.
  RECT r{clamp(std::min<int64_t>(x, x1)), clamp(std::min<int64_t>(y, y1)),
         clamp(std::max<int64_t>(x, x1)), clamp(std::max<int64_t>(y, y1))};
  FillSolidRect(r, colour);
}

// Four strips one pixel thick, inside the rectangle. They overlap at the corners, which does no
// harm since a brush gives the same colour for the same pixel.
void Canvas::FrameRect(const RECT& rect, const Brush& brush) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  FillRect(RECT{rect.left, rect.top, rect.right, rect.top + 1}, brush);
  FillRect(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, brush);
  FillRect(RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, brush);
  FillRect(RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, brush);
}

// Right and bottom are exclusive. With a null pen the fill also gives up the last column and row
// that the outline would have taken: 0..10 fills pixels 0 to 8. With a pen the outline runs along
// 0 and 9 and the brush fills 1 to 8.
void Canvas::Rectangle(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (pen_.style == PS_NULL) {
    FillRect(RECT{left, top, right - 1, bottom - 1}, brush_);
    return;
  }
  FillRect(RECT{left + 1, top + 1, right - 1, bottom - 1}, brush_);
  // The outline is drawn with MoveTo and LineTo, which move the current position; it is restored
  // so that the caller's own line can go on from where it was.
  const POINT saved = current_;
  MoveTo(left, top);
  // LineTo leaves out its end pixel, so each side stops just before the corner where the next one
  // starts.
  LineTo(right - 1, top);
  LineTo(right - 1, bottom - 1);
  LineTo(left, bottom - 1);
  LineTo(left, top);
  current_ = saved;
}

// The top and left lines stop one pixel short, which gives the top-right and bottom-left corners
// to bottom_right. The extents of -1 reach back from the far edge to the last column or row inside
// the rectangle.
void Canvas::Draw3dRect(int x, int y, int cx, int cy, COLORREF top_left,
                        COLORREF bottom_right) {
  FillSolidRect(x, y, cx - 1, 1, top_left);
  FillSolidRect(x, y, 1, cy - 1, top_left);
  FillSolidRect(x + cx, y, -1, cy, bottom_right);
  FillSolidRect(x, y + cy, cx, -1, bottom_right);
}

void Canvas::DrawEdge(RECT& rect, UINT edge, UINT flags) {
  RECT r = rect;
  // Outer ring first, then the inner one, each one pixel wide.
  struct Ring {
    UINT raised, sunken;
    COLORREF raised_tl, raised_br, sunken_tl, sunken_br;
  };
  const Ring rings[] = {
      {BDR_RAISEDOUTER, BDR_SUNKENOUTER, frame3d_.light, frame3d_.dark_shadow, frame3d_.shadow,
       frame3d_.highlight},
      {BDR_RAISEDINNER, BDR_SUNKENINNER, frame3d_.highlight, frame3d_.shadow,
       frame3d_.dark_shadow, frame3d_.light},
  };
  for (const Ring& ring : rings) {
    // A ring with neither of its bits in edge is skipped and takes no space; with both set, raised
    // wins.
    if (!(edge & (ring.raised | ring.sunken))) continue;
    const bool raised = (edge & ring.raised) != 0;
    const COLORREF tl = raised ? ring.raised_tl : ring.sunken_tl;
    const COLORREF br = raised ? ring.raised_br : ring.sunken_br;
    if (r.right <= r.left || r.bottom <= r.top) break;
    if (flags & BF_BOTTOM) FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    if (flags & BF_TOP) FillSolidRect(RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
    if (flags & BF_LEFT) FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
    // Only the sides asked for move inwards, so the inner ring nests against what was drawn. With
    // both rings and all four sides, 0..20 shrinks to 2..18, which is also what BF_ADJUST hands
    // back.
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  }
  if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top) FillSolidRect(r, frame3d_.face);
  if (flags & BF_ADJUST) rect = r;
}

void Canvas::LineTo(int x, int y) {
  const int64_t x0 = int64_t{current_.x} + origin_.x;
  const int64_t y0 = int64_t{current_.y} + origin_.y;
  const int64_t x1 = int64_t{x} + origin_.x;
  const int64_t y1 = int64_t{y} + origin_.y;
  // Set before the null-pen test: the position moves even when nothing is drawn. It is kept in
  // logical coordinates, and the origin is added anew by each call.
  current_ = POINT{x, y};
  if (pen_.style == PS_NULL) return;
  StyledSegment(x0, y0, x1, y1);
}

// Takes one step per pixel along the longer axis and rounds the other coordinate. The end point is
// not drawn: from (0,0) to (4,2) there are 4 steps, at (0,0), (1,1), (2,1) and (3,2).
void Canvas::StyledSegment(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t dx = x1 - x0;
  const int64_t dy = y1 - y0;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  if (steps == 0) return;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  // Only the steps whose major coordinate falls inside the clip can draw anything (a wide pen
  // reaches a few pixels further), so long lines cost what their visible part costs.
  const int half = std::max(pen_.width, 1) / 2;
  const int64_t lo = (x_major ? clip_.left : clip_.top) - half;
  const int64_t hi = (x_major ? clip_.right : clip_.bottom) + half;
  const int64_t start = x_major ? x0 : y0;
  const int64_t dir = (x_major ? dx : dy) > 0 ? 1 : -1;
  // Turns the visible range into step numbers. With a clip of 0..100 and a thin pen, a line going
  // right from -50 is visible from step 50 to 149; one going left from 120 starts at step 21,
  // which is pixel 99.
  int64_t first = dir > 0 ? lo - start : start - hi + 1;
  int64_t last = dir > 0 ? hi - 1 - start : start - lo;
  first = std::max<int64_t>(first, 0);
  // The last step is steps - 1, which leaves out the end point; when nothing is visible, first
  // exceeds last and the loop does not run.
  last = std::min<int64_t>(last, steps - 1);
  int on = 0;
  int off = 0;
  if (pen_.style == PS_DASH) {
    on = kDashOn;
    off = kDashOff;
  } else if (pen_.style == PS_DOT) {
    on = kDotOn;
    off = kDotOff;
  }
  const int width = std::max(pen_.width, 1);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t px = x_major ? x0 + dir * i : x0 + RoundDiv(static_cast<__int128>(dx) * i, steps);
    const int64_t py = x_major ? y0 + RoundDiv(static_cast<__int128>(dy) * i, steps) : y0 + dir * i;
    COLORREF colour = pen_.colour;
    // The phase counts from the start of the segment and not from the first visible step, so
    // clipping does not shift the dashes. Gaps are left alone unless the background mode is
    // OPAQUE. For other pen styles `on` is 0, which also keeps the division from being reached.
    if (on > 0 && (i % (on + off)) >= on) {
      if (bk_mode_ != OPAQUE) continue;
      colour = bk_colour_;
    }
    if (width == 1) {
      PlotDevice(px, py, colour);
    } else {
      // A wide pen stamps a square at each step: width 3 covers -1 to 1, width 2 covers -1 and 0.
      for (int64_t oy = -(width / 2); oy < width - width / 2; ++oy)
        for (int64_t ox = -(width / 2); ox < width - width / 2; ++ox)
          PlotDevice(px + ox, py + oy, colour);
    }
  }
}

void Canvas::BitBlt(int x, int y, int cx, int cy, const Surface& source, int sx, int sy) {
  Copy(x, y, cx, cy, source, sx, sy, cx, cy, nullptr);
}

void Canvas::StretchBlt(int x, int y, int cx, int cy, const Surface& source, int sx, int sy,
                        int scx, int scy) {
  Copy(x, y, cx, cy, source, sx, sy, scx, scy, nullptr);
}

void Canvas::TransparentBlt(int x, int y, int cx, int cy, const Surface& source, int sx, int sy,
                            int scx, int scy, COLORREF key) {
  // The high byte is dropped so that the key can equal a colour read from the surface.
  const COLORREF k = key & 0xFFFFFF;
  Copy(x, y, cx, cy, source, sx, sy, scx, scy, &k);
}

// Shared by the three blits; key is null when every pixel is to be copied. An extent of zero or
// less draws nothing, and destination pixels whose source position falls outside the source keep
// their colour.
void Canvas::Copy(int x, int y, int cx, int cy, const Surface& source, int sx, int sy, int scx,
                  int scy, const COLORREF* key) {
  if (cx <= 0 || cy <= 0 || scx <= 0 || scy <= 0) return;
  int64_t l, t, r, b;
  if (!ClipDeviceRect(RECT{x, y, static_cast<LONG>(std::min<int64_t>(int64_t{x} + cx, INT32_MAX)),
                           static_cast<LONG>(std::min<int64_t>(int64_t{y} + cy, INT32_MAX))},
                      l, t, r, b))
    return;
  // Reading and writing the same surface: read from a snapshot so overlapping copies are exact.
  std::unique_ptr<Surface> snapshot;
  const Surface* src = &source;
  if (&source == &surface_) {
    snapshot = Surface::Create(source.Width(), source.Height());
    std::copy(source.Bits(), source.Bits() + source.SizeBytes(), snapshot->Bits());
    src = snapshot.get();
  }
  const int64_t ox = int64_t{x} + origin_.x;
  const int64_t oy = int64_t{y} + origin_.y;
  // A colour key rules this route out even at equal sizes, because each pixel must then be
  // compared.
  if (!key && cx == scx && cy == scy) {
    // One to one: whole runs of each row.
    for (int64_t dy = t; dy < b; ++dy) {
      const int64_t syy = sy + (dy - oy);
      if (syy < 0 || syy >= src->Height()) continue;
      // Limits the run to columns that exist in the source: with sx = -2, ox = 5 and a source 10
      // wide, only device columns 7 to 16 can be copied.
      const int64_t x0 = std::max(l, ox - sx), x1 = std::min(r, ox - sx + src->Width());
      if (x0 >= x1) continue;
      uint8_t* to = surface_.PixelAddress(static_cast<int>(x0), static_cast<int>(dy));
      const uint8_t* from = src->PixelAddress(static_cast<int>(sx + x0 - ox), static_cast<int>(syy));
      if (to && from) std::memmove(to, from, static_cast<size_t>(x1 - x0) * kBytesPerPixel);
    }
    return;
  }
  for (int64_t dy = t; dy < b; ++dy) {
    // Measured from the unclipped corner, so clipping does not change which source pixel lands
    // where. Rounding down repeats or skips source pixels: 4 stretched to 8 reads 0, 0, 1, 1, 2,
    // 2, 3, 3.
    const int64_t syy = sy + FloorDiv(static_cast<__int128>(dy - oy) * scy, cy);
    if (syy < 0 || syy >= src->Height()) continue;
    for (int64_t dx = l; dx < r; ++dx) {
      const int64_t sxx = sx + FloorDiv(static_cast<__int128>(dx - ox) * scx, cx);
      if (sxx < 0 || sxx >= src->Width()) continue;
      const COLORREF c = src->GetPixel(static_cast<int>(sxx), static_cast<int>(syy));
      if (key && c == *key) continue;
      surface_.SetPixel(static_cast<int>(dx), static_cast<int>(dy), c);
    }
  }
}

}  // namespace gfx
