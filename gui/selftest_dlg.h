// The "Self Test" dialog (212): the test chosen ("SelfTest Select"), Start Test, Print
// Diagnostics and, in service mode, Service Menus; the customer's log of the last runs, the
// status line of the running test and the progress bar of a run. The self-test manager's log and
// progress reach it through the application's wiring while it is open.
//
// The "SELF TEST INSTRUCTIONS" dialog (713) shows what to disconnect before a test and starts the
// run with its OK.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_progress.h"
#include "gui/scope_text_window.h"

constexpr int32_t kSelfTestDialogId = 212;
constexpr int32_t kSelfTestInstructionDialogId = 713;

class CSelfTestDlg : public CScopeDlg {
 public:
  // Items bound to controls 39/n have the id 54600 + n.
  static constexpr int32_t kStartId = 54600, kSelectId = 54601, kPrintId = 54605;
  static constexpr int32_t kServiceMenusId = 56968, kProgressId = 25449;
  static constexpr int32_t kTitleId = 25532, kDiagnosticsId = 25452, kOverallId = 25464;
  static constexpr int32_t kLogId = 25451, kStatusId = 25726;
  static constexpr int32_t kServiceSheetId = 131;

  explicit CSelfTestDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  int32_t OnAfterOpenDialog(CScopeButton* button, int32_t result) override;
  // Help: the dialog's topic, or while a service page owns the runs that page's topic.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // Front-panel keys are off while the dialog is open.
  int32_t End(int32_t code) override;

  // The manager's selection follows "SelfTest Select"; Start Test opens the test's instruction
  // dialog first when it has one.
  void UpdateSelection();
  // Start Test opens the instruction dialog again next time.
  void RearmStart();

  // ---- what a run shows
  void ClearLog();
  void AppendLog(const std::string& line);
  // The status line shown with the running test's name, or hidden.
  void ShowStatus(bool shown, const std::string& name);
  void SetStatusText(const std::string& text);
  void StartProgressBar(int32_t maximum);
  void AdvanceProgressBar(int32_t units);
  void HideProgressBar();

  // The open dialog's items (empty or false while it is closed).
  std::string ItemText(int32_t id) const;
  bool ItemShown(int32_t id) const;
  int32_t ProgressCount() const { return progressCount_; }
  int32_t ProgressMaximum() const { return progressMax_; }
  CScopeButton& Start() { return start_; }

 private:
  void ShowItem(int32_t id, bool shown);

  CScopeButton start_, print_, serviceMenus_;
  CScopeComboBox select_;
  CScopeProgress progress_;
  CScopeTextWindow log_{CScopeTextWindow::kScrollVertical, CScopeTextWindow::kOptionLog};
  CScopeTextWindow status_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
  int32_t progressMax_ = 0, progressCount_ = 0;
};

class CSTInstructDlg : public CScopeDlg {
 public:
  static constexpr int32_t kTextId = 25827, kPictureId = 25835;

  explicit CSTInstructDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  std::string Text() const;

 private:
  CScopeTextWindow text_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
};
