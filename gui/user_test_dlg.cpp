/*
 * Builds a two-page property sheet and answers outside queries by forwarding them to its pages.
 * The constructor creates both pages, which the sheet owns for its whole life, and registers them
 * by raw pointer. Calls that carry an index go through Page, while the other queries go straight
 * to one fixed page. When the window goes, the base class finishes first and the runs are given
 * back after that.
 */
#include "gui/user_test_dlg.h"

#include "gui/service_test_page.h"
#include "gui/test_log_page.h"

namespace user_test_dlg {
constexpr int32_t kSheetDefaultX = -4, kSheetDefaultY = -4;
}  // namespace user_test_dlg

CServiceSheetPage::CServiceSheetPage(int32_t templateId, CScopePropSheet* sheet, const char* caption)
    : CScopePropPage(templateId, sheet) {
  SetTabCaption(caption);
}

CUserTestDlg::CUserTestDlg(HWND parent)
    : CScopePropSheet(kServiceSheetDialogId, parent, "Service Menus"),
      service_(std::make_unique<CServiceTestDlg>(this)),
      log_(std::make_unique<CTestLogDlg>(this)) {
  const sDlgCtrlEntry none[] = {{}};
  SetControlTable(none);
  AddPage(service_.get());
  AddPage(log_.get());
  SetDefaultPosition(user_test_dlg::kSheetDefaultX, user_test_dlg::kSheetDefaultY);
  CScopePropSheet::SetKeepWindow(false);
}

BOOL CUserTestDlg::OnInitDialog() {
  CScopePropSheet::OnInitDialog();
  SetFollowTransparency(false);
  return TRUE;
}

void CUserTestDlg::OnWindowGone() {
  CScopePropSheet::OnWindowGone();
  GiveRunsBackToUserDialog();
}

bool CUserTestDlg::SetKeepWindow(bool) { return CScopePropSheet::SetKeepWindow(false); }

bool CUserTestDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off before
  // the comparison: 0xF142 becomes 0xF140, which is SC_SCREENSAVE.
  if (msg != WM_SYSCOMMAND || (wParam & 0xFFF0) != SC_SCREENSAVE) return false;
  *result = 0;
  return true;
}

CUserTestDlg::~CUserTestDlg() = default;

CServiceSheetPage* CUserTestDlg::Page(int32_t index) const {
  // An index that names neither page gives null, which ReloadPageLogView tests for and PageAt
  // hands on to its caller.
  if (index == kServiceTestPage) return service_.get();
  if (index == kTestLogPage) return log_.get();
  return nullptr;
}

CDlgInterface* CUserTestDlg::PageAt(int32_t index) { return Page(index); }

sServicePageControls CUserTestDlg::ServicePageControls() { return service_->Controls(); }

int32_t* CUserTestDlg::ServiceTestSelection() { return service_->TestSelection(); }

std::string CUserTestDlg::ChosenLogName() const { return log_->ChosenLogName(); }

void CUserTestDlg::ReloadPageLogView(int32_t index) {
  if (CServiceSheetPage* page = Page(index)) page->ReloadLogView();
}
