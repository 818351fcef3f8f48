#include "gui/adjust_dialog.h"

#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

int32_t CloseAdjustDialog() {
  return g_pDlgMgr ? g_pDlgMgr->CloseDialog(kAdjustDialogId, kAdjustDialogEndCode) : 0;
}

void RestartAdjustDialogTimer(int32_t seconds) {
  if (CDlgInterface* dialog = g_pDlgMgr ? g_pDlgMgr->GetDialog(kAdjustDialogId) : nullptr)
    dialog->SetAutoClose(seconds, kAutoCloseTimerMode);
}

void BindAdjustRows(sAdjustDlgRows* dialog) {
  if (!dialog) return;
  for (int32_t i = 0; i < kAdjustRowCount; ++i) dialog->table[i] = &dialog->rows[i];
}
