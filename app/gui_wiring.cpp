#include "app/gui_wiring.h"

#include <memory>

#include "app/app.h"
#include "app/startup.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"

namespace {

class cAppFrameNeighbours final : public cFrameNeighbours {
 public:
  // The application object of the moment: none before it is made or after it is gone.
  bool OnCommand(UINT id) override {
    CScopeApp* app = GetScopeApp();
    return app && app->OnCommand(id);
  }
  void WinHelp(DWORD data, UINT command) override {
    if (CScopeApp* app = GetScopeApp()) app->WinHelp(data, command);
  }
  // The frame's close: every dialog ends while the windows are still up. The emptied manager
  // itself goes once the system threads, which read it, have stopped (~CScopeApp).
  void DeleteDlgMgr() override { EndDlgMgrDialogs(); }
};

class cAppViewNeighbours final : public cViewNeighbours {
 public:
  void RunSystemStartup() override { ::RunSystemStartup(); }
};

}  // namespace

void InstallGuiContracts() {
  InstallFrameNeighbours(std::make_unique<cAppFrameNeighbours>());
  InstallViewNeighbours(std::make_unique<cAppViewNeighbours>());
}
