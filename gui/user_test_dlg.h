// The "Service Menus" sheet (dialog 131): the service self-test page (132, "Service Self Tests")
// and the test log page (133, "Self Test Log Files"). It keeps its own look whatever the dialogs'
// transparency, opens at (-4, -4), never keeps its window when closed, and no screen saver starts
// while it is in front. The sheet answers the page-level questions of cServiceSheetAccess from
// its pages: each page is a CServiceSheetPage (its template and controls its own), whose
// defaults stand for a page without progress controls, selection or log.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/scope_prop_sheet.h"
#include "gui/service_sheet_access.h"

constexpr int32_t kServiceTestPageId = 132;
constexpr int32_t kTestLogPageId = 133;

class CServiceSheetPage : public CScopePropPage {
 public:
  CServiceSheetPage(int32_t templateId, CScopePropSheet* sheet, const char* caption);
  // The service page's progress and output controls.
  virtual sServicePageControls Controls() { return {}; }
  // The service page's test tree selection.
  virtual int32_t* TestSelection() { return nullptr; }
  // The log file chosen on the log page; empty when none is.
  virtual std::string ChosenLogName() const { return {}; }
  virtual void ReloadLogView() {}
};

class CUserTestDlg : public CScopePropSheet, public cServiceSheetAccess {
 public:
  explicit CUserTestDlg(HWND parent = HWND());
  ~CUserTestDlg() override;

  // The sheet's initialisation; the sheet does not follow the dialogs' transparency.
  BOOL OnInitDialog() override;
  // Its window goes when it closes, whatever the manager asks.
  bool SetKeepWindow(bool keep) override;
  // With the sheet gone the runs are the user dialog's again.
  void OnWindowGone() override;
  // The screen saver's system command is swallowed.
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  int32_t ActivePageIndex() const override { return CScopePropSheet::ActivePageIndex(); }
  CDlgInterface* PageAt(int32_t index) override;
  sServicePageControls ServicePageControls() override;
  int32_t* ServiceTestSelection() override;
  std::string ChosenLogName() const override;
  void ReloadPageLogView(int32_t index) override;

 private:
  CServiceSheetPage* Page(int32_t index) const;
  std::unique_ptr<CServiceSheetPage> service_, log_;
};
