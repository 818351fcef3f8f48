// A text centred in a horizontal cell of a text band: bus values on digital traces and the
// serial-decode annotations. The band's height picks the largest board font that fits it; a text
// is written only when it fits inside its cell and ends left of the signal's right column, and
// the caller may offer a shorter and a shortest text to try in turn.
#pragma once
#include <cstdint>

#include "signals/screen_rect.h"

class cBaseDrawPrimitives;
class cScopeGraphics;

struct sTextPlacer {
  int32_t lowerRow = 0;  // the band's lower row (the larger number)
  int32_t upperRow = 0;
  int32_t font = -1;  // -1: no font fits the band
  sScreenRect rect;   // the signal's screen rectangle (only its right column is read)
  bool hasRect = false;
  cBaseDrawPrimitives* primitives = nullptr;
  cScopeGraphics* graphics = nullptr;

  // Binds the placer to the primitives it draws with and the graphics layer whose fonts it uses
  // (null: the one graphics object). No font and no rectangle until set.
  void Init(cBaseDrawPrimitives* p, cScopeGraphics* g = nullptr);
  // Stores the band and picks the font for a height of lower - upper rows; returns it (-1: none).
  int32_t SetBand(int32_t lower, int32_t upper);
  void SetRect(const sScreenRect& r);
  // Writes the first of the texts (null: not offered) that fits the cell x0..x1; false when none
  // does, nothing is offered or no font fits the band.
  bool DrawText(int32_t x0, int32_t x1, const char* text, const char* shorter = nullptr,
                const char* shortest = nullptr);
};
