/*
 * Connects the user menu extension to the main window, its menus and the dialog manager.
 * MakeUxtendMenuHost hands its caller an owned cUxtendNeighbours that finds menus, reads item
 * texts, raises program windows and asks before a run. In the other direction, UxtendCommands
 * gives the view a command range whose handler passes the chosen id to g_UxtendMgr.
 */
#include "gui/uxtend_menu_host.h"

#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/menu_edit.h"
#include "gui/scope_menu.h"
#include "gui/scope_view.h"
#include "gui/small_setting_dlgs.h"
#include "platform/os/process.h"
#include "platform/ui/menu.h"
#include "platform/ui/program_windows.h"
#include "services/uxtend_mgr.h"

namespace uxtend_menu_host {

constexpr UINT kStartButton = 1;

class cUxtendMenuHost : public cUxtendNeighbours {
 public:
  HMENU MenuTree(const std::string& name) override {
    const CMainFrame* frame = g_pMainFrame;
    const CScopeMenu* menu = frame ? frame->GetMenuByName(name.c_str()) : nullptr;
    return menu ? menu->GetSafeHmenu() : HMENU();
  }
  std::string ItemText(HMENU menu, int position) override {
    // An owner-drawn item may hold no string for the system to return, so an empty result is
    // looked up again through CScopeMenu.
    std::string text = ui::GetMenuStringText(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return text.empty() ? CScopeMenu::OwnerDrawnText(menu, position) : text;
  }
  void TidySeparators(HMENU menu) override { RemoveExtraSeparators(menu); }
  // A program of the host has windows on the desktop: the desktop window's presenter brings
  // them to the front. A built-in program shows no window of its own.
  void RaiseProgramWindows(plat::Process& program) override {
    if (!program.HostProgram().empty() && !program.HasExited())
      ui::RequestRaiseProcessWindows(static_cast<uint32_t>(program.Id()));
  }
  bool ConfirmRun(const std::string& caption) override {
    auto* dialog = g_pDlgMgr ? dynamic_cast<CRunOptionsDlg*>(g_pDlgMgr->GetDialog(kRunOptionsDialogId))
                             : nullptr;
    if (!dialog) return false;
    // The caption has to be set before OpenDialog, which is modal. Any result but kStartButton
    // counts as a refusal, as does a missing manager or dialog above.
    dialog->SetRunOptionsCaption(caption);
    return ViewNeighbours().OpenDialog(kRunOptionsDialogId, cDlgMgr::kModal) == kStartButton;
  }
};

void RunUxtendCommand(UINT id) { g_UxtendMgr.RunCommand(static_cast<int32_t>(id)); }

// The range ends one below kUxtendNoCommand, so that id is not run as an entry.
constexpr sViewCommand kUxtendViewCommands[] = {
    {kUxtendFirstCommand, kUxtendNoCommand - 1, RunUxtendCommand, nullptr},
};

}  // namespace uxtend_menu_host

std::unique_ptr<cUxtendNeighbours> MakeUxtendMenuHost() {
  return std::make_unique<uxtend_menu_host::cUxtendMenuHost>();
}

std::span<const sViewCommand> UxtendCommands() { return uxtend_menu_host::kUxtendViewCommands; }
