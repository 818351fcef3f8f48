// The vantor executable: puts the simulated scope device on the device seam when platform.conf
// asks for one, shows the screen through the presenter platform.conf chooses, hands its arguments
// to the application object, which runs the instrument until its main window closes and then
// shuts it down.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/presenter_host.h"
#include "core/system_action.h"
#include "platform/os/cmdline.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "sim/registration.h"
#include "sim/scope_device.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string simError;
  const std::shared_ptr<sim::ScopeDevice> simulated = sim::RegisterScopeDevice(simError);
  if (!simError.empty()) std::fprintf(stderr, "vantor: %s\n", simError.c_str());
  int exitCode = 0;
  {
    CScopeApp app(plat::cmdline::ArgumentText(args));
    cPresenterHost::sOptions options;
    options.setting = ui::PresenterSetting();
    options.board = simulated;
    // The main frame is the view's parent; both are read safely from the presenter's thread.
    options.mainWindow = [] { return ui::GetParent(GetSystemActionWindow()); };
    std::string note;
    std::unique_ptr<cPresenterHost> presenter = cPresenterHost::Start(std::move(options), &note);
    if (!note.empty()) std::fprintf(stderr, "vantor: %s\n", note.c_str());
    exitCode = app.Main();
    presenter.reset();  // the desktop window goes before the windows it shows
  }                     // the application object's destructor shuts the system down
  if (simulated) sim::UnregisterScopeDevice();
  return exitCode;
}
