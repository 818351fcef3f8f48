// The scope palette on drawing contexts: palette colours as COLORREFs, solid palette brushes
// and the palette selection of a context. The screen is true colour, so a context needs no
// palette selected (the selection does nothing) and the colour mode is 1.
#pragma once
#include <cstdint>

#include "platform/ui/paint.h"
#include "platform/ui/sys_colours.h"

// 0: a 256-entry palette device (one byte per pixel); 1: true colour (three bytes per pixel).
constexpr int32_t kColorModePalette = 0;
constexpr int32_t kColorModeTrueColour = 1;
int32_t PaletteColorMode();

// The colour of palette index 0-120 (black for others).
COLORREF PaletteColorRef(int32_t index);
// A solid brush of the palette colour, kept (and remade after the colour changed) by the
// palette's brush table; never delete it. Null for an index outside 0-120.
HBRUSH PaletteBrush(int32_t index);

// Selects the scope palette into the context and answers the previous one; puts it back.
void* SelectPaletteIntoDC(HDC dc);
void RestoreDCPalette(HDC dc, void* previous);
