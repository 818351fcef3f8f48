// The view's service commands: Undo Default Setup, Calibration and Self Test, the dialog
// commands by index, and help (its text popup in gui/help_popup.cpp).
#include <algorithm>
#include <cctype>
#include <iterator>

#include "analysis/masks/mask_fixed_files.h"
#include "core/user_messages.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/help_popup.h"
#include "gui/scope_view.h"
#include "gui/view_commands.h"
#include "gui/view_service.h"
#include "gui/view_web_pages.h"
#include "platform/os/config.h"
#include "platform/os/vfs.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace view_service_commands {

// The two service ids are adjacent numbers, which lets one row of the command table below cover
// both as a range.
constexpr UINT kUndoDefaultSetupCommand = 32503;
constexpr UINT kCalibrationCommand = 32439, kSelfTestCommand = 32440;
constexpr int32_t kCalibrationDialog = 213, kSelfTestDialog = 212;
constexpr int32_t kModeDialog = 554, kTopBar = 139, kBottomBar = 140, kMiddleBar = 291;
constexpr int32_t kPanelMode = 3;
constexpr int32_t kDelayedSweepId = 2, kLabelStateId = 23;
constexpr int32_t kAllGroups = 44;
constexpr int32_t kClearAllMessages = 0;

// The dialog commands by index; index 0 and 44 have meanings of their own.
constexpr UINT kDialogCommandTable[kDialogCommandLast + 1] = {
    0,     32403, 32434, 32435, 32405, 32408, 575,   32406, 32575, 32583, 32517,
    32518, 32519, 32520, 32407, 32441, 32505, 593,   32443, 32442, 32521, 32522,
    32523, 32524, 32388, 32429, 32430, 32431, 32432, 32564, 32567, 32568, 32570,
    32571, 32389, 32390, 32501, 32607, 32602, 32595, 32454};
// Entry 36 of the table above. Index 44 leaves it out, while index 36 by itself still sends it.
constexpr UINT kExternalTriggerCommand = 32501;

// Runs a command as the view's window would get it.
void SendCommand(UINT command) {
  // With a view window the command goes through that window's message handling; without one it is
  // run directly, so a remote command does not depend on the window being there.
  if (const HWND view = GetScopeViewWindow()) {
    ui::SendMessage(view, WM_COMMAND, command, 0);
    return;
  }
  RunViewCommand(command);
}

void RunUndoDefaultSetup(UINT) { UndoDefaultSetup(); }
void UpdateUndoDefaultSetup(UINT, sCommandState* s) {
  s->enabled = g_pScopeView && g_pScopeView->UndoDefaultSetupAvailable();
}

// Every id but Calibration's maps to the self-test dialog, so a further command added to the range
// needs its own case here.
int32_t ModalServiceDialog(UINT id) {
  return id == kCalibrationCommand ? kCalibrationDialog : kSelfTestDialog;
}

// A service whose dialog is not registered would take the screen for nothing: it does nothing
// and its item is grey.
void RunModalService(UINT id) {
  // Tested before the bracket is made, because its constructor already closes dialogs and disables
  // the front panel.
  if (!ViewNeighbours().DialogExists(ModalServiceDialog(id))) return;
  // It has to be a named object: an unnamed temporary would be destroyed at the end of this
  // statement and put the screen back before the dialog opens.
  const cModalServiceBracket bracket;
  // The bracket's destructor runs as soon as this call returns, so the screen is held for just as
  // long as the call lasts.
  ViewNeighbours().OpenDialog(ModalServiceDialog(id), cDlgMgr::kModal);
}
void ModalServiceState(UINT id, sCommandState* s) {
  s->enabled = ViewNeighbours().DialogExists(ModalServiceDialog(id));
}

const sViewCommand kServiceViewCommands[] = {
    {kUndoDefaultSetupCommand, kUndoDefaultSetupCommand, RunUndoDefaultSetup, UpdateUndoDefaultSetup},
    {kCalibrationCommand, kSelfTestCommand, RunModalService, ModalServiceState},
};

// ---- help

constexpr const char* kHelpExtension = ".chm";
constexpr const char* kHelpIndexPage = "index.html";
constexpr const char* kHelpPageExtension = ".html";

// The sizes are compared first, since std::equal reads as many characters from `b` as `a` has. The
// casts are needed because tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void OpenMakerPage(const char* key) {
  const std::string address = plat::config::Get(key);
  // Zero is success and ends quietly; any other result brings up the box.
  if (OpenWebPage(address, nullptr) == 0) return;
  ViewNeighbours().MessageBox("Lumetra's was not able to open the release notes at" + address,
                              "Web Page Not Found", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace view_service_commands
namespace vsc = view_service_commands;

std::span<const sViewCommand> ServiceCommands() { return view_service_commands::kServiceViewCommands; }

void UndoDefaultSetup() {
  cViewNeighbours& n = ViewNeighbours();
  // The put-aside file itself is the sign that a mask has to come back; without it the current
  // mask stays untouched.
  if (plat::vfs::Exists(kUndoMaskPath)) {
    // The current mask is kept read-only, so the attribute is lifted for the overwrite and set
    // again after it.
    plat::vfs::SetFileAttributes(kCurrentMaskPath, FILE_ATTRIBUTE_NORMAL);
    plat::vfs::CopyFile(kUndoMaskPath, kCurrentMaskPath, false);
    plat::vfs::SetFileAttributes(kCurrentMaskPath, FILE_ATTRIBUTE_READONLY);
    // A read-only file cannot be deleted, hence the attribute change first. With the file gone, a
    // later undo skips the mask step.
    plat::vfs::SetFileAttributes(kUndoMaskPath, FILE_ATTRIBUTE_NORMAL);
    plat::vfs::DeleteFile(kUndoMaskPath);
    n.SetMaskReload();
  }
  ShowUserMessage(view_service_commands::kClearAllMessages);
  n.CloseAllDialogs();
  n.RecallUndoSetup();
  // Commit and save follow the recall, so that what is saved is the recalled setup and not the one
  // being undone.
  CommitSettingChange(1);
  SaveCurrentSetup(1);
  if (g_pScopeView) {
    g_pScopeView->ClearUndoDefaultSetup();
    g_pScopeView->ClearUndoAutoscale();
  }
}

cModalServiceBracket::cModalServiceBracket() {
  cViewNeighbours& n = ViewNeighbours();
  n.CloseAllDialogs();
  // Remembered for the destructor, which reopens the middle bar on the strength of this value; the
  // bar is closed below either way.
  delayedSweep_ = GetControlInt(kGroupTimebase, vsc::kDelayedSweepId) == 1;
  for (int32_t id : {vsc::kModeDialog, vsc::kTopBar, vsc::kBottomBar, vsc::kMiddleBar}) n.CloseDialog(id);
  if (g_pScopeView) g_pScopeView->FrontPanelDisable();
  // The value itself is kept, not just on or off: a state of 2 is set to 0 here and comes back as
  // 2. A state of 0 means there is nothing to hide or restore.
  labelState_ = GetControlInt(kGroupDisplay, vsc::kLabelStateId);
  if (labelState_ != 0 && FindControl(kGroupDisplay, vsc::kLabelStateId)) {
    SetControlIntById(kGroupDisplay, vsc::kLabelStateId, 0);
    UpdateControls(0, vsc::kAllGroups);
  }
}

cModalServiceBracket::~cModalServiceBracket() {
  cViewNeighbours& n = ViewNeighbours();
  if (g_pScopeView) g_pScopeView->FrontPanelEnable();
  for (int32_t id : {vsc::kModeDialog, vsc::kTopBar, vsc::kBottomBar}) n.OpenDialog(id, vsc::kPanelMode);
  if (delayedSweep_) n.OpenDialog(vsc::kMiddleBar, vsc::kPanelMode);
  if (labelState_ != 0 && FindControl(kGroupDisplay, vsc::kLabelStateId)) {
    SetControlIntById(kGroupDisplay, vsc::kLabelStateId, labelState_);
    UpdateControls(0, vsc::kAllGroups);
  }
  // This must come after the bars are reopened, as it looks for the open bottom bar and selects
  // its active tab again. If the bar is not open, the step is skipped.
  if (auto* bar = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(vsc::kBottomBar)) : nullptr)
    bar->SelectTabByKey(bar->GetActiveTab());
  CommitSettingChange(1);
}

UINT DialogCommandAt(int32_t index) {
  if (index < 1 || index > kDialogCommandLast) return 0;
  return view_service_commands::kDialogCommandTable[index];
}

// 0 and 44 are handled before the lookup, which would give 0 for both. Index 44 sends 39 commands,
// the 40 entries less one; index 41 finds no command and returns false.
bool RunDialogCommand(int32_t index) {
  if (index == 0) {
    ViewNeighbours().CloseAllDialogs();
    return true;
  }
  if (index == kDialogCommandAll) {
    for (int32_t i = 1; i <= kDialogCommandLast; ++i)
      if (vsc::kDialogCommandTable[i] != vsc::kExternalTriggerCommand) vsc::SendCommand(vsc::kDialogCommandTable[i]);
    return true;
  }
  const UINT command = DialogCommandAt(index);
  if (!command) return false;
  vsc::SendCommand(command);
  return true;
}

UINT MapHelpCommand(DWORD data, UINT command, POINT cursor, bool htmlHelp, sHelpPopup* popup) {
  if (!htmlHelp) return kHhDisplayToc;
  switch (command) {
    case kHelpContext: return kHhHelpContext;
    case kHelpIndex: return kHhDisplayToc;
    case kHelpContextPopup:
      // The record is filled for this request alone. With a null `popup` the command is still
      // returned, and ShowHtmlHelp then shows nothing.
      if (popup) *popup = DefaultHelpPopup(data, cursor);
      return kHhTextPopup;
    case kHelpContextMenu: return kHhContextMenu;
    case kHelpFinder: return kHhDisplayTopic;
    case kHelpWmHelp: return kHhWmHelp;
    // An unlisted number passes through unchanged, so 15 stays 15 and is later shown as a context
    // page.
    default: return command;
  }
}

std::string HelpFolderOf(const std::string& helpFile) {
  const std::string extension = vsc::kHelpExtension;
  // A bare ".chm" is refused here too, as it has no name in front of the extension.
  if (helpFile.size() <= extension.size() ||
      !vsc::EqualsNoCase(helpFile.substr(helpFile.size() - extension.size()), extension))
    return {};
  const size_t slash = helpFile.find_last_of("\\/");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  // For "C:\x\Scope.CHM" the size is 14 and start is 5, so 14 - 4 - 5 = 5 characters, "Scope". The
  // length cannot go below zero, because the last slash lies before the extension; "x\.chm" gives
  // zero and an empty name.
  const std::string name = helpFile.substr(start, helpFile.size() - extension.size() - start);
  if (name.empty()) return {};
  return std::string(kHelpPagesFolder) + name + "\\";
}

void ShowHtmlHelp(const std::string& helpFile, UINT hhCommand, DWORD data, const sHelpPopup* popup) {
  const std::string folder = HelpFolderOf(helpFile);
  if (folder.empty()) return;
  switch (hhCommand) {
    case kHhDisplayToc:
    case kHhDisplayTopic:
      OpenHelpFile(folder + vsc::kHelpIndexPage);
      return;
    case kHhHelpContext:
      // The context id is the page's file name: 1200 opens "1200.html" in the help file's folder.
      OpenHelpFile(folder + std::to_string(data) + vsc::kHelpPageExtension);
      return;
    case kHhTextPopup: {
      if (!popup) return;
      ShowHelpPopup(folder, *popup);
      return;
    }
    // The context menu and WM_HELP commands that MapHelpCommand can return end here and show
    // nothing.
    default:
      return;
  }
}

void OpenReleaseNotes() { view_service_commands::OpenMakerPage("web.release_notes"); }
void OpenMakerHomePage() { view_service_commands::OpenMakerPage("web.home"); }

void cViewNeighbours::RecallUndoSetup() { RecallSetup(kUndoDefaultSetupSlot, 0, 0); }
