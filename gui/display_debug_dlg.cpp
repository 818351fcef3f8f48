#include "gui/display_debug_dlg.h"

#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "platform/ui/controls.h"

namespace display_debug_dlg {

enum eKind { kFrame, kLabel, kNumber, kChoice, kCheck };

struct sRow {
  int32_t id;
  eKind kind;
  const char* text;
  int16_t x, y, cx, cy;
};

// The controls in resource order; items 55022-55026 and 55036 show group 40's controls 22-26
// and 36.
const sRow kRows[] = {
    {25786, kFrame, "Tavi Mode Display", 7, 7, 150, 72},
    {55022, kChoice, "", 14, 20, 90, 60},
    {25787, kLabel, "Threshold", 14, 40, 40, 8},
    {55023, kNumber, "", 60, 38, 44, 14},
    {25789, kLabel, "Slope", 14, 58, 40, 8},
    {55026, kNumber, "", 60, 56, 44, 14},
    {25788, kFrame, "Digital Display", 7, 84, 150, 46},
    {55024, kChoice, "", 14, 96, 90, 40},
    {55025, kCheck, "Use 2 Colors", 14, 114, 70, 10},
    {25790, kFrame, "Display Size", 7, 134, 150, 30},
    {55036, kNumber, "", 14, 146, 60, 14},
};

ui::DialogTemplate DisplayDebugTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 220;
  t.cy = 172;
  t.caption = "Debug Display";
  for (const sRow& r : kRows) {
    std::string cls = WC_BUTTON;
    DWORD style = v;
    switch (r.kind) {
      case kFrame: style |= BS_GROUPBOX | WS_GROUP; break;
      case kLabel: cls = WC_STATIC; style |= WS_GROUP; break;
      case kNumber: cls = WC_EDIT; style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP; break;
      case kChoice: cls = WC_COMBOBOX; style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_GROUP; break;
      case kCheck: style |= BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP; break;
    }
    t.items.push_back({cls, r.text, r.id, style, 0, r.x, r.y, r.cx, r.cy});
  }
  t.items.push_back({WC_BUTTON, "OK", IDOK, v | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 164, 7, 50, 14});
  t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, v | WS_TABSTOP, 0, 164, 24, 50, 14});
  return t;
}

}  // namespace display_debug_dlg

CDisplayDebugDlg::CDisplayDebugDlg() : CScopeDlg(kDialogId, HWND()) {
  using namespace display_debug_dlg;
  SetTemplate(DisplayDebugTemplate());
  std::vector<sDlgCtrlEntry> rows;
  for (const sRow& r : kRows) {
    std::unique_ptr<CScopeCtrl> control;
    switch (r.kind) {
      case kFrame: control = std::make_unique<CScopeGroupTitle>(); break;
      case kLabel: control = std::make_unique<CScopeTitle>(); break;
      case kNumber: control = std::make_unique<CScopeContinuous>(); break;
      case kChoice: control = std::make_unique<CScopeComboBox>(); break;
      case kCheck: control = std::make_unique<CScopeCheck>(); break;
    }
    const bool interactive = r.kind != kFrame && r.kind != kLabel;
    rows.push_back(items_.Add(r.id, std::move(control), interactive));
  }
  rows.push_back({});
  SetControlTable(rows.data());
}

CDisplayDebugDlg::~CDisplayDebugDlg() = default;

CScopeCtrl* CDisplayDebugDlg::Item(int32_t id) const { return items_.Find(id); }

BOOL CDisplayDebugDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  return TRUE;
}
