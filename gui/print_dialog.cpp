/*
 * Runs the Print dialog in two roles: an ordinary print of the screen, and a plain printer choice
 * for a report. The chooseOnly_ flag separates them, hiding the screen options and keeping OK from
 * starting a print. ChooseReportPrinter sets the flag around a modal opening and clears it again,
 * so the next ordinary opening behaves as usual.
 */
#include "gui/print_dialog.h"

#include "gui/dlg_mgr.h"
#include "gui/print_pages.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/printing.h"
#include "platform/ui/window.h"

namespace print_dialog {

ui::DialogTemplate PrintTemplate() {
  using Dlg = CPrintDlg;
  const DWORD field = WS_VISIBLE | WS_TABSTOP;
  const DWORD check = field | BS_AUTOCHECKBOX;
  const DWORD button = field | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 220;
  t.cy = 112;
  t.caption = "Print";
  t.items = {
      {WC_STATIC, "&Name:", -1, WS_VISIBLE, 0, 8, 10, 30, 8},
      {WC_LISTBOX, "", Dlg::kPrinterNameId, field | WS_BORDER | WS_VSCROLL, 0, 40, 8, 120, 20},
      {WC_BUTTON, "Waveforms Only", Dlg::kWaveformsOnlyId, check, 0, 8, 36, 140, 10},
      {WC_BUTTON, "Invert Waveform Colors", Dlg::kInvertId, check, 0, 8, 50, 140, 10},
      {WC_BUTTON, "Include Setup Information", Dlg::kSetupInfoId, check, 0, 8, 64, 140, 10},
      {WC_BUTTON, "Preview", Dlg::kPreviewId, button, 0, 166, 30, 48, 14},
      {WC_BUTTON, "OK", IDOK, button | BS_DEFPUSHBUTTON, 0, 58, 90, 48, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, button, 0, 112, 90, 48, 14},
  };
  return t;
}

}  // namespace print_dialog

void CScopePrintDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // The print is started before the base class handles the button. Cancel and other buttons go
  // straight to the base class.
  if (id == IDOK && !chooseOnly_ && !GetQuickKeyPrint()) StartPrint();
  CScopeDlg::OnStdButton(button, id);
}

CPrintDlg::CPrintDlg() : CScopePrintDlg(kPrintDialogId, HWND()) {
  SetTemplate(print_dialog::PrintTemplate());
  const sDlgCtrlEntry rows[] = {{&waveformsOnly_, kWaveformsOnlyId, 1},
                                {&invert_, kInvertId, 1},
                                {&setupInfo_, kSetupInfoId, 1},
                                {&preview_, kPreviewId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CPrintDlg::OnInitDialog() {
  const BOOL result = CScopePrintDlg::OnInitDialog();
  // The list box has no sort style, so its rows keep the order of LocalPrinters. A row's index
  // therefore serves as the printer index, both for the selection below and when OK reads it back.
  for (const std::string& name : ui::print::LocalPrinters())
    ui::SendDlgItemMessage(Hwnd(), kPrinterNameId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  ui::SendDlgItemMessage(Hwnd(), kPrinterNameId, LB_SETCURSEL,
                         static_cast<WPARAM>(ui::print::GetDefaultPrinterIndex()), 0);
  ShowScreenOptions();
  return result;
}

void CPrintDlg::ShowScreenOptions() {
  // ChooseReportPrinter may call this before the window exists; OnInitDialog then applies the flag
  // when the window is created.
  if (!Hwnd()) return;
  for (int32_t id : {kWaveformsOnlyId, kInvertId, kSetupInfoId, kPreviewId})
    ui::ShowWindow(ui::GetDlgItem(Hwnd(), id), ChooseOnly() ? SW_HIDE : SW_SHOW);
}

void CPrintDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == IDOK) {
    const auto chosen = static_cast<int>(ui::SendDlgItemMessage(Hwnd(), kPrinterNameId, LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL answers -1 when nothing is selected, which leaves the default printer
    // unchanged.
    if (chosen >= 0) ui::print::SetDefaultPrinter(chosen);
  }
  if (id == kPreviewId) {
    // Closing as Cancel, and through CScopeDlg directly, skips the print that OK would start. The
    // printer selected in the list is not made the default on this path.
    CScopeDlg::OnStdButton(button, IDCANCEL);
    OnFilePrintPreview();
    return;
  }
  CScopePrintDlg::OnStdButton(button, id);
}

int32_t ChooseReportPrinter(int32_t ownerId) {
  auto* dialog = g_pDlgMgr ? dynamic_cast<CPrintDlg*>(g_pDlgMgr->GetDialog(kPrintDialogId)) : nullptr;
  if (!dialog) return IDOK;
  // An owner that is not open is replaced by the main window.
  const int32_t owner = g_pDlgMgr->GetOpenDialog(ownerId) ? ownerId : cDlgMgr::kMainWindowId;
  // A kept window shows the options as its last opening left them.
  dialog->SetChooseOnly(true);
  dialog->ShowScreenOptions();
  const int32_t answer = g_pDlgMgr->OpenDialog(kPrintDialogId, owner, cDlgMgr::kModal, -1, 0);
  dialog->SetChooseOnly(false);
  dialog->ShowScreenOptions();
  // Any answer other than IDOK counts as a cancel, so the report is not printed.
  return answer == IDOK ? IDOK : IDCANCEL;
}
