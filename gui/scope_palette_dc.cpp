#include "gui/scope_palette_dc.h"

#include <mutex>

#include "settings/palette.h"

namespace {

struct sPaletteBrush {
  COLORREF colour = CLR_INVALID;
  HBRUSH brush = nullptr;
};
std::mutex g_brushMutex;
sPaletteBrush g_brushes[kDisplayColourCount];

}  // namespace

int32_t PaletteColorMode() { return kColorModeTrueColour; }

COLORREF PaletteColorRef(int32_t index) {
  // A palette colour keeps red in the low byte, then green and blue: the COLORREF layout.
  return static_cast<COLORREF>(g_ScopePalette.GetColor(index));
}

HBRUSH PaletteBrush(int32_t index) {
  if (index < 0 || index >= kDisplayColourCount) return nullptr;
  const COLORREF colour = PaletteColorRef(index);
  std::lock_guard<std::mutex> lock(g_brushMutex);
  sPaletteBrush& b = g_brushes[index];
  if (b.brush && b.colour == colour) return b.brush;
  // The colour changed: a new brush (those who asked before resolved theirs at once).
  if (b.brush) ui::DeleteObject(b.brush);
  b.brush = ui::CreateSolidBrush(colour);
  b.colour = colour;
  return b.brush;
}

void* SelectPaletteIntoDC(HDC /*dc*/) { return nullptr; }
void RestoreDCPalette(HDC /*dc*/, void* /*previous*/) {}
