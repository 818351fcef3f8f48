// The "Service Self Tests" page (132) of the "Service Menus" sheet: the self-test tree to choose a
// test from, the input it runs on, its loop control and the instructions and logging switches,
// the diagnostics of the service log, the status line of the running test and the progress of a
// run. While the page is on top the self-test manager's owner is the service page and the run's
// lines, status and progress come here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/selftest/selftest_mgr.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_progress.h"
#include "gui/scope_rich_text.h"
#include "gui/scope_text_window.h"
#include "gui/scope_tree.h"
#include "gui/user_test_dlg.h"
#include "platform/ui/window.h"

class CServiceTestDlg : public CServiceSheetPage, public cSelfTestTreePage {
 public:
  // Items bound to controls 39/n have the id 54600 + n.
  static constexpr int32_t kStartId = 54600, kChannelId = 54602, kLoopSelectId = 54603;
  static constexpr int32_t kLoopCountId = 54604, kPrintId = 54605, kClearLogsId = 54606;
  static constexpr int32_t kInstructionsId = 54607, kLoggingOffId = 54608;
  static constexpr int32_t kTreeId = 25838, kDiagnosticsId = 25451, kProgressId = 25449;
  static constexpr int32_t kProgressTitleId = 25464, kLoopControlId = 25531, kLoopCountTitleId = 25283;
  static constexpr int32_t kLoopStatusId = 25829, kStatusId = 25726, kSourceAllId = 25466;
  static constexpr int32_t kSinglePassTitleId = 25492;
  static constexpr const char* kNoLoopStatus = "Passed = NA___, Failed = NA___, Completed = NA___";
  static constexpr const char* kClearLogsText =
      "CAUTION: Pressing 'OK' will remove ALL\n\n .txt files in C:\\scope\\selftest directory!";
  static constexpr const char* kClearLogsTitle = "Clear All Log Files";

  explicit CServiceTestDlg(CScopePropSheet* sheet);
  BOOL OnInitDialog() override;
  // The page on top owns the runs; leaving it gives them back to the user's dialog.
  BOOL OnSetActive() override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // The instructions' OK runs the selected test.
  int32_t OnAfterOpenDialog(CScopeButton* button, int32_t result) override;

  sServicePageControls Controls() override;
  int32_t* TestSelection() override { return selected_.at.data(); }
  void ReloadLogView() override;
  // The service log, all its lines but the last.
  void ShowServiceLog();

  // ---- the tree BuildTestTree fills
  void AllocItemRecords(int32_t n) override;
  Item AddTreeItem(const std::string& name, Item parent, bool hasChildren) override;
  void SetItemRecord(Item item, const sSelfTestPath& path, int32_t index) override;
  void ShowTreeItem(Item item) override;
  void SelectTreeItem(Item item) override;
  // The path of the selected tree item, or null with none.
  const sSelfTestPath* SelectedItemPath() const;

  // The loop controls, the channel choice and the start button as the selection and the loop
  // mode have them.
  void UpdateLoopControls();
  void UpdateChannelSelect();
  void UpdateStartButton();

  // The run's progress and status on this page.
  void StartProgressBar(int32_t maximum);
  void AdvanceProgressBar(int32_t units);
  void HideProgressBar();
  void ShowStatus(bool shown, const std::string& name);
  void SetStatusText(const std::string& text);
  void SetLoopStatus(const std::string& text);
  void ClearLog();
  void AppendLog(const std::string& line);

  CScopeTree& Tree() { return tree_; }
  CScopeButton& Start() { return start_; }
  CScopeComboBox& ChannelSelect() { return channel_; }
  CScopeComboBox& LoopSelect() { return loopSelect_; }
  CScopeContinuous& LoopCount() { return loopCount_; }
  CScopeTextWindow& LoopStatus() { return loopStatus_; }
  CScopeTitle& LoopControlTitle() { return loopControl_; }
  CScopeTitle& LoopCountTitle() { return loopCountTitle_; }
  CScopeTitle& SinglePassTitle() { return singlePass_; }
  CScopeTitle& SourceAll() { return sourceAll_; }
  CScopeRichTextWindow& Diagnostics() { return diagnostics_; }
  int32_t ProgressCount() const { return progressCount_; }
  std::string ItemText(int32_t id) const;
  bool ItemShown(int32_t id) const;


 private:
  struct sItemRecord {
    sSelfTestPath path;
    HTREEITEM item = nullptr;
  };
  // The page has its window (it is made when the sheet first shows it).
  bool Live() const { return Hwnd() && ui::IsWindow(Hwnd()); }
  void ShowItem(int32_t id, bool shown);
  int32_t RecordOf(HTREEITEM item) const;
  void TakeSelection(HTREEITEM item);

  CScopeButton start_, print_, clear_;
  CScopeComboBox channel_, loopSelect_;
  CScopeContinuous loopCount_;
  CScopeCheck instructions_, loggingOff_;
  CScopeTree tree_;
  CScopeRichTextWindow diagnostics_;
  CScopeProgress progress_;
  CScopeTitle progressTitle_, loopControl_, loopCountTitle_, sourceAll_, singlePass_;
  CScopeTextWindow loopStatus_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
  CScopeTextWindow status_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
  std::vector<sItemRecord> records_;
  std::vector<HTREEITEM> items_;  // by Item - 1
  sSelfTestPath selected_;
  int32_t progressMax_ = 1, progressCount_ = 0;
};

// The CAUTION box before every log file goes; true for its OK.
bool AskClearAllLogs(HWND owner);
// The service page while the "Service Menus" sheet is open with it on top, else null.
CServiceTestDlg* GetOpenServiceTestPage();
// The owner of the runs as the pages come and go: a page on top owns them (with its selection,
// when it has one) and the user's dialog greys its start; leaving a page or closing the sheet
// gives them back to the user's dialog and its selection.
void GiveRunsToSheetPage(int32_t owner, sSelfTestPath* selection);
void GiveRunsBackToUserDialog();
