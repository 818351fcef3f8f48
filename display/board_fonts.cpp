/*
 * Makes the board's two fonts from platform bitmap faces. The first request for a font crops its
 * glyphs to their inked rows and packs them into one bitmap; later requests return the same font,
 * and the bit test reads that bitmap from the glyph's byte offset.
 */
#include "display/board_fonts.h"

#include <vector>

#include "platform/ui/gfx_font_tables.h"

namespace {

constexpr uint16_t kFirstCode = 32;
constexpr uint16_t kGlyphCount = 95;
constexpr uint32_t kSpacing = 32;

// A board font made from one of the platform's bitmap faces: each glyph keeps its inked rows
// that fit the cell, placed on the cell's baseline.
struct sBuiltFont {
  // Points into the two vectors below: a move keeps their storage, but a copied struct would still
  // point into the original.
  sBoardFont font{};
  std::vector<sBoardGlyph> glyphs;
  std::vector<uint8_t> bitmap;
};

sBuiltFont Build(const gfx::font_tables::Glyph* source, int sourceRows, int sourceAscent,
                 uint8_t cellWidth, uint8_t cellHeight, int8_t offset) {
  sBuiltFont b;
  const int ascent = cellHeight + offset;  // cell rows above the baseline
  // For the small font ascent is 9 - 2 = 7 and shift is 7 - 10 = -3, so source row 9 lands on cell
  // row 6 and rows 0 to 2 fall outside.
  const int shift = ascent - sourceAscent;  // source row r lands on cell row r + shift
  uint32_t bits = 0;
  for (uint16_t code = kFirstCode; code < kFirstCode + kGlyphCount; ++code) {
    const gfx::font_tables::Glyph& g = source[code];
    const int width = g.advance < cellWidth ? (g.advance < 8 ? g.advance : 8) : cellWidth;
    int first = -1, last = -1;
    for (int r = 0; r < sourceRows; ++r) {
      if (r + shift < 0 || r + shift >= cellHeight || g.rows[r] == 0) continue;
      if (first < 0) first = r;
      last = r;
    }
    sBoardGlyph entry{bits / 8, static_cast<uint8_t>(width), 0, 0, 0, 0};
    if (first >= 0) {
      entry.rows = static_cast<uint8_t>(last - first + 1);
      // In the small font a last row of 9 gives 7 - 1 - 6 = 0, and a last row of 11 gives 7 - 1 -
      // 8 = -2.
      entry.lift = static_cast<int8_t>(ascent - 1 - (last + shift));
      // Glyphs start on a byte.
      for (int r = first; r <= last; ++r) {
        for (int c = 0; c < width; ++c) {
          if (bits / 8 >= b.bitmap.size()) b.bitmap.push_back(0);
          if ((g.rows[r] >> (7 - c)) & 1) b.bitmap[bits / 8] |= static_cast<uint8_t>(0x80 >> (bits % 8));
          ++bits;
        }
      }
      // Glyph offsets count whole bytes, so a first glyph of 49 bits is rounded up to 56 and the
      // next starts at byte 7.
      bits = (bits + 7) / 8 * 8;
    }
    b.glyphs.push_back(entry);
  }
  // The pointers are taken only after the loop, since push_back can move the vectors' storage.
  b.font = sBoardFont{kGlyphCount, kFirstCode, cellWidth, cellHeight, 0, offset, kSpacing,
                      b.glyphs.data(), b.bitmap.data()};
  return b;
}

const sBuiltFont& Small() {
  static const sBuiltFont f = Build(gfx::font_tables::kScopeFixedGlyphs, 12, 10, 7, 9, -2);
  return f;
}
const sBuiltFont& Large() {
  static const sBuiltFont f = Build(gfx::font_tables::kScopeVariableGlyphs, 13, 11, 11, 13, -3);
  return f;
}

}  // namespace

const sBoardFont* BoardFont(int32_t font) {
  if (font == 0) return &Small().font;
  if (font == 1) return &Large().font;
  return nullptr;
}

bool BoardGlyphBit(const sBoardFont& font, const sBoardGlyph& glyph, uint32_t bit) {
  const uint32_t at = glyph.offset * 8 + bit;
  return (font.bitmap[at / 8] >> (7 - at % 8)) & 1;
}
