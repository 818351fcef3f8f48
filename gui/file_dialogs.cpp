/*
 * Runs the six file dialogs for executables, setups, waveforms and screens. An sFileDlgKind
 * describes each dialog, and CRememberingFileDlg::DoModal uses it to find the start path, show the
 * dialog and then either store the chosen name or pass it to the derived class's OnFileChosen.
 * Those handlers remember the path in the registry, and loads, saves and control changes go
 * through the cFileDlgNeighbours object, which can be replaced. The waveform dialogs share one
 * numbering of file types, so the extension table, the filter text and the filter order must be
 * changed together.
 */
#include "gui/file_dialogs.h"

#include <algorithm>
#include <cctype>

#include "core/registry_values.h"
#include "core/source_names.h"
#include "core/user_messages.h"
#include "files/waveform_memories.h"
#include "files/wfm_file_io.h"
#include "files/wfm_text_import.h"
#include "files/wfm_text_export.h"
#include "gui/fleetmeas_dlg.h"
#include "gui/scope_view.h"
#include "gui/screen_image.h"
#include "platform/os/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/memory_controls.h"
#include "settings/quick_key_controls.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace file_dialogs {

constexpr size_t kPathSize = 260;  // bytes a stored path takes with its terminator
constexpr const char* kWaveformFilter =
    "Internal Files (*.wfm)|*.wfm|XY Pairs Files (*.csv)|*.csv|XY Pairs Files (*.tsv)|*.tsv|"
    "Y Value Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr const char* kScreenFilter =
    "Bitmap Files (*.bmp)|*.bmp|PCX Files (*.pcx)|*.pcx|GIF Files (*.gif)|*.gif|TIFF Files (*.tif)|*.tif|"
    "JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||";
// The waveform list's file types in filter order (the last, all files, has none).
constexpr int32_t kWaveformFilterTypes[] = {0, 2, 3, 1};
// The index is the file type that WaveformFileTypeOf returns and the format control stores: 0 wfm,
// 1 txt, 2 csv, 3 tsv. The filter list has another order, so its second entry, csv, is type 2 and
// its fourth, txt, is type 1.
constexpr const char* kWaveformExtensions[] = {"wfm", "txt", "csv", "tsv"};
// Settings the dialogs read and write.
constexpr int32_t kMeasureGroup = 35, kImageFormatControl = 95, kWaveformFormatControl = 97,
                  kTextHeaderControl = 99;
constexpr int32_t kFilesGroup = 25;
constexpr int32_t kMemoryTitleId = 1090;
// Memories are counted from 0 in the dialogs, and memory 0 to 3 are the signals 40 to 43.
constexpr int32_t kFirstMemorySignal = 40, kMemoryCount = 4;
constexpr int32_t kFirstDigitalSignal = 4, kLastDigitalSignal = 39;
// Messages.
constexpr int32_t kLoadedMessage = 43, kSavedMessage = 44, kTimedSlot = -1;

// After the filter, a kind names the registry value of the last path, the value of a path that is
// only picked, the path used when nothing is stored, and the quick key mode. With a null pick
// value the last path's value serves for both; a mode of -1 keeps the dialog out of quick key
// handling.
const sFileDlgKind kLoadExe{kLoadExeDialogId, true, "Select Executable", "Executable Files (*.exe)|*.exe||",
                            "LoadExeLastPath", "LoadExeQmFilePath", "C:\\scope\\util\\Brevic.exe", kQuickRun};
const sFileDlgKind kLoadSetup{kLoadSetupDialogId, true, "Load Setup", "Setup Files (*.set)|*.set||",
                              "LoadSetupLastPath", "LoadSetupQmFilePath", "C:\\scope\\setups\\Setup.set",
                              kQuickSetup};
const sFileDlgKind kLoadWaveform{kLoadWaveformDialogId, true, "Load Waveform", kWaveformFilter,
                                 "LoadWfmLastPath", nullptr, "C:\\scope\\data\\Waveform.wfm", -1};
const sFileDlgKind kSaveScreen{kSaveScreenDialogId, false, "Save Screen", kScreenFilter, kSaveScreenPathValue,
                               "SaveScreenQmFilePath", "C:\\scope\\data\\Screen.bmp", kQuickScreen};
const sFileDlgKind kSaveSetup{kSaveSetupDialogId, false, "Save Setup", "Setup Files (*.set)|*.set||",
                              "SaveSetupLastPath", nullptr, "C:\\scope\\setups\\Setup.set", -1};
const sFileDlgKind kSaveWaveform{kSaveWaveformDialogId, false, "Save Waveform", kWaveformFilter,
                                 "SaveWfmLastPath", "SaveWfmQmFilePath", "C:\\scope\\data\\Waveform.wfm",
                                 kQuickWaveform};

// "a|b||" with the bars as the filter string's terminators.
std::string FilterString(const char* bars) {
  std::string s(bars);
  // The string keeps its full length, so the embedded terminators survive. The double bar at the
  // end becomes the two terminators that close the list; code that takes the result as a plain C
  // string would see the first caption only.
  std::replace(s.begin(), s.end(), '|', '\0');
  return s;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can give.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Gives the extension in lower case and without its dot, so Shot.WFM yields wfm. A dot before the
// last backslash belongs to a folder name: C:\a.b\file has no extension and yields an empty
// string.
std::string ExtensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('\\');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot + 1));
}

void TimedMessage(int32_t message, const std::string& text) {
  ShowUserMessage(0);
  ShowUserMessageWith(message, text.c_str(), kTimedSlot);
}

// The default object is made at the first call. The pointer itself is returned by reference so
// that InstallFileDlgNeighbours can exchange the object.
std::unique_ptr<cFileDlgNeighbours>& Installed() {
  static std::unique_ptr<cFileDlgNeighbours> n = std::make_unique<cFileDlgNeighbours>();
  return n;
}

}  // namespace file_dialogs

namespace fdl = file_dialogs;

int32_t cFileDlgNeighbours::Control(int32_t group, int32_t id) { return GetControlRounded(group, id); }
void cFileDlgNeighbours::SetControl(int32_t group, int32_t id, int32_t value) {
  SetControlValueById(group, id, value, 0);
}
int32_t cFileDlgNeighbours::LoadSetup(const std::string& path) { return LoadSetupFile(path, 1, 1); }
int32_t cFileDlgNeighbours::SaveSetup(const std::string& path) { return SaveSetupToFile(path, 1); }
// The instrument's own format is loaded by signal number, the text formats by memory index: memory
// 2 is passed as 42 to the first reader and as 2 to the second.
int32_t cFileDlgNeighbours::LoadWaveform(int32_t memory, const std::string& path, bool own) {
  return own ? LoadWaveformFile(fdl::kFirstMemorySignal + memory, path, true, 1) : ReadWaveformTextFile(memory, path);
}
int32_t cFileDlgNeighbours::SaveMemory(int32_t memory) { return SaveMemoryFile(0, memory); }
int32_t cFileDlgNeighbours::SaveWaveform(int32_t range, int32_t source, const std::string& path) {
  return SaveWaveformFile(range, source, path, true);
}
int32_t cFileDlgNeighbours::ExportText(int32_t range, int32_t source, bool withHeader, int32_t format,
                                       const std::string& path) {
  return ExportWaveformText(range, source, withHeader, format, path, true, -1, -1);
}
void cFileDlgNeighbours::SelectSaveFormat(int32_t format, int32_t source) { SelectSaveSource(format, source); }
void cFileDlgNeighbours::MessageBox(const std::string& text) { ViewNeighbours().MessageBox(text, "", MB_OK); }
// The leading colons are needed; without them the method would call itself without end.
void cFileDlgNeighbours::PauseAcquisition() { ::PauseAcquisition(); }
void cFileDlgNeighbours::Commit() { CommitSettingChange(1); }

cFileDlgNeighbours& FileDlgNeighbours() { return *fdl::Installed(); }
// A null argument puts the default object back. The previous object is destroyed here, so a
// reference obtained earlier from FileDlgNeighbours must not be used after this call.
void InstallFileDlgNeighbours(std::unique_ptr<cFileDlgNeighbours> impl) {
  fdl::Installed() = impl ? std::move(impl) : std::make_unique<cFileDlgNeighbours>();
}

// A null value name, a key that can't be opened and a failed read all give an empty string, which
// StartPath treats as nothing stored.
std::string StoredFileDlgPath(const char* value) {
  plat::reg::Key key;
  if (!value ||
      plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kFileDlgKey, KEY_READ, &key) != 0)
    return {};
  std::string text;
  return key.GetString(value, &text) == 0 ? text : std::string();
}

void StoreFileDlgPath(const char* value, const std::string& path) {
  // A kind without a pick value passes null here, and nothing is written.
  if (value) WriteRegistryText(path.c_str(), fdl::kPathSize, kFileDlgKey, value);
}

// The type comes from the name alone, not from the file's contents: Data.CSV gives 2, and a
// missing or other extension gives -1.
int32_t WaveformFileTypeOf(const std::string& path) {
  const std::string ext = fdl::ExtensionOf(path);
  for (int32_t k = 0; k < 4; ++k)
    if (ext == fdl::kWaveformExtensions[k]) return k;
  return -1;
}

// ---- the base

CRememberingFileDlg::CRememberingFileDlg(const sFileDlgKind& kind)
    : CScopeFileDlg(kind.dialogId, HWND(), kind.open), kind_(kind) {
  SetFilter(fdl::FilterString(kind.filter));
  Ofn().title = kind.title;
}

// The quick key's file name comes first, if the mode is on and the kind has one. Otherwise the
// stored path is used, from the pick value in pick-only mode where there is one, and the kind's
// default path if that is empty.
std::string CRememberingFileDlg::StartPath() const {
  if (FileDialogQuickKeyMode() && kind_.quickKeyMode >= 0) return QuickKeyFileName(kind_.quickKeyMode);
  const std::string stored =
      StoredFileDlgPath(PickOnlyMode() && kind_.pickValue ? kind_.pickValue : kind_.lastValue);
  return stored.empty() ? kind_.defaultPath : stored;
}

INT_PTR CRememberingFileDlg::DoModal(HWND parent) {
  const std::string start = StartPath();
  const size_t slash = start.rfind('\\');
  // C:\scope\data\Screen.bmp starts the dialog in C:\scope\data; a name without a backslash leaves
  // the folder empty.
  Ofn().initialDir = slash == std::string::npos ? std::string() : start.substr(0, slash);
  Ofn().file = start;
  const INT_PTR code = CScopeFileDlg::DoModal(parent);
  // A dialog that did not end with OK stores nothing and does not reach OnFileChosen.
  if (code != IDOK) return code;
  std::string path = GetPathName();
  if (!kind_.open) path = FixExtension(path, true);
  // In quick key and pick-only mode the name is just stored for later, so no file is loaded or
  // saved now. The order matches StartPath: a kind with mode -1 falls through to the pick-only
  // test even while quick key mode is on.
  if (FileDialogQuickKeyMode() && kind_.quickKeyMode >= 0) {
    StoreQuickKeyFileName(kind_.quickKeyMode, path);
  } else if (PickOnlyMode()) {
    StoreFileDlgPath(kind_.pickValue ? kind_.pickValue : kind_.lastValue, path);
  } else {
    OnFileChosen(path);
  }
  return code;
}

// ---- the six dialogs

CLoadExeDlg::CLoadExeDlg() : CRememberingFileDlg(fdl::kLoadExe) {}

// Only the path is remembered here. Writing both values makes a normal choice the start of the
// next pick-only dialog too.
void CLoadExeDlg::OnFileChosen(const std::string& path) {
  StoreFileDlgPath(Kind().lastValue, path);
  StoreFileDlgPath(Kind().pickValue, path);
}

CLoadSetupDlg::CLoadSetupDlg() : CRememberingFileDlg(fdl::kLoadSetup) {}

void CLoadSetupDlg::OnFileChosen(const std::string& path) {
  // Both paths are stored before the load, so they are kept whatever LoadSetup returns.
  StoreFileDlgPath(Kind().lastValue, path);
  StoreFileDlgPath(Kind().pickValue, path);
  FileDlgNeighbours().LoadSetup(path);
}

namespace file_dialogs {

ui::DialogTemplate MemoryPanel() {
  ui::DialogTemplate t;
  t.cx = 120;
  t.cy = 40;
  t.items = {{WC_BUTTON, "Keypad", kFileDlgKeypadButtonId, WS_VISIBLE | WS_TABSTOP, 0, 4, 20, 42, 14},
             {WC_STATIC, "Memory", kMemoryTitleId, WS_VISIBLE, 0, 52, 6, 60, 8},
             {WC_COMBOBOX, "", CLoadWaveformDlg::kMemoryId, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 52, 18,
              60, 60}};
  return t;
}

ui::DialogTemplate ScreenOptionsPanel() {
  const DWORD check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  ui::DialogTemplate t;
  t.cx = 110;
  t.cy = 80;
  t.items = {{WC_BUTTON, "Keyboard...", kFileDlgKeypadButtonId, WS_VISIBLE | WS_TABSTOP, 0, 4, 4, 50, 14},
             {WC_BUTTON, "Waveforms Only", CSaveScreenDlg::kWaveformsOnlyId, check, 0, 4, 22, 104, 10},
             {WC_BUTTON, "Invert Waveform Colors", CSaveScreenDlg::kInvertId, check, 0, 4, 36, 104, 10},
             {WC_BUTTON, "Include Setup Information", CSaveScreenDlg::kSetupInfoId, check, 0, 4, 50, 104, 10},
             {WC_BUTTON, "Compressed Format", CSaveScreenDlg::kCompressedId, check, 0, 4, 64, 104, 10}};
  return t;
}

}  // namespace file_dialogs

CLoadWaveformDlg::CLoadWaveformDlg() : CRememberingFileDlg(fdl::kLoadWaveform) {
  SetPanelTemplate(fdl::MemoryPanel());
  const sDlgCtrlEntry rows[] = {{&KeypadButton(), kFileDlgKeypadButtonId, 1},
                                {&memoryTitle_, fdl::kMemoryTitleId, 0},
                                {&memory_, kMemoryId, 1},
                                {}};
  SetControlTable(rows);
}

void CLoadWaveformDlg::OnFileChosen(const std::string& path) {
  cFileDlgNeighbours& n = FileDlgNeighbours();
  n.PauseAcquisition();
  StoreFileDlgPath(Kind().lastValue, path);
  // A control value outside the four memories is brought to the nearest one: 7 becomes memory 3,
  // which is signal 43.
  const int32_t memory = std::clamp(n.Control(fdl::kFilesGroup, kMemCtlLoadDestination), 0, fdl::kMemoryCount - 1);
  // Only the wfm extension selects the own format; other names, including those of unknown type,
  // go to the text reader. A result of 0 means success, and only then is the memory saved and the
  // message shown.
  if (n.LoadWaveform(memory, path, WaveformFileTypeOf(path) == 0) == 0) {
    n.SaveMemory(memory);
    UpdateControls();
    const char* name = GetSourceNameById(fdl::kFirstMemorySignal + memory);
    fdl::TimedMessage(fdl::kLoadedMessage, name ? name : "");
  }
  // Reached after a failed load as well.
  n.Commit();
}

CSaveScreenDlg::CSaveScreenDlg() : CRememberingFileDlg(fdl::kSaveScreen) {
  SetPanelTemplate(fdl::ScreenOptionsPanel());
  const sDlgCtrlEntry rows[] = {{&KeypadButton(), kFileDlgKeypadButtonId, 1},
                                {&waveformsOnly_, kWaveformsOnlyId, 1},
                                {&invert_, kInvertId, 1},
                                {&setupInfo_, kSetupInfoId, 1},
                                {&compressed_, kCompressedId, 1},
                                {}};
  SetControlTable(rows);
}

INT_PTR CSaveScreenDlg::DoModal(HWND parent) {
  // The list starts at the current image format.
  const int32_t format = FileDlgNeighbours().Control(fdl::kMeasureGroup, fdl::kImageFormatControl);
  // The filter index counts from 1, so format 0 selects the first entry. The clamp keeps a stray
  // setting from selecting the entry for all files.
  Ofn().nFilterIndex = static_cast<DWORD>(std::clamp(format, 0, kImageFormatCount - 1) + 1);
  return CRememberingFileDlg::DoModal(parent);
}

// Keeps the format and the path; the picture itself is not written here.
void CSaveScreenDlg::OnFileChosen(const std::string& path) {
  // A type of the list is the format; with all files the name's extension tells it, if it can.
  int32_t format = static_cast<int32_t>(Ofn().nFilterIndex) - 1;
  if (format < 0 || format >= kImageFormatCount) {
    // Stays -1 if no extension matches, and the format control then keeps its value. ExtensionOf
    // gives lower case, so the format extensions have to be in lower case to match.
    format = -1;
    for (int32_t k = 0; k < kImageFormatCount; ++k)
      if (fdl::ExtensionOf(path) == ImageFormatExtension(k)) format = k;
  }
  if (format >= 0) FileDlgNeighbours().SetControl(fdl::kMeasureGroup, fdl::kImageFormatControl, format);
  StoreFileDlgPath(Kind().lastValue, path);
  StoreFileDlgPath(Kind().pickValue, path);
}

CSaveSetupDlg::CSaveSetupDlg() : CRememberingFileDlg(fdl::kSaveSetup) {}

// Only the last path is stored, as this kind has no pick value.
void CSaveSetupDlg::OnFileChosen(const std::string& path) {
  FileDlgNeighbours().SaveSetup(path);
  FileDlgNeighbours().Commit();
  StoreFileDlgPath(Kind().lastValue, path);
}

CSaveWaveformDlg::CSaveWaveformDlg() : CRememberingFileDlg(fdl::kSaveWaveform) {}

INT_PTR CSaveWaveformDlg::DoModal(HWND parent) {
  const int32_t format = CurrentWaveformFileFormat();
  // Finds the list entry of the current format, counted from 1: format 1, txt, is at position 3 of
  // the table and so becomes filter index 4. A format that is not in the table leaves the index as
  // it was.
  for (DWORD k = 0; k < std::size(fdl::kWaveformFilterTypes); ++k)
    if (fdl::kWaveformFilterTypes[k] == format) Ofn().nFilterIndex = k + 1;
  return CRememberingFileDlg::DoModal(parent);
}

void CSaveWaveformDlg::OnTypeChange() {
  CScopeFileDlg::OnTypeChange();
  const DWORD index = Ofn().nFilterIndex;
  // The entry for all files, index 5, lies past the table and leaves the save format unchanged.
  // Index 2 reads element 1 and selects type 2, csv.
  if (index >= 1 && index <= std::size(fdl::kWaveformFilterTypes))
    FileDlgNeighbours().SelectSaveFormat(fdl::kWaveformFilterTypes[index - 1],
                                         FileDlgNeighbours().Control(fdl::kFilesGroup, kMemCtlSaveSource));
}

void CSaveWaveformDlg::OnFileChosen(const std::string& path) {
  cFileDlgNeighbours& n = FileDlgNeighbours();
  // The paths are stored before the checks below, so a refused name is still offered the next
  // time.
  StoreFileDlgPath(Kind().lastValue, path);
  StoreFileDlgPath(Kind().pickValue, path);
  SetLastWaveformSavePath(path.c_str());
  const int32_t type = WaveformFileTypeOf(path);
  const int32_t source = n.Control(fdl::kFilesGroup, kMemCtlSaveSource);
  const int32_t range = n.Control(fdl::kFilesGroup, kMemCtlStoreRange);
  if (type < 0) {
    n.MessageBox(kUnknownFileFormatText);
    return;
  }
  // Digital sources, signals 4 to 39, are refused for the own format only; the text formats go on
  // to the export.
  if (type == 0 && source >= fdl::kFirstDigitalSignal && source <= fdl::kLastDigitalSignal) {
    n.MessageBox(kDigitalWfmRefusedText);
    return;
  }
  // The extension of the final name decides the format, even if another type was selected in the
  // list.
  n.SetControl(fdl::kMeasureGroup, fdl::kWaveformFormatControl, type);
  const int32_t result =
      type == 0 ? n.SaveWaveform(range, source, path)
                : n.ExportText(range, source, n.Control(fdl::kMeasureGroup, fdl::kTextHeaderControl) != 0, type, path);
  // A failed save shows no saved message and is not committed here.
  if (result != 0) return;
  const char* name = GetSourceNameById(source);
  // A source without a name leaves the part before "to file" empty.
  fdl::TimedMessage(fdl::kSavedMessage, std::string(name ? name : "") + " to file " + path);
  n.Commit();
}
