// The dialog manager: every dialog is registered under its resource id, opened and closed by id,
// and has an open state (3: the state in which Print Screen may copy the screen).
//
// A registered dialog (RegisterDialog, which makes the manager its owner) opens as its window:
// modal dialogs run their loop and answer their end code, modeless ones stay up until closed; an
// open dialog is only brought to the front. For ids nobody has registered the manager keeps the
// open state and the order of opens and closes by id, and a modal opening ends at once with
// IDCANCEL.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CDlgInterface;
struct sControl;

class cDlgMgr {
 public:
  // Modes of OpenDialog.
  static constexpr int32_t kModal = 0;
  static constexpr int32_t kModeless = 1;
  // The open state of a dialog that is up.
  static constexpr int32_t kOpen = 3;

  cDlgMgr();
  ~cDlgMgr();

  // The registry holds this many dialogs.
  static constexpr size_t kRegistryCapacity = 200;

  // Takes the dialog under its dialog id; false (the dialog is dropped) when the id is taken, or
  // (noted on standard error) when the registry is full.
  bool RegisterDialog(std::unique_ptr<CDlgInterface> dialog);

  // Opens dialog `id` (its parent: dialog `ownerId` while that is open); for a modal dialog
  // returns its end code, for a modeless one 0.
  int32_t OpenDialog(int32_t id, int32_t ownerId, int32_t mode, int32_t position, uint32_t flags);
  // Closes an open dialog with an end code (nothing when it is not open).
  void CloseDialog(int32_t id, int32_t endCode);
  // The registered dialog object, open or not, or null.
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
  // Tells every registered dialog that has a window that the record changed: at once on the
  // dialog's own thread, else through a message the dialog's thread handles.
  void BroadcastRecordChanged(sControl* record);

  // What happened, in order: +id for an open, -id for a close.
  std::vector<int32_t> History() const;

 private:
  std::vector<CDlgInterface*> Registered() const;
  void Note(int32_t entry);

  mutable std::mutex lock_;
  std::map<int32_t, std::unique_ptr<CDlgInterface>> dialogs_;
  std::map<int32_t, int32_t> openState_;  // dialogs nobody registered
  std::vector<int32_t> history_;
};

extern cDlgMgr* g_pDlgMgr;

// Creates the dialog manager (once), with the application's dialogs, and keeps it in g_pDlgMgr.
cDlgMgr* CreateDlgMgr();
