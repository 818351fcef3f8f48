#include "gui/grat_bar_layout.h"

#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/scope_ctrl.h"

int32_t BarLayoutColumn() {
  const CMainFrame* frame = g_pMainFrame;
  if (!frame || !frame->HasUiFlags(UI_GRAPHICAL)) return kBarColumnFrontPanel;
  return frame->HasUiFlags(UI_MEAS_BAR) ? kBarColumnMeasBar : kBarColumnGraphical;
}

void PlaceBarRows(const sBarPlacement* rows, int32_t count, int32_t column) {
  for (int32_t i = 0; i < count; ++i) {
    CScopeCtrl* c = rows[i].control;
    if (!c || !c->Hwnd()) continue;
    c->MoveTo(rows[i].x[column], c->GetRect().top);
  }
}
