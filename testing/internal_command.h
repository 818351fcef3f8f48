// A command string of the test, run through the program's internal session as the command
// dialog runs the lines typed into it (remote/gui_execute.h ExecuteInternalCommandCommitted): at
// once on the calling thread (the GUI thread), then committed as a remote session's unit is at its
// hand-over to the GUI thread. Without the commit a Run, or any change that pauses a running
// acquisition, leaves the acquisition held until something else happens to commit.
#pragma once

#include <string>

#include "platform/ui/testkit/ui_testkit.h"
#include "remote/gui_execute.h"

namespace vantor::testing {

// Runs `command` and commits after it; the reply without its line end.
inline std::string RunInternalCommand(const std::string& command) {
  char reply[kInternalCommandSize] = {};
  ExecuteInternalCommandCommitted(command.c_str(), reply);
  ui::testkit::PumpUntilIdle();
  std::string text = reply;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace vantor::testing
