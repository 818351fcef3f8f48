// The dialog manager: every dialog is registered under its resource id, opened and closed by id,
// and has an open state (3: the state in which Print Screen may copy the screen).
//
// Until the dialogs are drawn the manager keeps the open state and the order of opens and closes
// by id; a modal dialog that has no window yet ends at once with IDCANCEL.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CDlgInterface;

class cDlgMgr {
 public:
  // Modes of OpenDialog.
  static constexpr int32_t kModal = 0;
  static constexpr int32_t kModeless = 1;
  // The open state of a dialog that is up.
  static constexpr int32_t kOpen = 3;

  // Opens dialog `id`; for a modal dialog returns its end code, for a modeless one 0.
  int32_t OpenDialog(int32_t id, int32_t ownerId, int32_t mode, int32_t position, uint32_t flags);
  // Closes an open dialog with an end code (nothing when it is not open).
  void CloseDialog(int32_t id, int32_t endCode);
  // The registered dialog object, or null (none are registered yet).
  CDlgInterface* GetDialog(int32_t id);
  // The registered dialog while it is open, else null.
  CDlgInterface* GetOpenDialog(int32_t id);
  bool IsDialogOpen(int32_t id) const;
  // The dialog's open state (0 when closed or unknown).
  int32_t GetOpenState(int32_t id) const;
  // Closes every open dialog.
  void CloseAllDialogs(int32_t endCode);
  // Every registered dialog's remembered position goes back to its default.
  void ResetDialogPositions();

  // What happened, in order: +id for an open, -id for a close.
  std::vector<int32_t> History() const;

 private:
  mutable std::mutex lock_;
  std::map<int32_t, int32_t> openState_;
  std::vector<int32_t> history_;
};

extern cDlgMgr* g_pDlgMgr;

// Creates the dialog manager (once) and keeps it in g_pDlgMgr.
cDlgMgr* CreateDlgMgr();
