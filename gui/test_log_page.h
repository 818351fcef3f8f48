// The "Self Test Log Files" page (133) of the "Service Menus" sheet: a tree of the logs under
// C:\scope\selftest (the service and customer logs, then each test's runs, newest first with the
// older ones below it, each with the date of its run), the name of the log shown and its lines.
// While the page is on top the windows of a run stay as they are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_rich_text.h"
#include "gui/scope_text_window.h"
#include "gui/scope_tree.h"
#include "gui/user_test_dlg.h"
#include "platform/ui/window.h"

class CTestLogDlg : public CServiceSheetPage {
 public:
  static constexpr int32_t kTreeId = 25841, kNameId = 25840, kLogId = 25451;
  static constexpr int32_t kPrintId = 54605, kClearLogsId = 54606;
  static constexpr const char* kServiceLogTitle = "Service View text buffer";
  static constexpr const char* kCustomerLogTitle = "Customer View text buffer";
  static constexpr const char* kDateSeparator = " -- ";
  // The logs of one test: <short id>0 .. <short id>9.
  static constexpr int32_t kRunFiles = 10;

  explicit CTestLogDlg(CScopePropSheet* sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  std::string ChosenLogName() const override;
  void ReloadLogView() override { LoadSelectedLog(); }

  // The tree anew from the files, the log selected before chosen again (else the first).
  void RebuildLogTree();
  // The selected log's lines in the window, its name above them.
  void LoadSelectedLog();

  CScopeTree& Tree() { return tree_; }
  std::string ItemText(int32_t id) const;


 private:
  struct sLogItem {
    HTREEITEM item = nullptr;
    std::string file;
  };
  bool Live() const { return Hwnd() && ui::IsWindow(Hwnd()); }
  void AddLog(const std::string& file, const std::string& title, HTREEITEM parent);
  const sLogItem* Selected() const;

  CScopeTree tree_;
  CScopeTextWindow name_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
  CScopeRichTextWindow log_;
  CScopeButton print_, clear_;
  std::vector<sLogItem> items_;
  std::string remembered_;
};
