// The two "Operation In Progress ..." dialogs.
//
// The cancel box (dialog 269) serves long operations that keep the GUI thread busy (calibrations,
// self tests, memory-controller tests): it is shown and hidden by the timer thread, whose hidden
// window the GUI thread sends to, so its Cancel button answers while the GUI thread does not
// pump. The operation polls IsCancelRequested between its steps:
//   ShowCancelDlg(-1, -1); ... work, testing IsCancelRequested() ...; HideCancelDlg(0);
// The flag is written by the timer thread (Cancel, the end of the session) and the GUI thread
// (ShowCancelDlg, ClearCancelRequest): it is atomic.
//
// The progress dialog (dialog 2300) shows a message line and a progress bar for analysis work.
// The analyzer thread prepares its values (SetOperation, SetProgressTarget) and reads its Cancel
// (IsCancelPressed) from its own thread; every window operation runs on the GUI thread through
// the view's actions 448-451. An analysis that has no dialog pointer of its own goes through
// BeginAnalysisProgress, AdvanceAnalysisProgress and EndAnalysisProgress, which keep its texts
// and percentage until the dialog, opened on the GUI thread, takes them.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_progress.h"

constexpr int32_t kCancelDialogId = 269;
constexpr int32_t kProgressDialogId = 2300;
// The timer service window's messages: show the cancel box at (wParam, lParam), hide it and give
// the focus to the window in lParam.
constexpr UINT WM_SHOW_CANCEL_BOX = WM_USER + 3;
constexpr UINT WM_HIDE_CANCEL_BOX = WM_USER + 4;

// Clears the flag and shows the box at the screen point (-1: 450 across, 300 down) on the timer
// thread; returns when it is up.
void ShowCancelDlg(int32_t x, int32_t y);
// Closes the box on the timer thread, then gives the focus to `window` when there is one.
void HideCancelDlg(HWND window);
// 1 once the user asked to cancel, until the next ShowCancelDlg or ClearCancelRequest.
int32_t IsCancelRequested();
void ClearCancelRequest();

// The timer service window's share (it runs on the timer thread): the manager shows the box,
// then the pointer goes to the corner of the box's client area; the manager closes the box.
void ShowCancelBoxHere(int32_t x, int32_t y);
void HideCancelBoxHere(HWND focus);

// The progress of an analysis operation, from any thread (the analyzer's): the dialog opens with
// the message and the caption, its bar follows the percentage, and a Cancel pressed meanwhile is
// answered by AdvanceAnalysisProgress (true) until the next Begin. End closes the dialog.
// `onCancel` (may be null) runs on the GUI thread when the user presses Cancel.
void BeginAnalysisProgress(int32_t operation, const char* message, const char* caption,
                           void (*onCancel)() = nullptr);
bool AdvanceAnalysisProgress(int32_t percent);
void EndAnalysisProgress();

class CCancelDlg : public CScopeDlg {
 public:
  CCancelDlg();
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CCancelProgressMsgDlg : public CScopeDlg {
 public:
  static constexpr int32_t kMessageId = 26020;
  static constexpr int32_t kProgressId = 26019;
  // Modes of AdvanceProgress.
  static constexpr int32_t kStart = 0;
  static constexpr int32_t kAdvance = 1;
  static constexpr int32_t kStop = 2;
  static constexpr int32_t kFinish = 3;
  // An advancing run stops here until it is finished.
  static constexpr int32_t kAdvanceLimit = 97;

  CCancelProgressMsgDlg();

  // ---- any thread (the analyzer prepares, the view shows)
  // The message (null: none), the caption (null: unchanged) and the operation they belong to.
  void SetOperation(int32_t id, const char* message, const char* caption);
  int32_t GetOperationId() const { return operationId_.load(); }
  void SetProgressTarget(int32_t step) { targetStep_ = step; }
  int32_t IsCancelPressed() const { return cancelPressed_.load(); }

  // ---- the GUI thread
  // View action 450: the message line and the caption, then the layout.
  void UpdateTexts();
  // View action 451: a new run when the target went back to 0, then steps towards the target.
  void Tick();
  void AdvanceProgress(int32_t mode, int32_t step);

  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  int32_t StepCount() const { return stepCount_; }
  bool Running() const { return running_ != 0; }
  bool MessageShown() const { return shown_ != 0; }
  CScopeProgress& Progress() { return progress_; }
  CScopeTitle& Message() { return message_; }

 private:
  void StepBar();

  CScopeTitle message_;
  CScopeProgress progress_;
  int32_t stepCount_ = 0;
  int32_t messageHeight_ = 0;
  int32_t shown_ = 1;
  std::atomic<int32_t> cancelPressed_{0};
  std::atomic<int32_t> hasMessage_{0};
  std::atomic<int32_t> running_{0};
  int32_t initialised_ = 0;
  mutable std::mutex textLock_;
  std::string caption_;
  std::string message_text_;
  std::atomic<int32_t> targetStep_{0};
  std::atomic<int32_t> operationId_{-1};
};
