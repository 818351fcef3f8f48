/*
 * Lets long operations be cancelled, in two separate ways. For the cancel box, ShowCancelDlg
 * clears an atomic flag and has the timer window show the box, whose button sets the flag that the
 * operation polls. For analysis work, BeginAnalysisProgress fills a shared record and posts system
 * actions; on the GUI thread the progress dialog then takes the texts in UpdateTexts and the
 * percentage in Tick. A cancel travels back through the same record, as the result of
 * AdvanceAnalysisProgress and through the optional callback.
 */
#include "gui/cancel_dialogs.h"

#include <algorithm>

#include "core/system_action.h"
#include "core/thread_control.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

// The one cancel flag of the long GUI-thread operations.
std::atomic<int32_t> g_cancelRequested{0};

constexpr const char* kOperationCaption = "Operation In Progress ...";

// The view's actions that show the progress dialog: open it, count it down (close), its texts,
// a step of its bar.
constexpr int32_t kOpenProgressAction = 448, kCloseProgressAction = 449;
constexpr int32_t kProgressTextsAction = 450, kProgressStepAction = 451;
constexpr int32_t kFullPercent = 100;

// An analysis operation's progress, waiting for the dialog: written by the analysis, taken by
// the dialog on the GUI thread.
struct sAnalysisProgress {
  // Guards the texts, the operation, the pending mark and the callback; the atomics below are used
  // without it.
  std::mutex lock;
  std::string message, caption;
  int32_t operation = -1;
  bool textsPending = false;
  void (*onCancel)() = nullptr;
  std::atomic<bool> active{false};
  std::atomic<int32_t> percent{0};
  std::atomic<bool> cancelled{false};
};
// The record is created at the first call, which the language makes safe even when two threads
// arrive together.
sAnalysisProgress& AnalysisProgress() {
  static sAnalysisProgress progress;
  return progress;
}

ui::DialogTemplate CancelTemplate() {
  ui::DialogTemplate t;
  // Without WS_SYSMENU the caption has no close button, unlike that of the progress dialog.
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
  t.cx = 117;
  t.cy = 28;
  t.caption = kOperationCaption;
  t.items = {{WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 31, 7, 50,
              14}};
  return t;
}

ui::DialogTemplate ProgressTemplate() {
  using Dlg = CCancelProgressMsgDlg;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 212;
  t.cy = 49;
  t.caption = kOperationCaption;
  t.items = {
      {WC_STATIC, "", Dlg::kMessageId, WS_VISIBLE, 0, 4, 4, 204, 16},
      {PROGRESS_CLASS, "", Dlg::kProgressId, WS_VISIBLE, 0, 4, 24, 204, 6},
      {WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 80, 34, 50, 14},
  };
  return t;
}

}  // namespace

// ---- the cancel box

void ShowCancelDlg(int32_t x, int32_t y) {
  // Cleared before the box appears; clearing it afterwards could wipe out a quick press of Cancel.
  g_cancelRequested = 0;
  if (HWND timers = GetTimerWindow())
    ui::SendMessage(timers, WM_SHOW_CANCEL_BOX, static_cast<WPARAM>(x), static_cast<LPARAM>(y));
}

void HideCancelDlg(HWND window) {
  if (HWND timers = GetTimerWindow())
    ui::SendMessage(timers, WM_HIDE_CANCEL_BOX, 0, static_cast<LPARAM>(window.value));
}

int32_t IsCancelRequested() { return g_cancelRequested.load(); }

void ClearCancelRequest() { g_cancelRequested = 0; }

void ShowCancelBoxHere(int32_t x, int32_t y) {
  cDlgMgr* mgr = g_pDlgMgr;
  if (!mgr) return;
  mgr->ShowCancelBox(x, y);
  // Cancel is then one short move away.
  if (CDlgInterface* box = mgr->GetOpenDialog(kCancelDialogId)) {
    POINT corner{0, 0};
    if (ui::ClientToScreen(box->Hwnd(), &corner)) ui::input::MouseMove(corner);
  }
}

void HideCancelBoxHere(HWND focus) {
  if (cDlgMgr* mgr = g_pDlgMgr) mgr->HideCancelBox(focus);
}

CCancelDlg::CCancelDlg() : CScopeDlg(kCancelDialogId, HWND()) {
  SetTemplate(CancelTemplate());
  // No control is bound; the Cancel button reaches OnStdButton by its id.
  const sDlgCtrlEntry rows[] = {{}};
  SetControlTable(rows);
}

BOOL CCancelDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  SetFollowTransparency(false);
  return TRUE;
}

void CCancelDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == IDCANCEL) g_cancelRequested = 1;
  CScopeDlg::OnStdButton(button, id);
}

bool CCancelDlg::OnDialogMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) {
  if (msg != WM_QUERYENDSESSION) return false;
  // The session ends: the operation stops at its next step, and the main frame ends in order
  // once its thread is free again.
  g_cancelRequested = 1;
  CloseSelf();
  // Posted and not sent: the GUI thread may be busy in the operation, and a send would block the
  // timer thread until it pumps again.
  if (const CMainFrame* frame = g_pMainFrame)
    ui::PostMessage(frame->GetSafeHwnd(), WM_QUERYENDSESSION, 0, 0);
  *result = TRUE;
  return true;
}

// ---- an analysis operation's progress

void BeginAnalysisProgress(int32_t operation, const char* message, const char* caption,
                           void (*onCancel)()) {
  sAnalysisProgress& p = AnalysisProgress();
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.onCancel = onCancel;
    // A null text becomes an empty one, and an empty caption later leaves the window's title as it
    // is.
    p.message = message ? message : "";
    p.caption = caption ? caption : "";
    p.operation = operation;
    p.textsPending = true;
  }
  // The percentage and the cancel mark are reset before `active` is set, so a Tick that sees the
  // new operation does not take the old one's percentage.
  p.percent = 0;
  p.cancelled = false;
  p.active = true;
  // The dialog's opening clears it; the texts follow in the next action.
  PostSystemAction(kOpenProgressAction);
  PostSystemAction(kProgressTextsAction);
}

bool AdvanceAnalysisProgress(int32_t percent) {
  sAnalysisProgress& p = AnalysisProgress();
  // Values outside 0 to 100 are clamped. Calls with 42, 42 and 43 post two actions, as the second
  // changes nothing.
  const int32_t step = std::clamp(percent, 0, kFullPercent);
  // The bar moves by whole steps: one action for each, not one for every call.
  if (p.percent.exchange(step) != step) PostSystemAction(kProgressStepAction);
  return p.cancelled.load();
}

void EndAnalysisProgress() {
  sAnalysisProgress& p = AnalysisProgress();
  // The exchange lets only the first End after a Begin post the close; an End without a Begin does
  // nothing.
  if (!p.active.exchange(false)) return;
  PostSystemAction(kCloseProgressAction);
}

// ---- the progress dialog

CCancelProgressMsgDlg::CCancelProgressMsgDlg() : CScopeDlg(kProgressDialogId, HWND()) {
  SetTemplate(ProgressTemplate());
  const sDlgCtrlEntry rows[] = {{&message_, kMessageId, 0}, {&progress_, kProgressId, 1}, {}};
  SetControlTable(rows);
}

void CCancelProgressMsgDlg::SetOperation(int32_t id, const char* message, const char* caption) {
  {
    std::lock_guard<std::mutex> hold(textLock_);
    message_text_ = message ? message : "";
    if (caption) caption_ = caption;
  }
  // Only a null message hides the line; an empty string still counts as a message and keeps its
  // space.
  hasMessage_ = message ? 1 : 0;
  operationId_ = id;
}

void CCancelProgressMsgDlg::UpdateTexts() {
  sAnalysisProgress& pending = AnalysisProgress();
  {
    // SetOperation takes textLock_ while this lock is held. Taking the two in the opposite order
    // elsewhere could deadlock.
    std::lock_guard<std::mutex> hold(pending.lock);
    if (pending.textsPending && pending.active.load()) {
      SetOperation(pending.operation, pending.message.c_str(), pending.caption.c_str());
      pending.textsPending = false;
    }
  }
  // The texts are copied out so that no window call runs under the lock and holds up a thread in
  // SetOperation.
  std::string message, caption;
  {
    std::lock_guard<std::mutex> hold(textLock_);
    message = message_text_;
    caption = caption_;
  }
  message_.SetText(message);
  if (!caption.empty() && Hwnd()) ui::SetWindowText(Hwnd(), caption.c_str());
  // A non-null argument asks for the layout only; null would also erase the message and restart
  // the bar.
  OnControlChanged(&message_);
}

void CCancelProgressMsgDlg::Tick() {
  // While an analysis operation is active, its percentage replaces a target set through
  // SetProgressTarget.
  if (AnalysisProgress().active.load()) targetStep_ = AnalysisProgress().percent.load();
  // A count above 1 means the bar has moved, so a target of 0 then starts a new run; a fresh bar
  // is left alone.
  if (targetStep_.load() == 0 && stepCount_ > 1) AdvanceProgress(kStart, 0);
  if (running_.load()) AdvanceProgress(kAdvance, targetStep_.load());
}

void CCancelProgressMsgDlg::StepBar() {
  if (progress_.Hwnd()) ui::SendMessage(progress_.Hwnd(), PBM_STEPIT, 0, 0);
  // The count starts at 1 with the bar at 0, so it stays one ahead of the bar's position.
  ++stepCount_;
}

void CCancelProgressMsgDlg::AdvanceProgress(int32_t mode, int32_t step) {
  switch (mode) {
    case kStart:
      progress_.Show(kShowLive);
      progress_.SetRange(0, 100, 0, 1);
      stepCount_ = 1;
      running_ = 1;
      if (Hwnd()) ui::UpdateWindow(Hwnd());
      break;
    case kAdvance:
      // From a fresh start, a target of 40 takes 40 steps and leaves the count at 41, so a second
      // 40 does nothing. A target of 100 stops at count 98, with the bar at 97.
      if (!running_.load() || step < stepCount_) break;
      while (stepCount_ <= kAdvanceLimit && stepCount_ <= step) StepBar();
      break;
    case kStop:
      progress_.Show(kShowHidden);
      running_ = 0;
      break;
    // Takes the steps that kAdvance holds back: from count 98, a step of 100 moves the bar three
    // more, to 100.
    case kFinish:
      while (step >= stepCount_) StepBar();
      running_ = 0;
      break;
    default:
      break;
  }
}

BOOL CCancelProgressMsgDlg::OnInitDialog() {
  InitControls();
  FinishInit();
  SetFollowTransparency(false);
  progress_.SetRange(0, 100, 0, 1);
  // Measured before the first layout below, which moves the other items by this height.
  const RECT line = message_.GetRect();
  messageHeight_ = line.bottom - line.top;
  // A new window has the template's layout, its message line shown.
  shown_ = 1;
  // The null reset drops any message and operation set before the window opened, then hides the
  // message line and shrinks the dialog. The texts must therefore arrive after the opening.
  OnControlChanged(nullptr);
  initialised_ = 1;
  return TRUE;
}

void CCancelProgressMsgDlg::OnControlChanged(CScopeCtrl* changed) {
  if (!changed) {
    running_ = 0;
    {
      std::lock_guard<std::mutex> hold(textLock_);
      message_text_.clear();
    }
    hasMessage_ = 0;
    operationId_ = -1;
    AdvanceProgress(kStart, 0);
    cancelPressed_ = 0;
  }
  const int32_t h = messageHeight_;
  CScopeButton* cancel = StdButton(IDCANCEL);
  // Growing comes before the items move down, and shrinking after they move up, so they stay
  // inside the window throughout.
  if (!shown_ && hasMessage_.load()) {
    GrowDialog(0, h);
    if (cancel) cancel->MoveBy(0, h);
    progress_.MoveBy(0, h);
    message_.Show(kShowLive);
    shown_ = 1;
  } else if (shown_ && !hasMessage_.load()) {
    message_.Show(kShowHidden);
    progress_.MoveBy(0, -h);
    if (cancel) cancel->MoveBy(0, -h);
    GrowDialog(0, -h);
    shown_ = 0;
  } else {
    shown_ = hasMessage_.load();
  }
}

void CCancelProgressMsgDlg::OnStdButton(CScopeButton*, int32_t id) {
  // The view closes the dialog when the operations are over.
  if (id != IDCANCEL) return;
  cancelPressed_ = 1;
  // Tick advances only a running bar, so it stands still after Cancel unless a new run starts.
  running_ = 0;
  // An analysis operation hears of it once.
  sAnalysisProgress& analysis = AnalysisProgress();
  // The exchange makes a second press return here, so the callback runs once for each Begin.
  if (!analysis.active.load() || analysis.cancelled.exchange(true)) return;
  void (*onCancel)() = nullptr;
  {
    // Only the pointer is read under the lock. The callback runs after its release, because one
    // that began a new operation would otherwise lock the same mutex twice.
    std::lock_guard<std::mutex> hold(analysis.lock);
    onCancel = analysis.onCancel;
  }
  if (onCancel) onCancel();
}
