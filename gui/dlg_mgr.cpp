/*
 * Keeps dialogs in a registry by numeric id and runs their life: registration, making on first
 * request, opening in a show mode, closing together with their children, and destruction at the
 * end. A request by id goes through Made, which may run a stored maker; the slot's entry then
 * carries the open flag, show mode, parent and children, while order_ holds the raise order and
 * history_ the openings and closings. CloseChildren and CloseEntry call each other to take down a
 * whole subtree. lock_ guards this shared state and is released before a dialog is opened, closed
 * or destroyed, because such calls can come back into the manager. EndAllDialogs sets a flag that
 * is not cleared again, and from then on registering, making and opening are refused.
 */
#include "gui/dlg_mgr.h"

#include <algorithm>
#include <cstdio>

#include "core/startup_trace.h"
#include "gui/app_dialogs.h"
#include "gui/dlg_interface.h"
#include "gui/main_frame.h"
#include "platform/os/sync.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/winuser.h"

cDlgMgr* g_pDlgMgr = nullptr;

namespace {

// The user's time-out choices, in seconds.
constexpr int32_t kTimeoutSeconds[] = {0, 5, 10};
// Derived from the table, so a new choice widens the range check in GetDefaultTimeout by itself.
constexpr int32_t kTimeoutChoices = static_cast<int32_t>(sizeof kTimeoutSeconds / sizeof *kTimeoutSeconds);

// Yields a null handle while there is no main frame; Made then makes the dialog on the calling
// thread.
HWND MainFrameWindow() { return g_pMainFrame ? g_pMainFrame->GetSafeHwnd() : HWND(); }

}  // namespace

// Registering the same string gives the same message number, so sender and receiver agree on it
// without a fixed constant. The static keeps the result of the first call.
UINT MakeDialogMessage() {
  static const UINT message = ui::RegisterWindowMessage("VantorMakeDialog");
  return message;
}

// Runs the maker by way of GetDialog. On the main frame's own thread Made sees matching thread ids
// and sends no second message. The answer is 1 if the dialog exists afterwards, 0 if it does not
// or there is no manager.
LRESULT MakeDialogOnGuiThread(WPARAM id) {
  return g_pDlgMgr && g_pDlgMgr->GetDialog(static_cast<int32_t>(id)) ? 1 : 0;
}

// Repeated calls return the same manager and register the application's dialogs once.
cDlgMgr* CreateDlgMgr() {
  TraceStartupCall("CreateDlgMgr");
  if (!g_pDlgMgr) {
    // The global is set before the dialogs are registered, so code reached from RegisterAppDialogs
    // can already find the manager through it.
    g_pDlgMgr = new cDlgMgr;
    RegisterAppDialogs(*g_pDlgMgr);
  }
  return g_pDlgMgr;
}

void EndDlgMgrDialogs() {
  if (g_pDlgMgr) g_pDlgMgr->EndAllDialogs();
}

// The dialogs are ended while g_pDlgMgr still points to the manager, so code that runs as they
// close can reach it. The destructor's own EndAllDialogs then returns at once, because the
// shutdown flag is set.
void DeleteDlgMgr() {
  cDlgMgr* mgr = g_pDlgMgr;
  if (!mgr) return;
  mgr->EndAllDialogs();
  g_pDlgMgr = nullptr;
  delete mgr;
}

// A null dialog registers the main window under kMainWindowId with its open flag at 1. OpenDialog
// needs this entry: it refuses a parent that is not registered and open.
cDlgMgr::cDlgMgr() { RegisterDialog(static_cast<CDlgInterface*>(nullptr)); }

cDlgMgr::~cDlgMgr() { EndAllDialogs(); }

// ---- registration

bool cDlgMgr::RegisterDialog(std::unique_ptr<CDlgInterface> dialog) {
  if (!dialog) return false;
  // Taken before the move, since the order in which the two arguments are evaluated is not fixed
  // and the moved-from pointer would be null.
  CDlgInterface* d = dialog.get();
  return Register(d, std::move(dialog));
}

// Without an owning pointer the manager merely refers to the dialog; DestroyAllDialogs forgets it
// and leaves its deletion to the caller.
bool cDlgMgr::RegisterDialog(CDlgInterface* dialog) { return Register(dialog, nullptr); }

// Reserves the id without building the dialog; the first GetDialog, OpenDialog or
// ActivateDialogPage for it runs the maker. An id already in the registry is refused, whether it
// has a dialog or another maker.
bool cDlgMgr::RegisterDialogMaker(int32_t id, DialogMaker make) {
  if (!make) return false;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (shuttingDown_ || Find(id)) return false;
  Slot* slot = NewSlot(id);
  if (!slot) return false;
  slot->entry = sDlgMgrEntry{nullptr, 0, kModal, kNoParent, {}};
  slot->make = make;
  return true;
}

// The caller must hold lock_ and have checked that the id is free, as duplicates are not looked
// for here. Slots are allocated one by one, so a Slot pointer stays valid when the vector grows.
cDlgMgr::Slot* cDlgMgr::NewSlot(int32_t id) {
  if (registry_.size() >= kRegistryCapacity) {
    std::fprintf(stderr, "Vantor: dialog %d not registered: the dialog registry holds %zu dialogs.\n",
                 id, kRegistryCapacity);
    return nullptr;
  }
  Slot* slot = registry_.emplace_back(std::make_unique<Slot>()).get();
  slot->id = id;
  return slot;
}

bool cDlgMgr::IsDialogMade(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const Slot* slot = Find(id);
  return slot && slot->entry.dialog;
}

// Becomes false once the maker has delivered, has failed, or shutdown has begun, so Made then
// skips the message to the GUI thread.
bool cDlgMgr::AwaitsMaker(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const Slot* slot = Find(id);
  return slot && slot->make && !shuttingDown_;
}

// Returns the dialog, making it first if its slot still has a maker. making_ is taken before lock_
// and held throughout, so a second thread asking for the same id waits and then finds the finished
// dialog. Both mutexes are recursive, which lets a maker ask for other dialogs on the same thread.
CDlgInterface* cDlgMgr::Made(int32_t id) {
  // Off the GUI thread (the main frame's) the GUI thread makes it (no lock is held while it
  // does); what it made, or failed to make, is then found below.
  if (this == g_pDlgMgr && AwaitsMaker(id)) {
    const HWND frame = MainFrameWindow();
    if (frame && ui::GetWindowThreadId(frame) != plat::CurrentThreadId()) {
      DWORD_PTR answer = 0;
      ui::SendMessageTimeout(frame, MakeDialogMessage(), static_cast<WPARAM>(id), 0, SMTO_NORMAL,
                             kMakeOnGuiWaitMs, &answer);
    }
  }
  std::lock_guard<std::recursive_mutex> making(making_);
  DialogMaker make = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Slot* slot = Find(id);
    if (!slot) return nullptr;
    // The result can still be null here: for the main window's entry, after a failed maker, or
    // when shutdown came before the dialog was made.
    if (!slot->make || shuttingDown_) return slot->entry.dialog;
    make = slot->make;
  }
  // Called without lock_, so a slow maker does not block other threads that merely look something
  // up.
  std::unique_ptr<CDlgInterface> dialog = make();
  CDlgInterface* made = dialog.get();
  // A dialog that reports another id is rejected and destroyed on return, as it would otherwise
  // sit in a slot that lookups by its own id cannot find.
  if (made && made->GetDialogId(0) == id && Register(made, std::move(dialog), true)) return made;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (Slot* slot = Find(id); slot && slot->make) {
    // Dropping the maker makes the failure final: later requests return null at once instead of
    // trying again and repeating the message.
    slot->make = nullptr;
    if (!shuttingDown_) std::fprintf(stderr, "Vantor: dialog %d could not be made.\n", id);
  }
  return nullptr;
}

namespace {
// An entry the open dialogs' walk collects.
bool OpenDialogEntry(const sDlgMgrEntry& e) { return e.dialog != nullptr && e.openFlag != 0; }
}  // namespace

// Serves three cases: filling a slot reserved by a maker, adding a new id, and registering the
// same dialog again, which resets its entry. When it refuses, an owned dialog is destroyed with
// the parameter.
bool cDlgMgr::Register(CDlgInterface* dialog, std::unique_ptr<CDlgInterface> owned,
                       bool fillsMaker) {
  const int32_t id = dialog ? dialog->GetDialogId(0) : kMainWindowId;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (shuttingDown_) return false;
    Slot* slot = Find(id);
    if (slot && slot->make) {
      if (!fillsMaker) return false;  // the id belongs to the dialog its maker makes
      // The entry stays as it stood (closed, never opened); only its dialog arrives.
      slot->make = nullptr;
      slot->owned = std::move(owned);
      slot->entry.dialog = dialog;
    } else {
      if (slot && slot->entry.dialog != dialog) return false;  // the id belongs to another dialog
      if (!slot) {
        slot = NewSlot(id);
        if (!slot) return false;
        slot->owned = std::move(owned);
      }
      // Taken out of the count under the old entry and added back under the new one, so
      // openDialogs_ stays right when a registered dialog is reset.
      if (OpenDialogEntry(slot->entry)) --openDialogs_;
      // The main window's entry, with its null dialog, starts open; real dialogs start closed.
      slot->entry = sDlgMgrEntry{dialog, dialog ? 0 : 1, kModal, kNoParent, {}};
      if (OpenDialogEntry(slot->entry)) ++openDialogs_;
    }
  }
  // Runs after lock_ is released, so OnRegistered may call the manager. The slot is already in
  // place by then, and lookups from there find the dialog.
  if (dialog) {
    dialog->SetManager(this);
    dialog->SetKeepWindow(!optimizeSpace_);
    dialog->OnRegistered(*this);
  }
  return true;
}

// The caller must hold lock_. The search is linear, over at most kRegistryCapacity slots.
cDlgMgr::Slot* cDlgMgr::Find(int32_t id) {
  for (auto& slot : registry_)
    if (slot->id == id) return slot.get();
  return nullptr;
}

const cDlgMgr::Slot* cDlgMgr::Find(int32_t id) const {
  for (const auto& slot : registry_)
    if (slot->id == id) return slot.get();
  return nullptr;
}

// Looks up without running a maker. Closing and broadcasting use this instead of Made, so they do
// not create dialogs just to find them closed.
CDlgInterface* cDlgMgr::DialogOf(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const Slot* slot = Find(id);
  return slot ? slot->entry.dialog : nullptr;
}

// A copy in registration order. Callers loop over it without the lock and look up each id again,
// because handling one dialog may change others.
std::vector<int32_t> cDlgMgr::RegisteredIds() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<int32_t> ids;
  for (const auto& slot : registry_) ids.push_back(slot->id);
  return ids;
}

// ---- lookup

CDlgInterface* cDlgMgr::GetDialog(int32_t id) { return Made(id); }

// Null for a dialog that is closed, not yet made or unknown, and also for the main window, whose
// entry is open but has no dialog.
CDlgInterface* cDlgMgr::GetOpenDialog(int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const Slot* slot = Find(id);
  return slot && slot->entry.openFlag ? slot->entry.dialog : nullptr;
}

bool cDlgMgr::IsDialogOpen(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const Slot* slot = Find(id);
  return slot && slot->entry.dialog && slot->entry.openFlag;
}

int32_t cDlgMgr::GetOpenState(int32_t id) const {
  CDlgInterface* dialog = DialogOf(id);
  return dialog ? dialog->GetOpenState() : 0;
}

int32_t cDlgMgr::GetShowMode(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const Slot* slot = Find(id);
  return slot ? slot->entry.showMode : kNotRegistered;
}

bool cDlgMgr::GetEntry(int32_t id, sDlgMgrEntry* entry) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const Slot* slot = Find(id);
  if (!slot) return false;
  if (entry) *entry = slot->entry;
  return true;
}

// Ignored for slots without a dialog, so the main window stays open and a slot waiting for its
// maker stays closed.
void cDlgMgr::SetOpenFlag(int32_t id, int32_t flag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Slot* slot = Find(id);
  if (!slot || !slot->entry.dialog) return;
  // Subtracting the old state and adding the new one handles repeated calls: setting 1 on an open
  // dialog gives -1 and +1, so the count is unchanged.
  openDialogs_ -= OpenDialogEntry(slot->entry) ? 1 : 0;
  slot->entry.openFlag = flag;
  openDialogs_ += OpenDialogEntry(slot->entry) ? 1 : 0;
}

void cDlgMgr::SetShowMode(int32_t id, int32_t mode) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (Slot* slot = Find(id); slot && slot->entry.dialog) slot->entry.showMode = mode;
}

void cDlgMgr::SetParentId(int32_t id, int32_t parentId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (Slot* slot = Find(id); slot && slot->entry.dialog) slot->entry.parentId = parentId;
}

std::vector<CDlgInterface*> cDlgMgr::CollectOpenDialogs() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<CDlgInterface*> open;
  // The count spares broadcasts the walk over the registry when no dialog is open.
  if (openDialogs_ == 0) return open;
  for (const auto& slot : registry_)
    if (slot->entry.dialog && slot->entry.openFlag) open.push_back(slot->entry.dialog);
  return open;
}

// A value other than kUserTimeout passes through unchanged. For the user's choice, index 1 gives 5
// seconds, while an index outside the table, such as 3 or -1, gives 0.
int32_t cDlgMgr::GetDefaultTimeout(int32_t seconds) const {
  if (seconds != kUserTimeout) return seconds;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return timeoutIndex_ >= 0 && timeoutIndex_ < kTimeoutChoices ? kTimeoutSeconds[timeoutIndex_] : 0;
}

int32_t cDlgMgr::ActivateDialogPage(int32_t id) {
  CDlgInterface* dialog = Made(id);
  return dialog ? dialog->ActivatePage() : 0;
}

RECT cDlgMgr::GetElementRect(int32_t id, int32_t element, int32_t a, int32_t b) {
  CDlgInterface* dialog = GetOpenDialog(id);
  return dialog ? dialog->GetElementScreenRect(element, a, b) : RECT{};
}

// ---- open and close

void cDlgMgr::Note(int32_t entry) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  history_.push_back(entry);
}

std::vector<int32_t> cDlgMgr::History() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return history_;
}

// The parent may be the main window, whose entry has no dialog but does keep a child list. A child
// already listed is not added twice, and new ones go to the back, so the front is the oldest.
void cDlgMgr::AddChild(int32_t parentId, int32_t childId) {
  CDlgInterface* child = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Slot* parent = Find(parentId);
    Slot* slot = Find(childId);
    if (!parent || !slot || !slot->entry.dialog) return;
    child = slot->entry.dialog;
    auto& list = parent->entry.children;
    if (std::find(list.begin(), list.end(), child) == list.end()) list.push_back(child);
  }
  child->SetParentDialogId(parentId);
}

// The child loses its parent id even if the parent is not registered.
void cDlgMgr::RemoveChild(int32_t parentId, int32_t childId) {
  CDlgInterface* child = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Slot* parent = Find(parentId);
    Slot* slot = Find(childId);
    if (!slot || !slot->entry.dialog) return;
    child = slot->entry.dialog;
    if (parent) {
      auto& list = parent->entry.children;
      list.erase(std::remove(list.begin(), list.end(), child), list.end());
    }
  }
  child->SetParentDialogId(kNoParent);
}

// Returns the dialog's end code for a modal run and 1 for a modeless window that was shown. 0
// stands for refused, failed or already open, though a modal end code may be 0 too.
int32_t cDlgMgr::OpenDialog(int32_t id, int32_t parentId, int32_t mode, int32_t seconds,
                            int32_t endCode) {
  CDlgInterface* dialog = Made(id);
  if (!dialog || IsShuttingDown()) return 0;
  // Applied before the open check, so asking again for an open dialog changes its show mode as
  // well.
  dialog->SetShowMode(mode);

  // An open dialog is not opened twice: it gets the focus and a fresh auto-close countdown. Its
  // children are closed first unless all dialogs are modal, parents stay accessible or it is
  // requested as a pane.
  if (IsDialogOpen(id)) {
    if (GetDialogMode() != kAllModal && !GetParentAccess() && mode != kPane) CloseChildrenOf(id);
    dialog->SetFocus();
    dialog->RestartAutoClose();
    return 0;
  }

  mainWindow_ = MainFrameWindow();
  HWND parentWnd = mainWindow_;
  if (dialog->IsFileDialog()) parentId = kMainWindowId;  // never a child of a dialog
  CDlgInterface* parent = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const Slot* slot = Find(parentId);
    // A closed or unknown parent refuses the opening. For the main window the entry is open but
    // parent stays null, and the main frame's window is used.
    if (!slot || !slot->entry.openFlag) return 0;
    parent = slot->entry.dialog;
  }
  if (parent && parent->Hwnd()) parentWnd = parent->Hwnd();
  const int32_t timeout = GetDefaultTimeout(seconds);
  CDlgInterface::ForgetPointerTargets();

  const bool parentModal = parent && parent->GetOpenState() == CDlgInterface::kStateModal;
  // A modeless dialog turns modal if the mode demands it or its parent is itself running modal;
  // one beside its siblings turns modal only for a modal parent. Panes keep their mode.
  if ((mode == kModeless && (GetDialogMode() == kAllModal || parentModal)) ||
      (mode == kBeside && parentModal)) {
    mode = kModal;
    dialog->SetShowMode(mode);
  }

  switch (mode) {
    case kModal: {
      // Flag, parent link and raise order must be set before DoModal, which does not return until
      // the dialog has ended; the manager has to know the dialog during that time.
      dialog->SetOpenFlag(1);
      AddChild(parentId, id);
      RaiseInOrder(id, kRaiseOrInsert);
      dialog->SetAutoClose(timeout, endCode);
      Note(id);
      const int32_t code = static_cast<int32_t>(dialog->DoModal(parentWnd));
      if (IsDialogOpen(id)) Note(-id);  // ended without the manager's close
      dialog->SetOpenFlag(0);
      // Ended without the manager (its window went another way): forget it here.
      RaiseInOrder(id, kRemoveFromOrder);
      RemoveChild(parentId, id);
      return code;
    }
    case kModeless:
    case kBeside: {
      // In semi-modeless mode a new modeless dialog replaces its siblings, so this must come
      // before AddChild or the new dialog would be closed with them. kBeside skips this step.
      if (mode == kModeless && GetDialogMode() == kSemiModeless) CloseChildrenOf(parentId);
      AddChild(parentId, id);
      RaiseInOrder(id, kRaiseOrInsert);
      dialog->SetAutoClose(timeout, endCode);
      Note(id);
      // A failed show undoes the order entry and the parent link and records a closing, so the
      // history stays paired.
      if (!dialog->ShowModeless(mainWindow_)) {
        Note(-id);
        RaiseInOrder(id, kRemoveFromOrder);
        RemoveChild(parentId, id);
        return 0;
      }
      dialog->SetOpenFlag(1);
      return 1;
    }
    case kPane: {
      // A pane gets 0 seconds whatever the caller passed, and it enters neither a parent's child
      // list nor order_.
      dialog->SetAutoClose(0, IDCANCEL);
      Note(id);
      if (!dialog->ShowModeless(mainWindow_)) {
        Note(-id);
        return 0;
      }
      dialog->SetOpenFlag(1);
      return 1;
    }
    default:
      return 0;
  }
}

int32_t cDlgMgr::CloseDialog(int32_t id, int32_t endCode) {
  CDlgInterface* dialog = DialogOf(id);
  if (!dialog || !IsDialogOpen(id)) return 0;
  // CloseEntry leaves panes and dialogs beside their siblings open, so an explicit close first
  // switches the mode to one it will close.
  dialog->SetShowMode(kModal);
  CloseEntry(id, endCode);
  return 1;
}

void cDlgMgr::CloseChildrenOf(int32_t id) { CloseChildren(id, IDCANCEL); }

void cDlgMgr::CloseChildren(int32_t id, int32_t code) {
  std::vector<CDlgInterface*> children;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Slot* slot = Find(id);
    if (!slot) return;
    // Swapping the list out lets the loop run while nested calls to RemoveChild edit the entry. It
    // also ends the recursion, since a list already visited is empty.
    children.swap(slot->entry.children);
  }
  for (CDlgInterface* child : children) {
    const int32_t childId = child->GetDialogId(0);
    // A child that stays open (modes 2 and 3) no longer has this parent.
    const int32_t childMode = GetShowMode(childId);
    if (childMode == kBeside || childMode == kPane) child->SetParentDialogId(kNoParent);
    CloseEntry(childId, code);
  }
}

// Closes a subtree from the bottom up: with 10 the parent of 20 and 20 the parent of 30, closing
// 10 closes 30, then 20, then 10.
void cDlgMgr::CloseEntry(int32_t id, int32_t code) {
  // 1. The children first, deepest first; those that stay open lose their parent.
  CloseChildren(id, code);
  CDlgInterface* dialog = nullptr;
  int32_t showMode = kModal, parentId = kNoParent;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Slot* slot = Find(id);
    if (!slot) return;
    dialog = slot->entry.dialog;
    showMode = slot->entry.showMode;
    parentId = slot->entry.parentId;
  }
  // 2. Dialogs beside their siblings and panes stay open; so does the main window.
  if (!dialog || showMode == kBeside || showMode == kPane) return;
  // 3. The dialog itself.
  dialog->Close(code);
  dialog->SetOpenFlag(0);
  RaiseInOrder(id, kRemoveFromOrder);
  Note(-id);
  // 4. Its parent forgets it and takes the focus.
  if (parentId != kNoParent) {
    RemoveChild(parentId, id);
    if (CDlgInterface* parent = DialogOf(parentId)) parent->SetFocus();
  }
}

// With all at 0, panes survive although their children are closed; otherwise panes go too. Dialogs
// beside their siblings close either way, since their mode is switched to modal first.
void cDlgMgr::CloseAll(int32_t all, bool timedOnly) {
  for (int32_t id : RegisteredIds()) {
    CDlgInterface* dialog = DialogOf(id);
    // Checked anew for each id, because closing an earlier dialog may already have closed this one
    // as its child.
    if (!dialog || !IsDialogOpen(id)) continue;
    if (timedOnly && !dialog->IsAutoCloseRunning()) continue;
    if (all || GetShowMode(id) == kBeside) dialog->SetShowMode(kModal);
    CloseEntry(id, IDCANCEL);
  }
}

void cDlgMgr::CloseAllDialogs(int32_t all) { CloseAll(all, false); }

void cDlgMgr::CloseTimedDialogs(int32_t all) { CloseAll(all, true); }

void cDlgMgr::CloseAllIfSemiModeless() {
  if (GetDialogMode() == kSemiModeless) CloseAllDialogs(0);
}

// ---- order and activation

void cDlgMgr::RaiseInOrder(int32_t id, int32_t how) {
  CDlgInterface* dialog = DialogOf(id);
  if (!dialog) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = std::find(order_.begin(), order_.end(), dialog);
  const bool listed = it != order_.end();
  if (listed) order_.erase(it);
  if (how == kRaiseOrInsert || (how == kRaiseIfListed && listed)) order_.push_back(dialog);
}

int32_t cDlgMgr::RestackDialog(int32_t id) {
  CDlgInterface* dialog = DialogOf(id);
  if (dialog && GetShowMode(id) == kPane && dialog->Hwnd()) PlaceBehindLast(dialog->Hwnd());
  return 1;
}

HWND cDlgMgr::GetFirstInOrder() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (CDlgInterface* dialog : order_)
    if (dialog->Hwnd() && ui::IsWindow(dialog->Hwnd())) return dialog->Hwnd();
  return HWND();
}

// Walks from the back and skips dialogs whose window is missing or no longer valid, as order_ may
// still list them.
HWND cDlgMgr::GetLastInOrder() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if ((*it)->Hwnd() && ui::IsWindow((*it)->Hwnd())) return (*it)->Hwnd();
  return HWND();
}

void cDlgMgr::PlaceBehindLast(HWND wnd) {
  const HWND last = GetLastInOrder();
  if (!wnd || !last || last == wnd) return;
  // Passing last as the window to insert after puts wnd directly behind it; the flags keep
  // position, size and activation as they are.
  ui::SetWindowPos(wnd, last, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A null window stands for the last one in order. A window that belongs to no dialog is raised as
// well.
void cDlgMgr::BringToTopUnlessPane(HWND wnd) {
  if (!wnd) wnd = GetLastInOrder();
  CDlgInterface* dialog = CDlgInterface::FromWindow(wnd);
  if (!wnd || (dialog && GetShowMode(dialog->GetDialogId(0)) == kPane)) return;
  ui::SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// A dialog with children is blocked until they are gone, unless parent access is on or it is a
// pane.
bool cDlgMgr::AcceptsInput(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const Slot* slot = Find(id);
  if (!slot || !slot->entry.dialog) return false;
  return slot->entry.showMode == kPane || parentAccess_ || slot->entry.children.empty();
}

// Returns true if the dialog may take the activation itself, which includes ids without a dialog.
// Otherwise it returns false and, with redirect set, activates the deepest descendant instead.
bool cDlgMgr::CanActivate(int32_t id, bool redirect) {
  CDlgInterface* deepest = nullptr;
  HWND self;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const Slot* slot = Find(id);
    if (!slot || !slot->entry.dialog || slot->entry.showMode == kPane || parentAccess_ ||
        slot->entry.children.empty())
      return true;
    if (!redirect) return false;
    self = slot->entry.dialog->Hwnd();
    // The deepest dialog down the chain of first children.
    const Slot* level = slot;
    // Bounded by the registry size, so a loop in the parent links cannot keep it running.
    for (size_t depth = 0; level && !level->entry.children.empty() && depth < registry_.size();
         ++depth) {
      deepest = level->entry.children.front();
      level = Find(deepest->GetDialogId(0));
    }
  }
  // Nothing to do while the active window is one of the dialog's descendants already.
  bool descendantActive = false;
  CDlgInterface* walk = CDlgInterface::FromWindow(ui::GetActiveWindow());
  // Climbs from the active window through the parent ids. With 10, 20 and 30 in a chain and 30
  // active, a request for 10 goes from 30 to 20, finds 10 as its parent and leaves the activation
  // alone.
  for (size_t guard = 0; walk && walk->Hwnd() != self && guard < kRegistryCapacity; ++guard) {
    sDlgMgrEntry e;
    if (!GetEntry(walk->GetDialogId(0), &e) || e.parentId == kNoParent) break;
    if (e.parentId == id) {
      descendantActive = true;
      break;
    }
    walk = DialogOf(e.parentId);
  }
  if (deepest && !descendantActive) deepest->SetActiveWindow();
  return false;
}

// ---- broadcasts

void cDlgMgr::BroadcastRecordChanged(sControl* record) {
  if (!record) return;
  const uint64_t self = plat::CurrentThreadId();
  for (CDlgInterface* dialog : CollectOpenDialogs()) {
    // A page hears it through its sheet.
    if (dialog->GetDialogId(1) != dialog->GetDialogId(0)) continue;
    const HWND w = dialog->Hwnd();
    if (!w) continue;
    if (ui::GetWindowThreadId(w) == self) {
      dialog->OnControlRecordChanged(record);
    } else {
      // Another thread's window gets the message posted, without waiting. Just the pointer
      // travels, so the record must stay alive until that thread has handled it.
      ui::PostMessage(w, WM_DLG_RECORD_CHANGED, 0, reinterpret_cast<LPARAM>(record));
    }
  }
}

// Reaches closed dialogs too, as long as they have been made.
void cDlgMgr::ApplyTransparencyToAll(int32_t index) {
  for (int32_t id : RegisteredIds())
    if (CDlgInterface* dialog = DialogOf(id)) dialog->ApplyTransparency(index, false);
}

void cDlgMgr::RefreshAllDialogs() {
  for (int32_t id : RegisteredIds()) {
    CDlgInterface* dialog = DialogOf(id);
    if (!dialog || !dialog->Hwnd()) continue;
    // InvalidateRect marks the whole window for erasing and painting, and UpdateWindow has it
    // painted now instead of when the message queue runs empty.
    ui::InvalidateRect(dialog->Hwnd(), nullptr, TRUE);
    ui::UpdateWindow(dialog->Hwnd());
    dialog->RedrawControls();
  }
}

void cDlgMgr::ResetAllPlacements() {
  for (int32_t id : RegisteredIds())
    if (CDlgInterface* dialog = DialogOf(id)) dialog->ResetPlacement();
}

// ---- settings

int32_t cDlgMgr::GetDialogMode() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return dialogMode_;
}
bool cDlgMgr::GetParentAccess() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return parentAccess_;
}
bool cDlgMgr::GetOptimizeSpace() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return optimizeSpace_;
}
int32_t cDlgMgr::GetTimeoutIndex() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return timeoutIndex_;
}

// Returns the previous value. The lock is dropped while dialogs close, and the new value is stored
// afterwards, so that closing still runs under the old setting.
template <typename T>
T cDlgMgr::ChangeSetting(T* field, T value, bool closesOthers) {
  T old;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    old = *field;
  }
  // A change closes the other dialogs first: they were opened under the old rule.
  if (value != old && closesOthers) CloseAllDialogs(0);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  *field = value;
  return old;
}

int32_t cDlgMgr::SetDialogMode(int32_t mode) {
  // Switching to kAllModeless leaves open dialogs alone; a change to another mode closes them
  // first.
  return ChangeSetting(&dialogMode_, mode, mode != kAllModeless);
}

bool cDlgMgr::SetParentAccess(bool allow) { return ChangeSetting(&parentAccess_, allow, true); }

// Unlike ChangeSetting, it stores the new value before closing anything, so the closings below run
// under the new rule.
bool cDlgMgr::SetOptimizeSpace(bool space) {
  const bool old = GetOptimizeSpace();
  if (space == old) return old;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    optimizeSpace_ = space;
  }
  for (int32_t id : RegisteredIds()) {
    CDlgInterface* dialog = DialogOf(id);
    if (!dialog) continue;
    dialog->SetKeepWindow(!space);
    // A dialog in the kept state is closed directly, as CloseAllDialogs passes over dialogs whose
    // open flag is not set.
    if (dialog->GetOpenState() == CDlgInterface::kStateKept) {
      dialog->Close(IDCANCEL);
      RaiseInOrder(id, kRemoveFromOrder);
    }
  }
  CloseAllDialogs(0);
  return old;
}

int32_t cDlgMgr::SetTimeoutIndex(int32_t index) { return ChangeSetting(&timeoutIndex_, index, true); }

// ---- the cancel box

void cDlgMgr::ShowCancelBox(int32_t x, int32_t y) {
  CDlgInterface* box = DialogOf(kCancelBoxId);
  if (!box || IsShuttingDown()) return;
  // Each coordinate falls back on its own, so x = -1 with y = 40 uses the default x and keeps 40.
  if (x == -1) x = kCancelBoxDefaultX;
  if (y == -1) y = kCancelBoxDefaultY;
  box->SetOpenFlag(1);
  Note(kCancelBoxId);
  if (!box->ShowModeless(ui::GetDesktopWindow())) {
    box->SetOpenFlag(0);
    Note(-kCancelBoxId);
    return;
  }
  ui::SetWindowPos(box->Hwnd(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

void cDlgMgr::HideCancelBox(HWND focus) {
  CDlgInterface* box = DialogOf(kCancelBoxId);
  if (!box) return;
  // Read before the flag is cleared, so that hiding a box that was not open adds no closing to the
  // history.
  const bool wasOpen = IsDialogOpen(kCancelBoxId);
  box->SetOpenFlag(0);
  box->Close(IDCANCEL);
  RaiseInOrder(kCancelBoxId, kRemoveFromOrder);
  if (wasOpen) Note(-kCancelBoxId);
  if (focus) ui::SetFocus(focus);
}

// ---- the end

bool cDlgMgr::IsShuttingDown() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return shuttingDown_;
}

void cDlgMgr::EndAllDialogs() {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (shuttingDown_) return;
    // Set under the lock before any closing, so a second or nested call returns at once and no new
    // dialog can be registered meanwhile.
    shuttingDown_ = true;
  }
  // The dialogs' Close does nothing now: no window is ended twice; their objects end them.
  CloseAllDialogs(1);
  DestroyAllDialogs();
}

void cDlgMgr::DestroyAllDialogs() {
  std::vector<std::unique_ptr<Slot>> gone;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The registry is emptied before any dialog is destroyed, so a destructor that calls back
    // finds no slots instead of half-destroyed ones, and lock_ is not held while it runs.
    gone.swap(registry_);
    openDialogs_ = 0;
    order_.clear();
  }
  // Owned dialogs in registration order (a sheet before the pages it owns are forgotten).
  for (auto& slot : gone) {
    slot->entry.children.clear();
    slot->owned.reset();
  }
}
