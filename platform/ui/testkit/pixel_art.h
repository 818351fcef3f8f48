// Surfaces as text for golden-pixel tests: one string per row, one character per pixel, through
// a legend of colours. A colour missing from the legend shows as '?'.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/gfx_surface.h"
#include "platform/ui/windef.h"

namespace ui::testkit {

using Legend = std::vector<std::pair<char, COLORREF>>;

std::vector<std::string> ToArt(const gfx::Surface& surface, const Legend& legend);
// Paints rows of legend characters onto the surface from (0, 0).
void FromArt(gfx::Surface& surface, const std::vector<std::string>& rows, const Legend& legend);
// How many pixels of the colour lie in the rectangle (the part inside the surface).
int CountPixels(const gfx::Surface& surface, const RECT& rect, COLORREF colour);
// The pixels of the rectangle row by row (it must lie inside the surface).
std::vector<COLORREF> PixelsIn(const gfx::Surface& surface, const RECT& rect);

}  // namespace ui::testkit
