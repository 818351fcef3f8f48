// A command string of the test, run through the program's internal session as the screen's own
// actions run theirs: the session runs it at once on the calling thread (the GUI thread) and
// commits nothing, and the action around it commits what the command left pending (the
// acquisition it paused, the controls it set). A remote session's unit gets that commit from its
// hand-over to the GUI thread. Without it a Run, or any change that pauses a running
// acquisition, leaves the acquisition held until something else happens to commit.
#pragma once

#include <string>

#include "platform/ui/testkit/ui_testkit.h"
#include "remote/gui_execute.h"
#include "settings/settings_bracket.h"

namespace vantor::testing {

// Runs `command` and commits after it; the reply without its line end.
inline std::string RunInternalCommand(const std::string& command) {
  char reply[kInternalCommandSize] = {};
  const sSettingsMark before = MarkSettings();
  ExecuteInternalCommand(command.c_str(), reply);
  if (CommitPendingSince(before)) CommitSettingChange(0);
  ui::testkit::PumpUntilIdle();
  std::string text = reply;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace vantor::testing
