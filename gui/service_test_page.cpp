/*
 * A property sheet page on which a service self test is picked from a tree, set up and started,
 * and which shows the run's progress, status and log. The manager fills the tree through the
 * page's tree methods, and a chosen item goes through TakeSelection, which stores its path in
 * selected_, hands it to the manager and refreshes the dependent controls. Becoming the active
 * page takes the runs over from the user's dialog, and leaving it gives them back. The owner and
 * selection are not changed while a test is running. The output methods do without a window, so a
 * run can call them when the page is not live.
 */
#include "gui/service_test_page.h"

#include <algorithm>

#include "calibration/selftest/selftest_log.h"
#include "core/text_marks.h"
#include "gui/dlg_mgr.h"
#include "gui/selftest_dlg.h"
#include "gui/service_sheet_access.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/selftest_controls.h"
#include "settings/selftest_group.h"

namespace service_test_page {

constexpr int32_t kProgressStep = 1;
// The value of IDOK, compared with the results of both the message box and the instruction dialog.
constexpr int32_t kOk = 1;

// Some items share a place and rely on the page to show one at a time: the channel list and
// "Source  = All", and the loop count field and the single pass text. The status line, the
// progress bar and its title lack WS_VISIBLE, so they stay hidden until a run needs them.
ui::DialogTemplate PageTemplate() {
  using Page = CServiceTestDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD push = v | WS_TABSTOP;
  const DWORD check = push | BS_AUTOCHECKBOX;
  const DWORD text = v | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
  ui::DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = 296;
  t.cy = 180;
  t.caption = "Service Self Tests";
  t.items = {
      {WC_STATIC, "Select Self Test", -1, v, 0, 4, 2, 80, 8},
      {WC_TREEVIEW, "", Page::kTreeId,
       push | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 4, 11, 130, 84},
      {WC_BUTTON, "Start Test", Page::kStartId, push, 0, 140, 4, 56, 14},
      {WC_COMBOBOX, "", Page::kChannelId, push | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 200, 5, 48, 12},
      {WC_STATIC, "Source  = All", Page::kSourceAllId, 0, 0, 200, 7, 48, 8},
      {WC_BUTTON, "Print Diagnostics", Page::kPrintId, push, 0, 140, 20, 70, 14},
      {WC_BUTTON, "Clear All Log Files", Page::kClearLogsId, push, 0, 140, 36, 70, 14},
      {WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON, 0, 252, 4, 40, 14},
      {WC_BUTTON, "Help", kHelpButtonId, push, 0, 252, 20, 40, 14},
      {WC_BUTTON, "Show instructions before starting test", Page::kInstructionsId, check, 0, 140, 54, 152, 10},
      {WC_BUTTON, "Suppress Error Logging for Speed", Page::kLoggingOffId, check, 0, 140, 65, 152, 10},
      {WC_STATIC, "Loop Control", Page::kLoopControlId, v, 0, 140, 77, 60, 8},
      {WC_COMBOBOX, "", Page::kLoopSelectId, push | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 140, 86, 90, 12},
      {WC_STATIC, "Loop Count", Page::kLoopCountTitleId, v, 0, 234, 77, 50, 8},
      {WC_STATIC, "", Page::kSinglePassTitleId, v, 0, 234, 88, 50, 8},
      {WC_EDIT, "", Page::kLoopCountId, push | WS_BORDER | ES_AUTOHSCROLL, 0, 234, 86, 50, 12},
      {WC_EDIT, "", Page::kLoopStatusId, text, 0, 4, 102, 288, 12},
      {RICHEDIT_CLASS, "", Page::kDiagnosticsId, v | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0,
       4, 116, 288, 32},
      {WC_EDIT, "", Page::kStatusId, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 0, 4, 150, 288, 12},
      {WC_STATIC, "Self test Progress", Page::kProgressTitleId, 0, 0, 4, 166, 70, 8},
      {PROGRESS_CLASS, "", Page::kProgressId, 0, 0, 76, 166, 216, 8},
  };
  return t;
}

}  // namespace service_test_page

CServiceTestDlg::CServiceTestDlg(CScopePropSheet* sheet)
    : CServiceSheetPage(kServiceTestPageId, sheet, "Service Self Tests") {
  SetTemplate(service_test_page::PageTemplate());
  // Each row points at a member of this page, matched to its template item by id. A new control
  // needs both an item and a row.
  const sDlgCtrlEntry rows[] = {
      {&start_, kStartId, 1},           {&channel_, kChannelId, 1},
      {&loopSelect_, kLoopSelectId, 1}, {&loopCount_, kLoopCountId, 1},
      {&print_, kPrintId, 1},           {&clear_, kClearLogsId, 0},
      {&instructions_, kInstructionsId, 1}, {&loggingOff_, kLoggingOffId, 1},
      {&tree_, kTreeId, 0},             {&diagnostics_, kDiagnosticsId, 0},
      {&progress_, kProgressId, 0},     {&progressTitle_, kProgressTitleId, 0},
      {&loopControl_, kLoopControlId, 0}, {&loopCountTitle_, kLoopCountTitleId, 0},
      {&loopStatus_, kLoopStatusId, 0}, {&status_, kStatusId, 0},
      {&sourceAll_, kSourceAllId, 0},   {&singlePass_, kSinglePassTitleId, 0},
      {}};
  SetControlTable(rows);
  // Asks for the tree's selection changes, which OnControlChanged handles as a change of tree_.
  AddNotification(kTreeId, TVN_SELCHANGED);
}

// The base class goes first, because the calls after it work on the dialog's controls.
BOOL CServiceTestDlg::OnInitDialog() {
  CServiceSheetPage::OnInitDialog();
  SetLoopStatus(kNoLoopStatus);
  HideProgressBar();
  ShowStatus(false, {});
  if (cSelfTestMgr* mgr = CurrentSelfTestMgr()) {
    // Item numbers are positions in items_, so both lists must be empty before the tree is built.
    // Leftover entries would shift the numbers and keep handles of an earlier tree.
    records_.clear();
    items_.clear();
    mgr->BuildTestTree(*this);
  }
  channel_.Show(kShowHidden);
  loopSelect_.Show(kShowLive);
  start_.Show(kShowLive);
  ShowServiceLog();
  return TRUE;
}

// Makes a sheet page the owner of the runs. A null selection leaves the manager's own selection in
// place. During a run nothing changes, so the run keeps the owner and selection it started with.
void GiveRunsToSheetPage(int32_t owner, sSelfTestPath* selection) {
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  if (!mgr || mgr->IsRunning()) return;
  mgr->SetOwnerMode(owner);
  if (selection) mgr->SetSelection(selection);
  // An open user dialog is told to follow, since the owner and selection it shows have changed.
  if (auto* user = g_pDlgMgr ? dynamic_cast<CSelfTestDlg*>(g_pDlgMgr->GetDialog(kSelfTestDialogId)) : nullptr;
      user && user->IsOpen())
    user->UpdateSelection();
}

// The counterpart of GiveRunsToSheetPage. An open user dialog brings its own selection back
// through UpdateSelection; without one the manager returns to its default, so that the service
// page's choice does not linger.
void GiveRunsBackToUserDialog() {
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  if (!mgr || mgr->IsRunning()) return;
  mgr->SetOwnerMode(kOwnerUserDialog);
  auto* user = g_pDlgMgr ? dynamic_cast<CSelfTestDlg*>(g_pDlgMgr->GetDialog(kSelfTestDialogId)) : nullptr;
  if (user && user->IsOpen())
    user->UpdateSelection();
  else
    mgr->SetSelection(&mgr->GetDefaultSelection());
}

BOOL CServiceTestDlg::OnSetActive() {
  // A negative first element means no test has been chosen on this page yet, and null is passed
  // instead. The runs are taken over before the two updates, because both read the manager's
  // selection.
  GiveRunsToSheetPage(kOwnerServicePage, selected_[0] >= 0 ? &selected_ : nullptr);
  UpdateLoopControls();
  UpdateStartButton();
  return TRUE;
}

// Leaving the page gives the runs back to the user's dialog.
bool CServiceTestDlg::OnDialogMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
  if (msg != WM_NOTIFY) return false;
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // The sheet sends this when another page is about to be shown and also when it is closed with
  // OK. Returning false leaves the message to its normal handling.
  if (hdr && hdr->code == PSN_KILLACTIVE) GiveRunsBackToUserDialog();
  return false;
}

void CServiceTestDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed == &tree_) {
    // The caret is the tree's selected item. TakeSelection refreshes the loop, channel and start
    // controls itself, so nothing more is needed here.
    TakeSelection(reinterpret_cast<HTREEITEM>(
        ui::SendMessage(tree_.Hwnd(), TVM_GETNEXTITEM, TVGN_CARET, 0)));
    return;
  }
  if (changed == &loopSelect_) UpdateLoopControls();
  // Whether instructions are wanted can change which dialog the start button opens.
  if (changed == &instructions_) UpdateStartButton();
}

void CServiceTestDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (button != &clear_) {
    CServiceSheetPage::OnStdButton(button, id);
    return;
  }
  // Inside a remote command the button's control cleared them already.
  cSelfTestGroupNeighbours& n = SelfTestGroupNeighbours();
  // The remote command is tested first, so that no message box opens and waits for an answer
  // during one.
  if (n.InRemoteCommand() || !AskClearAllLogs(Hwnd())) return;
  n.ClearAllLogs();
}

// Start opens a dialog first, and this is called with its result. Only OK starts the run, and not
// while another is in progress. The return value is 1 for the start button and 0 for others.
int32_t CServiceTestDlg::OnAfterOpenDialog(CScopeButton* button, int32_t result) {
  if (button != &start_) return 0;
  // An interactive test runs in its own dialog, which started it.
  if (result == service_test_page::kOk)
    if (cSelfTestMgr* mgr = CurrentSelfTestMgr(); mgr && !mgr->IsRunning() && !mgr->IsInteractive())
      mgr->RunAll();
  // Done after a cancelled dialog too, so the button is ready for the next start.
  UpdateStartButton();
  return 1;
}

// True just for OK; Cancel, Escape or a box that could not be opened all keep the logs.
bool AskClearAllLogs(HWND owner) {
  return ui::MessageBox(owner, CServiceTestDlg::kClearLogsText, CServiceTestDlg::kClearLogsTitle,
                        MB_OKCANCEL | MB_ICONEXCLAMATION) == service_test_page::kOk;
}


sServicePageControls CServiceTestDlg::Controls() {
  // The order must follow sServicePageControls: status_ serves as its textWindow and loopStatus_
  // as its extraTextWindow. The pointers are to members and are valid no longer than the page.
  return {&progressTitle_, &progress_, &diagnostics_, &status_, &loopStatus_};
}

void CServiceTestDlg::ReloadLogView() { ShowServiceLog(); }

// Rebuilds the whole view from the log file. The lines are added one by one and flushed once at
// the end.
void CServiceTestDlg::ShowServiceLog() {
  if (!Live()) return;
  diagnostics_.Clear();
  std::vector<std::string> lines = cSelfTestLog::ReadLogLines(cSelfTestLog::kServiceLog);
  // The last line is the run's closing blank line.
  if (!lines.empty()) lines.pop_back();
  for (const std::string& line : lines) diagnostics_.AddLine(line);
  diagnostics_.Flush();
}

// ---- tree

void CServiceTestDlg::AllocItemRecords(int32_t n) {
  // One record more than asked for, so indices 0 to n are valid: 5 gives six records. A negative n
  // still leaves one. Earlier records are dropped, and with them any pointer from
  // SelectedItemPath.
  records_.assign(static_cast<size_t>(std::max(0, n) + 1), sItemRecord{});
}

cSelfTestTreePage::Item CServiceTestDlg::AddTreeItem(const std::string& name, Item parent, bool) {
  // Items are numbered from 1, so item 1 is items_[0], and 0 stands for no item. A parent that is
  // 0 or out of range puts the new item at the top level.
  HTREEITEM above = parent > 0 && parent <= static_cast<Item>(items_.size())
                        ? items_[static_cast<size_t>(parent - 1)]
                        : nullptr;
  const HTREEITEM item = tree_.InsertItem(name, above, above ? 1 : 0);
  if (!item) return 0;
  items_.push_back(item);
  return static_cast<Item>(items_.size());
}

// Joins a test path to a tree item; RecordOf later finds the path by the item's handle. An index
// or item out of range is ignored.
void CServiceTestDlg::SetItemRecord(Item item, const sSelfTestPath& path, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(records_.size())) return;
  if (item <= 0 || item > static_cast<Item>(items_.size())) return;
  records_[static_cast<size_t>(index)] = {CopyPath(path), items_[static_cast<size_t>(item - 1)]};
}

// The item's parents open.
void CServiceTestDlg::ShowTreeItem(Item item) {
  if (item <= 0 || item > static_cast<Item>(items_.size()) || !tree_.Hwnd()) return;
  auto parentOf = [this](HTREEITEM h) {
    return reinterpret_cast<HTREEITEM>(
        ui::SendMessage(tree_.Hwnd(), TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(h)));
  };
  // Climbs from the item's parent to the root and expands each level; the item itself is not
  // expanded. The loop ends because a root item has no parent.
  for (HTREEITEM p = parentOf(items_[static_cast<size_t>(item - 1)]); p; p = parentOf(p))
    ui::SendMessage(tree_.Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(p));
}

void CServiceTestDlg::SelectTreeItem(Item item) {
  if (item <= 0 || item > static_cast<Item>(items_.size()) || !tree_.Hwnd()) return;
  const HTREEITEM h = items_[static_cast<size_t>(item - 1)];
  ui::SendMessage(tree_.Hwnd(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(h));
  // Called directly as well, because the tree sends no change when the item is already selected. A
  // second call for the same item gives the same result.
  TakeSelection(h);
}

int32_t CServiceTestDlg::RecordOf(HTREEITEM item) const {
  // A null item is refused, or it could match a record that has not been filled in. The search is
  // linear over the records.
  for (size_t i = 0; item && i < records_.size(); ++i)
    if (records_[i].item == item) return static_cast<int32_t>(i);
  return -1;
}

// Points into records_, so the result must not be kept across a rebuild of the tree. Null when
// nothing is selected or the selected item has no test.
const sSelfTestPath* CServiceTestDlg::SelectedItemPath() const {
  if (!tree_.Hwnd()) return nullptr;
  const auto item = reinterpret_cast<HTREEITEM>(ui::SendMessage(tree_.Hwnd(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  const int32_t r = RecordOf(item);
  return r < 0 ? nullptr : &records_[static_cast<size_t>(r)].path;
}

// The selected item's text on the status line, its path the manager's selection, and the
// controls that follow the chosen test.
void CServiceTestDlg::TakeSelection(HTREEITEM item) {
  const int32_t r = RecordOf(item);
  // An item without a record leaves the status line and the former selection as they were.
  if (r < 0) return;
  SetStatusText(tree_.GetSelectedText());
  // Remembered even during a run, when the manager must not be changed. OnSetActive hands it over
  // the next time the page is activated.
  selected_ = CopyPath(records_[static_cast<size_t>(r)].path);
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  if (!mgr || mgr->IsRunning()) return;
  mgr->SetSelection(&selected_);
  // The input list depends on the selection just set. The new names are registered before the
  // choice returns to 0, since the old index may lie past the end of a shorter list, and the
  // channel control is refreshed last.
  mgr->BuildInputChoiceList();
  std::vector<const char*> names;
  for (int32_t code : mgr->inputCodes) names.push_back(cSelfTestMgr::InputName(code));
  SetSelfTestChannelChoices(names.data(), static_cast<int32_t>(names.size()));
  SetControlValueById(kGroupSelfTest, kSelfTestChannelSelect, 0);
  channel_.UpdateFromRecord();
  UpdateLoopControls();
  UpdateChannelSelect();
  UpdateStartButton();
}

// ---- controls that follow the selection

void CServiceTestDlg::UpdateLoopControls() {
  const cSelfTestMgr* mgr = CurrentSelfTestMgr();
  const bool interactive = mgr && mgr->GetSelection() && mgr->IsInteractive();
  if (interactive) {
    loopSelect_.Show(kShowGreyed);
    loopCountTitle_.Show(kShowGreyed);
    loopControl_.Show(kShowGreyed);
    sourceAll_.Show(kShowHidden);
    loopStatus_.Show(kShowGreyed);
    SetLoopStatus(kNoLoopStatus);
    singlePass_.Show(2);
    loopCount_.Show(kShowHidden);
    return;
  }
  loopSelect_.Show(kShowLive);
  loopControl_.Show(kShowLive);
  if (GetControlInt(kGroupSelfTest, kSelfTestLoopSelect) != kLoopOff) {
    singlePass_.Show(kShowHidden);
    loopCount_.Show(kShowLive);
    loopCountTitle_.Show(kShowLive);
    loopStatus_.Show(2);
  } else {
    loopCountTitle_.Show(kShowGreyed);
    loopStatus_.Show(kShowGreyed);
    // Removes the text of an earlier loop, which would otherwise remain on the greyed line.
    SetLoopStatus(kNoLoopStatus);
    loopCount_.Show(kShowHidden);
    singlePass_.Show(2);
  }
}

void CServiceTestDlg::UpdateChannelSelect() {
  const cSelfTestMgr* mgr = CurrentSelfTestMgr();
  const cSelfTestGroup* node = mgr ? mgr->CurrentNode() : nullptr;
  // A channel can be chosen just for a single test that takes an input. With the whole test or no
  // current node the list is hidden.
  const bool choice = mgr && !mgr->IsWholeTest() && node && node->Desc().inputMode != kInputNone;
  channel_.Show(choice ? kShowLive : kShowHidden);
  sourceAll_.Show(kShowHidden);
}

void CServiceTestDlg::UpdateStartButton() {
  const cSelfTestMgr* mgr = CurrentSelfTestMgr();
  // The manager is asked for a dialog only when a test is selected in the tree; otherwise the
  // general instruction dialog is used. The test for mgr also protects the call on the next line.
  const bool selected = mgr && SelectedItemPath();
  start_.SetDialogToOpen(static_cast<uint32_t>(selected ? mgr->InstructionDialogToShow()
                                                        : kSelfTestInstructionDialogId));
}

// ---- output of a run

void CServiceTestDlg::StartProgressBar(int32_t maximum) {
  // At least 1, so the bar's range is not empty. The counts are set before the window is checked
  // and so are right even without one.
  progressMax_ = std::max(1, maximum);
  progressCount_ = 0;
  if (!Live()) return;
  ShowItem(kProgressId, true);
  ShowItem(kProgressTitleId, true);
  progress_.SetRange(0, progressMax_, 0, service_test_page::kProgressStep);
}

void CServiceTestDlg::AdvanceProgressBar(int32_t units) {
  // A step that would pass the end is dropped whole, not shortened: at 9 of 10, a step of 2 leaves
  // the bar at 9.
  if (progressCount_ + units > progressMax_) return;
  progressCount_ += units;
  if (!Live()) return;
  progress_.SetRange(0, progressMax_, progressCount_, service_test_page::kProgressStep);
  // Repaints now, since the run keeps the thread from handling paint messages.
  ui::UpdateWindow(Hwnd());
}

void CServiceTestDlg::HideProgressBar() {
  ShowItem(kProgressId, false);
  ShowItem(kProgressTitleId, false);
}

void CServiceTestDlg::ShowStatus(bool shown, const std::string& name) {
  if (!Live()) return;
  // Cleared in both cases, so a hidden line does not come back with the text of an earlier test.
  status_.Clear();
  if (shown) status_.ReplaceLine(0, WithoutTextMarks(name));
  ShowItem(kStatusId, shown);
}

// Changes the text without showing or hiding the line; ShowStatus does that.
void CServiceTestDlg::SetStatusText(const std::string& text) {
  if (!Live()) return;
  status_.Clear();
  status_.ReplaceLine(0, WithoutTextMarks(text));
}

void CServiceTestDlg::SetLoopStatus(const std::string& text) {
  if (!Live()) return;
  loopStatus_.Clear();
  loopStatus_.ReplaceLine(0, text);
}

void CServiceTestDlg::ClearLog() {
  if (Live()) diagnostics_.Clear();
}

void CServiceTestDlg::AppendLog(const std::string& line) {
  if (!Live()) return;
  diagnostics_.SetText(line);
  // The run holds the thread the page paints on.
  ui::UpdateWindow(Hwnd());
}

std::string CServiceTestDlg::ItemText(int32_t id) const {
  return Live() ? ui::GetDlgItemTextString(Hwnd(), id) : std::string();
}

bool CServiceTestDlg::ItemShown(int32_t id) const {
  if (!Live()) return false;
  const HWND item = ui::GetDlgItem(Hwnd(), id);
  // IsWindowVisible also looks at the parents, so an item on a page that is not on top counts as
  // not shown.
  return item && ui::IsWindowVisible(item);
}

void CServiceTestDlg::ShowItem(int32_t id, bool shown) {
  if (!Live()) return;
  // An id without an item is ignored.
  if (const HWND item = ui::GetDlgItem(Hwnd(), id)) ui::ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

// Null while the sheet is closed, and also while the log page is on top, since the cast then
// fails.
CServiceTestDlg* GetOpenServiceTestPage() { return dynamic_cast<CServiceTestDlg*>(GetOpenServiceSheetPage()); }
