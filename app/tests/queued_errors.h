// What the started instrument's error queue holds, oldest first (at most a screenful), read
// through the remote command path on the GUI thread.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "remote/gui_execute.h"

namespace vantor::testing {

inline std::vector<int32_t> QueuedErrors() {
  constexpr int32_t kMostErrors = 20;
  std::vector<int32_t> errors;
  for (int32_t i = 0; i < kMostErrors; ++i) {
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(":SYST:ERR?", reply);
    const int32_t code = std::atoi(reply);
    if (code == 0) break;
    errors.push_back(code);
  }
  return errors;
}

}  // namespace vantor::testing
