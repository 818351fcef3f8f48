/*
 * Builds a small dialog around one drop-down list. The constructor sets the template and the
 * control table, both of which use the ids from the class, and OnInitDialog then sets up the
 * controls in the created window.
 */
#include "gui/display_clock_setup_dlg.h"

#include "platform/ui/controls.h"

namespace {

ui::DialogTemplate DisplayClockTemplate() {
  using Dlg = CDisplayClockSetupDlg;
  ui::DialogTemplate t;
  t.cx = 160;
  t.cy = 44;
  t.caption = "Serial Decode Setup";
  // The list's height of 120 covers its dropped-down part, so it may exceed the dialog's own 44.
  t.items = {
      {WC_STATIC, "Display Clock Source", Dlg::kCaptionId, WS_VISIBLE, 0, 4, 6, 90, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 4, 16, 90,
       120},
      {WC_BUTTON, "Close", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 108, 4, 48, 14},
      {WC_BUTTON, "Help", 32300, WS_VISIBLE | WS_TABSTOP, 0, 108, 20, 31, 14},
      {WC_BUTTON, "?", 32301, WS_VISIBLE | WS_TABSTOP, 0, 140, 20, 16, 14},
  };
  return t;
}

}  // namespace

CDisplayClockSetupDlg::CDisplayClockSetupDlg(HWND parent)
    : CScopeDlg(kDisplayClockSetupDialogId, parent) {
  SetTemplate(DisplayClockTemplate());
  // The table closes with an empty row, so a new control goes above it.
  const sDlgCtrlEntry rows[] = {{&caption_, kCaptionId, 0}, {&source_, kSourceId, 1}, {}};
  SetControlTable(rows);
}

BOOL CDisplayClockSetupDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  OnControlChanged(nullptr);
  return TRUE;
}
