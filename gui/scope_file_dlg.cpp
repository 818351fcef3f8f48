#include "gui/scope_file_dlg.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/instrument_info.h"
#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

std::atomic<bool> g_pickOnly{false};

// The size of the system's record of a file dialog.
constexpr DWORD kOfnSize = 88;
// The first Windows version class with the explorer dialog's newer name box (Windows 2000).
constexpr int32_t kWindows2000 = 5;
constexpr const char* kKeypadTitle = "Enter filename";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The panel beside the system dialog's controls: the keypad button.
ui::DialogTemplate KeypadPanel() {
  ui::DialogTemplate t;
  t.cx = 50;
  t.cy = 40;
  t.items = {{WC_BUTTON, "Keypad", kFileDlgKeypadButtonId, WS_VISIBLE | WS_TABSTOP, 0, 4, 20, 42, 14}};
  return t;
}

bool IsEnd(const sFileFormat& row) { return row.code == -1 && row.filterIndex == -1; }

}  // namespace

int32_t IndexOfCode(const sFileFormat* table, int32_t code) {
  for (int32_t k = 0; table && !IsEnd(table[k]); ++k)
    if (table[k].code == code) return k;
  return -1;
}

int32_t IndexOfFilterIndex(const sFileFormat* table, int32_t filterIndex) {
  for (int32_t k = 0; table && !IsEnd(table[k]); ++k)
    if (table[k].filterIndex == filterIndex) return k;
  return -1;
}

int32_t IndexOfName(const sFileFormat* table, const char* name, bool exact) {
  if (!name) return -1;
  for (int32_t k = 0; table && !IsEnd(table[k]); ++k) {
    if (!table[k].name) continue;
    if (exact ? std::strcmp(table[k].name, name) == 0 : Lower(table[k].name) == Lower(name)) return k;
  }
  return -1;
}

bool IsEndRow(const sFileFormat* table, int32_t index) {
  return !table || index < 0 || IsEnd(table[index]);
}

CScopeFileDlg::CScopeFileDlg(int32_t dialogId, HWND parent, bool open)
    : CDlgInterface(dialogId), open_(open), owner_(parent) {
  ofn_.lStructSize = kOfnSize;
  ofn_.hwndOwner = parent;
  ofn_.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK |
               (open ? OFN_FILEMUSTEXIST : 0);
  ofn_.lpfnHook = &CScopeFileDlg::HookProc;
  ofn_.lCustData = reinterpret_cast<LPARAM>(this);
  ofn_.hookTemplate = KeypadPanel();
}

void CScopeFileDlg::SetPickOnlyMode(bool pickOnly) { g_pickOnly = pickOnly; }
bool CScopeFileDlg::PickOnlyMode() { return g_pickOnly.load(); }

void CScopeFileDlg::SetFilter(std::string filter, DWORD index) {
  ofn_.filter = std::move(filter);
  ofn_.nFilterIndex = index;
}

void CScopeFileDlg::SetPanelTemplate(ui::DialogTemplate panel) { ofn_.hookTemplate = std::move(panel); }

std::string CScopeFileDlg::GetFilterPattern(DWORD filterIndex) const {
  const std::string pattern = ui::FilterPatternAt(ofn_.filter, filterIndex);
  const size_t dot = pattern.find('.');
  return dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
}

int32_t CScopeFileDlg::FindFilterForExtension(const std::string& ext) const {
  const DWORD count = ui::FilterCount(ofn_.filter);
  for (DWORD k = 1; k <= count; ++k)
    if (Lower(GetFilterPattern(k)) == Lower(ext)) return static_cast<int32_t>(k) - 1;
  return -1;
}

// The name's extension (after its last dot, when that comes after its last backslash) follows the
// chosen filter: another filter's extension is replaced, an unknown one kept and, with
// appendOther, followed by the filter's ("run.1" becomes "run.1.wfm"); a name without one gets
// it with appendOther. A filter of "*" patterns never changes a name.
std::string CScopeFileDlg::FixExtension(const std::string& name, bool appendOther) const {
  const std::string ext = Lower(GetFilterPattern(ofn_.nFilterIndex));
  if (ext.empty() || ext.find('*') != std::string::npos) return name;
  std::string fixed = name;
  fixed.erase(fixed.find_last_not_of(" \t") + 1);
  const size_t dot = fixed.rfind('.');
  const size_t slash = fixed.rfind('\\');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (hasExt) {
    const std::string own = fixed.substr(dot + 1);
    if (Lower(own) == ext) return fixed;
    if (FindFilterForExtension(own) >= 0) return fixed.substr(0, dot + 1) + ext;
    return appendOther ? fixed + "." + ext : fixed;
  }
  return appendOther ? fixed + "." + ext : fixed;
}

HWND CScopeFileDlg::GetFileNameBox() const {
  if (!Hwnd()) return HWND();
  const int32_t id = GetWindowsVersion() < kWindows2000 ? kOldFileNameBoxId : kFileNameBoxId;
  return ui::GetDlgItem(ui::GetParent(Hwnd()), id);
}

void CScopeFileDlg::SetupOkButton(bool setFlag) {
  const bool pickOnly = PickOnlyMode();
  if (setFlag) {
    if (pickOnly)
      ofn_.Flags &= ~OFN_OVERWRITEPROMPT;
    else
      ofn_.Flags |= OFN_OVERWRITEPROMPT;
  }
  if (!Hwnd()) return;
  const char* text = pickOnly ? "&OK" : open_ ? "&Load" : "&Save";
  ui::SetDlgItemText(ui::GetParent(Hwnd()), IDOK, text);
}

bool CScopeFileDlg::ShowModeless(HWND) {
  // The system's file dialog runs only modally.
  return false;
}

INT_PTR CScopeFileDlg::DoModal(HWND parent) {
  if (!CloseForModalRun() || GetOpenState() != kStateClosed) return 0;
  SetOpenState(kStateModal);
  SetupOkButton(true);
  ofn_.hwndOwner = parent ? parent : owner_;
  if (open_)
    ui::GetOpenFileName(&ofn_);
  else
    ui::GetSaveFileName(&ofn_);
  const auto code = static_cast<int32_t>(ofn_.endCode);
  SetOpenState(kStateClosed);
  // The system dialog ends outside the manager's close path: the manager hears the end here.
  if (cDlgMgr* mgr = Manager()) mgr->CloseDialog(DialogId(), code);
  return code;
}

BOOL CScopeFileDlg::OnInitDialog() {
  // A dialog with a panel of its own has set its table (the keypad button among its rows); the
  // table is taken once, so the plain keypad panel's comes only now.
  const sDlgCtrlEntry rows[] = {{&keypadButton_, kFileDlgKeypadButtonId, 1}, {}};
  SetControlTable(rows);
  SetupOkButton(false);
  InitControls();
  FinishInit();
  return TRUE;
}

INT_PTR CScopeFileDlg::HookProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<OPENFILENAME*>(lParam);
    auto* self = ofn ? reinterpret_cast<CScopeFileDlg*>(ofn->lCustData) : nullptr;
    // The panel is one of the framework's dialog windows from here on.
    ui::SetWindowLongPtr(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&CDlgInterface::FrameworkDlgProc));
    return FrameworkDlgProc(h, msg, wParam, reinterpret_cast<LPARAM>(self));
  }
  if (msg == WM_NOTIFY && lParam) {
    const auto* note = reinterpret_cast<const OFNOTIFY*>(lParam);
    auto* self = note->lpOFN ? reinterpret_cast<CScopeFileDlg*>(note->lpOFN->lCustData) : nullptr;
    if (self && note->hdr.code == CDN_TYPECHANGE) self->OnTypeChange();
    return TRUE;
  }
  return FrameworkDlgProc(h, msg, wParam, lParam);
}

void CScopeFileDlg::OnTypeChange() {
  HWND box = GetFileNameBox();
  if (!box) return;
  const std::string fixed = FixExtension(ui::GetWindowTextString(box), false);
  ui::SetWindowText(box, fixed.c_str());
}

void CScopeFileDlg::OnStdButton(CScopeButton*, int32_t id) {
  if (id == kFileDlgKeypadButtonId) RunKeypad();
}

void CScopeFileDlg::RunKeypad() {
  HWND box = GetFileNameBox();
  auto* pad = g_pDlgMgr ? dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId)) : nullptr;
  RECT avoid{};
  if (box) ui::GetWindowRect(box, &avoid);
  if (pad) pad->SetEntryRect(avoid);
  std::vector<char> name(kFileNameMax + 1, '\0');
  const std::string current = box ? ui::GetWindowTextString(box) : std::string();
  const int32_t entered =
      AlphaPadEdit(name.data(), kKeypadTitle, kFileNameMax, current.c_str(), 0, DialogId(), kAlphaPadDialogId);
  if (pad) pad->SetEntryRect(RECT{});
  if (entered != 1 || !box) return;
  ui::SetWindowText(box, FixExtension(name.data(), true).c_str());
}

int32_t CScopeFileDlg::EndWithState(int32_t code) {
  const bool modal = GetOpenState() == kStateModal;
  CloseWindowState();
  if (modal) EndWith(code);
  return modal ? 1 : 0;
}

void CScopeFileDlg::EndWith(int32_t code) {
  if (!Hwnd()) return;
  // The panel lives inside the system dialog, which ends.
  if (ofn_.Flags & OFN_ENABLEHOOK)
    ui::EndDialog(ui::GetParent(Hwnd()), code);
  else
    ui::EndDialog(Hwnd(), code);
}
