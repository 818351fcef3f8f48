#include "gui/dlg_mgr.h"

#include "core/startup_trace.h"
#include "platform/ui/winuser.h"

cDlgMgr* g_pDlgMgr = nullptr;

cDlgMgr* CreateDlgMgr() {
  TraceStartupCall("CreateDlgMgr");
  if (!g_pDlgMgr) g_pDlgMgr = new cDlgMgr;
  return g_pDlgMgr;
}

int32_t cDlgMgr::OpenDialog(int32_t id, int32_t ownerId, int32_t mode, int32_t position,
                            uint32_t flags) {
  (void)ownerId;
  (void)position;
  (void)flags;
  std::lock_guard<std::mutex> hold(lock_);
  history_.push_back(id);
  if (mode == kModal) {
    // No window to run: the dialog ends at once, as if cancelled.
    history_.push_back(-id);
    return IDCANCEL;
  }
  openState_[id] = kOpen;
  return 0;
}

void cDlgMgr::CloseDialog(int32_t id, int32_t endCode) {
  (void)endCode;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = openState_.find(id);
  if (it == openState_.end()) return;
  openState_.erase(it);
  history_.push_back(-id);
}

CDlgInterface* cDlgMgr::GetDialog(int32_t id) {
  (void)id;
  return nullptr;
}

CDlgInterface* cDlgMgr::GetOpenDialog(int32_t id) {
  (void)id;
  return nullptr;
}

bool cDlgMgr::IsDialogOpen(int32_t id) const { return GetOpenState(id) != 0; }

int32_t cDlgMgr::GetOpenState(int32_t id) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = openState_.find(id);
  return it == openState_.end() ? 0 : it->second;
}

void cDlgMgr::CloseAllDialogs(int32_t endCode) {
  (void)endCode;
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& [id, state] : openState_) history_.push_back(-id);
  openState_.clear();
}

void cDlgMgr::ResetDialogPositions() {}

std::vector<int32_t> cDlgMgr::History() const {
  std::lock_guard<std::mutex> hold(lock_);
  return history_;
}
