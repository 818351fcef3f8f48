/*
 * Builds the dialog with the radio group for the decode words' number format and brings its
 * controls up to date on opening. It has no handler of its own for a change of format: the radio
 * is tied to its control through the table.
 */
#include "gui/serial_decode_setup_dlg.h"

#include "platform/ui/controls.h"

namespace {

ui::DialogTemplate DecodeSetupTemplate() {
  using Dlg = CSerialDecodeSetupDlg;
  const DWORD radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  ui::DialogTemplate t;
  t.cx = 150;
  t.cy = 66;
  t.caption = "Serial Decode Setup";
  // WS_GROUP on the first radio and again on Close bounds the group, so that choosing a format
  // clears only the other two.
  t.items = {
      {WC_BUTTON, "Display Format", Dlg::kFormatGroupId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 4, 88, 56},
      {WC_BUTTON, "Hexadeicmal", Dlg::kFormatRadioId, radio | WS_GROUP | WS_TABSTOP, 0, 12, 16, 70, 10},
      {WC_BUTTON, "Decimal", Dlg::kDecimalId, radio, 0, 12, 29, 70, 10},
      {WC_BUTTON, "Binary", Dlg::kBinaryId, radio, 0, 12, 42, 70, 10},
      {WC_BUTTON, "Close", IDOK, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 98, 4,
       48, 14},
      {WC_BUTTON, "Help", 32300, WS_VISIBLE | WS_TABSTOP, 0, 98, 20, 31, 14},
      {WC_BUTTON, "?", 32301, WS_VISIBLE | WS_TABSTOP, 0, 130, 20, 16, 14},
  };
  return t;
}

}  // namespace

CSerialDecodeSetupDlg::CSerialDecodeSetupDlg(HWND parent)
    : CScopeDlg(kSerialDecodeSetupDialogId, parent) {
  SetTemplate(DecodeSetupTemplate());
  const sDlgCtrlEntry rows[] = {{&group_, kFormatGroupId, 0}, {&format_, kFormatRadioId, 1}, {}};
  SetControlTable(rows);
}

BOOL CSerialDecodeSetupDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  // Null names no single control: a refresh for the opening.
  OnControlChanged(nullptr);
  return TRUE;
}
