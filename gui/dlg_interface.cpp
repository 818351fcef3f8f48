/*
 * Gives dialogs their common behaviour: binding controls to items, following records, closing,
 * placement, the look, the time-out and tooltips. WM_INITDIALOG stores the object in the window's
 * DWLP_USER slot, and from then on FrameworkDlgProc turns window messages into calls on that
 * object until WM_NCDESTROY cuts the tie. Control and tooltip tables live in the object rather
 * than the window, so InitControls can attach the same controls again each time a new window is
 * made. A requested close asks the dialog manager first and falls back on Close, whose base path
 * ends in CloseWindowState, where modal, kept and destroyed windows part ways. The global look,
 * the pattern brush and the dialog under the pointer are shared between dialogs.
 */
#include "gui/dlg_interface.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/look_brush.h"
#include "gui/scope_controls.h"
#include "gui/scope_tree.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"
#include "settings/control.h"

namespace {
// WM_ACTIVATE's state of a window that loses the activation.
constexpr WORD kActivationInactive = 0;
// Storing a new value repaints nothing. An open dialog changes when ApplyTransparency is called on
// it, a new window when InitControls reads this.
std::atomic<int32_t> g_globalTransparency{CDlgInterface::kOpaque};
// The translucent pattern (bitmap 267: colours 41 and 20), living while dialogs do.
constexpr uint32_t kTranslucentBitmap = 267;
constexpr int32_t kScreenBackgroundColour = 20;
constexpr uint64_t kMillisecondsPerSecond = 1000;
// Created on first demand by whichever dialog paints or asks first, and released by the destructor
// of the last dialog object.
std::unique_ptr<cPatternBrush> g_translucent;
// Counts objects, not windows: a closed dialog that still exists keeps the shared brush alive.
int32_t g_liveDialogs = 0;
}  // namespace

CDlgInterface::CDlgInterface(int32_t dialogId) : dialogId_(dialogId) { ++g_liveDialogs; }

CDlgInterface::~CDlgInterface() {
  if (--g_liveDialogs == 0) g_translucent.reset();
  const HWND window = Hwnd();
  if (window && ui::IsWindow(window)) {
    // The object goes first: the window must not call back into it while it is destroyed.
    ui::SetWindowLongPtr(window, DWLP_USER, 0);
    // With DWLP_USER at zero FrameworkDlgProc answers FALSE to the messages of this destruction,
    // so OnWindowGone does not run on a half-destroyed object.
    ui::DestroyWindow(window);
  }
}

void CDlgInterface::SetControlTable(const sDlgCtrlEntry* rows) {
  if (tableSet_ || !rows) return;
  tableSet_ = true;
  for (; rows->control; ++rows) table_.push_back(*rows);
}

void CDlgInterface::InitControls() {
  if (!Hwnd()) return;
  for (const sDlgCtrlEntry& row : table_) row.control->Attach(Hwnd(), row.id, row.flags);
  // This list is rebuilt for each window, while ownedButtons_ keeps its objects, so a dialog that
  // opens again reuses the same CScopeButton for an id.
  stdButtons_.clear();
  for (int32_t id : kStdButtonIds) {
    const bool inTable = std::any_of(table_.begin(), table_.end(),
                                     [id](const sDlgCtrlEntry& r) { return r.id == id; });
    // A table row for a standard id takes precedence: the dialog's own control serves the item and
    // no second one is attached to it.
    if (inTable || !ui::GetDlgItem(Hwnd(), id)) continue;
    CScopeButton* button = nullptr;
    for (const auto& owned : ownedButtons_)
      if (owned->Id() == id) button = owned.get();
    // The vector holds unique_ptrs, so the raw pointers in stdButtons_ stay valid when it grows.
    if (!button) button = ownedButtons_.emplace_back(std::make_unique<CScopeButton>()).get();
    button->Attach(Hwnd(), id, kHelpModeOwn);
    // A drawn context help button shows its picture; one with a caption ("?") keeps it.
    const HWND item = ui::GetDlgItem(Hwnd(), id);
    const bool drawn = (ui::GetWindowLongPtr(item, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
    if (id == kContextHelpButtonId && drawn) button->SetImage(kContextHelpImage, 1);
    stdButtons_.push_back(button);
  }
  // The new window's controls take the dialog's look: the global one while it follows.
  ApplyTransparency(follow_ ? GlobalTransparency() : mode_, true);
  autoRunning_ = false;  // a new window has no timer yet
  // Uses the seconds stored by an earlier SetAutoClose, possibly made before there was a window.
  // autoRunning_ must be false by now, or SetAutoClose would first try to stop a timer this window
  // does not have and give up if that failed.
  RestartAutoClose();
}

// Also null once the window is gone, because OnWindowGone empties the list.
CScopeButton* CDlgInterface::StdButton(int32_t id) const {
  for (CScopeButton* b : stdButtons_)
    if (b->Id() == id) return b;
  return nullptr;
}

void CDlgInterface::SetAllControlsState(int32_t state) {
  for (const sDlgCtrlEntry& row : table_) row.control->Show(state);
}

const std::vector<CScopeCtrl*>& CDlgInterface::AddControlList(CScopeCtrl* const* list) {
  // A deque, unlike a vector, does not move its elements when one is appended, so references
  // returned for earlier lists stay valid.
  std::vector<CScopeCtrl*>& copy = lists_.emplace_back();
  // The terminator is not copied, so the result must be walked by its size. It cannot be passed as
  // a null-terminated list to MoveControlsBy or ReturnControlsHome.
  for (; list && *list; ++list) copy.push_back(*list);
  return copy;
}

void CDlgInterface::MoveControlsBy(CScopeCtrl* const* list, int32_t dx, int32_t dy) {
  for (; list && *list; ++list) (*list)->MoveBy(dx, dy);
}

void CDlgInterface::ReturnControlsHome(CScopeCtrl* const* list) {
  for (; list && *list; ++list) (*list)->MoveHomePos();
}

void CDlgInterface::OnControlRecordChanged(sControl* record) {
  if (!Hwnd() || !record) return;
  // Several controls may share one record, so the scan goes on after a match. Each control is
  // refreshed before its own hook call, but controls in later rows still show the old value while
  // that hook runs.
  for (const sDlgCtrlEntry& row : table_) {
    if (row.control->GetControlRecord() != record) continue;
    row.control->UpdateFromRecord();
    if (IsOneOfN(record)) OnControlChanged(row.control);
  }
  if (embeddedFlag_ && embedded_) embedded_->OnControlRecordChanged(record);
  // The hook is skipped when there is no proxy, since a null argument would mean that everything
  // changed.
  if (CScopeCtrl* proxy = GetControlForRecord(record)) OnControlChanged(proxy);
}

void CDlgInterface::RedrawControls() {
  for (const sDlgCtrlEntry& row : table_)
    if (row.control->IsWindow()) row.control->Redraw();
  for (CScopeButton* b : stdButtons_)
    if (b->IsWindow()) b->Redraw();
}

void CDlgInterface::UpdateControls() {
  for (const sDlgCtrlEntry& row : table_) row.control->UpdateFromRecord();
  for (CScopeButton* b : stdButtons_) b->UpdateFromRecord();
  if (embeddedFlag_ && embedded_) embedded_->UpdateControls();
}

// The child is borrowed, not owned. Nothing here notices its end, so call this again with null
// before the child is destroyed.
bool CDlgInterface::SetEmbeddedChild(bool flag, CDlgInterface* child) {
  const bool previous = embeddedFlag_;
  embeddedFlag_ = flag;
  embedded_ = child;
  return previous;
}

// ---- the manager's entry

cDlgMgr* CDlgInterface::Manager() const { return manager_ ? manager_ : g_pDlgMgr; }

// Without a manager the answer is false, and closing proceeds as usual.
bool CDlgInterface::ManagerShuttingDown() const {
  cDlgMgr* mgr = Manager();
  return mgr && mgr->IsShuttingDown();
}

void CDlgInterface::SetOpenFlag(int32_t flag) {
  // Id 0 addresses the dialog's own entry. Id 1 would make a property page change the entry of its
  // sheet.
  if (cDlgMgr* mgr = Manager()) mgr->SetOpenFlag(GetDialogId(0), flag);
}

int32_t CDlgInterface::GetShowMode() const {
  cDlgMgr* mgr = Manager();
  return mgr ? mgr->GetShowMode(GetDialogId(0)) : cDlgMgr::kNotRegistered;
}

void CDlgInterface::SetShowMode(int32_t mode) {
  if (cDlgMgr* mgr = Manager()) mgr->SetShowMode(GetDialogId(0), mode);
}

void CDlgInterface::SetParentDialogId(int32_t id) {
  if (cDlgMgr* mgr = Manager()) mgr->SetParentId(GetDialogId(0), id);
}

void CDlgInterface::CloseThroughManager(int32_t code) {
  cDlgMgr* mgr = Manager();
  // The entry must hold this very object, so that another dialog registered under the same id is
  // not closed instead. If it does not, or the manager declines, the dialog closes directly.
  if (mgr && mgr->GetDialog(GetDialogId(0)) == this && mgr->CloseDialog(GetDialogId(0), code))
    return;
  Close(code);
}

bool CDlgInterface::SetKeepWindow(bool keep) {
  const bool previous = keepWindow_;
  keepWindow_ = keep;
  return previous;
}

void CDlgInterface::SetFocus() {
  if (Hwnd()) ui::SetFocus(Hwnd());
}

void CDlgInterface::SetActiveWindow() {
  if (Hwnd()) ui::SetActiveWindow(Hwnd());
}

// ---- closing

int32_t CDlgInterface::Close(int32_t code) {
  // A second close returns here, so the end hooks do not run twice. A kept dialog is not closed in
  // this sense and goes on, which lets CloseForModalRun get rid of its hidden window.
  if (ManagerShuttingDown() || GetOpenState() == kStateClosed) return 0;
  // Stopped before the end hooks, so that a window that is merely hidden is not closed again by
  // its own timer.
  StopAutoClose();
  if (code == IDOK) return EndOk();
  if (code == IDCANCEL) return EndCancel();
  return End(code);
}

// Answers 1 for a modal dialog, whose window is left for EndDialog, and 0 in the other cases. The
// handle is copied first because destroying the window resets hwnd_ through OnWindowGone.
int32_t CDlgInterface::CloseWindowState() {
  const HWND h = Hwnd();
  if (!h) {
    SetOpenState(kStateClosed);
    return 0;
  }
  // Must come before the window is hidden or destroyed, as the place is read from the live window.
  RememberPlace();
  int32_t modal = 0;
  if (GetOpenState() == kStateModal) {
    // Picture items are window handles, so they are dropped when their window is to go. A kept
    // window keeps them.
    pictureItems_.clear();
    SetOpenState(kStateClosed);
    modal = 1;
  } else if (keepWindow_) {
    ui::ShowWindow(h, SW_HIDE);
    SetOpenState(kStateKept);
  } else {
    pictureItems_.clear();
    // The state changes before DestroyWindow because the messages of the destruction arrive during
    // that call, and code they reach should already see a closed dialog.
    SetOpenState(kStateClosed);
    ui::DestroyWindow(h);
  }
  // Matters for a window that survives this call, modal or hidden: it would otherwise go on
  // drawing all mouse input to itself.
  if (ui::IsWindow(h) && ui::GetCapture() == h) ui::ReleaseCapture();
  return modal;
}

// The code reaches a caller only from a modal run. For a modeless dialog it is dropped and the
// answer is 0.
int32_t CDlgInterface::End(int32_t code) {
  const HWND h = Hwnd();
  if (!CloseWindowState()) return 0;
  ui::EndDialog(h, code);
  return 1;
}

bool CDlgInterface::CloseForModalRun() {
  const int32_t state = GetOpenState();
  if (state == kStateModeless || state == kStateKept) {
    // Clearing the flag makes CloseWindowState destroy the window instead of hiding it. The
    // caller's setting is put back afterwards, so later modeless closes behave as before.
    const bool keep = SetKeepWindow(false);
    Close(IDCANCEL);
    SetKeepWindow(keep);
  }
  // Both tests are needed because Close may do nothing, for instance while the manager shuts down.
  // A dialog already running modally also fails here, which prevents a nested run of the same
  // object.
  return GetOpenState() == kStateClosed && !Hwnd();
}

void CDlgInterface::ReShow() {
  UpdateControls();
  OnControlChanged(nullptr);
  if (restorePlacement_) PlaceWindow();
}

void CDlgInterface::FinishInit() {
  // Placement comes first so that initRect_ captures the rectangle at the final position.
  if (restorePlacement_) PlaceWindow();
  initRect_ = ManagerShuttingDown() ? RECT{} : GetDialogRect();
  MakeToolTips();
  ForgetPointerTargets();
}

void CDlgInterface::OnCloseBox() {
  // A pane of the main screen: closing it closes the application.
  if (GetShowMode() == cDlgMgr::kPane) {
    // Posted rather than sent, so the main window handles its close after this dialog's message
    // has returned.
    if (g_pMainFrame && g_pMainFrame->GetSafeHwnd())
      ui::PostMessage(g_pMainFrame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    return;
  }
  if (ui::GetDlgItem(Hwnd(), IDCANCEL))
    CloseSelf();
  else
    CloseWithOk();
}

RECT CDlgInterface::GetDialogRect() const {
  RECT r{};
  if (Hwnd()) ui::GetWindowRect(Hwnd(), &r);
  return r;
}

void CDlgInterface::MoveDialog(int32_t x, int32_t y) {
  if (Hwnd()) ui::SetWindowPos(Hwnd(), HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without a window the rectangle is empty and ResizeDialog ignores the call. A shrink beyond the
// current size ends at 0, not at a negative size.
void CDlgInterface::GrowDialog(int32_t dx, int32_t dy) {
  const RECT r = GetDialogRect();
  ResizeDialog(r.right - r.left + dx, r.bottom - r.top + dy);
}

void CDlgInterface::ResizeDialog(int32_t width, int32_t height) {
  if (Hwnd())
    ui::SetWindowPos(Hwnd(), HWND(), 0, 0, std::max(width, 0), std::max(height, 0),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDlgInterface::SetDefaultPosition(int32_t x, int32_t y) {
  defaultX_ = x;
  defaultY_ = y;
}

void CDlgInterface::RememberPlace() {
  if (IsFileDialog()) {
    remembered_.reset();  // a file dialog reopens at its default place
    return;
  }
  // Child windows, such as pages inside a sheet, are left out because their position belongs to
  // the parent. PlaceWindow skips them for the same reason.
  if (Hwnd() && !(ui::GetWindowLongPtr(Hwnd(), GWL_STYLE) & WS_CHILD)) remembered_ = GetDialogRect();
}

void CDlgInterface::KeepOnScreen() {
  const RECT r = GetDialogRect();
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. On
  // a screen 1024 wide, for example, a dialog 300 wide at left 900 has the bound 724 and moves
  // there; one 1200 wide has the bound 0 and goes to the left edge.
  const int32_t x = std::clamp<int32_t>(r.left, 0, std::max<int32_t>(0, ui::kScreenWidth - (r.right - r.left)));
  const int32_t y = std::clamp<int32_t>(r.top, 0, std::max<int32_t>(0, ui::kScreenHeight - (r.bottom - r.top)));
  if (x != r.left || y != r.top) MoveDialog(x, y);
}

void CDlgInterface::PlaceWindow() {
  if (!Hwnd() || (ui::GetWindowLongPtr(Hwnd(), GWL_STYLE) & WS_CHILD)) return;
  // A remembered place is used while its top-left or bottom-right corner lies on the screen.
  auto onScreen = [](LONG x, LONG y) {
    return x >= 0 && y >= 0 && x < ui::kScreenWidth && y < ui::kScreenHeight;
  };
  // The right and bottom edges are exclusive, hence the minus 1. A dialog from (-50, 10) to (250,
  // 200) has its top-left corner off the screen, but (249, 199) is on it, so the remembered place
  // is used unchanged. If just one of the other two corners shows, the default position is used.
  const bool visible = remembered_ && (onScreen(remembered_->left, remembered_->top) ||
                                       onScreen(remembered_->right - 1, remembered_->bottom - 1));
  if (visible) {
    MoveDialog(remembered_->left, remembered_->top);
  } else {
    MoveDialog(defaultX_, defaultY_);
  }
}

// ---- the mouse

bool CDlgInterface::OnWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) {
  // Ids are asked with 1 in the check below, so a property page is blocked when its sheet is.
  if (!Hwnd()) return false;
  // A dialog the manager holds takes no input while a child of it is open.
  if (cDlgMgr* mgr = Manager(); mgr && mgr->GetDialog(GetDialogId(1)) &&
                                !mgr->AcceptsInput(GetDialogId(1)))
    return false;
  // Where controls overlap, table order decides who is asked first. A control that declines lets
  // the search continue, and standard buttons are not asked.
  for (const sDlgCtrlEntry& row : table_) {
    CScopeCtrl* c = row.control;
    if (!c->IsWindow() || !c->IsEnabled() || !ui::IsWindowVisible(c->Hwnd())) continue;
    RECT r{};
    ui::GetWindowRect(c->Hwnd(), &r);
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    if (c->OnKnob(keyFlags, delta, x, y)) return true;
  }
  return false;
}

// ---- tooltips, picture items, the rightmost edge

void CDlgInterface::SetToolTipTable(const sDlgTabEntry* rows) {
  if (tipsSet_ || !rows) return;
  tipsSet_ = true;
  for (; rows->id != 0; ++rows) {
    sDlgTabEntry row{rows->id, {}};
    // At most 79 characters go into a zeroed 80-byte field, so the text stays terminated even when
    // it is cut.
    std::strncpy(row.text, rows->text, kToolTipTextMax);
    tips_.push_back(row);
  }
}

int32_t CDlgInterface::SetToolTipText(int32_t id, const char* text) {
  if (id == 0 || !text) return 0;
  for (sDlgTabEntry& row : tips_) {
    if (row.id != id) continue;
    // Clears the old text and guarantees the final zero. The new text needs no message to the
    // tooltip window, because OnToolTipNeedText looks the row up again at each request.
    std::memset(row.text, 0, sizeof row.text);
    std::strncpy(row.text, text, kToolTipTextMax);
    return 1;
  }
  return 0;
}

std::string CDlgInterface::ToolTipText(int32_t id) const {
  for (const sDlgTabEntry& row : tips_)
    if (row.id == id) return row.text;
  return {};
}

bool CDlgInterface::RegisterPictureItem(HWND item) {
  // The twentieth item is accepted while 19 are held; the next is refused. The same handle
  // registered twice takes two places.
  if (pictureItems_.size() >= kPictureItemCapacity) {
    std::fprintf(stderr, "Vantor: dialog %d: picture item not registered: %zu are held already.\n",
                 dialogId_, kPictureItemCapacity);
    return false;
  }
  pictureItems_.push_back(item);
  return true;
}

int32_t CDlgInterface::GetRightmostEdge(CScopeCtrl* const* exclude) const {
  // Starting at 0 means a control lying wholly left of the origin does not make the result
  // negative.
  int32_t edge = 0;
  for (const sDlgCtrlEntry& row : table_) {
    bool excluded = false;
    for (CScopeCtrl* const* e = exclude; e && *e && !excluded; ++e) excluded = *e == row.control;
    if (excluded || !row.control->IsWindow() || !row.control->IsEnabled()) continue;
    edge = std::max<int32_t>(edge, row.control->GetRect().right);
  }
  return edge;
}


int32_t CDlgInterface::GlobalTransparency() { return g_globalTransparency.load(); }
void CDlgInterface::SetGlobalTransparency(int32_t mode) { g_globalTransparency = mode; }

HBRUSH CDlgInterface::GetTranslucentBrush() {
  if (!g_translucent) g_translucent = std::make_unique<cPatternBrush>(kTranslucentBitmap);
  return g_translucent->Get();
}

int32_t CDlgInterface::ApplyTransparency(int32_t index, bool forced) {
  // InitControls forces the call because fresh controls need the mode even when mode_ already
  // equals it. Unforced, a dialog in mode 1 asked for mode 1 returns 1 without repainting.
  if (!Hwnd() || (!forced && (!follow_ || mode_ == index))) return mode_;
  mode_ = index;
  ui::InvalidateRect(Hwnd(), nullptr, TRUE);
  for (const sDlgCtrlEntry& row : table_)
    if (row.control->IsWindow()) row.control->SetHighlight(index);
  for (CScopeButton* b : stdButtons_)
    if (b->IsWindow()) b->SetHighlight(index);
  return OnTransparencyChanged(index, forced);
}

bool CDlgInterface::SetFollowTransparency(bool follow) {
  const bool previous = follow_;
  follow_ = follow;
  // Has to be forced: follow_ is already false here, and an unforced call would return at once.
  // Turning the flag on does not fetch the global look by itself.
  if (!follow && mode_ != kOpaque) ApplyTransparency(kOpaque, true);
  return previous;
}

HBRUSH CDlgInterface::GetDialogBrush(HDC dc) {
  // The look carries a plain pointer to the pattern whatever the mode, so the brush must exist
  // before the structure is filled.
  if (!g_translucent) g_translucent = std::make_unique<cPatternBrush>(kTranslucentBitmap);
  sLook look;
  look.mode = mode_;
  look.text = GetTextColorIndex();
  look.back = GetBkColorIndex();
  look.brush = GetBrushColorIndex();
  look.solid = kScreenBackgroundColour;
  look.pattern = g_translucent.get();
  return ApplyLook(dc, look);
}

// ---- the inactivity time-out

void CDlgInterface::SetAutoClose(int32_t seconds, int32_t endCode) {
  // Stored before the window is checked, so a time-out set on a closed dialog starts when
  // InitControls runs for its next window.
  autoSeconds_ = seconds;
  autoEndCode_ = endCode;
  const HWND h = Hwnd();
  if (!h || !ui::IsWindow(h) || !TakesTimeOut()) return;
  if (autoRunning_) {
    if (!ui::KillTimer(h, kAutoCloseTimerId)) return;
    autoRunning_ = false;
  }
  // Zero or a negative number means no time-out. This test follows the stop above, so such a call
  // also ends a running one.
  if (seconds <= 0) return;
  // Computed in 64 bits because the product can exceed the timer's range: 30 seconds give 30000,
  // but 5000000 seconds give 5000000000, above UINT32_MAX, and are cut to that limit.
  const uint64_t ms = static_cast<uint64_t>(seconds) * kMillisecondsPerSecond;
  autoRunning_ = ui::SetTimer(h, kAutoCloseTimerId,
                              ms > UINT32_MAX ? UINT32_MAX : static_cast<UINT>(ms), nullptr) != 0;
}

bool CDlgInterface::StopAutoClose() {
  const HWND h = Hwnd();
  // The flag stays set when KillTimer fails, and the caller then gets false.
  if (autoRunning_ && h && ui::KillTimer(h, kAutoCloseTimerId)) autoRunning_ = false;
  return !autoRunning_;
}

void CDlgInterface::OnAutoCloseTimer() {
  // Nothing closes while the main window is minimised; the timer keeps running.
  if (g_MainWindowMinimised.load() != 0) return;
  const HWND h = Hwnd();
  const HWND capture = ui::GetCapture();
  // The capture may sit with the dialog or one of its controls, for example in the middle of a
  // drag, and is released before the window it belongs to closes.
  if (capture && (capture == h || ui::IsChild(h, capture))) ui::ReleaseCapture();
  // Any stored code other than IDOK becomes IDCANCEL, so a time-out ends in one of these two ways.
  CloseThroughManager(autoEndCode_ == IDOK ? IDOK : IDCANCEL);
}

CDlgInterface* CDlgInterface::FromWindow(HWND h) {
  if (!h || !ui::IsWindow(h)) return nullptr;
  // Another program part's dialog may keep something quite different in DWLP_USER, so the slot is
  // cast only after the dialog procedure proves to be this one. The result is still null before
  // WM_INITDIALOG has stored the object.
  if (ui::GetWindowLongPtr(h, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(&FrameworkDlgProc))
    return nullptr;
  return reinterpret_cast<CDlgInterface*>(ui::GetWindowLongPtr(h, DWLP_USER));
}

namespace {
std::atomic<CDlgInterface*> g_dialogUnderPointer{nullptr};
}  // namespace

CDlgInterface* CDlgInterface::SetDialogUnderPointer(CDlgInterface* dialog) {
  return g_dialogUnderPointer.exchange(dialog);
}

CDlgInterface* CDlgInterface::DialogUnderPointer() { return g_dialogUnderPointer.load(); }

// The view forgets the dialog, label and pane the wheel last went to.
void CDlgInterface::ForgetPointerTargets() { CScopeView::ClearWheelTargets(); }

CScopeCtrl* CDlgInterface::ControlOfWindow(HWND h) const {
  // A null handle would otherwise match the first control that has no window.
  if (!h) return nullptr;
  for (const sDlgCtrlEntry& row : table_)
    if (row.control->ToWnd() == h) return row.control;
  for (CScopeButton* b : stdButtons_)
    if (b->ToWnd() == h) return b;
  return nullptr;
}

void CDlgInterface::AddNotification(int32_t controlId, int32_t code) {
  notifications_.push_back(sNotification{controlId, code});
}

void CDlgInterface::OnListedNotification(const NMHDR& hdr) {
  // The loop does not stop at a match, so a pair added twice runs the hook twice. A control that
  // is not a tree gives a null argument, which overrides read as a change of everything.
  for (const sNotification& n : notifications_) {
    if (static_cast<UINT_PTR>(n.controlId) != hdr.idFrom || static_cast<UINT>(n.code) != hdr.code) continue;
    CScopeTree* tree = nullptr;
    for (const sDlgCtrlEntry& row : table_)
      if (row.id == n.controlId) tree = dynamic_cast<CScopeTree*>(row.control);
    // Recorded before the hook runs, so that OnControlChanged can tell from the tree which
    // notification it is handling.
    if (tree) tree->SetLastNotification(n.code);
    OnControlChanged(tree);
  }
}

// Runs on WM_NCDESTROY, however the window came to its end. hwnd_ is cleared last because
// RememberPlace still reads the window through it.
void CDlgInterface::OnWindowGone() {
  autoRunning_ = false;  // the window's timers went with it
  // A modal state is left as it is here; CloseWindowState is where a modal dialog becomes closed.
  if (GetOpenState() != kStateModal) SetOpenState(kStateClosed);
  // Forgetting the old handle lets MakeToolTips build a new tooltip for the next window.
  toolTip_ = HWND();
  if (g_dialogUnderPointer.load() == this) g_dialogUnderPointer = nullptr;
  RememberPlace();
  for (const sDlgCtrlEntry& row : table_) row.control->Unsubclass();
  for (const auto& b : ownedButtons_) b->Unsubclass();
  stdButtons_.clear();
  hwnd_ = 0;
}

bool CDlgInterface::RouteCommand(int32_t item, uint16_t code) {
  for (const sDlgCtrlEntry& row : table_) {
    // The control itself decides whether an item is its own; the row's id is not compared. The
    // first one that claims the item ends the search, whatever it does with the command.
    if (row.control->Hwnd() && row.control->OwnsItem(item)) {
      row.control->OnCommand(this, item, code);
      return true;
    }
  }
  if (CScopeButton* b = StdButton(item)) {
    b->OnCommand(this, item, code);
    return true;
  }
  // Enter and Escape (and the caption's close box) without a button of their own.
  if ((item == IDOK || item == IDCANCEL) && code == BN_CLICKED) {
    // The null button tells the hook that no button object stands behind the command.
    OnStdButton(nullptr, item);
    return true;
  }
  return false;
}

INT_PTR CDlgInterface::FrameworkDlgProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDlgInterface*>(lParam);
    if (!dialog) return TRUE;
    // Stored before OnInitDialog, so that messages sent to the window during its initialisation
    // already find the object.
    ui::SetWindowLongPtr(h, DWLP_USER, lParam);
    dialog->SetWindow(h);
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CDlgInterface*>(ui::GetWindowLongPtr(h, DWLP_USER));
  // Covers messages that arrive before WM_INITDIALOG and after WM_NCDESTROY, when the slot is
  // empty.
  if (!dialog) return FALSE;
  LRESULT own = 0;
  // WM_NCDESTROY is withheld from the override so that it cannot swallow the message and leave the
  // object holding a dead window.
  if (msg != WM_NCDESTROY && dialog->OnDialogMessage(msg, wParam, lParam, &own)) {
    // A dialog procedure's return value says whether the message was handled; the answer itself
    // travels in DWLP_MSGRESULT.
    ui::SetWindowLongPtr(h, DWLP_MSGRESULT, own);
    return TRUE;
  }
  switch (msg) {
    case WM_COMMAND:
      return dialog->RouteCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr) dialog->OnListedNotification(*hdr);
      if (hdr && hdr->code == TTN_NEEDTEXTA) {
        dialog->OnToolTipNeedText(reinterpret_cast<NMTTDISPINFO*>(lParam));
        return TRUE;
      }
      if (!hdr || hdr->code != PSN_SETACTIVE) return FALSE;
      // For PSN_SETACTIVE, 0 accepts the activation and -1 refuses it.
      ui::SetWindowLongPtr(h, DWLP_MSGRESULT, dialog->OnSetActive() ? 0 : -1);
      return TRUE;
    }
    case WM_TIMER:
      if (wParam != kAutoCloseTimerId) return FALSE;
      dialog->OnAutoCloseTimer();
      return TRUE;
    case WM_LBUTTONDOWN:
      return dialog->OnLeftButtonDown(static_cast<uint32_t>(wParam),
                                      POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})
                 ? TRUE
                 : FALSE;
    case WM_MOUSEACTIVATE: {
      LRESULT answer = 0;
      if (!dialog->OnMouseActivate(&answer)) return FALSE;
      ui::SetWindowLongPtr(h, DWLP_MSGRESULT, answer);
      return TRUE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != kActivationInactive) dialog->OnActivated(LOWORD(wParam));
      return FALSE;
    case WM_NCACTIVATE:
      // A pane's caption is not repainted as active or inactive.
      if (dialog->GetShowMode() != cDlgMgr::kPane) return FALSE;
      ui::SetWindowLongPtr(h, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_CLOSE:
      // A page leaves its close to the framework (its Cancel, which is its sheet's).
      if (dialog->GetDialogId(1) != dialog->GetDialogId(0)) return FALSE;
      dialog->OnCloseBox();
      return TRUE;
    case WM_MOUSEMOVE:
      SetDialogUnderPointer(dialog);
      return FALSE;
    case WM_MOUSEWHEEL: {
      // Through the view's wheel routing; the default runs only when nothing used it.
      CScopeView* view = g_pScopeView;
      return view && view->ForwardMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam),
                                             GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
                 ? TRUE
                 : FALSE;
    }
    case WM_RBUTTONUP:
      // The looks' menu, for a dialog that follows the global look and no left button held.
      if ((wParam & MK_LBUTTON) == 0 && dialog->GetFollowTransparency()) {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Mouse messages carry client coordinates, while the menu is placed in screen coordinates.
        ui::ClientToScreen(h, &at);
        CMainFrame::TrackContextMenu(kDialogContextMenu, at);
      }
      return FALSE;
    case WM_PARENTNOTIFY:
      // Creating and destroying child windows also sends this message but is not user activity, so
      // it must not prolong the time-out. A click in a child does.
      if (LOWORD(wParam) != WM_CREATE && LOWORD(wParam) != WM_DESTROY) dialog->RestartAutoClose();
      return FALSE;
    case WM_CTLCOLORDLG:
      // The colour messages are an exception to DWLP_MSGRESULT: the brush is the return value
      // itself.
      return reinterpret_cast<INT_PTR>(dialog->GetDialogBrush(reinterpret_cast<HDC>(wParam)));
    case WM_ERASEBKGND: {
      // The dialog's own background, in the colours of its look.
      HDC dc = reinterpret_cast<HDC>(wParam);
      gfx::Brush brush;
      // When no brush can be resolved, FALSE leaves the erasing to the default handling.
      if (!dc || !ui::ResolveBrush(dialog->GetDialogBrush(dc), &brush)) return FALSE;
      dc->FillRect(dc->GetClipBox(), brush);
      ui::SetWindowLongPtr(h, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      // Buttons, check boxes, radio buttons and captions draw in their palette colours and
      // take part in the dialog's transparency look.
      if (CScopeCtrl* c = dialog->ControlOfWindow(HwndFromLParam(lParam)))
        return reinterpret_cast<INT_PTR>(c->ApplyColors(reinterpret_cast<HDC>(wParam)));
      return FALSE;
    case WM_DLG_RECORD_CHANGED:
      dialog->OnControlRecordChanged(reinterpret_cast<sControl*>(lParam));
      return TRUE;
    case WM_NCDESTROY:
      // The tie is cut before the clean-up; the local pointer still serves the call below.
      ui::SetWindowLongPtr(h, DWLP_USER, 0);
      dialog->OnWindowGone();
      return FALSE;
    default:
      return FALSE;
  }
}

// ---- element rectangles

namespace {
// The caption's help button of a context-help dialog, from the window's right and top edges.
constexpr LONG kHelpBoxFromRight = 40, kHelpBoxToRight = 24;
constexpr LONG kHelpBoxFromTop = 5, kHelpBoxToTop = 19;
constexpr int32_t kPageThirdButtonId = 12325;

bool Inside(const RECT& inner, const RECT& outer) {
  // Shared edges count as inside, so an element that exactly fills the window is accepted.
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
}  // namespace

RECT CDlgInterface::GetElementScreenRect(int32_t id, int32_t a, int32_t b) const {
  (void)b;
  const HWND h = Hwnd();
  if (!h || ManagerShuttingDown()) return RECT{};
  RECT window{};
  ui::GetWindowRect(h, &window);
  RECT r{};
  const bool contextHelp = (ui::GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_CONTEXTHELP) != 0;
  if (id == kContextHelpButtonId && contextHelp) {
    // The caption's button is not a child window, so its box is computed from the window's corner.
    // With the right edge at 500 and the top at 100 it spans 460 to 476 across and 105 to 119
    // down.
    r = RECT{window.right - kHelpBoxFromRight, window.top + kHelpBoxFromTop,
             window.right - kHelpBoxToRight, window.top + kHelpBoxToTop};
  } else if (id == IDOK || id == IDCANCEL || id == kPageThirdButtonId || id == kHelpButtonId ||
             id == kContextHelpButtonId) {
    const HWND item = ui::GetDlgItem(h, id);
    if (!item || !ui::IsWindowVisible(item)) return RECT{};
    ui::GetWindowRect(item, &r);
  } else {
    const auto row = std::find_if(table_.begin(), table_.end(),
                                  [id](const sDlgCtrlEntry& e) { return e.id == id; });
    if (row == table_.end() || !row->control->IsWindow() || !row->control->IsVisible())
      return RECT{};
    // The control answers in the dialog's client coordinates, so both corners are converted to
    // match the window rectangle.
    r = row->control->GetRect(a);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ui::ClientToScreen(h, &tl);
    ui::ClientToScreen(h, &br);
    r = RECT{tl.x, tl.y, br.x, br.y};
  }
  // An element that sticks out even partly gives an empty rectangle, not a clipped one.
  return Inside(r, window) ? r : RECT{};
}

// ---- the mouse

namespace {
// Key flag a click passed through to the waveform pane carries.
constexpr int32_t kWaveformPane = 2;
constexpr WPARAM kPassedThroughFlag = 0x100;

// Whether a disabled, visible child window of the dialog lies under the client point.
bool DisabledChildAt(HWND dialog, POINT client) {
  POINT screen = client;
  ui::ClientToScreen(dialog, &screen);
  for (HWND c = ui::GetWindow(dialog, GW_CHILD); c; c = ui::GetWindow(c, GW_HWNDNEXT)) {
    // Mouse input over a disabled child goes to its parent, so the dialog receives clicks the user
    // aimed at a greyed control. Finding such a child keeps them from passing through to the
    // waveform.
    if (!ui::IsWindowVisible(c) || ui::IsWindowEnabled(c)) continue;
    RECT r{};
    ui::GetWindowRect(c, &r);
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom)
      return true;
  }
  return false;
}
}  // namespace

bool CDlgInterface::OnLeftButtonDown(uint32_t flags, POINT client) {
  // Comes before the tests below, so a click on an opaque dialog counts as activity too.
  RestartAutoClose();
  const HWND h = Hwnd();
  if (!h || mode_ == kOpaque || DisabledChildAt(h, client)) return false;
  // Through a see-through dialog to the waveform pane under it.
  CScopeWnd* pane = g_pScopeView ? g_pScopeView->GetPane(kWaveformPane) : nullptr;
  const HWND wave = pane ? pane->GetSafeHwnd() : HWND();
  if (!wave || !ui::IsWindow(wave)) return false;
  // The point goes from dialog client to screen to pane client. With client origins at (300, 200)
  // and (10, 50) on the screen, a click at (20, 30) becomes (320, 230) and then (310, 180).
  POINT at = client;
  ui::ClientToScreen(h, &at);
  ui::ScreenToClient(wave, &at);
  // The casts to WORD keep the low 16 bits, so -5 travels as 0xFFFB and GET_X_LPARAM or
  // GET_Y_LPARAM reads it back as -5. The added flag marks the click as passed through.
  ui::SendMessage(wave, WM_LBUTTONDOWN, static_cast<WPARAM>(flags) | kPassedThroughFlag,
                  MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
  // The answer is false even after forwarding, so the dialog's default handling of the click still
  // follows.
  return false;
}

bool CDlgInterface::OnMouseActivate(LRESULT* result) {
  cDlgMgr* mgr = Manager();
  const HWND h = Hwnd();
  // A dialog that is already active is never refused, and without a manager there is nobody to
  // refuse. The result is written only when the answer is true.
  if (!mgr || !h || ui::GetActiveWindow() == h) return false;
  if (mgr->CanActivate(GetDialogId(1), true)) return false;
  *result = kMouseActivateRefused;
  return true;
}

void CDlgInterface::OnActivated(int32_t) {
  cDlgMgr* mgr = Manager();
  if (!mgr) return;
  mgr->RaiseInOrder(GetDialogId(1), cDlgMgr::kRaiseIfListed);
  mgr->RestackDialog(GetDialogId(1));
}

// ---- tooltips

void CDlgInterface::MakeToolTips() {
  const HWND h = Hwnd();
  // A tooltip window that still exists is reused, so calling this again does not add the tools
  // twice.
  if (!h || tips_.empty() || (toolTip_ && ui::IsWindow(toolTip_))) return;
  toolTip_ = ui::CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, h, nullptr, nullptr,
                                nullptr);
  if (!toolTip_) return;
  for (const sDlgTabEntry& row : tips_) {
    const HWND item = ui::GetDlgItem(h, row.id);
    // A table may name controls that this template lacks; their rows are skipped.
    if (!item) continue;
    TOOLINFO tool;
    // With this flag uId is the control's window handle, not its id, which is why
    // OnToolTipNeedText has to translate the handle back.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = h;
    tool.uId = item.value;
    tool.lpszText = LPSTR_TEXTCALLBACK;
    ui::SendMessage(toolTip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

int32_t CDlgInterface::OnToolTipNeedText(NMTTDISPINFO* info) const {
  if (!info) return 0;
  // Emptied first, so that a tool without a row answers with an empty text instead of whatever the
  // buffer held.
  info->szText[0] = '\0';
  info->lpszText = info->szText;
  const HWND tool(static_cast<uint32_t>(info->hdr.idFrom));
  const int32_t id = tool && ui::IsWindow(tool) ? ui::GetDlgCtrlID(tool) : 0;
  for (const sDlgTabEntry& row : tips_) {
    if (id == 0 || row.id != id) continue;
    std::strncpy(info->szText, row.text, sizeof info->szText - 1);
    return 1;
  }
  return 0;
}

bool CDlgInterface::RelayToolTipMessage(const MSG& msg) {
  if (msg.message != WM_MOUSEMOVE && (msg.message < WM_LBUTTONDOWN || msg.message > WM_MOUSELAST))
    return false;
  // Climbs from the control under the mouse to the nearest framework dialog and stops there, so a
  // page uses its own tooltip and not that of an enclosing dialog.
  for (HWND w = msg.hwnd; w; w = ui::GetParent(w)) {
    CDlgInterface* dialog = FromWindow(w);
    if (!dialog) continue;
    if (dialog->toolTip_ && ui::IsWindow(dialog->toolTip_))
      ui::SendMessage(dialog->toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    break;
  }
  return false;
}
