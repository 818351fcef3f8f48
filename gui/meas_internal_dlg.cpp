/*
 * Describes a fixed dialog of three titled fields and two buttons, and ties its windows to the
 * control members. The template creates the windows and the control table matches each member to
 * one by id, so both must use the same id constants. The constructor does all the work here.
 */
#include "gui/meas_internal_dlg.h"

#include "platform/ui/controls.h"

namespace meas_internal_dlg {

// Dialog units. A list's window is as tall as its selection field (its list drops below it);
// the buttons are wide enough for "Start Measurement".
constexpr int32_t kWidth = 216, kListHeight = 12, kButtonLeft = 132, kButtonWidth = 78;
// The frequency field in the instrument's field colours.
constexpr int32_t kFieldText = 53, kFieldBack = 32;

ui::DialogTemplate MeasInternalTemplate() {
  using Dlg = CMeasInternalDlg;
  // Lists, edit field and buttons share the tab stop; the titles are only visible, so the keyboard
  // skips them.
  const DWORD field = WS_VISIBLE | WS_TABSTOP;
  const DWORD button = field | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = kWidth;
  t.cy = 96;
  t.caption = "Internal Meas";
  t.items = {
      {WC_STATIC, "Measurement", Dlg::kTypeTitleId, WS_VISIBLE, 0, 6, 6, 60, 8},
      {WC_COMBOBOX, "", Dlg::kTypeId, field | CBS_DROPDOWNLIST, 0, 6, 16, 120, kListHeight},
      {WC_STATIC, "Source", Dlg::kSourceTitleId, WS_VISIBLE, 0, 6, 34, 60, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, field | CBS_DROPDOWNLIST, 0, 6, 44, 120, kListHeight},
      {WC_STATIC, "Eff Bits Frequency", Dlg::kFrequencyTitleId, WS_VISIBLE, 0, 6, 62, 70, 8},
      {WC_EDIT, "", Dlg::kFrequencyId, field | WS_BORDER, 0, 6, 72, 80, 14},
      {WC_BUTTON, "Start Measurement", Dlg::kStartId, button, 0, kButtonLeft, 16, kButtonWidth, 14},
      {WC_BUTTON, "Close", IDOK, button | BS_DEFPUSHBUTTON, 0, kButtonLeft, 72, kButtonWidth, 14},
  };
  return t;
}

}  // namespace meas_internal_dlg

CMeasInternalDlg::CMeasInternalDlg() : CScopeDlg(kMeasInternalDialogId, HWND()), frequency_(4) {
  SetTemplate(meas_internal_dlg::MeasInternalTemplate());
  frequency_.SetTextColor(meas_internal_dlg::kFieldText);
  frequency_.SetBkColor(meas_internal_dlg::kFieldBack, true);
  // The second column is the control id. The third is 0 for the titles and 1 for the controls that
  // the user operates. The empty last row ends the table, so new rows go before it. The Close
  // button has no row here.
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
