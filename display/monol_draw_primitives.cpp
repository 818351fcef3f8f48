/*
 * Turns drawing calls into writes to the display board: single pixels, strided word fills, packed
 * eight-pixel groups and blits. Lines and steps are broken into column and row runs, which do
 * their own clipping, while spans and blits clip before they touch a port. A signal is bound
 * first, Begin erases its plane and selects its colour, and End drops the binding and the plane.
 * The protection register decides which planes a clear can reach, so it has to be set before the
 * clear.
 */
#include "display/monol_draw_primitives.h"

#include <algorithm>
#include <cstdlib>

#include "display/board_fonts.h"
#include "display/graphics_neighbours.h"
#include "display/monolite_graphics.h"

namespace {

constexpr uint32_t kDottedValue = 0xFFFF;
constexpr uint32_t kTextPlane = 0x8000;
constexpr int64_t kLastColumn = board::kColumns - 1;
constexpr int64_t kLastRow = board::kRows - 1;

}  // namespace

uint16_t SpanMask(int32_t e, int32_t f) {
  uint32_t bits = 0;
  for (int32_t i = e; i <= f; ++i) bits |= 1u << i;
  // Columns 2 to 5 give bits 0x3C, inverted 0xC3, and so the mask 0xC3C3; a whole group gives 0.
  const uint32_t byte = ~bits & 0xFF;
  return static_cast<uint16_t>(byte | (byte << 8));
}

void cMonolDrawPrimitives::Put(int64_t x, int64_t y, uint32_t value) {
  // Clipping happens on the 64-bit values, so the narrowing casts below cannot wrap a far-off
  // coordinate back onto the board.
  if (!board::OnBoard(x, y)) return;
  g_.Io().Write32(board::PixelOffset(static_cast<int32_t>(x), static_cast<int32_t>(y)), value);
}

// A run of a column or a row is one span of the board: the pixels from top to bottom or from left
// to right, as single puts would write them.
void cMonolDrawPrimitives::Column(int64_t x, int64_t a, int64_t b, uint32_t value) {
  if (x < 0 || x > kLastColumn) return;
  const int64_t first = std::max<int64_t>(std::min(a, b), 0);
  const int64_t last = std::min<int64_t>(std::max(a, b), kLastRow);
  if (first > last) return;
  // Pixels of a column are adjacent words, hence the stride of 1; Row has to jump kWordsPerColumn
  // to reach the next pixel.
  g_.Io().FillFrameWords(board::PixelOffset(static_cast<int32_t>(x), static_cast<int32_t>(first)),
                         value, static_cast<size_t>(last - first + 1), 1);
}

void cMonolDrawPrimitives::Row(int64_t y, int64_t a, int64_t b, uint32_t value) {
  if (y < 0 || y > kLastRow) return;
  const int64_t first = std::max<int64_t>(std::min(a, b), 0);
  const int64_t last = std::min<int64_t>(std::max(a, b), kLastColumn);
  if (first > last) return;
  g_.Io().FillFrameWords(board::PixelOffset(static_cast<int32_t>(first), static_cast<int32_t>(y)),
                         value, static_cast<size_t>(last - first + 1), board::kWordsPerColumn);
}

void cMonolDrawPrimitives::Pixel(int32_t x, int32_t y) { Put(x, y, g_.CurrentValue()); }

void cMonolDrawPrimitives::PixelValue(int32_t x, int32_t y, uint32_t value) { Put(x, y, value); }

void cMonolDrawPrimitives::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  LineColor(x0, y0, x1, y1, g_.CurrentValue());
}

// A run-slice line: one run per column along the steep axis (or per row along the flat one).
// Run k ends before the truncated position s / 2 + k * s, the last run at the end point; every
// run has at least one pixel, so a line whose slope is below 2 keeps its first pixel.
void cMonolDrawPrimitives::LineColor(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                     uint32_t value) {
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  if (dx == 0) {
    Column(x0, y0, y1, value);
    return;
  }
  if (dy == 0) {
    Row(y0, x0, x1, value);
    return;
  }
  const bool steep = std::llabs(dy) >= std::llabs(dx);
  // Along the major axis m (one run per step), across it the runs.
  const int64_t steps = steep ? std::llabs(dx) : std::llabs(dy);
  const int64_t length = steep ? std::llabs(dy) : std::llabs(dx);
  const int64_t stepSign = (steep ? dx : dy) > 0 ? 1 : -1;
  const int64_t runSign = (steep ? dy : dx) > 0 ? 1 : -1;
  const int64_t m0 = steep ? x0 : y0, r0 = steep ? y0 : x0;
  const int64_t mLast = steep ? kLastColumn : kLastRow;
  // Both differences are non-zero by now, so steps is at least 1 and the slope s at least 1.
  const float s = static_cast<float>(length) / static_cast<float>(steps);
  // Only the steps that land on the buffer are drawn.
  int64_t kFirst = 0, kEnd = steps;
  // Steps are skipped, not renumbered, so a clipped line keeps the pixels it would have had
  // unclipped. A start at -5 going up begins with k = 5; a line wholly outside gives kEnd below
  // kFirst and no pass.
  if (stepSign > 0) {
    kFirst = std::max<int64_t>(0, -m0);
    kEnd = std::min<int64_t>(steps, mLast - m0);
  } else {
    kFirst = std::max<int64_t>(0, m0 - mLast);
    kEnd = std::min<int64_t>(steps, m0);
  }
  auto boundary = [&](int64_t k) {  // the run position where run k ends (exclusive)
    const int64_t p = static_cast<int64_t>(s * 0.5f + static_cast<float>(k) * s);
    return std::max(p, k + 1);
  };
  // From (0, 0) to (3, 9), s is 3 and the boundaries are 1, 4 and 7, so columns 0 to 3 get rows 0,
  // 1-3, 4-6 and 7-9. Each run starts where the previous one ended, which leaves no gap.
  for (int64_t k = kFirst; k <= kEnd; ++k) {
    const int64_t start = k == 0 ? 0 : std::min(boundary(k - 1), length);
    const int64_t end = k == steps ? length : std::min(boundary(k), length + 1) - 1;
    const int64_t m = m0 + k * stepSign;
    const int64_t a = r0 + start * runSign, b = r0 + std::max(start, end) * runSign;
    if (steep)
      Column(m, a, b, value);
    else
      Row(m, a, b, value);
  }
}

void cMonolDrawPrimitives::Step(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const uint32_t v = g_.CurrentValue();
  Put(x0, y0, v);
  // From (2, 5) to (6, 9) this fills row 5 from column 2 to 5, then column 6 from row 5 to 8. The
  // end point is left to a following step, which puts its own start first.
  if (x0 < x1) Row(y0, x0, int64_t{x1} - 1, v);
  if (x1 < x0) Row(y1, x1, int64_t{x0} - 1, v);
  if (y0 == y1) Put(x1, y0, v);
  if (y0 < y1) Column(x1, y0, int64_t{y1} - 1, v);
  if (y1 < y0) Column(x1, y1, int64_t{y0} - 1, v);
}

void cMonolDrawPrimitives::Span(int32_t y, int32_t x0, int32_t x1, bool thick) {
  cDisplayBoardIO& io = g_.Io();
  const int32_t rows[2] = {y, y - 1};
  const int32_t rowCount = thick ? 2 : 1;
  const int32_t a = std::max(std::min(x0, x1), 0);
  const int32_t b = std::min(std::max(x0, x1), board::kColumns - 1);
  if (a > b) return;
  // A single pixel must leave here: with e equal to f the grouping below would take it for a span
  // that crosses into the next group. The port is addressed by column and the row is the data.
  if (a == b) {
    for (int32_t r = rowCount - 1; r >= 0; --r)
      if (rows[r] >= 0 && rows[r] < board::kRows)
        io.Write32(board::kPixelPort + 4u * static_cast<uint32_t>(a), static_cast<uint32_t>(rows[r]));
    return;
  }
  io.Write8(board::kRasterOp, board::kRasterOpCopy);
  const int32_t e = a % 8, f = b % 8, first = a / 8, last = b / 8;
  auto put = [&](int32_t group, uint16_t mask) {
    for (int32_t r = 0; r < rowCount; ++r) {
      // Rows are checked one by one, so a thick span at y = 0 still draws row 0, and one at y =
      // 512 still draws row 511.
      if (rows[r] < 0 || rows[r] >= board::kRows) continue;
      io.Write32(board::kPackedPort + static_cast<uint32_t>(group) * board::kPackedGroupStride +
                     4u * static_cast<uint32_t>(rows[r]),
                 mask);
    }
  };
  // For a distance under 8, e < f means both ends share a group: 10 to 13 is columns 2 to 5 of
  // group 1. 5 to 10 has e = 5 and f = 2 and is split over groups 0 and 1.
  if (b - a < 8 && e < f) {
    put(first, SpanMask(e, f));
  } else if (b - a < 8) {
    put(first, SpanMask(e, 7));
    put(first + 1, SpanMask(0, f));
  } else {
    put(first, SpanMask(e, 7));
    for (int32_t g = first + 1; g < last; ++g) put(g, 0);
    put(last, SpanMask(0, f));
  }
}

void cMonolDrawPrimitives::HSpan(int32_t y, int32_t x0, int32_t x1) { Span(y, x0, x1, false); }
void cMonolDrawPrimitives::ThickHSpan(int32_t y, int32_t x0, int32_t x1) { Span(y, x0, x1, true); }

// Every second pixel from `from` toward `to`; an odd distance is shortened by one first.
void cMonolDrawPrimitives::Dotted(bool horizontal, int32_t fixed, int32_t from, int32_t to) {
  int64_t d = int64_t{to} - from;
  if (d % 2 != 0) d -= 1;
  const int64_t sign = d < 0 ? -1 : 1;
  const int64_t last = horizontal ? kLastColumn : kLastRow;
  for (int64_t k = 0; k <= std::llabs(d) / 2; ++k) {
    const int64_t p = from + 2 * k * sign;
    // Past the far edge nothing more can land, but pixels before the near edge are only skipped.
    // The pattern thus stays tied to the start: from -3 upward the odd positions light.
    if ((sign > 0 && p > last) || (sign < 0 && p < 0)) break;
    if (p < 0 || p > last) continue;
    if (horizontal)
      Put(p, fixed, kDottedValue);
    else
      Put(fixed, p, kDottedValue);
  }
}

void cMonolDrawPrimitives::DottedHLine(int32_t y, int32_t x0, int32_t x1) {
  if (y < 0 || y >= board::kRows) return;
  Dotted(true, y, x0, x1);
}

void cMonolDrawPrimitives::DottedVLine(int32_t x, int32_t y0, int32_t y1) {
  if (x < 0 || x >= board::kColumns) return;
  Dotted(false, x, y0, y1);
}

void cMonolDrawPrimitives::VLine(int32_t x, int32_t y0, int32_t y1) {
  if (x < 0 || x >= board::kColumns) return;
  const int32_t top = std::max(y0, 0);
  // If y1 is above y0 the line shrinks to the pixel at y0; the ends are not swapped as in Column.
  // Blit takes the row count less one, so rows 10 to 14 pass 4.
  const int32_t bottom = std::min(std::max(y0, y1), board::kRows - 1);
  if (top > bottom) return;
  g_.Blit(board::kBlitLine, x, 0, top, bottom - top);
}

void cMonolDrawPrimitives::FillColumns(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  const int32_t left = std::max(x0, 0), right = std::min(x1, board::kColumns - 1);
  const int32_t top = std::max(y0, 0);
  const int32_t bottom = std::min(std::max(y0, y1), board::kRows - 1);
  // Reversed columns draw nothing, whereas reversed rows still leave row y0.
  if (left > right || top > bottom) return;
  for (int32_t x = left; x <= right; ++x) g_.Blit(board::kBlitColumns, x, 1, top, bottom - top);
}

void cMonolDrawPrimitives::ClearColumn(int32_t x, uint32_t planes) {
  if (x < 0 || x >= board::kColumns) return;
  g_.SetValueRegister(planes);
  g_.Io().Write32(board::kColumnClearPort + 4u * static_cast<uint32_t>(x), 0);
}

void cMonolDrawPrimitives::FillRow(int32_t y, uint32_t value) { Row(y, 0, kLastColumn, value); }

// A clear of the whole board under the selected plane's protection: only that plane's bits go.
void cMonolDrawPrimitives::ClearPlane() {
  const uint32_t value = g_.CurrentValue();
  g_.SetValueRegister(0);
  g_.Blit(board::kBlitClear, 0, 0, 0, board::kRows - 1);
  // Finish stands between the clear and the register reloads, so that the clear runs with the
  // value 0 and not with the drawing value.
  g_.Finish();
  g_.SetProtect(value);
  g_.SetValueRegister(value);
}

void cMonolDrawPrimitives::DrawChar(int32_t font, int32_t code, int32_t x, int32_t y) {
  const sBoardFont* f = BoardFont(font);
  if (!f || code < f->firstCode || code >= f->firstCode + f->glyphCount) return;
  const sBoardGlyph& glyph = f->glyphs[code - f->firstCode];
  const uint32_t value = g_.DrawValue(GraphicsNeighbours().ColourEntry(signal_)) | kTextPlane;
  // With a cell height of 16, offset 0, lift 4 and 9 glyph rows, the glyph starts at row 3 and
  // leaves 4 rows free beneath it.
  const int32_t firstRow = f->cellHeight + f->offset - glyph.lift - glyph.rows;
  for (int32_t r = 0; r < glyph.rows; ++r) {
    for (int32_t c = 0; c < glyph.width; ++c) {
      // Glyph bits run on from row to row without padding. Clear bits write nothing, so the
      // background shows through.
      if (BoardGlyphBit(*f, glyph, static_cast<uint32_t>(r * glyph.width + c)))
        Put(int64_t{x} + glyph.xOffset + c, int64_t{y} + firstRow + r, value);
    }
  }
}

void cMonolDrawPrimitives::SetDim(int32_t dim) { g_.SetSignalColour(signal_, dim == 1); }

void cMonolDrawPrimitives::Begin() {
  // With a signal bound, its erase value becomes the protection before the blit, which limits the
  // clear to that signal's plane. Its undimmed colour is selected last, replacing the erase value.
  if (signal_ >= 0) {
    const uint32_t erase = g_.EraseValue(GraphicsNeighbours().ColourEntry(signal_));
    g_.SetCurrentValue(erase);
    g_.SetValueRegister(0);
    g_.SetProtect(erase);
  }
  g_.PersistenceSync();
  g_.SetValueRegister(0);
  g_.Blit(board::kBlitClear, 0, 0, 0, board::kRows - 1);
  g_.Finish();
  if (signal_ >= 0) g_.SetSignalColour(signal_, 0);
}

void cMonolDrawPrimitives::End() {
  // The binding does not outlive End, so Bind is needed again before the next drawing in a
  // signal's colour.
  signal_ = -1;
  g_.SelectPlane(kPlaneNone);
}
