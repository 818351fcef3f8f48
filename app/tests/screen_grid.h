// The simulated Velmar board's 640 x 480 screen as the live tests read it: where the waveform
// pane's single grid lies, and the colour of the trace drawn on it.
#pragma once
#include <map>

#include "platform/ui/gfx_png.h"

namespace vantor::testing {

// The grid spans columns 12-612 and rows 55-375 (10 by 8 divisions of 60 by 40 pixels), between
// the top and the bottom graticule bars; its centre row lies half a row below row 215.
constexpr int kGridLeft = 12, kGridTop = 55, kGridRight = 612, kGridBottom = 375;
constexpr double kCentreRow = (kGridBottom - kGridTop + 1) * 0.5;  // from the grid's top
constexpr int kCentreColumn = (kGridLeft + kGridRight + 1) / 2;    // the pane's centre line
constexpr double kRowsPerDivision = (kGridBottom - kGridTop) / 8.0;

// The trace's colour: the commonest one inside the grid that is neither the background nor the
// grid's own; `points` is how many pixels have it (0: none).
inline COLORREF TraceColour(const gfx::Surface& screen, int* points) {
  const COLORREF grid = screen.GetPixel(kGridLeft, kGridTop + 5);
  const COLORREF background = screen.GetPixel(kGridLeft + 7, kGridTop + 7);
  std::map<COLORREF, int> counts;
  for (int y = kGridTop + 1; y < kGridBottom; ++y)
    for (int x = kGridLeft + 1; x < kGridRight; ++x) ++counts[screen.GetPixel(x, y)];
  COLORREF trace = background;
  *points = 0;
  for (const auto& [colour, n] : counts)
    if (colour != grid && colour != background && n > *points) *points = n, trace = colour;
  return trace;
}

// The grid columns (the centre line left out) in which `colour` shows on a screen.
inline int TraceColumns(const gfx::Surface& screen, COLORREF colour) {
  int columns = 0;
  for (int x = kGridLeft + 1; x < kGridRight; ++x) {
    if (x == kCentreColumn) continue;
    for (int y = kGridTop + 1; y < kGridBottom; ++y)
      if (screen.GetPixel(x, y) == colour) {
        ++columns;
        break;
      }
  }
  return columns;
}

}  // namespace vantor::testing
