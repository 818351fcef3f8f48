// Fuzz target over the whole instrument command set: random headers of the command table with
// random parameters, run with the settings in-process (layout in fuzz/cmd_fuzz_input.h).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/cmd_fuzz_input.h"
#include "platform/os/config.h"
#include "remote/commands/command_set_install.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "settings/tests/control_test_kit.h"

namespace {

// The instrument as the command tests have it: the control database built, the remote
// interface up (its LAN servers on ports of their own choosing), files under a root of its own.
bool Start() {
  static std::string root = "/tmp/vantor-cmd-fuzz-" + std::to_string(getpid());
  setenv("VANTOR_ROOT", root.c_str(), 1);
  plat::config::Set("lan.bind", "127.0.0.1");
  plat::config::Set("lan.telnet.port", "0");
  plat::config::Set("lan.socket.port", "0");
  settings_test::StartDatabase();
  RegisterLanDriverLibrary();
  InstallInstrumentCommandSet();
  InitRemoteStatusModel();
  return InitRemoteInterface() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (started) cmd_fuzz::RunOne(data, size);
  return 0;
}
