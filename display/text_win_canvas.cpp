#include "display/text_win_canvas.h"

#include "platform/ui/gfx_font.h"

void cCanvasTextOutput::DrawText(int32_t pane, int32_t x, int32_t y, std::string_view text,
                                 int32_t colour, int32_t background, bool highlighted,
                                 int32_t /*font*/) {
  const POINT o = TextWinNeighbours().PaneOrigin(pane);
  COLORREF fore = colourOf_(colour), back = colourOf_(background);
  if (highlighted) std::swap(fore, back);
  canvas_.SelectFont(gfx::GetFont(gfx::FontId::kScopeFixed));
  canvas_.SetBkMode(OPAQUE);
  canvas_.SetTextColor(fore);
  canvas_.SetBkColor(back);
  canvas_.SetTextAlign(TA_LEFT | TA_TOP);
  canvas_.TextOut(o.x + x + offset_.x, o.y + y + offset_.y, text);
}

void cCanvasTextOutput::FillRect(int32_t pane, const RECT& rect, int32_t colour) {
  const POINT o = TextWinNeighbours().PaneOrigin(pane);
  const LONG dx = o.x + offset_.x, dy = o.y + offset_.y;
  canvas_.FillSolidRect(RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy},
                        colourOf_(colour));
}
