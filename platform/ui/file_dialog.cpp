/*
 * Runs the Open and Save As dialogs over the virtual file system. Run builds the template and
 * keeps the dialog's state on its own stack; OnInit ties that state to the window, and FileDlgProc
 * routes each command to a helper that changes the folder or pattern and refills both lists. OK,
 * or a double click on a file, goes through OnOk, which either moves the dialog on or writes the
 * full path into the caller's OPENFILENAME and ends it. An optional hook panel sits to the right
 * and is told of events by WM_NOTIFY.
 */
#include "platform/ui/file_dialog.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Characters a file name may not hold (the colon only after a drive letter).
constexpr std::string_view kReservedChars = "<>\"|";
// Kept apart from the reserved characters because a name holding these is not refused: OnOk takes
// it as a filter.
constexpr std::string_view kWildcardChars = "*?";
constexpr const char* kAllFiles = "*.*";
constexpr const char* kInvalidName = "The file name is not valid.";
constexpr const char* kMissingFolder = "The folder does not exist:\n\n";
constexpr const char* kMissingFile = "The file does not exist:\n\n";
constexpr const char* kReplaceQuestion = " already exists.\nDo you want to replace it?";
// A drive's entry in the folder list ("[-c-]").
constexpr const char* kDrivePrefix = "[-";
constexpr const char* kDriveSuffix = "-]";
constexpr const char* kUpEntry = "..";
constexpr int kDriveLetters = 26;

// The dialog's layout (dialog units).
constexpr int kMainWidth = 222;
constexpr int kMainHeight = 146;

// Lives in Run for as long as the modal loop; ofn belongs to the caller. hook stays null unless
// OnInit creates the panel.
struct sFileDlgState {
  OPENFILENAME* ofn = nullptr;
  bool save = false;
  std::string folder;
  std::string pattern;  // the file list's filter
  HWND hook;
};

// Null until OnInit has stored the pointer, so callers must check for it.
sFileDlgState* FileDialogStateOf(HWND dlg) { return reinterpret_cast<sFileDlgState*>(GetWindowLongPtr(dlg, DWLP_USER)); }

// Splits "Text\0*.txt\0All\0*.*\0" into four parts, names at even places and patterns at odd ones.
// An empty part ends the list, and a missing final null is accepted.
std::vector<std::string> FilterParts(const std::string& filter) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < filter.size()) {
    const size_t end = filter.find('\0', at);
    const std::string part = filter.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part.empty()) break;
    parts.push_back(part);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return parts;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A drive root such as "C:\" already ends in a backslash and must not get a second one.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

// Tells which names must not be joined to the current folder. "C:notes.txt" counts as well, since
// it names its own drive.
bool IsAbsolute(const std::string& name) {
  return (name.size() >= 2 && name[1] == ':') || (!name.empty() && name[0] == '\\');
}

// Whether the name's own characters are allowed (the colon of "C:" aside).
bool ValidNameChars(const std::string& name) {
  for (size_t k = 0; k < name.size(); ++k) {
    const char c = name[k];
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) < ' ' || kReservedChars.find(c) != std::string_view::npos) return false;
    if (c == ':' && k != 1) return false;
  }
  return true;
}

// Takes a list such as "*.txt; *.doc" and trims each pattern, so blanks after the semicolon do no
// harm. Empty patterns match nothing.
bool MatchesAny(const std::string& patterns, const std::string& name) {
  size_t at = 0;
  while (at <= patterns.size()) {
    const size_t end = patterns.find(';', at);
    const std::string one = Trim(patterns.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (!one.empty() && plat::vfs::MatchWildcard(one, name)) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

void FillLists(HWND dlg, sFileDlgState& s) {
  SetDlgItemText(dlg, kFileDlgFolderTextId, s.folder.c_str());
  HWND folders = GetDlgItem(dlg, kFileDlgFolderListId);
  HWND files = GetDlgItem(dlg, kFileDlgFileListId);
  SendMessage(folders, LB_RESETCONTENT, 0, 0);
  SendMessage(files, LB_RESETCONTENT, 0, 0);
  std::vector<plat::vfs::FindData> entries;
  // Lists with "*.*" and filters afterwards, because the pattern applies to files only;
  // sub-folders must stay reachable whatever the type.
  plat::vfs::FindAll(JoinPath(s.folder, kAllFiles), entries);
  for (const plat::vfs::FindData& e : entries) {
    if (e.name == ".") continue;
    if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      SendMessage(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
    } else if (MatchesAny(s.pattern, e.name)) {
      SendMessage(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
    }
  }
  const DWORD drives = plat::vfs::GetLogicalDrives();
  for (int k = 0; k < kDriveLetters; ++k) {
    // Bit 0 is drive A, so a set bit 2 adds "[-c-]".
    if (!(drives & (1u << k))) continue;
    const std::string entry = kDrivePrefix + std::string(1, static_cast<char>('a' + k)) + kDriveSuffix;
    SendMessage(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
}

void NotifyHook(sFileDlgState& s, HWND dlg, UINT code) {
  if (!s.hook || !s.ofn->lpfnHook) return;
  // The note is on the stack and valid only during the call, so the hook must not keep its
  // address. The procedure is called directly, not through SendMessage.
  OFNOTIFY note{NMHDR{dlg, 0, code}, s.ofn};
  s.ofn->lpfnHook(s.hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
}

// The index counts from 1 and is written to the caller's structure at once, so the hook sees the
// new type and the caller keeps it even after Cancel. Index 0 or a missing pattern shows all
// files.
void SelectType(HWND dlg, sFileDlgState& s, DWORD index) {
  s.ofn->nFilterIndex = index;
  s.pattern = FilterPatternAt(s.ofn->filter, index);
  if (s.pattern.empty()) s.pattern = kAllFiles;
  FillLists(dlg, s);
}

// The state changes only once the path is known to be a folder; on failure the old folder and its
// lists stay.
bool ChangeFolder(HWND dlg, sFileDlgState& s, const std::string& path) {
  std::string full;
  if (!plat::vfs::FullPathName(path, full) || !plat::vfs::IsDirectory(full)) return false;
  s.folder = full;
  FillLists(dlg, s);
  return true;
}

// A folder-list entry: the folder above, a sub-folder or a drive.
void OpenFolderEntry(HWND dlg, sFileDlgState& s, const std::string& entry) {
  // In "[-c-]" the letter is at index 2, which gives "C:\". The ".." entry takes the other path,
  // joined like a sub-folder, and FullPathName works out the result.
  if (entry.rfind(kDrivePrefix, 0) == 0 && entry.size() > 2) {
    ChangeFolder(dlg, s, std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(entry[2])))) + ":\\");
    return;
  }
  ChangeFolder(dlg, s, JoinPath(s.folder, entry));
}

std::string ListText(HWND list) {
  const auto at = SendMessage(list, LB_GETCURSEL, 0, 0);
  // Without a selection the list answers a negative value, which becomes an empty string.
  if (at < 0) return std::string();
  char text[kFileDlgMaxPath + 1] = "";
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return text;
}

// A name without an extension (no dot after its last separator) that is no folder gets the
// default extension.
std::string WithDefaultExtension(const sFileDlgState& s, const std::string& name) {
  if (s.ofn->defaultExt.empty()) return name;
  const size_t separator = name.find_last_of("\\/:");
  const size_t dot = name.rfind('.');
  // Only a dot after the last separator counts: "notes" becomes "notes.txt" with the extension
  // "txt", and so does the last part of "a.b\notes", while "notes.doc" and "notes." stay as typed.
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) return name;
  std::string full;
  // A typed folder name must stay bare, or OnOk would look for "docs.txt" and not open "docs".
  if (plat::vfs::FullPathName(IsAbsolute(name) ? name : JoinPath(s.folder, name), full) &&
      plat::vfs::IsDirectory(full))
    return name;
  return name + "." + s.ofn->defaultExt;
}

void Refuse(HWND dlg, const std::string& text) {
  MessageBox(dlg, text.c_str(), GetWindowTextString(dlg).c_str(), MB_OK | MB_ICONEXCLAMATION);
  // Puts the caret back in the name box so the user can correct the name.
  SetFocus(GetDlgItem(dlg, kFileDlgNameBoxId));
}

// OK: the name in the box is checked and becomes the result, or the dialog stays open.
void OnOk(HWND dlg, sFileDlgState& s) {
  std::string name = Trim(GetDlgItemTextString(dlg, kFileDlgNameBoxId));
  if (name.empty()) return;
  if (name.find_first_of(kWildcardChars) != std::string::npos && ValidNameChars(name)) {
    s.pattern = name;  // a pattern typed as the name filters the list
    FillLists(dlg, s);
    return;
  }
  // The extension is added before the length test, so the limit covers the name as it will be
  // used.
  name = WithDefaultExtension(s, name);
  std::string full;
  plat::vfs::Resolved where;
  // The order of the tests matters: FullPathName fills full, which the length test and Resolve
  // then read. A relative name is taken from the folder on show, not from the process's current
  // directory.
  if (name.size() >= kFileDlgMaxPath || !ValidNameChars(name) ||
      !plat::vfs::FullPathName(IsAbsolute(name) ? name : JoinPath(s.folder, name), full) ||
      full.size() >= kFileDlgMaxPath || !plat::vfs::Resolve(full, where)) {
    Refuse(dlg, kInvalidName);
    return;
  }
  // Naming a folder opens it and clears the box. This comes before the flag checks, so a folder is
  // never returned as the result.
  if (where.exists && plat::vfs::IsDirectory(full)) {
    ChangeFolder(dlg, s, full);
    SetDlgItemText(dlg, kFileDlgNameBoxId, "");
    return;
  }
  const DWORD flags = s.ofn->Flags;
  // The folder is checked before the file, so a path with both missing is reported by its folder.
  if (!where.parentExists && (flags & OFN_PATHMUSTEXIST)) {
    Refuse(dlg, kMissingFolder + full.substr(0, full.rfind('\\')));
    return;
  }
  if (!where.exists && (flags & OFN_FILEMUSTEXIST)) {
    Refuse(dlg, kMissingFile + full);
    return;
  }
  if (where.exists && s.save && (flags & OFN_OVERWRITEPROMPT) &&
      MessageBox(dlg, (full + kReplaceQuestion).c_str(), GetWindowTextString(dlg).c_str(),
                 MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  // The only place that writes the result: after Cancel, a refusal or a declined replacement,
  // ofn->file still holds what the caller put there.
  s.ofn->file = full;
  EndDialog(dlg, IDOK);
}

void OnInit(HWND dlg, sFileDlgState& s) {
  // Stored first, because the calls below may send WM_COMMAND back to FileDlgProc, which ignores
  // commands while there is no state.
  SetWindowLongPtr(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
  OPENFILENAME& ofn = *s.ofn;
  if (!ofn.title.empty()) SetWindowText(dlg, ofn.title.c_str());
  std::string name = ofn.file;
  std::string folder = ofn.initialDir;
  // A path in the file name overrides initialDir. "C:\docs\a.txt" gives the folder "C:\docs"; with
  // the slash at index 2, as in "C:\a.txt", three characters are kept so that the root does not
  // shrink to "C:".
  if (const size_t slash = name.rfind('\\'); slash != std::string::npos) {
    folder = name.substr(0, slash == 2 ? 3 : slash);
    name = name.substr(slash + 1);
  }
  std::string full;
  // A start folder that is missing or does not exist is no error; the dialog opens in the current
  // directory.
  if (folder.empty() || !plat::vfs::FullPathName(folder, full) || !plat::vfs::IsDirectory(full))
    full = plat::vfs::GetCurrentDirectory();
  s.folder = full;
  SetDlgItemText(dlg, kFileDlgNameBoxId, name.c_str());
  HWND types = GetDlgItem(dlg, kFileDlgTypeListId);
  const std::vector<std::string> parts = FilterParts(ofn.filter);
  // Steps over name and pattern pairs and shows the names. A last name without a pattern is left
  // out, which agrees with FilterCount.
  for (size_t k = 0; k + 1 < parts.size(); k += 2)
    SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(parts[k].c_str()));
  const DWORD count = FilterCount(ofn.filter);
  // An index outside 1 to count falls back to the first type. The combo box counts from 0, hence
  // index - 1 below.
  const DWORD index = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= count ? ofn.nFilterIndex : 1;
  if (count) SendMessage(types, CB_SETCURSEL, index - 1, 0);
  // Fills the lists for the first time, so s.folder must be set by now. Without any filter, index
  // 0 leads to "*.*".
  SelectType(dlg, s, count ? index : 0);
  if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook && ofn.hookTemplate) {
    // Changes a copy, so the caller's template stays as it is. The panel loses its popup style and
    // caption to become a child, placed just right of the dialog's own 222 units.
    DialogTemplate panel = *ofn.hookTemplate;
    panel.style = (panel.style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD | WS_VISIBLE;
    panel.x = kMainWidth;
    panel.y = 0;
    s.hook = CreateDialogIndirectParam(nullptr, panel, dlg, ofn.lpfnHook, reinterpret_cast<LPARAM>(&ofn));
    // Sent only after s.hook is set, since NotifyHook does nothing without the panel.
    NotifyHook(s, dlg, CDN_INITDONE);
  }
  SetFocus(GetDlgItem(dlg, kFileDlgNameBoxId));
}

INT_PTR FileDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    OnInit(dlg, *reinterpret_cast<sFileDlgState*>(lParam));
    // FALSE keeps the dialog manager from moving the focus away from the name box, where OnInit
    // put it.
    return FALSE;
  }
  sFileDlgState* s = FileDialogStateOf(dlg);
  if (!s || msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  switch (id) {
    case IDOK: OnOk(dlg, *s); return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    case kFileDlgTypeListId:
      if (code == CBN_SELCHANGE) {
        const auto at = SendDlgItemMessage(dlg, kFileDlgTypeListId, CB_GETCURSEL, 0, 0);
        // The combo box's index starts at 0, filter indexes at 1. The hook is told afterwards,
        // when nFilterIndex already holds the new type.
        if (at >= 0) SelectType(dlg, *s, static_cast<DWORD>(at) + 1);
        NotifyHook(*s, dlg, CDN_TYPECHANGE);
      }
      return TRUE;
    case kFileDlgFolderListId:
      if (code == LBN_DBLCLK) OpenFolderEntry(dlg, *s, ListText(GetDlgItem(dlg, kFileDlgFolderListId)));
      return TRUE;
    case kFileDlgFileListId:
      // Both a click and a double click copy the name into the box, so the OnOk call below checks
      // it just like a typed one.
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK)
        SetDlgItemText(dlg, kFileDlgNameBoxId, ListText(GetDlgItem(dlg, kFileDlgFileListId)).c_str());
      if (code == LBN_DBLCLK) OnOk(dlg, *s);
      return TRUE;
    default: return FALSE;
  }
}

DialogTemplate FileDialogTemplate(const OPENFILENAME& ofn, bool save) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // A hook panel widens the dialog by its own width, and the height becomes the larger of the two.
  t.cx = kMainWidth + (ofn.hookTemplate && (ofn.Flags & OFN_ENABLEHOOK) ? ofn.hookTemplate->cx : 0);
  t.cy = std::max(kMainHeight, ofn.hookTemplate && (ofn.Flags & OFN_ENABLEHOOK) ? ofn.hookTemplate->cy : 0);
  t.caption = save ? "Save As" : "Open";
  // The order here is the Tab order, and each label comes right before its control so that its
  // mnemonic moves the focus there.
  t.items = {
      {WC_STATIC, "Look in:", -1, WS_VISIBLE, 0, 6, 7, 40, 9},
      {WC_STATIC, "", kFileDlgFolderTextId, WS_VISIBLE, 0, 48, 7, 168, 9},
      {WC_LISTBOX, "", kFileDlgFolderListId, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 6, 20, 84, 80},
      {WC_LISTBOX, "", kFileDlgFileListId, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 94, 20, 122, 80},
      {WC_STATIC, "File &name:", -1, WS_VISIBLE, 0, 6, 108, 50, 9},
      {WC_EDIT, "", kFileDlgNameBoxId, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 58, 106, 110, 12},
      {WC_STATIC, "Files of &type:", -1, WS_VISIBLE, 0, 6, 126, 50, 9},
      {WC_COMBOBOX, "", kFileDlgTypeListId, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 58, 124, 110, 60},
      {WC_BUTTON, save ? "&Save" : "&Open", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 174, 105, 42, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 174, 123, 42, 14},
  };
  return t;
}

BOOL Run(OPENFILENAME* ofn, bool save) {
  if (!ofn) return FALSE;
  sFileDlgState state;
  state.ofn = ofn;
  state.save = save;
  // The state can live on the stack because this call returns only when the dialog has ended.
  // endCode lets the caller tell Cancel from -1, a dialog that could not be created.
  ofn->endCode = DialogBoxIndirectParam(nullptr, FileDialogTemplate(*ofn, save), ofn->hwndOwner, FileDlgProc,
                                        reinterpret_cast<LPARAM>(&state));
  return ofn->endCode == IDOK ? TRUE : FALSE;
}

}  // namespace

std::string FilterPatternAt(const std::string& filter, DWORD index) {
  const std::vector<std::string> parts = FilterParts(filter);
  // Index 2 needs at least four parts and answers parts[3]. Index 0 or one past the last pair
  // gives an empty string, which SelectType turns into "*.*".
  if (index < 1 || 2 * index > parts.size()) return std::string();
  return parts[2 * index - 1];
}

DWORD FilterCount(const std::string& filter) { return static_cast<DWORD>(FilterParts(filter).size() / 2); }

BOOL GetOpenFileName(OPENFILENAME* ofn) { return Run(ofn, false); }

BOOL GetSaveFileName(OPENFILENAME* ofn) { return Run(ofn, true); }

}  // namespace ui
