/*
 * Runs two service dialogs. The command dialog takes a typed line or a named file, passes it to
 * the KVIB runners with RunInternal as the executor, and puts what comes back into its read-only
 * boxes. The debug dialog edits the log's settings: opening, clicks and record changes all end in
 * OnDestinationOrModeClicked, which first stores the file name and then greys or frees the
 * controls. Plain edits and check boxes are outside the control tables, so the code reads and
 * writes them through their window items.
 */
#include "gui/remote_dialogs.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/file_utils.h"
#include "gui/alpha_pad.h"
#include "platform/os/config.h"
#include "platform/os/process.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "remote/gui_execute.h"
#include "remote/kvib_file_reader.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/utility_controls.h"

namespace {

constexpr int32_t kRemoteDialogsHelpId = 32300, kHelpPointerId = 32301;
// 2 is also the value of the standard IDCANCEL, so Exit shares its id with a dialog's cancel
// command.
constexpr int32_t kExitId = 2;
// Control display states: locked (shown greyed) and available.
constexpr int32_t kLocked = 1, kAvailable = 3;
// The longest typed line the dialog runs.
constexpr size_t kLineChars = 1024;

// The captions take id 0 because nothing looks them up later. Execute Command is the default push
// button, so it is the one the Enter key normally presses.
ui::DialogTemplate CommandTemplate() {
  using Dlg = CKvibCmdDlg;
  ui::DialogTemplate t;
  t.cx = 300;
  t.cy = 150;
  t.caption = "Kvib Command Interface";
  constexpr DWORD kField = WS_VISIBLE | WS_TABSTOP;
  t.items = {
      {WC_STATIC, "KVIB Command", 0, WS_VISIBLE, 0, 4, 4, 120, 8},
      {WC_EDIT, "", Dlg::kCommandId, kField | WS_BORDER | ES_AUTOHSCROLL, 0, 4, 14, 220, 12},
      {WC_STATIC, "KVIB Response", 0, WS_VISIBLE, 0, 4, 30, 120, 8},
      {WC_EDIT, "", Dlg::kReplyId, kField | WS_BORDER | ES_READONLY, 0, 4, 40, 220, 12},
      {WC_BUTTON, "Header On/Off", Dlg::kHeaderId, kField | BS_AUTOCHECKBOX, 0, 4, 56, 80, 10},
      {WC_BUTTON, "Error Checking", Dlg::kErrorCheckingId, kField | BS_AUTOCHECKBOX, 0, 90, 56,
       80, 10},
      {WC_STATIC, "Error response", 0, WS_VISIBLE, 0, 4, 70, 120, 8},
      {WC_EDIT, "", Dlg::kErrorReplyId, kField | WS_BORDER | ES_READONLY, 0, 4, 80, 220, 12},
      {WC_STATIC, "Execute From File", 0, WS_VISIBLE, 0, 4, 98, 120, 8},
      {WC_EDIT, "", Dlg::kFileNameId, kField | WS_BORDER | ES_AUTOHSCROLL, 0, 4, 108, 220, 12},
      {WC_BUTTON, "Execute Command", Dlg::kExecuteId, kField | BS_DEFPUSHBUTTON, 0, 230, 14, 66,
       14},
      {WC_BUTTON, "Edit File", Dlg::kEditFileId, kField, 0, 230, 106, 66, 14},
      {WC_BUTTON, "Execute Kvib  File", Dlg::kExecuteFileId, kField, 0, 230, 124, 66, 14},
      {WC_BUTTON, "Exit", kExitId, kField, 0, 230, 32, 66, 14},
  };
  return t;
}

// Item order matters: WS_GROUP on Screen and on Create starts a new radio set, and on the File
// name caption it ends the second one. Without the flag on Create, choosing a file mode would
// clear the destination. The doubled ampersand shows as a single one.
ui::DialogTemplate DebugTemplate() {
  using Dlg = CHbDbgDlg;
  ui::DialogTemplate t;
  t.cx = 220;
  t.cy = 130;
  t.caption = "Debug";
  constexpr DWORD kField = WS_VISIBLE | WS_TABSTOP;
  t.items = {
      {WC_BUTTON, "Enable", Dlg::kEnableId, kField | BS_AUTOCHECKBOX, 0, 4, 4, 60, 10},
      {WC_BUTTON, "Destination", Dlg::kDestinationGroupId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 18, 80,
       48},
      {WC_BUTTON, "Screen", Dlg::kDestinationId, kField | BS_AUTORADIOBUTTON | WS_GROUP, 0, 8, 28,
       70, 10},
      {WC_BUTTON, "File", Dlg::kFileRadioId, kField | BS_AUTORADIOBUTTON, 0, 8, 40, 70, 10},
      {WC_BUTTON, "Screen && File", Dlg::kBothRadioId, kField | BS_AUTORADIOBUTTON, 0, 8, 52, 70,
       10},
      {WC_BUTTON, "File Mode", Dlg::kModeGroupId, WS_VISIBLE | BS_GROUPBOX, 0, 90, 18, 70, 36},
      {WC_BUTTON, "Create", Dlg::kModeId, kField | BS_AUTORADIOBUTTON | WS_GROUP, 0, 94, 28, 60,
       10},
      {WC_BUTTON, "Append", Dlg::kAppendRadioId, kField | BS_AUTORADIOBUTTON, 0, 94, 40, 60, 10},
      {WC_STATIC, "File name", Dlg::kFileTitleId, WS_VISIBLE | WS_GROUP, 0, 4, 72, 60, 8},
      {WC_EDIT, "", Dlg::kFileNameId, kField | WS_BORDER | ES_AUTOHSCROLL, 0, 4, 82, 150, 12},
      {WC_BUTTON, "Keyboard...", Dlg::kKeyboardId, kField, 0, 158, 80, 58, 14},
      {WC_STATIC, "Uncheck Enable button to close debug file", Dlg::kHintId, WS_VISIBLE, 0, 4, 100,
       160, 8},
      {WC_BUTTON, "Close", IDOK, kField | BS_DEFPUSHBUTTON, 0, 166, 4, 50, 14},
      {WC_BUTTON, "Help", kRemoteDialogsHelpId, kField, 0, 166, 20, 31, 14},
      {WC_BUTTON, "?", kHelpPointerId, kField, 0, 200, 20, 16, 14},
  };
  return t;
}

// Runs one command and returns its reply as a string. The command is cut to leave room for a
// terminating null, and the zeroed buffer makes a command that writes nothing return an empty
// text. Trailing line ends are stripped, so "1\r\n" becomes "1".
std::string RunInternal(const std::string& command) {
  char reply[kInternalCommandSize] = {};
  ExecuteInternalCommandCommitted(command.substr(0, kInternalCommandSize - 1).c_str(), reply);
  std::string text = reply;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

// ---- the command dialog

CKvibCmdDlg::CKvibCmdDlg(HWND parent) : CScopeDlg(kKvibCommandDialogId, parent) {
  SetTemplate(CommandTemplate());
  // Its buttons are plain: no record stands behind them.
  const sDlgCtrlEntry rows[] = {{&execute_, kExecuteId, 0},
                                {&editFile_, kEditFileId, 0},
                                {&executeFile_, kExecuteFileId, 0},
                                {}};
  SetControlTable(rows);
}

BOOL CKvibCmdDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  const HWND h = Hwnd();
  // Both options start switched off each time the dialog opens, since their state lives in the
  // check boxes and not in a record.
  for (int32_t id : {kHeaderId, kErrorCheckingId})
    ui::SendMessage(ui::GetDlgItem(h, id), BM_SETCHECK, BST_UNCHECKED, 0);
  ui::SendMessage(ui::GetDlgItem(h, kCommandId), EM_LIMITTEXT, kCommandChars, 0);
  for (int32_t id : {kReplyId, kErrorReplyId})
    ui::SendMessage(ui::GetDlgItem(h, id), EM_SETREADONLY, TRUE, 0);
  return TRUE;
}

void CKvibCmdDlg::OnStdButton(CScopeButton* button, int32_t id) {
  switch (id) {
    case kExecuteId: OnExecuteCommand(); return;
    case kEditFileId: OnEditFile(); return;
    case kExecuteFileId: OnExecuteFile(); return;
    case kExitId: EndCancel(); return;
    default: CScopeDlg::OnStdButton(button, id);
  }
}

bool CKvibCmdDlg::Checked(int32_t id) const {
  return ui::SendMessage(ui::GetDlgItem(Hwnd(), id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string CKvibCmdDlg::ItemText(int32_t id) const {
  return ui::GetDlgItemTextString(Hwnd(), id);
}

void CKvibCmdDlg::SetItemText(int32_t id, const std::string& text) {
  ui::SetDlgItemText(Hwnd(), id, text.c_str());
}

// Returns the line holding the caret, or the start of a selection, without its line end. For
// "*IDN?\nRUN" with the caret at 8, the newline found at 5 puts the beginning at 6, the end is 9,
// and the result is "RUN".
std::string CKvibCmdDlg::CaretLine() const {
  const std::string text = ItemText(kCommandId);
  DWORD start = 0;
  ui::SendMessage(ui::GetDlgItem(Hwnd(), kCommandId), EM_GETSEL,
                  reinterpret_cast<WPARAM>(&start), 0);
  const size_t caret = std::min<size_t>(start, text.size());
  // The search starts one before the caret, so a caret resting just ahead of a newline still
  // belongs to the line which that newline ends. Caret 0 is handled apart because subtracting 1
  // would wrap round and search the whole text.
  const size_t from = caret == 0 ? 0 : text.rfind('\n', caret - 1);
  const size_t begin = from == std::string::npos || caret == 0 ? 0 : from + 1;
  size_t end = text.find('\n', begin);
  if (end == std::string::npos) end = text.size();
  std::string line = text.substr(begin, end - begin);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.substr(0, kLineChars);
}

void CKvibCmdDlg::OnExecuteCommand() {
  std::string reply, error;
  RunKvibLine(RunInternal, CaretLine(), Checked(kHeaderId), Checked(kErrorCheckingId), &reply,
              &error);
  // The reply box is replaced on each run, even by an empty text. The error box keeps its earlier
  // message when checking is on and this run brought no error.
  SetItemText(kReplyId, reply);
  if (!error.empty() || !Checked(kErrorCheckingId)) SetItemText(kErrorReplyId, error);
}

// The editor platform.conf names opens the file, its name one argument; no shell takes part.
void CKvibCmdDlg::OnEditFile() {
  const std::string editor = plat::config::Get(kEditorKey);
  const std::string name = ItemText(kFileNameId);
  // Gives up silently when no editor is configured, no name is typed, or the path check returns
  // anything but 0.
  if (editor.empty() || name.empty() || CheckPathAllowed(name) != 0) return;
  plat::Process::Start(std::vector<std::string>{editor, name});
}

// Reads the file named in the edit and runs it through the same executor as a typed line. If the
// reader reports an error, nothing runs and the boxes stay as they were. The two check boxes play
// no part here, and replies are not shown: only a non-empty error reaches the dialog.
void CKvibCmdDlg::OnExecuteFile() {
  const cKvibFileReader file(ItemText(kFileNameId));
  if (file.GetError() != 0) return;
  const std::string error = RunKvibFile(RunInternal, file);
  if (!error.empty()) SetItemText(kErrorReplyId, error);
}

// ---- the debug dialog

CHbDbgDlg::CHbDbgDlg(HWND parent) : CScopeDlg(kDebugLogDialogId, parent) {
  SetTemplate(DebugTemplate());
  // Each radio set is bound by its first button's id. The file name edit has no row, which is why
  // this class loads, stores and enables it by hand.
  const sDlgCtrlEntry rows[] = {{&enable_, kEnableId, 1},
                                {&destination_, kDestinationId, 1},
                                {&mode_, kModeId, 1},
                                {&keyboard_, kKeyboardId, 1},
                                {&modeGroup_, kModeGroupId, 1},
                                {&destinationGroup_, kDestinationGroupId, 1},
                                {&fileTitle_, kFileTitleId, 1},
                                {&hint_, kHintId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CHbDbgDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  if (const sControl* name = FindControl(kGroupUtilities, kUtilDebugFile))
    if (const char* text = GetTextBuffer(name))
      ui::SetDlgItemText(Hwnd(), kFileNameId, text);
  // Must come after the stored name has been put into the edit: the refresh writes the edit's text
  // back to the record, and an edit still empty would replace the stored name with the default.
  OnDestinationOrModeClicked();
  return TRUE;
}

// Copies the edit's text to the file name record, cut to kFileNameChars. An empty edit is given
// the default name, which is also shown, so an empty name is not stored.
void CHbDbgDlg::ApplyFileName() {
  std::string name = ui::GetDlgItemTextString(Hwnd(), kFileNameId).substr(0, kFileNameChars);
  if (name.empty()) {
    name = kDefaultDebugFileName;
    ui::SetDlgItemText(Hwnd(), kFileNameId, name.c_str());
  }
  if (sControl* record = FindControl(kGroupUtilities, kUtilDebugFile))
    SetControlValue(name.c_str(), record);
}

void CHbDbgDlg::OnKeyboard() {
  // One char more than the longest name, for the terminating null; the same size is passed to the
  // pad as its limit.
  std::vector<char> entry(kFileNameChars + 1, '\0');
  const std::string before = ui::GetDlgItemTextString(Hwnd(), kFileNameId);
  // Any result other than 1 leaves both the edit and the record untouched.
  if (AlphaPadEdit(entry.data(), "Enter Filename", kFileNameChars + 1, before.c_str(), 0,
                   DialogId(), kAlphaPadDialogId) != 1)
    return;
  ui::SetDlgItemText(Hwnd(), kFileNameId, entry.data());
  ApplyFileName();
}

void CHbDbgDlg::OnFileNameChanged() {
  // While a remote command is executing, a change of the edit is not written back to the record.
  if (!IsRemoteCommandExecuting()) ApplyFileName();
}

void CHbDbgDlg::OnDestinationOrModeClicked() {
  // Without a window there is no edit to read, so storing a name or setting states has to wait
  // until the dialog exists.
  if (!Hwnd()) return;
  ApplyFileName();
  const bool enabled = enable_.IsChecked();
  // Index 0 is Screen, the first button of the set; a negative index is treated the same way, as
  // no file being wanted.
  const bool screenOnly = destination_.Selected() <= 0;
  const int32_t destinationState = enabled ? kLocked : kAvailable;
  // The file controls need the log off and a destination that includes a file. With the log off,
  // Screen greys them but leaves the destination free, and File frees both; with the log on,
  // everything but Enable is locked.
  const int32_t fileState = enabled || screenOnly ? kLocked : kAvailable;
  destination_.Show(destinationState);
  destinationGroup_.Show(destinationState);
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&mode_, &keyboard_, &fileTitle_,
                                                          &modeGroup_})
    c->Show(fileState);
  // The edit is a bare window item without a control object, so it is enabled directly to match
  // the controls above.
  ui::EnableWindow(ui::GetDlgItem(Hwnd(), kFileNameId), fileState == kAvailable);
}

// The log follows its enable record: a file it failed to open has set it back already, and
// switching it off closes the file.
void CHbDbgDlg::OnEnableClicked() { OnDestinationOrModeClicked(); }

// Only the on-screen keyboard is handled here; Close, Help and the rest go to the base class.
void CHbDbgDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == kKeyboardId) {
    OnKeyboard();
    return;
  }
  CScopeDlg::OnStdButton(button, id);
}

void CHbDbgDlg::OnControlClicked(CScopeCtrl* control) {
  if (control == &enable_)
    OnEnableClicked();
  else
    OnDestinationOrModeClicked();
}

// A record changed from elsewhere takes the same path as a click, so the greying keeps up with it.
void CHbDbgDlg::OnControlChanged(CScopeCtrl*) { OnDestinationOrModeClicked(); }
