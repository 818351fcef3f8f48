// The display board's two bitmap fonts: font 0 with 7 x 9 cells (baseline offset -2), font 1 with
// 11 x 13 cells (offset -3), each with the 95 glyphs of codes 32-126. A glyph is stored row after
// row, its bits continuing across bytes, most significant bit first; glyph row r lands on cell
// row (cell height + offset - lift - rows + r).
#pragma once
#include <cstdint>

struct sBoardGlyph {
  uint32_t offset;  // byte offset of the glyph in the bitmap
  uint8_t width;    // pixels
  uint8_t rows;
  uint8_t xOffset;
  int8_t lift;      // rows above the baseline's cell row (negative: descends below it)
  uint32_t reserved;
};
static_assert(sizeof(sBoardGlyph) == 12);

struct sBoardFont {
  uint16_t glyphCount;
  uint16_t firstCode;
  uint8_t cellWidth;
  uint8_t cellHeight;
  uint8_t reserved;
  int8_t offset;
  uint32_t spacing;
  const sBoardGlyph* glyphs;
  const uint8_t* bitmap;
};

// Font 0 or 1; null for any other number.
const sBoardFont* BoardFont(int32_t font);
// Whether bit `bit` of the glyph's bitmap (row * width + column) is set.
bool BoardGlyphBit(const sBoardFont& font, const sBoardGlyph& glyph, uint32_t bit);
