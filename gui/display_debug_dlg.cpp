/*
 * Supplies a fixed layout to the row-table dialog base, which does all the work at run time. The
 * bound controls, their labels and frames come from the row table, while the template carries only
 * the window and its two buttons. An item therefore belongs in one of the two places, and its
 * position must suit both.
 */
#include "gui/display_debug_dlg.h"

#include "platform/ui/controls.h"

namespace display_debug_dlg {

using K = eDlgRowKind;

// The controls in resource order; items 55022-55026 and 55036 show group 40's controls 22-26
// and 36.
const sDlgRow kRows[] = {
    {25786, K::kFrame, "Tavi Mode Display", 7, 7, 150, 72},
    {55022, K::kChoice, "", 14, 20, 90, 12},
    {25787, K::kLabel, "Threshold", 14, 40, 40, 8},
    {55023, K::kNumber, "", 60, 38, 44, 14},
    {25789, K::kLabel, "Slope", 14, 58, 40, 8},
    {55026, K::kNumber, "", 60, 56, 44, 14},
    {25788, K::kFrame, "Digital Display", 7, 84, 150, 46},
    {55024, K::kChoice, "", 14, 96, 90, 12},
    {55025, K::kCheck, "Use 2 Colors", 14, 114, 70, 10},
    {25790, K::kFrame, "Display Size", 7, 134, 150, 30},
    {55036, K::kNumber, "", 14, 146, 60, 14},
};

// The rows end at x = 157 (7 + 150) and y = 164 (134 + 30), so the button column starts at 164 and
// the 220 by 172 window holds both.
ui::DialogTemplate DisplayDebugTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 220;
  t.cy = 172;
  t.caption = "Debug Display";
  t.items.push_back({WC_BUTTON, "OK", IDOK, v | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 164, 7, 50, 14});
  t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, v | WS_TABSTOP, 0, 164, 24, 50, 14});
  return t;
}

}  // namespace display_debug_dlg

CDisplayDebugDlg::CDisplayDebugDlg()
    : CRowTableDlg(kDialogId, display_debug_dlg::DisplayDebugTemplate(), display_debug_dlg::kRows) {}
