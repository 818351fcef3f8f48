#include "gui/app_dialogs.h"

#include <memory>

#include "gui/alpha_pad.h"
#include "gui/colours_dlg.h"
#include "gui/display_clock_setup_dlg.h"
#include "gui/display_setup_dlg.h"
#include "gui/dlg_mgr.h"
#include "gui/email_dlgs.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/grat_middle_dlg.h"
#include "gui/grat_top_dlg.h"
#include "gui/horizontal_dlg.h"
#include "gui/remote_dialogs.h"
#include "gui/serial_decode_setup_dlg.h"
#include "gui/serial_search_dlg.h"

void RegisterAppDialogs(cDlgMgr& mgr) {
  mgr.RegisterDialog(std::make_unique<CAlphaPad>());
  mgr.RegisterDialog(std::make_unique<CDisplayClockSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CDrawingDlg>());
  mgr.RegisterDialog(std::make_unique<CColorsDlg>());
  mgr.RegisterDialog(std::make_unique<CSerialDecodeSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CSerialSearchSheet>());
  mgr.RegisterDialog(std::make_unique<CSerialSearchDlg>());
  mgr.RegisterDialog(std::make_unique<CEMailSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CHorizontalDlg>());
  mgr.RegisterDialog(std::make_unique<CGratMiddleDlg>());
  mgr.RegisterDialog(std::make_unique<CGratBottomDlg>());
  mgr.RegisterDialog(std::make_unique<CGratTopDlg>());
  mgr.RegisterDialog(std::make_unique<CSendEMailDlg>());
  mgr.RegisterDialog(std::make_unique<CKvibCmdDlg>());
  mgr.RegisterDialog(std::make_unique<CHbDbgDlg>());
}
