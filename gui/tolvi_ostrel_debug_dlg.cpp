#include "gui/tolvi_ostrel_debug_dlg.h"

#include "platform/ui/controls.h"

namespace tolvi_ostrel_debug_dlg {

using K = eDlgRowKind;

// Items 55000 + n show group 40's control n.
const sDlgRow kRows[] = {
    {26100, K::kLabel, "Ostrel", 7, 9, 34, 8},
    {55117, K::kChoice, "", 44, 7, 70, 12},
    {26101, K::kLabel, "Operation", 122, 9, 40, 8},
    {55118, K::kChoice, "", 164, 7, 80, 12},
    {26102, K::kLabel, "File", 7, 27, 34, 8},
    {55121, K::kNumber, "", 44, 25, 200, 14},
    {55119, K::kButton, "File --> Ostrel", 44, 43, 62, 14},
    {55120, K::kButton, "Ostrel --> File", 110, 43, 62, 14},
    {55122, K::kButton, "Select File...", 176, 43, 68, 14},
    {26103, K::kFrame, "BIST", 7, 62, 118, 32},
    {55125, K::kButton, "Do BIST", 14, 74, 50, 14},
    {55126, K::kButton, "View BIST...", 68, 74, 50, 14},
    {26104, K::kFrame, "Display", 130, 62, 114, 32},
    {55140, K::kChoice, "", 137, 75, 100, 12},
    {26105, K::kFrame, "Decimation", 7, 98, 237, 50},
    {26106, K::kLabel, "Two Channels", 14, 112, 50, 8},
    {55127, K::kChoice, "", 66, 110, 50, 12},
    {26107, K::kLabel, "NDEC", 124, 112, 24, 8},
    {55128, K::kChoice, "", 150, 110, 50, 12},
    {26108, K::kLabel, "MDelay", 14, 130, 50, 8},
    {55129, K::kNumber, "", 66, 128, 50, 14},
    {55130, K::kFixedButton, "Apply", 150, 128, 50, 14},
    {26109, K::kFrame, "Acquisition", 7, 152, 237, 86},
    {26110, K::kLabel, "Points", 14, 166, 40, 8},
    {55133, K::kNumber, "", 66, 164, 60, 14},
    {26111, K::kLabel, "Offset", 134, 166, 30, 8},
    {55134, K::kNumber, "", 166, 164, 60, 14},
    {26112, K::kLabel, "File", 14, 184, 40, 8},
    {55135, K::kNumber, "", 66, 182, 170, 14},
    {55136, K::kFixedButton, "Raw Acq", 14, 202, 52, 14},
    {55137, K::kFixedButton, "Stream Acq", 70, 202, 52, 14},
    {55138, K::kFixedButton, "Dump Acq", 126, 202, 52, 14},
    {55139, K::kButton, "View Acq...", 182, 202, 56, 14},
    {55123, K::kButton, "Reset", 14, 220, 52, 14},
    {55124, K::kButton, "Test", 70, 220, 52, 14},
};

ui::DialogTemplate TolviOstrelDebugTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 306;
  t.cy = 246;
  t.caption = "Ostrel";
  t.items.push_back({WC_BUTTON, "OK", IDOK, v | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 250, 7, 50, 14});
  t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, v | WS_TABSTOP, 0, 250, 24, 50, 14});
  return t;
}

}  // namespace tolvi_ostrel_debug_dlg

CTolviOstrelDebugDlg::CTolviOstrelDebugDlg()
    : CRowTableDlg(kDialogId, tolvi_ostrel_debug_dlg::TolviOstrelDebugTemplate(),
                   tolvi_ostrel_debug_dlg::kRows) {}
