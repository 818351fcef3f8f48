/*
 * Keeps a tree of self-test log files in step with the files that exist and shows the lines of the
 * selected one. RebuildLogTree fills the tree and items_, which ties each tree handle to its file
 * name; Selected goes back from the tree's current handle to that entry, and LoadSelectedLog reads
 * the file. The tree must therefore be rebuilt before a log is loaded, as is done when the page
 * comes to the front and after the logs are cleared. The file name in remembered_ carries the
 * selection across a rebuild, because the handles do not survive it.
 */
#include "gui/test_log_page.h"

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "gui/service_test_page.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "settings/selftest_group.h"

namespace test_log_page {


ui::DialogTemplate PageTemplate() {
  using Page = CTestLogDlg;
  const DWORD v = WS_VISIBLE;
  // The tree and the buttons get a tab stop; the name and log fields use v alone, so the Tab key
  // passes over them.
  const DWORD push = v | WS_TABSTOP;
  ui::DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = 296;
  t.cy = 180;
  t.caption = "Self Test Log Files";
  t.items = {
      {WC_TREEVIEW, "", Page::kTreeId, push | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
       0, 4, 4, 200, 70},
      {WC_BUTTON, "Print Diagnostics", Page::kPrintId, push, 0, 210, 4, 80, 14},
      {WC_BUTTON, "Clear All Log Files", Page::kClearLogsId, push, 0, 210, 20, 80, 14},
      {WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON, 0, 210, 40, 38, 14},
      {WC_BUTTON, "Help", kHelpButtonId, push, 0, 252, 40, 38, 14},
      {WC_EDIT, "", Page::kNameId, v | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 0, 4, 78, 288, 12},
      {RICHEDIT_CLASS, "", Page::kLogId, v | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0, 4, 92,
       288, 84},
  };
  return t;
}

// Depth first over the tree: the short ids of the nodes that have one, with their names.
void CollectShortIds(const cSelfTestGroup& node, std::vector<std::pair<std::string, std::string>>* out) {
  const sSelfTestNodeDesc& d = node.Desc();
  // A node without a short id adds no entry, but its children are still visited below.
  if (d.shortId && *d.shortId) {
    std::string id = d.shortId;
    // RebuildLogTree makes file names from this cut id plus one digit. Ids that differ only beyond
    // kShortIdMax characters would lead to the same files.
    if (id.size() > cSelfTestLog::kShortIdMax) id.resize(cSelfTestLog::kShortIdMax);
    // A null name is replaced because a std::string must not be built from a null pointer.
    out->emplace_back(id, d.name ? d.name : "");
  }
  for (uint32_t c = 0; c < node.ChildCount(); ++c)
    if (const cSelfTestGroup* child = node.Child(c)) CollectShortIds(*child, out);
}

}  // namespace test_log_page

CTestLogDlg::CTestLogDlg(CScopePropSheet* sheet) : CServiceSheetPage(kTestLogPageId, sheet, "Self Test Log Files") {
  SetTemplate(test_log_page::PageTemplate());
  const sDlgCtrlEntry rows[] = {{&tree_, kTreeId, 0},   {&name_, kNameId, 0},      {&log_, kLogId, 0},
                                {&print_, kPrintId, 1}, {&clear_, kClearLogsId, 0}, {}};
  SetControlTable(rows);
  AddNotification(kTreeId, TVN_SELCHANGED);
}

BOOL CTestLogDlg::OnInitDialog() {
  CServiceSheetPage::OnInitDialog();
  // Handles from an earlier window mean nothing in the new tree. remembered_ is kept, so the next
  // rebuild can still find the last file.
  items_.clear();
  return TRUE;
}

BOOL CTestLogDlg::OnSetActive() {
  RebuildLogTree();
  GiveRunsToSheetPage(kOwnerLogPage, nullptr);
  LoadSelectedLog();
  return TRUE;
}

// Undoes the handover made in OnSetActive when the page loses the front. It returns false even
// then, so the message is not reported as handled.
bool CTestLogDlg::OnDialogMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
  if (msg != WM_NOTIFY) return false;
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && hdr->code == PSN_KILLACTIVE) GiveRunsBackToUserDialog();
  return false;
}

void CTestLogDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed == &tree_) LoadSelectedLog();
}

void CTestLogDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (button != &clear_) {
    CServiceSheetPage::OnStdButton(button, id);
    return;
  }
  // Inside a remote command the button's control cleared them already.
  cSelfTestGroupNeighbours& n = SelfTestGroupNeighbours();
  if (!n.InRemoteCommand()) {
    // Declining leaves the files, the tree and the shown log as they were.
    if (!AskClearAllLogs(Hwnd())) return;
    n.ClearAllLogs();
  }
  // Done on both paths, since the files may be gone either way. If no log is left the tree has no
  // selection, and LoadSelectedLog then blanks both fields.
  RebuildLogTree();
  LoadSelectedLog();
}


// A null parent puts the log at the top level. If no date can be read the title still ends in the
// separator. An item the tree refuses is not entered in items_.
void CTestLogDlg::AddLog(const std::string& file, const std::string& title, HTREEITEM parent) {
  std::string date;
  if (cSelfTestLog* log = CurrentSelfTestLog()) log->ReadRunDate(file, &date);
  const HTREEITEM item = tree_.InsertItem(title + kDateSeparator + date, parent, parent ? 1 : 0);
  if (item) items_.push_back({item, file});
}

void CTestLogDlg::RebuildLogTree() {
  // Must come before items_ is cleared, because Selected searches it. Without a selection the name
  // remembered earlier stays.
  if (const sLogItem* s = Selected()) remembered_ = s->file;
  items_.clear();
  if (!tree_.Hwnd()) return;
  // Deleting TVI_ROOT removes every item. items_ is already empty here, so a selection change
  // reported meanwhile finds no entry.
  ui::SendMessage(tree_.Hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  const cSelfTestLog* log = CurrentSelfTestLog();
  if (!log) return;
  for (const auto& [file, title] : {std::pair{cSelfTestLog::kServiceLog, kServiceLogTitle},
                                    std::pair{cSelfTestLog::kCustomerLog, kCustomerLogTitle}})
    if (log->LogExists(file)) AddLog(file, title, nullptr);
  std::vector<std::pair<std::string, std::string>> nodes;
  if (const cSelfTestMgr* mgr = CurrentSelfTestMgr())
    for (uint32_t g = 0; g < mgr->GetRootGroupCount(); ++g)
      if (const cSelfTestGroup* group = mgr->GetRootGroup(g)) test_log_page::CollectShortIds(*group, &nodes);
  for (const auto& [id, name] : nodes) {
    HTREEITEM newest = nullptr;
    // Counts down from 9, so the highest digit found becomes the top item and lower ones go below
    // it. With files ending in 2, 1 and 0, the 2 is the parent of 1 and 0. Gaps in the digits are
    // skipped.
    for (int32_t digit = kRunFiles - 1; digit >= 0; --digit) {
      const std::string file = id + std::to_string(digit);
      if (!log->LogExists(file)) continue;
      AddLog(file, name, newest);
      if (!newest && !items_.empty()) newest = items_.back().item;
    }
  }
  // Points into items_, so nothing may be added there until its handle has been used. If the
  // remembered file is gone, the first entry is taken; with no entries nothing is selected.
  const sLogItem* again = nullptr;
  for (const sLogItem& i : items_)
    if (i.file == remembered_) again = &i;
  if (!again && !items_.empty()) again = &items_.front();
  if (again) ui::SendMessage(tree_.Hwnd(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(again->item));
}

// The result points into items_ and is good until the next rebuild. It is null without a window,
// without a selection, or for a handle not listed.
const CTestLogDlg::sLogItem* CTestLogDlg::Selected() const {
  if (!tree_.Hwnd()) return nullptr;
  const auto item = reinterpret_cast<HTREEITEM>(ui::SendMessage(tree_.Hwnd(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  for (const sLogItem& i : items_)
    if (i.item == item) return &i;
  return nullptr;
}

std::string CTestLogDlg::ChosenLogName() const {
  const sLogItem* s = Selected();
  return s ? s->file : std::string();
}

void CTestLogDlg::LoadSelectedLog() {
  if (!Live()) return;
  const sLogItem* s = Selected();
  // One line in a one-line field: no line end after it to scroll to.
  name_.Clear();
  // Shows the tree's text, title and date, rather than the file name.
  if (s) name_.ReplaceLine(0, tree_.GetSelectedText());
  // Cleared before the check for a selection, so that the lines of an earlier log do not stay when
  // none is selected.
  log_.Clear();
  if (!s) return;
  for (const std::string& line : cSelfTestLog::ReadLogLines(s->file)) log_.AddLine(line);
  log_.Flush();
}

std::string CTestLogDlg::ItemText(int32_t id) const {
  return Live() ? ui::GetDlgItemTextString(Hwnd(), id) : std::string();
}
