/*
 * Loads and saves mask files through two file dialogs that remember their last path, and copies
 * masks from a floppy disk. Each constructor supplies an extra panel and its control table; the
 * base class runs the dialog and hands the accepted path to OnFileChosen, which fixes the
 * extension, reads or writes the file, commits and stores the path. Loading also needs a mask test
 * source, which OnFileChosen checks before it changes anything and DoModal checks again to decide
 * whether to reopen.
 */
#include "gui/mask_file_dlgs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_file_writer.h"
#include "analysis/masks/mask_settings_ids.h"
#include "gui/alpha_pad.h"
#include "gui/mask_test_dlg.h"
#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"

namespace mask_file_dlgs {

// Pairs of caption and pattern separated by bars; the double bar ends the list.
constexpr const char* kFilter = "Mask Files (*.msk)|*.msk|All Files (*.*)|*.*||";
constexpr const char* kNoSourceText = "Please Enable and Select a Valid Mask Scaling Source\n";
constexpr const char* kFloppyMasks = "A:\\*.msk";
constexpr const char* kDefaultExtension = "msk";
// Both folder constants end in a backslash because file names are appended to them directly.
constexpr const char* kFloppyFolder = "A:\\";
constexpr const char* kMasksFolder = "C:\\scope\\masks\\";
constexpr const char* kNamePrompt = "Enter Mask Name";
constexpr int32_t kAcquisitionGroup = 2, kAveragingId = 5;
constexpr int32_t kNoSource = -1;
constexpr int32_t kLastChannelSource = 3;  // sources above it are functions
constexpr bool kLocal = false;  // a user's load or save (not a remote command's)

const sFileDlgKind kLoadMask{kLoadMaskDialogId, true, "Load Mask", kFilter, "LoadMaskLastPath",
                             nullptr, "C:\\scope\\masks\\Mask.msk", -1};
const sFileDlgKind kSaveMask{kSaveMaskDialogId, false, "Save Mask", kFilter, "SaveMaskLastPath",
                             nullptr, "C:\\scope\\masks\\Mask.msk", -1};

ui::DialogTemplate LoadPanel() {
  using Dlg = CLoadMaskDlg;
  const DWORD v = WS_VISIBLE;
  // The 60-unit combo heights count the opened lists, so the boxes overlap the rows below only
  // while dropped down.
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST;
  ui::DialogTemplate t;
  t.cx = 120;
  t.cy = 96;
  t.items = {{WC_BUTTON, "Keyboard...", kFileDlgKeypadButtonId, v | WS_TABSTOP, 0, 4, 4, 50, 14},
             {WC_STATIC, "Mask Test Source", Dlg::kSourceTitleId, v, 0, 4, 22, 100, 8},
             {WC_COMBOBOX, "", Dlg::kSourceId, combo, 0, 4, 32, 100, 60},
             {WC_STATIC, "Trigger Source", Dlg::kTriggerTitleId, v, 0, 4, 48, 100, 8},
             {WC_COMBOBOX, "", Dlg::kTriggerId, combo, 0, 4, 58, 100, 60},
             {WC_BUTTON, "Install From A:", Dlg::kInstallId, v | WS_TABSTOP, 0, 4, 76, 70, 14}};
  return t;
}

ui::DialogTemplate SavePanel() {
  using Dlg = CSaveMaskDlg;
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.cx = 120;
  t.cy = 50;
  t.items = {{WC_BUTTON, "Keyboard...", kFileDlgKeypadButtonId, v | WS_TABSTOP, 0, 4, 4, 50, 14},
             {WC_STATIC, "Mask Name", Dlg::kNameTitleId, v, 0, 4, 22, 100, 8},
             {WC_BUTTON, "", Dlg::kNameId, v | WS_TABSTOP | WS_BORDER, 0, 4, 32, 110, 14}};
  return t;
}

// A plain mask file name: no folder parts, no control characters, no "..", ending in ".msk".
bool PlainMaskName(const std::string& name) {
  constexpr const char* kExtension = ".msk";
  constexpr size_t kExtensionLength = 4;
  // The length test refuses a bare ".msk" and keeps the substr below in range. "a..msk" is refused
  // too, as it contains "..".
  if (name.size() <= kExtensionLength || name.find("..") != std::string::npos) return false;
  // Read as unsigned, so bytes from 0x80 up are not taken for negative values and refused as
  // control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  std::string ext = name.substr(name.size() - kExtensionLength);
  // Lower-cased before comparing, so "EYE.MSK" passes as well.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == kExtension;
}

}  // namespace mask_file_dlgs

// A search that fails gives 0, the same as a disk without masks. A file that cannot be copied is
// left out of the count and the loop goes on with the next.
int32_t InstallMasksFromFloppy() {
  using namespace mask_file_dlgs;
  std::vector<plat::vfs::FindData> found;
  if (!plat::vfs::FindAll(kFloppyMasks, found)) return 0;
  int32_t copied = 0;
  for (const plat::vfs::FindData& f : found) {
    if ((f.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !PlainMaskName(f.name)) continue;
    // The copy replaces the old mask in one step: a failed copy leaves it whole.
    if (plat::vfs::CopyFile(std::string(kFloppyFolder) + f.name, std::string(kMasksFolder) + f.name, false))
      ++copied;
  }
  return copied;
}

std::string MasksCopiedText(int32_t count) {
  // Large enough for any count: at most 11 characters for the number, 19 for the text and the
  // terminator make 31.
  char text[48];
  std::snprintf(text, sizeof text, "%i files were copied.", count);
  return text;
}

// ---- load

CLoadMaskDlg::CLoadMaskDlg() : CRememberingFileDlg(mask_file_dlgs::kLoadMask) {
  SetPanelTemplate(mask_file_dlgs::LoadPanel());
  Ofn().defaultExt = mask_file_dlgs::kDefaultExtension;
  const sDlgCtrlEntry rows[] = {{&KeypadButton(), kFileDlgKeypadButtonId, 1},
                                {&sourceTitle_, kSourceTitleId, 0},
                                {&source_, kSourceId, 1},
                                {&triggerTitle_, kTriggerTitleId, 0},
                                {&trigger_, kTriggerId, 1},
                                {&install_, kInstallId, 1},
                                {}};
  SetControlTable(rows);
}

INT_PTR CLoadMaskDlg::DoModal(HWND parent) {
  using namespace mask_file_dlgs;
  // OnFileChosen has already shown the message when the source is missing, so this loop only
  // reopens the dialog. Cancel leaves at once, with or without a source; otherwise IDOK would
  // reach the caller with no mask loaded.
  for (;;) {
    const INT_PTR code = CRememberingFileDlg::DoModal(parent);
    if (code != IDOK || FileDlgNeighbours().Control(kMaskGroup, kMaskSourceId) != kNoSource) return code;
  }
}

void CLoadMaskDlg::OnControlChanged(CScopeCtrl* changed) {
  // Null asks for the first layout; after that only the mask test source matters.
  if (changed != nullptr && changed != &source_) return;
  // Sources 0 to 3 are channels and hide the trigger rows, as does -1 for no source; 4 and above
  // show them.
  const bool function = FileDlgNeighbours().Control(kMaskGroup, kMaskSourceId) >
                        mask_file_dlgs::kLastChannelSource;
  triggerTitle_.Show(function ? kShowLive : kShowHidden);
  trigger_.Show(function ? kShowLive : kShowHidden);
}

void CLoadMaskDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (button == &install_) {
    FileDlgNeighbours().MessageBox(MasksCopiedText(InstallMasksFromFloppy()));
    return;
  }
  CRememberingFileDlg::OnStdButton(button, id);
}

void CLoadMaskDlg::OnFileChosen(const std::string& path) {
  using namespace mask_file_dlgs;
  cFileDlgNeighbours& n = FileDlgNeighbours();
  if (n.Control(kMaskGroup, kMaskSourceId) == kNoSource) {
    // The dialog opens again (DoModal) on the same file.
    n.MessageBox(kNoSourceText);
    return;
  }
  // Comes after the source check, so a refused load leaves acquisition, averaging and the
  // remembered path as they were. Averaging is switched off before the file is read.
  n.PauseAcquisition();
  n.SetControl(kAcquisitionGroup, kAveragingId, 0);
  // The corrected name is both read and remembered, so the stored path is that of the file used.
  const std::string file = FixExtension(path, false);
  ReadMaskFile(kLocal, file, true, true, true);
  n.Commit();
  StoreFileDlgPath(Kind().lastValue, file);
}

// ---- save

CSaveMaskDlg::CSaveMaskDlg() : CRememberingFileDlg(mask_file_dlgs::kSaveMask), name_(CScopeButton::kCaptionFixed) {
  SetPanelTemplate(mask_file_dlgs::SavePanel());
  Ofn().defaultExt = mask_file_dlgs::kDefaultExtension;
  const sDlgCtrlEntry rows[] = {{&KeypadButton(), kFileDlgKeypadButtonId, 1},
                                {&nameTitle_, kNameTitleId, 0},
                                {&name_, kNameId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CSaveMaskDlg::OnInitDialog() {
  const BOOL result = CRememberingFileDlg::OnInitDialog();
  // The template leaves this button's caption empty, so the title in force is filled in at each
  // opening.
  name_.SetText(GetMaskName());
  return result;
}

void CSaveMaskDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (button != &name_) {
    CRememberingFileDlg::OnStdButton(button, id);
    return;
  }
  // Room for 23 characters and the terminator; the keypad is given the same size of 24.
  char entry[kNameMax + 1] = {};
  // A result of zero means the entry was not accepted, and the title stays as it is.
  if (AlphaPadEdit(entry, mask_file_dlgs::kNamePrompt, kNameMax + 1, GetMaskName(), 0, kSaveMaskDialogId,
                   kAlphaPadDialogId) != 0)
    TakeName(entry);
}

// Null counts as an empty title, and a longer text is cut: of 30 characters the first 23 remain.
void CSaveMaskDlg::TakeName(const char* name) {
  std::string text = name != nullptr ? name : "";
  if (text.size() > static_cast<size_t>(kNameMax)) text.resize(kNameMax);
  SetMaskName(text.c_str());
  // Read back from the mask settings instead of using the local text, so the button shows the
  // title as stored.
  name_.SetText(GetMaskName());
}

// Unlike loading, saving needs no mask test source and leaves acquisition and averaging alone
// here.
void CSaveMaskDlg::OnFileChosen(const std::string& path) {
  cFileDlgNeighbours& n = FileDlgNeighbours();
  const std::string file = FixExtension(path, false);
  SaveMaskFile(mask_file_dlgs::kLocal, file, true);
  n.Commit();
  StoreFileDlgPath(Kind().lastValue, file);
}
