/*
 * Translates between pixels and legend characters in both directions and reads out rectangles of
 * pixels for comparison. The legend is searched in order for each pixel or character, so its
 * entries should be unique in both key and colour for a picture to survive the round trip.
 */
#include "platform/ui/testkit/pixel_art.h"

namespace ui::testkit {

std::vector<std::string> ToArt(const gfx::Surface& surface, const Legend& legend) {
  std::vector<std::string> rows;
  for (int y = 0; y < surface.Height(); ++y) {
    std::string row;
    for (int x = 0; x < surface.Width(); ++x) {
      const COLORREF c = surface.GetPixel(x, y);
      char ch = '?';
      for (const auto& [key, colour] : legend)
        if (colour == c) {
          // The first entry with this colour wins when the legend lists it twice.
          ch = key;
          break;
        }
      row += ch;
    }
    rows.push_back(row);
  }
  return rows;
}

void FromArt(gfx::Surface& surface, const std::vector<std::string>& rows, const Legend& legend) {
  // Rows may differ in length. A character without a legend entry paints nothing, so the pixel
  // beneath keeps its colour; with a repeated key the last entry wins.
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      for (const auto& [key, colour] : legend)
        if (key == rows[y][x]) surface.SetPixel(static_cast<int>(x), static_cast<int>(y), colour);
}

int CountPixels(const gfx::Surface& surface, const RECT& rect, COLORREF colour) {
  int n = 0;
  // Right and bottom are exclusive: {0, 0, 3, 2} covers 6 pixels, and an empty rectangle counts 0.
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) n += surface.GetPixel(x, y) == colour ? 1 : 0;
  return n;
}

std::vector<COLORREF> PixelsIn(const gfx::Surface& surface, const RECT& rect) {
  // The pixel at (x, y) ends up at index (y - top) * width + (x - left).
  std::vector<COLORREF> pixels;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) pixels.push_back(surface.GetPixel(x, y));
  return pixels;
}

}  // namespace ui::testkit
