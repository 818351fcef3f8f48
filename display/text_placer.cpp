/*
 * Centres a text in a cell by measuring it in the font chosen from the band's height. Init clears
 * the font, so SetBand has to follow it before DrawText can write.
 */
#include "display/text_placer.h"

#include <cstring>
#include <initializer_list>

#include "display/scope_graphics.h"

void sTextPlacer::Init(cBaseDrawPrimitives* p, cScopeGraphics* g) {
  primitives = p;
  graphics = g ? g : ScopeGraphics();
  font = -1;
  hasRect = false;
  rect = sScreenRect();
}

int32_t sTextPlacer::SetBand(int32_t lower, int32_t upper) {
  lowerRow = lower;
  upperRow = upper;
  font = graphics ? graphics->ChooseFont(-1, lower - upper) : -1;
  return font;
}

void sTextPlacer::SetRect(const sScreenRect& r) {
  rect = r;
  hasRect = true;
}

bool sTextPlacer::DrawText(int32_t x0, int32_t x1, const char* text, const char* shorter,
                           const char* shortest) {
  if (font == -1 || graphics == nullptr || primitives == nullptr) return false;
  const int32_t advance = graphics->FontWidth(font) + 1;
  const int32_t row =
      (lowerRow + upperRow) / 2 - (graphics->FontHeight(font) + graphics->FontOffset(font)) / 2;
  const int32_t right = hasRect ? rect.right : INT32_MAX;
  for (const char* t : {text, shorter, shortest}) {
    if (t == nullptr) continue;
    // With an advance of 6, "AB" is 12 wide; in the cell 10..30 it starts at 20 - 6 + 1 = 15. A
    // right column of 27 refuses it, since 15 + 12 reaches 27. The 64-bit sums keep long texts
    // from overflowing.
    const int64_t width = static_cast<int64_t>(advance) * static_cast<int64_t>(std::strlen(t));
    const int64_t start = (static_cast<int64_t>(x0) + x1) / 2 - width / 2 + 1;
    if (width >= static_cast<int64_t>(x1) - x0 || start + width >= right) continue;
    int32_t x = static_cast<int32_t>(start);
    for (const char* c = t; *c != '\0'; ++c, x += advance)
      primitives->DrawChar(font, static_cast<unsigned char>(*c), x, row);
    return true;
  }
  return false;
}
