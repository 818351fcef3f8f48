/*
 * Compiles a German locale with the host's localedef, then points LOCPATH at its folder before
 * setlocale, which looks the name up there.
 */
#include "testing/comma_locale.h"

#include <clocale>
#include <cstdlib>

namespace vantor::testing {

bool EnterCommaLocale(const std::string& dir) {
  const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  ::setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

void LeaveCommaLocale() {
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}

}  // namespace vantor::testing
