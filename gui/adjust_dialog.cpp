#include "gui/adjust_dialog.h"

#include "core/contract.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {
cContract<cAdjustDialogNeighbours> g_neighbours;
}  // namespace

cAdjustDialogNeighbours& AdjustDialogNeighbours() { return g_neighbours.Get(); }
void InstallAdjustDialogNeighbours(std::unique_ptr<cAdjustDialogNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

void cAutoCloseTimer::Set(int32_t seconds, int32_t mode) {
  seconds_ = seconds;
  mode_ = mode;
  if (!window_ || !ui::IsWindow(window_)) return;
  if (running_) {
    if (!ui::KillTimer(window_, kTimerId)) return;
    running_ = false;
  }
  if (seconds > 0) {
    const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
    running_ = ui::SetTimer(window_, kTimerId, ms > UINT32_MAX ? UINT32_MAX : static_cast<UINT>(ms), nullptr) != 0;
  }
}

int32_t CloseAdjustDialog() {
  if (!g_pDlgMgr) return 0;
  const bool open = g_pDlgMgr->IsDialogOpen(kAdjustDialogId);
  g_pDlgMgr->CloseDialog(kAdjustDialogId, kAdjustDialogEndCode);
  return open ? 1 : 0;
}

void RestartAdjustDialogTimer(int32_t seconds) {
  if (cAutoCloseTimer* timer = AdjustDialogNeighbours().AutoCloseTimer()) {
    timer->Set(seconds, kAutoCloseTimerMode);
  }
}

void BindAdjustRows(sAdjustDlgRows* dialog) {
  if (!dialog) return;
  for (int32_t i = 0; i < kAdjustRowCount; ++i) dialog->table[i] = &dialog->rows[i];
}
