/*
 * Places and paints the graticule bars. A bar asks for the column of the current interface mode
 * and passes it with its table to the row mover; on an erase it has its background filled and the
 * frame drawn over that. No state is kept here: the mode is read from the main window on each
 * call.
 */
#include "gui/grat_bar_layout.h"

#include "gui/dlg_interface.h"
#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/scope_ctrl.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/message.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/window.h"

int32_t BarLayoutColumn() {
  const CMainFrame* frame = g_pMainFrame;
  if (!frame || !frame->HasUiFlags(UI_GRAPHICAL)) return kBarColumnFrontPanel;
  return frame->HasUiFlags(UI_MEAS_BAR) ? kBarColumnMeasBar : kBarColumnGraphical;
}

// The column indexes x unchecked, so it must be 0 to 2, as BarLayoutColumn returns.
void PlaceBarRows(const sBarPlacement* rows, int32_t count, int32_t column) {
  for (int32_t i = 0; i < count; ++i) {
    CScopeCtrl* c = rows[i].control;
    if (!c || !c->Hwnd()) continue;
    c->MoveTo(rows[i].x[column], c->GetRect().top);
  }
}

void DrawBarFrame(HDC dc, HWND bar, const sBarFrame& frame) {
  RECT r{};
  if (!dc || !bar || !ui::GetClientRect(bar, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w < 4 || h < 2) return;
  const COLORREF light = ui::GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF dark = ui::GetSysColor(COLOR_3DDKSHADOW);
  dc->FillSolidRect(0, 0, 1, h, light);
  dc->FillSolidRect(frame.topInset, 0, w - 2 * frame.topInset, 1, light);
  dc->FillSolidRect(w - 1, 0, 1, h, dark);
  // In a bar 100 wide the dark line covers x 2 to 96 and the light pixel is x 97; an accent then
  // recolours 95 and 96.
  dc->FillSolidRect(2, h - 1, w - 5, 1, dark);
  dc->SetPixel(w - 3, h - 1, light);
  if (frame.bottomAccent >= 0)
    dc->FillSolidRect(w - 5, h - 1, 2, 1, PaletteColorRef(frame.bottomAccent));
}

bool EraseBarBackground(CDlgInterface& bar, HDC dc, const sBarFrame& frame, LRESULT* result) {
  gfx::Brush brush;
  if (!dc || !ui::ResolveBrush(bar.GetDialogBrush(dc), &brush)) return false;
  dc->FillRect(dc->GetClipBox(), brush);
  DrawBarFrame(dc, bar.Hwnd(), frame);
  *result = 1;
  return true;
}

bool ShowBarContextMenu(HWND bar, LPARAM clientPoint, int32_t menu, LRESULT* result) {
  POINT at{GET_X_LPARAM(clientPoint), GET_Y_LPARAM(clientPoint)};
  ui::ClientToScreen(bar, &at);
  CMainFrame::TrackContextMenu(menu, at);
  *result = 0;
  return true;
}
