/*
 * Paints the text and filled rectangles of the panes for two outputs that share one cell-drawing
 * helper. Both turn palette indices into colours through a function given at construction and add
 * the pane's origin to a pane-relative position. The first also adds its fixed offset and draws
 * into the canvas it was given. The second looks up the off-screen context at each call and draws
 * under its lock.
 */
#include "display/text_win_canvas.h"

#include <utility>

#include "display/display_mirror.h"
#include "platform/ui/gfx_font.h"

namespace {

constexpr int32_t kCellWidth = 6;
constexpr int32_t kCellHeight = 12;

// The text at (x, y) of the canvas, one character per cell on its background.
void TextWinCanvasDrawCells(gfx::Canvas& canvas, LONG x, LONG y, std::string_view text,
                            COLORREF fore, COLORREF back) {
  canvas.SelectFont(gfx::GetFont(gfx::FontId::kScopeFixed));
  // The cell is filled first and the character drawn transparently over it, so the character does
  // not paint a background of its own.
  canvas.SetBkMode(TRANSPARENT);
  canvas.SetTextColor(fore);
  canvas.SetTextAlign(TA_LEFT | TA_TOP);
  for (size_t i = 0; i < text.size(); ++i) {
    // Cells abut: with x = 14, the character at index 3 fills 32 to 38 and the next one starts at
    // 38.
    const LONG cx = x + static_cast<LONG>(i) * kCellWidth;
    canvas.FillSolidRect(RECT{cx, y, cx + kCellWidth, y + kCellHeight}, back);
    canvas.TextOut(cx, y, text.substr(i, 1));
  }
}

void Colours(PaletteColourFn colourOf, int32_t colour, int32_t background, bool highlighted,
             COLORREF& fore, COLORREF& back) {
  fore = colourOf(colour);
  back = colourOf(background);
  if (highlighted) std::swap(fore, back);
}

RECT Moved(const RECT& r, LONG dx, LONG dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

void cCanvasTextOutput::DrawText(int32_t pane, int32_t x, int32_t y, std::string_view text,
                                 int32_t colour, int32_t background, bool highlighted,
                                 int32_t /*font*/) {
  const POINT o = TextWinNeighbours().PaneOrigin(pane);
  COLORREF fore, back;
  Colours(colourOf_, colour, background, highlighted, fore, back);
  TextWinCanvasDrawCells(canvas_, o.x + x + offset_.x, o.y + y + offset_.y, text, fore, back);
}

void cCanvasTextOutput::FillRect(int32_t pane, const RECT& rect, int32_t colour) {
  const POINT o = TextWinNeighbours().PaneOrigin(pane);
  canvas_.FillSolidRect(Moved(rect, o.x + offset_.x, o.y + offset_.y), colourOf_(colour));
}

void cLockedTextOutput::DrawText(int32_t pane, int32_t x, int32_t y, std::string_view text,
                                 int32_t colour, int32_t background, bool highlighted,
                                 int32_t /*font*/) {
  // One copy of the pointer serves the whole call, so Lock and Unlock reach the same object.
  // Without an off-screen context the text is dropped.
  sOffscreen* offscreen = g_pOffscreen;
  if (!offscreen) return;
  const POINT o = TextWinNeighbours().PaneOrigin(pane);
  COLORREF fore, back;
  Colours(colourOf_, colour, background, highlighted, fore, back);
  if (gfx::Canvas* dc = offscreen->Lock())
    TextWinCanvasDrawCells(*dc, o.x + x, o.y + y, text, fore, back);
  offscreen->Unlock();
}

void cLockedTextOutput::FillRect(int32_t pane, const RECT& rect, int32_t colour) {
  sOffscreen* offscreen = g_pOffscreen;
  if (!offscreen) return;
  const POINT o = TextWinNeighbours().PaneOrigin(pane);
  if (gfx::Canvas* dc = offscreen->Lock()) dc->FillSolidRect(Moved(rect, o.x, o.y), colourOf_(colour));
  offscreen->Unlock();
}
