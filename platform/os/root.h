// The one folder under which the instrument keeps everything it stores: drives, registry hives,
// run-time locks, simulated hardware state and the platform configuration.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// VANTOR_ROOT, else ${XDG_DATA_HOME:-~/.local/share}/vantor. Created on first use.
const std::string& Root();

// Root() + "/" + relative path (relative uses '/').
std::string RootPath(std::string_view relative);

// Forget the cached root and configuration, so that the next call reads VANTOR_ROOT again.
// Tests call this after giving themselves a fresh root.
void ResetRoot();

// Creates every missing folder of a host path (mode 0755, or `mode` for the last one).
bool MakeDirs(const std::string& hostPath, unsigned mode = 0755);

}  // namespace plat
