#include "gui/meas_internal_dlg.h"

#include "platform/ui/controls.h"

namespace meas_internal_dlg {

ui::DialogTemplate MeasInternalTemplate() {
  using Dlg = CMeasInternalDlg;
  const DWORD field = WS_VISIBLE | WS_TABSTOP;
  const DWORD button = field | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 196;
  t.cy = 96;
  t.caption = "Internal Meas";
  t.items = {
      {WC_STATIC, "Measurement", Dlg::kTypeTitleId, WS_VISIBLE, 0, 6, 6, 60, 8},
      {WC_COMBOBOX, "", Dlg::kTypeId, field | CBS_DROPDOWNLIST, 0, 6, 16, 120, 120},
      {WC_STATIC, "Source", Dlg::kSourceTitleId, WS_VISIBLE, 0, 6, 34, 60, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, field | CBS_DROPDOWNLIST, 0, 6, 44, 120, 120},
      {WC_STATIC, "Eff Bits Frequency", Dlg::kFrequencyTitleId, WS_VISIBLE, 0, 6, 62, 70, 8},
      {WC_EDIT, "", Dlg::kFrequencyId, field | WS_BORDER, 0, 6, 72, 80, 14},
      {WC_BUTTON, "Start Measurement", Dlg::kStartId, button, 0, 132, 16, 58, 14},
      {WC_BUTTON, "Close", IDOK, button | BS_DEFPUSHBUTTON, 0, 132, 72, 58, 14},
  };
  return t;
}

}  // namespace meas_internal_dlg

CMeasInternalDlg::CMeasInternalDlg() : CScopeDlg(kMeasInternalDialogId, HWND()), frequency_(4) {
  SetTemplate(meas_internal_dlg::MeasInternalTemplate());
  const sDlgCtrlEntry rows[] = {{&typeTitle_, kTypeTitleId, 0},
                                {&type_, kTypeId, 1},
                                {&sourceTitle_, kSourceTitleId, 0},
                                {&source_, kSourceId, 1},
                                {&frequencyTitle_, kFrequencyTitleId, 0},
                                {&frequency_, kFrequencyId, 1},
                                {&start_, kStartId, 1},
                                {}};
  SetControlTable(rows);
}
