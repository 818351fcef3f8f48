/*
 * Holds the built-in fonts in one constant table and answers references into it, by id or by face
 * name and weight, so a font never needs releasing.
 */
#include "platform/ui/gfx_font.h"

#include <algorithm>
#include <cctype>

namespace gfx {

namespace {
constexpr int kBoldFrom = 600;
constexpr int kCellWidth = 6;
constexpr int kWidestGlyph = 8;

// The order must follow FontId, because GetFont uses the enum's value as the index here.
const Font kFonts[] = {
    {"Scope Fixed", 12, 10, kCellWidth, kCellWidth, FW_NORMAL, true,
     font_tables::kScopeFixedGlyphs},
    {"Scope Variable", 13, 11, kCellWidth, kWidestGlyph, FW_NORMAL, false,
     font_tables::kScopeVariableGlyphs},
    {"Scope Dialog", 13, 11, kCellWidth, kWidestGlyph, FW_NORMAL, false,
     font_tables::kScopeVariableGlyphs},
    {"Scope Dialog", 13, 11, kCellWidth, kWidestGlyph, FW_BOLD, false,
     font_tables::kDialogBoldGlyphs},
};

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

bool Font::Ink(uint8_t c, int x, int y) const {
  // A row is one byte, so columns stop at 7; a larger x would make the shift count below negative.
  if (x < 0 || x >= kWidestGlyph || y < 0 || y >= height) return false;
  return (glyphs[c].rows[y] >> (7 - x)) & 1;
}

const Font& GetFont(FontId id) { return kFonts[static_cast<int>(id)]; }

const Font& MatchFont(std::string_view face, int weight) {
  if (SameName(face, GetFont(FontId::kScopeFixed).face)) return GetFont(FontId::kScopeFixed);
  if (SameName(face, GetFont(FontId::kScopeVariable).face))
    return GetFont(FontId::kScopeVariable);
  // Weight counts only on this path: "scope fixed" at weight 700 still gets the normal fixed face.
  return GetFont(weight >= kBoldFrom ? FontId::kDialogBold : FontId::kDialog);
}

}  // namespace gfx
