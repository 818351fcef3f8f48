// The dialog manager: owns every dialog of the application, registered under its dialog id (its
// resource template id), and opens, closes, finds and refreshes them by id.
//
// For each dialog it keeps an entry: the open flag, the mode of the last open request (0 modal,
// 1 modeless, 2 modeless beside its siblings, 3 a pane of the main screen), the parent dialog and
// the open child dialogs. Entry 0 stands for the main window: it is open from the start, so that
// dialogs opened with parent 0 become its children. The open dialogs are kept in the order they
// were opened or last activated. The user's dialog settings decide how an open request runs:
// semi-modeless (a second dialog from the same parent closes the first), modeless or modal;
// access to parent dialogs while a child is open; keeping or destroying windows on close; the
// inactivity time-out.
//
// Ids nobody registered answer 0 (or none, false, show mode 4) and open nothing.
//
// A dialog may be registered by its maker instead: its entry holds the id from the start, and the
// dialog (its template, pictures and controls) is made when first asked for by id (GetDialog,
// OpenDialog, ActivateDialogPage), then kept as if registered from the start. Until then it is
// closed and the walks over every dialog pass it by. A maker builds the dialog's controls,
// pictures and tables, which belong to the GUI thread: a first lookup on a thread other than the
// main frame's (a remote session's, the acquisition's) has the frame's thread make the dialog and
// waits for it (kMakeOnGuiWaitMs at most; without a main frame, or when the GUI thread does not
// answer in time, the caller makes it, as it would on the GUI thread).
//
// Everything runs on the GUI thread except the cancel box (ShowCancelBox, HideCancelBox), which
// the timer thread shows and hides; the tables are therefore locked, and the lock is never held
// while a dialog runs.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/windef.h"

class CDlgInterface;
struct sControl;

// One registered dialog (none for the main window's entry 0).
struct sDlgMgrEntry {
  CDlgInterface* dialog = nullptr;
  int32_t openFlag = 0;
  int32_t showMode = 0;
  int32_t parentId = 0;
  std::vector<CDlgInterface*> children;
};

class cDlgMgr {
 public:
  // Modes of OpenDialog (and show modes of the entries).
  static constexpr int32_t kModal = 0;
  static constexpr int32_t kModeless = 1;
  static constexpr int32_t kBeside = 2;  // modeless, never closed with its siblings
  static constexpr int32_t kPane = 3;    // a pane of the main screen
  // GetShowMode of an id nobody registered.
  static constexpr int32_t kNotRegistered = 4;
  // The parent id of an entry without a parent.
  static constexpr int32_t kNoParent = 0xFFFF;
  // The main window's entry.
  static constexpr int32_t kMainWindowId = 0;
  // Dialog modes (the user's setting).
  static constexpr int32_t kSemiModeless = 0;
  static constexpr int32_t kAllModeless = 1;
  static constexpr int32_t kAllModal = 2;
  // RaiseInOrder's ways.
  static constexpr int32_t kRaiseOrInsert = 0;
  static constexpr int32_t kRaiseIfListed = 1;
  static constexpr int32_t kRemoveFromOrder = 2;
  // GetDefaultTimeout's argument that asks for the user's time-out.
  static constexpr int32_t kUserTimeout = -1;
  // The cancel box and where it shows when no place is given.
  static constexpr int32_t kCancelBoxId = 269;
  static constexpr int32_t kCancelBoxDefaultX = 450;
  static constexpr int32_t kCancelBoxDefaultY = 300;

  // How long a first lookup on another thread waits for the GUI thread to make the dialog.
  static constexpr UINT kMakeOnGuiWaitMs = 10000;

  // The registry holds this many entries (the main window's among them).
  static constexpr size_t kRegistryCapacity = 200;

  // An empty manager with the main window's entry.
  cDlgMgr();
  ~cDlgMgr();
  cDlgMgr(const cDlgMgr&) = delete;
  cDlgMgr& operator=(const cDlgMgr&) = delete;

  // Takes the dialog and registers it under its dialog id; false (the dialog is dropped) when
  // another dialog holds the id, or (noted on standard error) when the registry is full.
  bool RegisterDialog(std::unique_ptr<CDlgInterface> dialog);
  // Registers a dialog another object owns (a property page of its sheet); registering the same
  // dialog again resets its entry. False as above.
  bool RegisterDialog(CDlgInterface* dialog);
  // Registers the maker of dialog `id`; false as above. A made dialog of another id, or none, is
  // dropped (noted on standard error) and the id answers none from then on.
  using DialogMaker = std::unique_ptr<CDlgInterface> (*)();
  bool RegisterDialogMaker(int32_t id, DialogMaker make);
  // Whether dialog `id` is made (a dialog registered itself is).
  bool IsDialogMade(int32_t id) const;

  // ---- lookup (none, 0 or false for ids nobody registered)

  CDlgInterface* GetDialog(int32_t id);
  // The dialog only while its open flag is set.
  CDlgInterface* GetOpenDialog(int32_t id);
  bool IsDialogOpen(int32_t id) const;
  // The dialog's open state (0 closed, 1 modal, 2 modeless, 3 hidden but kept).
  int32_t GetOpenState(int32_t id) const;
  int32_t GetShowMode(int32_t id) const;
  // A copy of the entry; false when the id is not registered.
  bool GetEntry(int32_t id, sDlgMgrEntry* entry) const;
  // Write one field of an entry that has a dialog.
  void SetOpenFlag(int32_t id, int32_t flag);
  void SetShowMode(int32_t id, int32_t mode);
  void SetParentId(int32_t id, int32_t parentId);
  // Every open registered dialog, in registration order.
  std::vector<CDlgInterface*> CollectOpenDialogs() const;
  // `seconds`, or for kUserTimeout the user's time-out (0, 5 or 10 s).
  int32_t GetDefaultTimeout(int32_t seconds) const;
  // The registered dialog's ActivatePage (a property page comes to the front of its sheet).
  int32_t ActivateDialogPage(int32_t id);
  // The screen rectangle of an element of an open dialog (empty otherwise).
  RECT GetElementRect(int32_t id, int32_t element, int32_t a, int32_t b);

  // ---- open and close

  // Opens dialog `id` under dialog `parentId` (0: the main window) in `mode` with an inactivity
  // time-out of `seconds` (kUserTimeout: the user's) ending with `endCode`. Answers the end code
  // of a modal run, 1 for a shown modeless dialog, 0 when nothing opened or the dialog was open
  // already (it then gets the focus and its time-out restarts).
  int32_t OpenDialog(int32_t id, int32_t parentId, int32_t mode, int32_t seconds, int32_t endCode);
  // Closes an open dialog and its children with the code; 0 when it was not open.
  int32_t CloseDialog(int32_t id, int32_t endCode);
  void CloseChildrenOf(int32_t id);
  // Closes every open dialog (all: the panes too) with end code 2.
  void CloseAllDialogs(int32_t all);
  // The same for the open dialogs whose inactivity timer runs.
  void CloseTimedDialogs(int32_t all);
  // CloseAllDialogs(0) while the dialog mode is semi-modeless.
  void CloseAllIfSemiModeless();

  // ---- order and activation

  void RaiseInOrder(int32_t id, int32_t how);
  // A pane dialog's window goes directly below the most recent dialog; always 1.
  int32_t RestackDialog(int32_t id);
  // The windows at the head and the tail of the order list (windows gone are skipped).
  HWND GetFirstInOrder() const;
  HWND GetLastInOrder() const;
  // Puts the window behind the most recent dialog.
  void PlaceBehindLast(HWND wnd);
  // Brings the window (null: the most recent dialog's) to the top unless it is a pane dialog.
  void BringToTopUnlessPane(HWND wnd);
  // Whether the dialog takes input: a pane, access to parents allowed, or no open child.
  bool AcceptsInput(int32_t id) const;
  // Whether the dialog may be activated; when not and `redirect` is set, the deepest first child
  // is activated instead (unless the active window is one of the dialog's descendants already).
  bool CanActivate(int32_t id, bool redirect);

  // ---- broadcasts (registration order)

  // Tells every open dialog that the record changed: at once on the dialog's own thread, else
  // through a message its thread handles. A property page hears it through its sheet.
  void BroadcastRecordChanged(sControl* record);
  void ApplyTransparencyToAll(int32_t index);
  void RefreshAllDialogs();
  void ResetAllPlacements();
  void ResetDialogPositions() { ResetAllPlacements(); }

  // ---- the user's dialog settings (each answers the old value)

  int32_t SetDialogMode(int32_t mode);
  bool SetParentAccess(bool allow);
  bool SetOptimizeSpace(bool space);
  int32_t SetTimeoutIndex(int32_t index);
  int32_t GetDialogMode() const;
  bool GetParentAccess() const;
  bool GetOptimizeSpace() const;
  int32_t GetTimeoutIndex() const;

  // ---- the cancel box (the timer thread)

  // Shows dialog 269 topmost at (x, y) (-1: its default place), its parent the desktop.
  void ShowCancelBox(int32_t x, int32_t y);
  // Closes dialog 269, then gives the focus to `focus` when there is one.
  void HideCancelBox(HWND focus);

  // ---- the end

  // True once the manager ends its dialogs: closing does nothing, rectangles read empty.
  bool IsShuttingDown() const;
  // Raises the shutting-down mark, closes every dialog and deletes every dialog object, once.
  void EndAllDialogs();
  // Deletes every registered dialog object and empties the registry.
  void DestroyAllDialogs();

  // What happened, in order: +id for an open, -id for a close.
  std::vector<int32_t> History() const;

 private:
  struct Slot {
    int32_t id = 0;
    sDlgMgrEntry entry;
    std::unique_ptr<CDlgInterface> owned;
    // The maker of a dialog not made yet.
    DialogMaker make = nullptr;
  };

  // `fillsMaker`: the dialog is the one its registered maker just made.
  bool Register(CDlgInterface* dialog, std::unique_ptr<CDlgInterface> owned, bool fillsMaker = false);
  // A new slot for the id at the end of the registry; null (noted on standard error) when full
  // (call with the lock held).
  Slot* NewSlot(int32_t id);
  // The dialog of the id, made first when only its maker is registered.
  CDlgInterface* Made(int32_t id);
  // Whether dialog `id` waits for its maker (lock_ taken here).
  bool AwaitsMaker(int32_t id) const;
  // The slot of an id, or null (call with the lock held).
  Slot* Find(int32_t id);
  const Slot* Find(int32_t id) const;
  // The entry's dialog while the id is registered with one.
  CDlgInterface* DialogOf(int32_t id) const;
  void CloseEntry(int32_t id, int32_t code);
  // Closes the children of a dialog (the list empties) with the code.
  void CloseChildren(int32_t id, int32_t code);
  void AddChild(int32_t parentId, int32_t childId);
  void RemoveChild(int32_t parentId, int32_t childId);
  std::vector<int32_t> RegisteredIds() const;
  void CloseAll(int32_t all, bool timedOnly);
  // Stores a setting, closing the other dialogs first when it changes and `closesOthers`; the
  // old value.
  template <typename T>
  T ChangeSetting(T* field, T value, bool closesOthers);
  void Note(int32_t entry);

  mutable std::recursive_mutex lock_;
  // Held while a maker runs (outside lock_): a second thread asking for the dialog waits for it.
  std::recursive_mutex making_;
  std::vector<std::unique_ptr<Slot>> registry_;
  // Registered dialogs with their open flag set: a change broadcast to none of them walks nothing.
  int32_t openDialogs_ = 0;
  std::vector<CDlgInterface*> order_;
  bool shuttingDown_ = false;
  int32_t dialogMode_ = kSemiModeless;
  bool parentAccess_ = false;
  bool optimizeSpace_ = false;
  int32_t timeoutIndex_ = 0;
  HWND mainWindow_;
  std::vector<int32_t> history_;
};

extern cDlgMgr* g_pDlgMgr;

// Creates the dialog manager (once), with the application's dialogs, and keeps it in g_pDlgMgr.
cDlgMgr* CreateDlgMgr();
// Ends every dialog of the manager, in order, while the windows are still up (the main frame's
// close); the emptied manager stays for the threads that still ask it until they stop.
void EndDlgMgrDialogs();
// Ends the dialogs (when not done yet), clears g_pDlgMgr and deletes the manager. Call once no
// other thread reads g_pDlgMgr any more.
void DeleteDlgMgr();
// The main frame's message that asks the GUI thread to make dialog wParam of g_pDlgMgr (a
// message of this process's own, registered once), and the frame's answer to it: 1 when the
// dialog is there.
UINT MakeDialogMessage();
LRESULT MakeDialogOnGuiThread(WPARAM id);
