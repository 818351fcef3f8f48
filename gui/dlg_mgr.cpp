#include "gui/dlg_mgr.h"

#include <cstdio>

#include "core/startup_trace.h"
#include "gui/app_dialogs.h"
#include "gui/dlg_interface.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/winuser.h"

cDlgMgr* g_pDlgMgr = nullptr;

cDlgMgr* CreateDlgMgr() {
  TraceStartupCall("CreateDlgMgr");
  if (!g_pDlgMgr) {
    g_pDlgMgr = new cDlgMgr;
    RegisterAppDialogs(*g_pDlgMgr);
  }
  return g_pDlgMgr;
}

cDlgMgr::cDlgMgr() = default;
cDlgMgr::~cDlgMgr() = default;

bool cDlgMgr::RegisterDialog(std::unique_ptr<CDlgInterface> dialog) {
  if (!dialog) return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (dialogs_.size() >= kRegistryCapacity && !dialogs_.count(dialog->DialogId())) {
    std::fprintf(stderr, "Vantor: dialog %d not registered: the dialog registry holds %zu dialogs.\n",
                 dialog->DialogId(), kRegistryCapacity);
    return false;
  }
  return dialogs_.emplace(dialog->DialogId(), std::move(dialog)).second;
}

void cDlgMgr::Note(int32_t entry) {
  std::lock_guard<std::mutex> hold(lock_);
  history_.push_back(entry);
}

int32_t cDlgMgr::OpenDialog(int32_t id, int32_t ownerId, int32_t mode, int32_t position,
                            uint32_t flags) {
  (void)position;
  (void)flags;
  if (CDlgInterface* dialog = GetDialog(id)) {
    if (dialog->IsOpen()) {
      ui::SetWindowPos(dialog->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      return 0;
    }
    CDlgInterface* owner = GetOpenDialog(ownerId);
    const HWND parent = owner ? owner->Hwnd() : HWND();
    Note(id);
    if (mode == kModal) {
      const int32_t code = static_cast<int32_t>(dialog->DoModal(parent));
      Note(-id);
      return code;
    }
    if (!dialog->ShowModeless(parent)) Note(-id);
    return 0;
  }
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
  if (CDlgInterface* dialog = GetDialog(id)) {
    if (!dialog->IsOpen()) return;
    dialog->EndDialog(endCode);
    Note(-id);
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  auto it = openState_.find(id);
  if (it == openState_.end()) return;
  openState_.erase(it);
  history_.push_back(-id);
}

CDlgInterface* cDlgMgr::GetDialog(int32_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = dialogs_.find(id);
  return it == dialogs_.end() ? nullptr : it->second.get();
}

CDlgInterface* cDlgMgr::GetOpenDialog(int32_t id) {
  CDlgInterface* dialog = GetDialog(id);
  return dialog && dialog->IsOpen() ? dialog : nullptr;
}

bool cDlgMgr::IsDialogOpen(int32_t id) const { return GetOpenState(id) != 0; }

int32_t cDlgMgr::GetOpenState(int32_t id) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (auto d = dialogs_.find(id); d != dialogs_.end()) return d->second->IsOpen() ? kOpen : 0;
  auto it = openState_.find(id);
  return it == openState_.end() ? 0 : it->second;
}

std::vector<CDlgInterface*> cDlgMgr::Registered() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<CDlgInterface*> all;
  for (const auto& [id, dialog] : dialogs_) all.push_back(dialog.get());
  return all;
}

void cDlgMgr::CloseAllDialogs(int32_t endCode) {
  for (CDlgInterface* dialog : Registered())
    if (dialog->IsOpen()) CloseDialog(dialog->DialogId(), endCode);
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& [id, state] : openState_) history_.push_back(-id);
  openState_.clear();
}

void cDlgMgr::ResetDialogPositions() {
  for (CDlgInterface* dialog : Registered()) dialog->ResetPosition();
}

void cDlgMgr::BroadcastRecordChanged(sControl* record) {
  if (!record) return;
  const uint64_t self = plat::CurrentThreadId();
  for (CDlgInterface* dialog : Registered()) {
    const HWND w = dialog->Hwnd();
    if (!w) continue;
    if (ui::GetWindowThreadId(w) == self) {
      dialog->OnControlRecordChanged(record);
    } else {
      ui::PostMessage(w, WM_DLG_RECORD_CHANGED, 0, reinterpret_cast<LPARAM>(record));
    }
  }
}

std::vector<int32_t> cDlgMgr::History() const {
  std::lock_guard<std::mutex> hold(lock_);
  return history_;
}
