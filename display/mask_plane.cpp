/*
 * Paints the mask test's digits and regions pixel by pixel on the plane shared with the grid. Each
 * drawing fetches the plane's primitives, writes explicit values clipped to the frame and finishes
 * with End, which releases the plane. Inputs that would draw nothing, such as a missing glyph, are
 * turned away before End is owed.
 */
#include "display/mask_plane.h"

#include <algorithm>

#include "display/marker_glyphs.h"
#include "display/marker_objects.h"
#include "display/scope_graphics.h"

namespace {

constexpr uint32_t kMaskPixel = 0xFFFF;
constexpr uint16_t kLowByte = 0x00FF;
constexpr uint16_t kHighByte = 0xFF00;

// A region word lights its pixel when its chosen byte is set; other regions are chequered.
bool MaskPixelLit(uint16_t word, uint16_t chosen, int32_t x, int32_t y) {
  // With the low byte chosen, 0x0003 lights every pixel, while 0x0300 lights (4, 6) but not (5,
  // 6). Parity uses screen coordinates, so separately drawn areas keep one pattern.
  return word != 0 && ((word & chosen) != 0 || (y % 2) == (x % 2));
}

}  // namespace

void DrawMaskDigit(int32_t mode, int32_t digit, int32_t x, int32_t yBottom) {
  const sMarkerGlyph* g = MaskDigitGlyph(digit);
  if (g == nullptr) return;
  cBaseDrawPrimitives* p = MarkerNeighbours().Primitives(kMaskPlaneKind);
  if (p == nullptr) return;
  const uint32_t value = mode == kMaskDigitErase ? 0 : kMaskPixel;
  const int32_t top = yBottom - (g->height - 1);
  for (int32_t r = 0; r < g->height; ++r) {
    // With yBottom = 5 and 9 rows, top is -3, so glyph rows 0 to 3 all land on row 0 and their set
    // bits merge there.
    const int32_t y = std::max(top + r, 0);
    if (y >= kFrameRows) continue;
    for (int32_t c = 0; c < g->width; ++c) {
      const int32_t px = x + c;
      if (px < 0 || px >= kFrameColumns || g->bits[r * g->width + c] == 0) continue;
      p->PixelValue(px, y, value);
    }
  }
  p->End();
}

void ClearMaskPlane() {
  cBaseDrawPrimitives* p = MarkerNeighbours().Primitives(kMaskPlaneKind);
  if (p == nullptr) return;
  // The grid lines go too, since the mask has no plane of its own.
  p->ClearPlane();
  p->End();
}

void DrawMaskRegions(int32_t signal, int32_t highByte) {
  cMarkerNeighbours& n = MarkerNeighbours();
  int32_t stride = 0, rows = 0;
  const uint16_t* map = n.MaskRegionMap(&stride, &rows);
  cBaseDrawPrimitives* p = n.Primitives(kMaskPlaneKind);
  if (p == nullptr) return;
  const sScreenRect a = n.Grid(n.GridIndex(signal, 0));
  const uint16_t chosen = highByte ? kHighByte : kLowByte;
  const int32_t top = std::max<int32_t>(a.top, 0), bottom = std::min<int32_t>(a.bottom, kFrameRows - 1);
  for (int32_t y = top; y <= bottom; ++y) {
    // The row is cleared over its full width, not just between the grid's edges, and also when
    // there is no map to draw from.
    p->FillRow(y, 0);
    if (map == nullptr || y >= rows) continue;
    const int32_t left = std::max<int32_t>(a.left, 0);
    const int32_t right = std::min<int32_t>({a.right, stride - 1, kFrameColumns - 1});
    for (int32_t x = left; x <= right; ++x) {
      const uint16_t word = map[static_cast<size_t>(y) * static_cast<size_t>(stride) + x];
      if (MaskPixelLit(word, chosen, x, y)) p->PixelValue(x, y, kMaskPixel);
    }
  }
  p->End();
}

void RedrawMaskPicture() {
  cMarkerNeighbours& n = MarkerNeighbours();
  int32_t stride = 0, rows = 0;
  const uint16_t* map = n.MaskRegionMap(&stride, &rows);
  if (map == nullptr || stride <= 0) return;
  cBaseDrawPrimitives* p = n.Primitives(kMaskPlaneKind);
  if (p == nullptr) return;
  const int32_t columns = std::min<int32_t>(stride, kFrameColumns);
  // Only lit pixels are written and nothing is erased, so old mask pixels would remain if the
  // plane were not cleared beforehand.
  for (int32_t y = 0; y < std::min<int32_t>(rows, kFrameRows); ++y)
    for (int32_t x = 0; x < columns; ++x)
      if (MaskPixelLit(map[static_cast<size_t>(y) * static_cast<size_t>(stride) + x], kLowByte, x, y))
        p->PixelValue(x, y, kMaskPixel);
  p->End();
}
