// The vantor executable: puts the simulated scope device on the device seam when platform.conf
// asks for one, starts the device stacks of the drivers that run in this process (the simulated
// instrument's GPIB card under its driver), shows the screen through the presenter platform.conf chooses, hands its arguments
// to the application object, which runs the instrument until its main window closes and then
// shuts it down.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_signals.h"
#include "app/presenter_host.h"
#include "app/selftest_wiring.h"
#include "core/system_action.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/portix/gpib_card.h"
#include "platform/os/cmdline.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "sim/gpib_card.h"
#include "sim/registration.h"
#include "sim/scope_device.h"

int main(int argc, char** argv) {
  // From the first moment: SIGINT or SIGTERM during start-up closes the instrument once its main
  // window exists, in order, rather than ending the process half set up.
  InstallCloseOnSignal();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string simError;
  const std::shared_ptr<sim::ScopeDevice> simulated = sim::RegisterScopeDevice(simError);
  if (!simError.empty()) std::fprintf(stderr, "vantor: %s\n", simError.c_str());
  InstallSimulatedBoardTime(simulated);
  kfw::PnpManager deviceStacks;
  if (simulated) deviceStacks.AddBus(std::make_shared<sim::GpibCardBus>());
  deviceStacks.AddDriver(portix::GpibDriverEntry());
  deviceStacks.StartDevices();
  for (size_t i = 0; i < deviceStacks.NodeCount(); ++i) {
    if (deviceStacks.State(i) != kfw::NodeState::Started) {
      std::fprintf(stderr, "vantor: the %s device %s did not start\n",
                   deviceStacks.DriverName(i).c_str(), deviceStacks.HardwareId(i).c_str());
    }
  }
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
  deviceStacks.RemoveAll();
  InstallSimulatedBoardTime(nullptr);
  if (simulated) sim::UnregisterScopeDevice();
  RemoveCloseOnSignal();
  return exitCode;
}
