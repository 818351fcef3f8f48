// The vantor executable: puts the simulated scope device on the device seam when platform.conf
// asks for one, hands its arguments to the application object, which runs the instrument until
// its main window closes and then shuts it down.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/os/cmdline.h"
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
    exitCode = app.Main();
  }  // the application object's destructor shuts the system down
  if (simulated) sim::UnregisterScopeDevice();
  return exitCode;
}
