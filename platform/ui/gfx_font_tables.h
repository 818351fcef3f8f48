// The glyph tables of the built-in bitmap faces (gfx_font_tables.cpp). Use them through
// gfx_font.h.
#pragma once
#include <cstdint>

namespace gfx::font_tables {

constexpr int kMaxGlyphRows = 13;

// A glyph: its advance in pixels and one byte per pixel row, bit 7 the leftmost pixel.
struct Glyph {
  uint8_t advance;
  uint8_t rows[kMaxGlyphRows];
};

extern const Glyph kScopeFixedGlyphs[256];     // 6x12, fixed pitch, ascent 10
extern const Glyph kScopeVariableGlyphs[256];  // cells of 13 rows, variable pitch, ascent 11
extern const Glyph kDialogBoldGlyphs[256];     // as the variable face, bold

}  // namespace gfx::font_tables
