// The vantor executable: hands its arguments to the application object, which runs the
// instrument until its main window closes and then shuts it down.
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/os/cmdline.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int exitCode = 0;
  {
    CScopeApp app(plat::cmdline::ArgumentText(args));
    exitCode = app.Main();
  }  // the application object's destructor shuts the system down
  return exitCode;
}
