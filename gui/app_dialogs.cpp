#include "gui/app_dialogs.h"

#include <memory>

#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"

void RegisterAppDialogs(cDlgMgr& mgr) {
  mgr.RegisterDialog(std::make_unique<CAlphaPad>());
}
