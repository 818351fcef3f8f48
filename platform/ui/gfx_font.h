// The built-in bitmap fonts: "Scope Fixed" (6x12, fixed pitch), "Scope Variable" (13 rows,
// variable pitch), and the dialog and menu face with base units 6x13 and its bold variant. All
// glyphs are of the instrument's single-byte code page (0xBF is the micro sign, 0x9D the
// plus-minus sign, 0xC6 the sigma).
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/ui/gfx_font_tables.h"

namespace gfx {

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

struct Font {
  const char* face;
  int height;         // tmHeight: rows of a cell
  int ascent;         // rows above the baseline
  int average_width;  // tmAveCharWidth, the horizontal base unit of dialogs
  int max_width;
  int weight;
  bool fixed_pitch;
  const font_tables::Glyph* glyphs;

  int descent() const { return height - ascent; }
  int Advance(uint8_t c) const { return glyphs[c].advance; }
  // Whether pixel (x, y) of the glyph's cell is inked; false outside the cell.
  bool Ink(uint8_t c, int x, int y) const;
};

enum class FontId { kScopeFixed, kScopeVariable, kDialog, kDialogBold };

const Font& GetFont(FontId id);

// The built-in font for a face name and weight: the two scope faces by their names (any case),
// any other name the dialog face, bold from a weight of 600 up.
const Font& MatchFont(std::string_view face, int weight);

}  // namespace gfx
