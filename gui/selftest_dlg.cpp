/*
 * Lets the user choose a self test, start it and watch it run. The selection control decides which
 * path the manager gets, and the path decides which instruction dialog Start Test opens; when that
 * dialog ends with OK, the run starts from OnAfterOpenDialog. During a run the log, status and
 * progress methods write into the open dialog and repaint it where needed, since the run holds the
 * GUI thread. While the dialog is closed they touch no window. A second, smaller dialog shows the
 * manager's instruction lines.
 */
#include "gui/selftest_dlg.h"

#include <algorithm>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "core/options.h"
#include "core/text_marks.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/user_test_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/selftest_controls.h"

namespace selftest_dlg {

constexpr int32_t kEndOk = 1;
constexpr int32_t kInstructionsOn = 1;
constexpr int32_t kProgressStep = 1;
constexpr int32_t kInstructionX = 75, kInstructionY = 50;

ui::DialogTemplate SelfTestTemplate() {
  using Dlg = CSelfTestDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD push = v | WS_TABSTOP;
  ui::DialogTemplate t;
  t.cx = 300;
  t.cy = 200;
  t.caption = "Self Test";
  // Service Menus, the status line, "Overall" and the progress bar lack WS_VISIBLE: they start
  // hidden and ShowItem brings them up when they are wanted.
  t.items = {
      {WC_STATIC, "Self Test", Dlg::kTitleId, v, 0, 6, 4, 60, 8},
      {WC_COMBOBOX, "", Dlg::kSelectId, push | CBS_DROPDOWNLIST, 0, 6, 14, 110, 12},
      {WC_BUTTON, "Start Test", Dlg::kStartId, push, 0, 122, 13, 56, 14},
      {WC_BUTTON, "Print Diagnostics", Dlg::kPrintId, push, 0, 122, 30, 70, 14},
      {WC_BUTTON, "Service Menus", Dlg::kServiceMenusId, 0, 0, 6, 30, 60, 14},
      {WC_STATIC, "Diagnostics", Dlg::kDiagnosticsId, v, 0, 6, 48, 60, 8},
      {WC_EDIT, "", Dlg::kLogId, v | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0, 6,
       58, 288, 104},
      {WC_EDIT, "", Dlg::kStatusId, WS_BORDER | ES_READONLY, 0, 6, 166, 288, 12},
      {WC_STATIC, "Overall", Dlg::kOverallId, 0, 0, 6, 184, 34, 8},
      {PROGRESS_CLASS, "", Dlg::kProgressId, 0, 0, 42, 184, 252, 8},
      {WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON, 0, 246, 4, 48, 14},
      {WC_BUTTON, "Help", 32300, push, 0, 246, 20, 48, 14},
  };
  return t;
}

ui::DialogTemplate InstructionTemplate() {
  ui::DialogTemplate t;
  const DWORD v = WS_VISIBLE;
  t.x = kInstructionX;
  t.y = kInstructionY;
  t.cx = 240;
  t.cy = 90;
  t.caption = "SELF TEST INSTRUCTIONS";
  t.items = {
      {WC_EDIT, "", CSTInstructDlg::kTextId, v | ES_MULTILINE | ES_READONLY, 0, 6, 6, 228, 56},
      {WC_BUTTON, "OK", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 60, 68, 48, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, v | WS_TABSTOP, 0, 132, 68, 48, 14},
  };
  return t;
}

// The node "SelfTest Select" names: the keyboard test, the LED test or the whole scope test.
sSelfTestPath& SelectedPath(cSelfTestMgr& mgr) {
  // A value other than the keyboard or LED test falls to the whole scope test. The reference is to
  // the manager's own path, so nothing is copied here.
  switch (GetOneOfNValue(FindControl(kGroupSelfTest, kSelfTestSelect))) {
    case kSelfTestKeyboard: return mgr.GetKeyTestSelection();
    case kSelfTestLed: return mgr.GetLedTestSelection();
    default: return mgr.GetDefaultSelection();
  }
}

}  // namespace selftest_dlg

CSelfTestDlg::CSelfTestDlg(HWND parent) : CScopeDlg(kSelfTestDialogId, parent) {
  SetTemplate(selftest_dlg::SelfTestTemplate());
  const sDlgCtrlEntry rows[] = {{&start_, kStartId, 1},   {&select_, kSelectId, 1},
                                {&print_, kPrintId, 1},   {&progress_, kProgressId, 0},
                                {&log_, kLogId, 0},       {&status_, kStatusId, 0},
                                {&serviceMenus_, kServiceMenusId, 0}, {}};
  SetControlTable(rows);
}

BOOL CSelfTestDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  // The board's keys rest while the dialog is open: a key must not change the settings of a run.
  if (g_pScopeView) g_pScopeView->FrontPanelDisable();
  // Switched on at each opening, so a setting left off from an earlier session does not last.
  SetControlValueById(kGroupSelfTest, kSelfTestShowInstructions, selftest_dlg::kInstructionsOn);
  // Only an idle manager is claimed for this dialog; a run in progress keeps the owner it was
  // started with.
  if (cSelfTestMgr* mgr = CurrentSelfTestMgr(); mgr && !mgr->IsRunning())
    mgr->SetOwnerMode(kOwnerUserDialog);
  // The windows exist from here on, so the items can be shown or hidden by id.
  ShowStatus(false, {});
  HideProgressBar();
  ShowItem(kServiceMenusId, g_CmdSwitches.serviceMode != 0);
  serviceMenus_.SetDialogToOpen(static_cast<uint32_t>(kServiceSheetId), cDlgMgr::kModeless);
  // Must come after the owner mode is set: with another owner UpdateSelection greys Start Test.
  UpdateSelection();
  if (cSelfTestLog* log = CurrentSelfTestLog()) log->ShowCustomerLog();
  return TRUE;
}

// The keys come back as the frame has them (only a maximised frame owns them).
int32_t CSelfTestDlg::End(int32_t code) {
  // Without a main frame the keys are enabled as well; a frame that is not maximised leaves them
  // off.
  if (g_pScopeView && (!g_pMainFrame || g_pMainFrame->IsMaximized()))
    g_pScopeView->FrontPanelEnable();
  return CScopeDlg::End(code);
}

void CSelfTestDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed == &select_) UpdateSelection();
}

// The instructions' OK runs the test; Start Test then opens them again next time.
int32_t CSelfTestDlg::OnAfterOpenDialog(CScopeButton* button, int32_t result) {
  // Returns 0 for a button this dialog does not handle here, and 1 for Start Test whether or not a
  // run followed.
  if (button != &start_) return 0;
  // Cancel, or any other result than 1, ends here without a run.
  if (result != selftest_dlg::kEndOk) return 1;
  // Done before RunAll, which returns only when the run has given the thread back.
  RearmStart();
  // An interactive test runs in its own dialog, which started it.
  if (cSelfTestMgr* mgr = CurrentSelfTestMgr(); mgr && !mgr->IsRunning() && !mgr->IsInteractive())
    mgr->RunAll();
  // Asks the manager again, so the button holds its answer from after the run.
  RearmStart();
  return 1;
}

void CSelfTestDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // Without a manager the dialog counts as owned by the user, and Help shows its own topic.
  const cSelfTestMgr* mgr = CurrentSelfTestMgr();
  const int32_t owner = mgr ? mgr->GetOwnerMode() : kOwnerUserDialog;
  // Only Help under another owner is diverted; Close and the rest take the base path in either
  // case.
  if (id != kHelpButtonId || owner == kOwnerUserDialog) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  ShowDialogHelp(owner == kOwnerServicePage ? kServiceTestPageId : kTestLogPageId);
}

void CSelfTestDlg::UpdateSelection() {
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  // A run in progress keeps its selection; changing the list then has no effect on the manager.
  if (!mgr || mgr->IsRunning()) return;
  // When a service page owns the runs, its selection is left alone and Start Test is greyed.
  if (mgr->GetOwnerMode() != kOwnerUserDialog) {
    start_.Show(kShowGreyed);
    return;
  }
  // The selection goes in first, because RearmStart asks the manager for the instruction dialog
  // afterwards.
  mgr->SetSelection(&selftest_dlg::SelectedPath(*mgr));
  start_.Show(kShowLive);
  RearmStart();
}

void CSelfTestDlg::RearmStart() {
  const cSelfTestMgr* mgr = CurrentSelfTestMgr();
  // 0 takes the place of a dialog id when there is no manager.
  start_.SetDialogToOpen(mgr ? static_cast<uint32_t>(mgr->InstructionDialogToShow()) : 0);
}

void CSelfTestDlg::ClearLog() {
  if (IsOpen()) log_.Clear();
}

// Strips the text marks before the line is shown and repaints at once, so that the log grows line
// by line during a run.
void CSelfTestDlg::AppendLog(const std::string& line) {
  if (!IsOpen()) return;
  log_.AppendLine(WithoutTextMarks(line));
  // The run holds the thread the dialog paints on.
  ui::UpdateWindow(Hwnd());
}

void CSelfTestDlg::ShowStatus(bool shown, const std::string& name) {
  if (!IsOpen()) return;
  // Cleared even when hiding, so an old test name cannot reappear with the line.
  status_.Clear();
  if (shown) status_.AppendLine(WithoutTextMarks(name));
  ShowItem(kStatusId, shown);
}

// Replaces the text only; whether the line is visible stays as ShowStatus left it.
void CSelfTestDlg::SetStatusText(const std::string& text) {
  if (!IsOpen()) return;
  status_.Clear();
  status_.AppendLine(WithoutTextMarks(text));
}

void CSelfTestDlg::StartProgressBar(int32_t maximum) {
  // At least 1, so the bar's range is never empty: a maximum of 0 becomes 1. The counters are set
  // even while the dialog is closed, so ProgressCount and ProgressMaximum stay right.
  progressMax_ = std::max(1, maximum);
  progressCount_ = 0;
  if (!IsOpen()) return;
  ShowItem(kProgressId, true);
  ShowItem(kOverallId, true);
  progress_.SetRange(0, progressMax_, 0, selftest_dlg::kProgressStep);
}

void CSelfTestDlg::AdvanceProgressBar(int32_t units) {
  // A step past the maximum is dropped whole, not cut to fit: at 8 of 10, 2 units give 10, but 3
  // units leave 8.
  if (progressCount_ + units > progressMax_) return;
  progressCount_ += units;
  if (!IsOpen()) return;
  progress_.SetRange(0, progressMax_, progressCount_, selftest_dlg::kProgressStep);
  // Painted now, as the queue is not served during the run.
  ui::UpdateWindow(Hwnd());
}

void CSelfTestDlg::HideProgressBar() {
  if (!IsOpen()) return;
  ShowItem(kProgressId, false);
  ShowItem(kOverallId, false);
}

std::string CSelfTestDlg::ItemText(int32_t id) const {
  return IsOpen() ? ui::GetDlgItemTextString(Hwnd(), id) : std::string();
}

bool CSelfTestDlg::ItemShown(int32_t id) const {
  if (!IsOpen()) return false;
  // An id without a window counts as not shown.
  HWND item = ui::GetDlgItem(Hwnd(), id);
  return item && ui::IsWindowVisible(item);
}

void CSelfTestDlg::ShowItem(int32_t id, bool shown) {
  if (!IsOpen()) return;
  // An id without a window is passed over quietly.
  if (HWND item = ui::GetDlgItem(Hwnd(), id)) ui::ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

// ---- instructions

CSTInstructDlg::CSTInstructDlg(HWND parent) : CScopeDlg(kSelfTestInstructionDialogId, parent) {
  SetTemplate(selftest_dlg::InstructionTemplate());
  const sDlgCtrlEntry rows[] = {{&text_, kTextId, 0}, {}};
  SetControlTable(rows);
}

BOOL CSTInstructDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  // The lines are fetched at each opening, so they belong to the current selection; without a
  // manager the text stays empty.
  text_.Clear();
  if (const cSelfTestMgr* mgr = CurrentSelfTestMgr())
    for (const std::string& line : mgr->GetInstructions()) text_.AppendLine(line);
  return TRUE;
}

std::string CSTInstructDlg::Text() const {
  return IsOpen() ? ui::GetDlgItemTextString(Hwnd(), kTextId) : std::string();
}
