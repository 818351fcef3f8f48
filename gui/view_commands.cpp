/*
 * Routes menu commands to the family tables and supplies the default actions that handlers ask of
 * dialogs, controls and the main window. Running a command and updating its item both look the id
 * up in the same tables, where the first range that holds it wins. When a menu opens, its items
 * are walked by position and their rules applied by id. The default actions on dialogs, controls
 * and the main window do nothing while the object they need is absent.
 */
#include "gui/view_commands.h"

#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/uxtend_menu_host.h"
#include "gui/view_image_commands.h"
#include "platform/os/process.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/settings_bracket.h"

namespace view_commands {

const sViewCommand* FindViewCommand(UINT id) {
  for (std::span<const sViewCommand> table :
       {DialogCommands(), SettingCommands(), MeasurementCommands(), ServiceCommands(), ImageCommands(),
        ProbeCommands(), UxtendCommands()}) {
    for (const sViewCommand& c : table)
      if (id >= c.first && id <= c.last) return &c;
  }
  return nullptr;
}

}  // namespace view_commands

bool RunViewCommand(UINT id) {
  const sViewCommand* c = view_commands::FindViewCommand(id);
  // A row may carry only an update rule, as 32471 does; the command then counts as not run
  // although its item has a state.
  if (!c || !c->run) return false;
  c->run(id);
  return true;
}

bool UpdateViewCommand(UINT id, sCommandState* state) {
  *state = sCommandState{};
  const sViewCommand* c = view_commands::FindViewCommand(id);
  if (!c || !c->update) return false;
  c->update(id, state);
  return true;
}

void UpdateMenuCommands(HMENU menu) {
  const int count = ui::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT id = ui::GetMenuItemID(menu, i);
    // A sub-menu reports kMenuFail and a separator reports 0, so neither has an id to look up.
    if (id == ui::kMenuFail || id == 0) continue;
    sCommandState state;
    // An item without a rule keeps whatever state the menu already gave it; it is not reset to
    // enabled.
    if (!UpdateViewCommand(id, &state)) continue;
    ui::EnableMenuItem(menu, id, MF_BYCOMMAND | (state.enabled ? MF_ENABLED : MF_GRAYED));
    ui::CheckMenuItem(menu, id, MF_BYCOMMAND | (state.checked ? MF_CHECKED : MF_UNCHECKED));
  }
}

// ---- what the commands ask of the view's neighbours, by default

void cViewNeighbours::PressControl(int32_t group, int32_t id) {
  if (sControl* control = FindControl(group, id)) UiSetControl(control);
}

void cViewNeighbours::SelectOnDialog(int32_t dialog, int32_t item) {
  if (CDlgInterface* d = g_pDlgMgr ? g_pDlgMgr->GetDialog(dialog) : nullptr) d->SelectChoice(item);
}

void cViewNeighbours::ActivateDialogPage(int32_t page) {
  if (g_pDlgMgr) g_pDlgMgr->ActivateDialogPage(page);
}

void cViewNeighbours::MinimizeMainWindow() {
  if (const CMainFrame* frame = g_pMainFrame) ui::ShowWindow(frame->GetSafeHwnd(), SW_MINIMIZE);
}

bool cViewNeighbours::StartProgram(const std::vector<std::string>& argv) {
  return plat::Process::Start(argv) != nullptr;
}

int32_t cViewNeighbours::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  return ui::MessageBox(GetScopeViewWindow(), text.c_str(), caption.c_str(), type);
}
