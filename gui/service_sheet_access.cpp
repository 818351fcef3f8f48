/*
 * Lets code outside the service sheet find the open sheet and reach its controls, pages and logs.
 * The free functions ask the dialog manager for the sheet on each call and keep no pointer, then
 * pass the question to the sheet's methods, which check the page on top first. The answers hold
 * for that moment: a page change or closing the sheet can make them null or stale.
 */
#include "gui/service_sheet_access.h"

#include "gui/dlg_mgr.h"
#include "gui/dlg_interface.h"

CScopeTitle* cServiceSheetAccess::GetProgressTitle() {
  return ServicePageOnTop() ? ServicePageControls().progressTitle : nullptr;
}

CScopeProgress* cServiceSheetAccess::GetProgressBar() {
  return ServicePageOnTop() ? ServicePageControls().progressBar : nullptr;
}

CScopeRichTextWindow* cServiceSheetAccess::GetDiagnosticsView() {
  return ServicePageOnTop() ? ServicePageControls().diagnostics : nullptr;
}

CScopeTextWindow* cServiceSheetAccess::GetTextWindow() {
  return ServicePageOnTop() ? ServicePageControls().textWindow : nullptr;
}

CScopeTextWindow* cServiceSheetAccess::GetExtraTextWindow() {
  return ServicePageOnTop() ? ServicePageControls().extraTextWindow : nullptr;
}

CDlgInterface* cServiceSheetAccess::GetActivePage() {
  const int32_t index = ActivePageIndex();
  // Any index but these two gives null without asking PageAt.
  return index == kServiceTestPage || index == kTestLogPage ? PageAt(index) : nullptr;
}

int32_t cServiceSheetAccess::GetActiveLogName(std::string* out) const {
  switch (ActivePageIndex()) {
    case kServiceTestPage:
      *out = kServiceTestLogName;
      return 1;
    case kTestLogPage:
      *out = ChosenLogName();
      return out->empty() ? 0 : 1;
    default:
      return 0;
  }
}

void cServiceSheetAccess::ReloadActiveLogView() {
  const int32_t index = ActivePageIndex();
  if (index == kServiceTestPage || index == kTestLogPage) ReloadPageLogView(index);
}

void cServiceSheetAccess::ReloadLogViews() {
  ReloadPageLogView(kServiceTestPage);
  ReloadPageLogView(kTestLogPage);
}

cServiceSheetAccess* GetOpenServiceSheet() {
  cDlgMgr* mgr = g_pDlgMgr;
  // Null without a dialog manager, and also when the dialog it returns is not a
  // cServiceSheetAccess. The callers below turn that null into their own "not open" answer.
  return mgr ? dynamic_cast<cServiceSheetAccess*>(mgr->GetOpenDialog(kServiceSheetDialogId)) : nullptr;
}

int32_t GetOpenServiceLogName(std::string* out) {
  const cServiceSheetAccess* sheet = GetOpenServiceSheet();
  return sheet ? sheet->GetActiveLogName(out) : -1;
}

int32_t GetOpenServiceSheetIndex() {
  const cServiceSheetAccess* sheet = GetOpenServiceSheet();
  return sheet ? sheet->ActivePageIndex() : -1;
}

CDlgInterface* GetOpenServiceSheetPage() {
  cServiceSheetAccess* sheet = GetOpenServiceSheet();
  return sheet ? sheet->GetActivePage() : nullptr;
}
