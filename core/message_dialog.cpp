/*
 * Shows a modal question and keeps a record, view_, of what the dialog displays. ShowMessageBox
 * loads the settings into the dialog and has the installed services open it; DoModal carries one
 * showing through the phases opening, asking, closing and closed. Setters store their value for
 * the next opening and also change view_ while the dialog is up. EndDialog can answer from another
 * thread, so lock_ guards the members and is released before anything that waits.
 */
#include "core/message_dialog.h"

#include <atomic>

#include "core/contract.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"

CMessageDlg* g_pMessageDlg = nullptr;

namespace {

cContract<cMessageDlgServices> g_services;

// Null means the default, while an empty string is kept as given.
std::string OrDefault(const char* text, const char* fallback) {
  return text ? std::string(text) : std::string(fallback);
}

}  // namespace

CMessageDlg::CMessageDlg() = default;
CMessageDlg::~CMessageDlg() = default;

// ---- setters ------------------------------------------------------------------------------------

void CMessageDlg::SetOkCaption(const char* caption) {
  std::lock_guard<std::mutex> hold(lock_);
  okCaption_ = OrDefault(caption, "OK");
  if (up_) view_.okText = okCaption_;
}

void CMessageDlg::SetCancelCaption(const char* caption) {
  std::lock_guard<std::mutex> hold(lock_);
  cancelCaption_ = OrDefault(caption, "Cancel");
  if (up_) view_.cancelText = cancelCaption_;
}

void CMessageDlg::SetMessageText(const char* text) {
  std::lock_guard<std::mutex> hold(lock_);
  // While the box is being asked this changes view_ only, since DoModal handed the box its own
  // copy of the text.
  messageText_ = OrDefault(text, "");
  if (up_) view_.text = messageText_;
}

void CMessageDlg::SetDialogTitle(const char* title) {
  std::lock_guard<std::mutex> hold(lock_);
  dialogTitle_ = OrDefault(title, "Instructions");
  if (up_) view_.title = dialogTitle_;
}

void CMessageDlg::SetShowCancel(bool show) {
  std::lock_guard<std::mutex> hold(lock_);
  showCancel_ = show;
  if (up_) view_.cancelShown = show;
}

void CMessageDlg::SetCursorOnOk(bool onOk) {
  std::lock_guard<std::mutex> hold(lock_);
  cursorOnOk_ = onOk;
  if (up_) view_.okShown = onOk;
}

void CMessageDlg::SetHelp(bool show, uint32_t helpId) {
  std::lock_guard<std::mutex> hold(lock_);
  showHelp_ = show;
  helpId_ = helpId;
  if (up_) ApplyHelpLocked();
}

void CMessageDlg::SetSayThanks(bool sayThanks) {
  std::lock_guard<std::mutex> hold(lock_);
  sayThanks_ = sayThanks;
}

// The caller must hold lock_. A help id of 0 selects the dialog's own id as the help context.
void CMessageDlg::ApplyHelpLocked() {
  view_.helpShown = showHelp_;
  view_.helpContext = helpId_ ? helpId_ : static_cast<uint32_t>(kMessageDlgId);
}

// ---- getters ------------------------------------------------------------------------------------

std::string CMessageDlg::OkCaption() const {
  std::lock_guard<std::mutex> hold(lock_);
  return okCaption_;
}
std::string CMessageDlg::CancelCaption() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cancelCaption_;
}
std::string CMessageDlg::MessageText() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messageText_;
}
std::string CMessageDlg::DialogTitle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dialogTitle_;
}
bool CMessageDlg::ShowsCancel() const {
  std::lock_guard<std::mutex> hold(lock_);
  return showCancel_;
}
bool CMessageDlg::IsUp() const {
  std::lock_guard<std::mutex> hold(lock_);
  return up_;
}
sMessageDlgView CMessageDlg::View() const {
  std::lock_guard<std::mutex> hold(lock_);
  return view_;
}

// ---- the dialog's steps -------------------------------------------------------------------------

void CMessageDlg::OnInitDialog() {
  std::lock_guard<std::mutex> hold(lock_);
  // The controls as the template makes them.
  view_ = sMessageDlgView{};
  view_.okText = "OK";
  view_.cancelText = "Cancel";
  view_.pictureShown = true;
  view_.helpShown = true;
  // Placed where the instrument's questions always appear, size kept.
  view_.position = POINT{kMessageDlgX, kMessageDlgY};
  view_.title = dialogTitle_;
  view_.text = messageText_;
  // Without a Cancel button the view keeps the plain "Cancel" set above, not the stored caption.
  if (showCancel_) view_.cancelText = cancelCaption_;
  view_.cancelShown = showCancel_;
  view_.okText = okCaption_;
  view_.pictureShown = false;
  view_.pictureBitmap = kMessageDlgBitmap;
  up_ = true;
  // From here EndDialog parks its code in pendingEnd_. Clearing that below keeps an answer meant
  // for an earlier showing from ending this one.
  phase_ = Phase::kOpening;
  pendingEnd_ = 0;
}

void CMessageDlg::RefreshControls(int32_t what) {
  std::lock_guard<std::mutex> hold(lock_);
  // Other values of `what` do nothing. DoModal passes 0 right after OnInitDialog, which replaces
  // the template's help state with the one from SetHelp.
  if (what == 0 && up_) ApplyHelpLocked();
}

void CMessageDlg::OnDialogClose() {
  bool thanks;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Copied once, so a SetSayThanks call during the pause cannot change how this closing runs.
    thanks = sayThanks_;
    // Once the phase is kClosing, EndDialog returns without effect.
    phase_ = Phase::kClosing;
    if (thanks) {
      view_.okShown = false;
      view_.cancelShown = false;
      view_.text = "Thanks!";
      view_.pictureShown = true;
    }
  }
  // The pause runs without lock_, so getters and setters on other threads are not held up while
  // the thanks are in the view.
  if (thanks) plat::Sleep(kThanksMs);
  std::lock_guard<std::mutex> hold(lock_);
  up_ = false;
  phase_ = Phase::kClosed;
  modalThread_ = 0;
}

int32_t CMessageDlg::DoModal(HWND owner) {
  OnInitDialog();
  RefreshControls(0);
  std::string text, title;
  UINT type;
  int32_t pending;
  {
    std::lock_guard<std::mutex> hold(lock_);
    text = view_.text;
    title = view_.title;
    type = (showCancel_ ? MB_OKCANCEL : MB_OK) | (showHelp_ ? MB_HELP : 0);
    // The thread id is stored under the same lock as kAsking, so an EndDialog that sees this phase
    // also sees the right thread.
    modalThread_ = plat::CurrentThreadId();
    pending = pendingEnd_;
    pendingEnd_ = 0;
    phase_ = Phase::kAsking;
  }
  // A code parked during opening is taken as the answer and the box is not shown. For example,
  // EndDialog(IDOK) at that stage makes DoModal return 1.
  const int answer = pending ? pending : ui::MessageBox(owner, text.c_str(), title.c_str(), type);
  OnDialogClose();
  // Everything but IDOK counts as 2, including a box that could not be shown.
  return answer == IDOK ? 1 : 2;
}

void CMessageDlg::EndDialog(int32_t endCode) {
  uint64_t thread;
  std::string title;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Opening: the box is not asked yet and takes the answer as soon as it would be.
    if (phase_ == Phase::kOpening) {
      // Zero means nothing pending in DoModal, so an end code of 0 is stored as IDCANCEL.
      pendingEnd_ = endCode ? endCode : IDCANCEL;
      return;
    }
    if (phase_ != Phase::kAsking) return;
    thread = modalThread_;
    title = view_.title;
  }
  // Works on copies with lock_ released, because the answered thread needs that lock in
  // OnDialogClose.
  for (const ui::MessageBoxRequest& box : ui::OpenMessageBoxes()) {
    // Both thread and caption must match, so a box with another title on the same thread is left
    // alone.
    if (box.thread == thread && box.caption == title) ui::AnswerMessageBox(box.box, endCode);
  }
}

// ---- the dialog object and the dialog manager ---------------------------------------------------

CMessageDlg* CreateMessageDlg() {
  // The one dialog object is made on the first call and returned again by later ones.
  if (!g_pMessageDlg) g_pMessageDlg = new CMessageDlg;
  return g_pMessageDlg;
}

void DeleteMessageDlg() {
  // Deleting null does nothing, so a second call is harmless; clearing the pointer lets
  // CreateMessageDlg make a new object.
  delete g_pMessageDlg;
  g_pMessageDlg = nullptr;
}

cMessageDlgServices& MessageDlgServices() { return g_services.Get(); }

void InstallMessageDlgServices(std::unique_ptr<cMessageDlgServices> impl) {
  g_services.Install(std::move(impl));
}

int32_t ShowMessageBox(int32_t ownerId, const char* text, const char* title, bool showCancel,
                       bool cursorOnOk, bool sayThanks, int32_t mode, int32_t position,
                       uint32_t flags, const char* okCaption, const char* cancelCaption,
                       bool showHelp, uint32_t helpId) {
  cMessageDlgServices& s = MessageDlgServices();
  CMessageDlg* dlg = s.GetDialog();
  // Having no dialog gives 2, the same answer as a cancelled one.
  if (!dlg) return 2;
  // Every setting is written on each call, before the dialog opens, so nothing from the previous
  // question carries over.
  dlg->SetSayThanks(sayThanks);
  dlg->SetOkCaption(okCaption);
  dlg->SetCancelCaption(cancelCaption);
  dlg->SetMessageText(text);
  dlg->SetDialogTitle(title);
  dlg->SetShowCancel(showCancel);
  dlg->SetCursorOnOk(cursorOnOk);
  dlg->SetHelp(showHelp, helpId);
  const int32_t endCode = s.OpenDialog(*dlg, kMessageDlgId, ownerId, mode, position, flags);
  // Puts "OK" and "Cancel" back for a later opening that sets no captions; the text, title and
  // other settings stay.
  dlg->SetOkCaption(nullptr);
  dlg->SetCancelCaption(nullptr);
  return endCode;
}

int32_t CloseMessageBox() {
  cMessageDlgServices& s = MessageDlgServices();
  // The code 2 is what DoModal returns for any answer but OK. The result below is 1 even when
  // there was no dialog to close.
  if (CMessageDlg* dlg = s.GetDialog()) s.CloseDialog(*dlg, kMessageDlgId, 2);
  return 1;
}
