/*
 * Feeds a row-table dialog with its data: a template that holds just OK and Cancel, and four rows
 * for the test controls, both handed to the base class by the constructor.
 */
#include "gui/general_debug_dlg.h"

#include "platform/ui/controls.h"

namespace general_debug_dlg {

using K = eDlgRowKind;
using Dlg = CGeneralDebugDlg;

const sDlgRow kRows[] = {
    {Dlg::kTraceControlsId, K::kCheck, "Trace Controls", 7, 7, 80, 10},
    {25836, K::kFrame, "Test Function", 7, 24, 120, 50},
    {Dlg::kTestFunctionId, K::kChoice, "", 14, 36, 106, 12},
    {Dlg::kExecuteTestId, K::kButton, "Execute Test", 14, 54, 60, 14},
};

ui::DialogTemplate GeneralDebugTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 192;
  t.cy = 82;
  t.caption = "General";
  // Both buttons start at x 135, clear of the frame row, which ends at 7 + 120 = 127.
  t.items.push_back({WC_BUTTON, "OK", IDOK, v | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 135, 7, 50, 14});
  t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, v | WS_TABSTOP, 0, 135, 24, 50, 14});
  return t;
}

}  // namespace general_debug_dlg

CGeneralDebugDlg::CGeneralDebugDlg()
    : CRowTableDlg(kDialogId, general_debug_dlg::GeneralDebugTemplate(), general_debug_dlg::kRows) {}
