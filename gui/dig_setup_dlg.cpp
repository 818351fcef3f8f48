/*
 * Gathers the four logic-channel pages in one sheet: the constructor makes each page with the
 * sheet as its owner, then adds them in the order Enable, Threshold, Bus 1, Bus 2.
 */
#include "gui/dig_setup_dlg.h"

CDigDlg::CDigDlg(HWND parent)
    : CScopePropSheet(kDigitalSetupDialogId, parent, "Digital Setup"),
      enable_(std::make_unique<CDigPlaceDlg>(this)),
      threshold_(std::make_unique<CDigThreshDlg>(this)),
      bus1_(std::make_unique<CDigBus1Dlg>(this)),
      bus2_(std::make_unique<CDigBus2Dlg>(this)) {
  // The sheet has no controls of its own, so its table is just the closing empty row.
  const sDlgCtrlEntry none[] = {{}};
  SetControlTable(none);
  AddPage(enable_.get());
  AddPage(threshold_.get());
  AddPage(bus1_.get());
  AddPage(bus2_.get());
  SetDefaultPosition(kDefaultX, kDefaultY);
}

CDigDlg::~CDigDlg() = default;

BOOL CDigDlg::OnInitDialog() {
  CScopePropSheet::OnInitDialog();
  OnControlChanged(nullptr);
  return TRUE;
}
