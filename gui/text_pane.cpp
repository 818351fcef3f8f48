/*
 * Paints the text windows over a pane after the pane's own picture, and shifts their front-panel
 * places to where the pane now stands.
 */
#include "gui/text_pane.h"

#include "display/text_win.h"
#include "display/text_win_canvas.h"
#include "gui/scope_view.h"
#include "platform/ui/window.h"
#include "settings/palette.h"

namespace {
COLORREF TextPanePaletteColour(int32_t index) {
  const RgbColour c = g_ScopePalette.GetColor(index);
  return RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
}
}  // namespace

void CTextPane::OnPaintAfter(HDC paint, const RECT&) {
  if (!paint) return;
  POINT origin{0, 0};
  // Screen point (0, 0) in client coordinates is the client area's screen position negated.
  ui::ScreenToClient(GetSafeHwnd(), &origin);
  cCanvasTextOutput out(*paint, origin, TextPanePaletteColour);
  PaintTextWins(out);
}

POINT cPaneTextWinNeighbours::PaneOrigin(int32_t pane) {
  const POINT frontPanel = cTextWinNeighbours::PaneOrigin(pane);
  const POINT shift = TextSurfaceShift(pane);
  return POINT{frontPanel.x + shift.x, frontPanel.y + shift.y};
}
