// Running the user's menu entries: the program of an entry starts through the program map with
// an argument list (never through a shell), once its run rules allow it.
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "platform/os/cmdline.h"
#include "platform/os/process.h"
#include "services/uxtend_mgr.h"
#include "services/uxtend_neighbours.h"

namespace uxtend_launch {

constexpr int32_t kCannotExecuteMessage = 147;
constexpr DWORD kIdleWaitMs = 1000;
constexpr const char* kUnnamedEntry = "Menu";

std::string TrimBlanks(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool IsRunning(const sUxtendMenuEntry& entry) {
  return entry.process && entry.process->ExitCode() == STILL_ACTIVE;
}

}  // namespace uxtend_launch

std::string UxtendEntryName(const sUxtendMenuEntry& entry) {
  const size_t cut = entry.restOfPath.rfind('\\');
  if (cut == std::string::npos) return uxtend_launch::kUnnamedEntry;
  std::string name = entry.restOfPath.substr(cut + 1);
  std::erase(name, '&');
  return name;
}

bool LaunchUxtendProgram(sUxtendMenuEntry& entry) {
  using namespace uxtend_launch;
  std::string program = TrimBlanks(entry.program);
  if (program.find_first_of(" \t") != std::string::npos && program.front() != '"')
    program = "\"" + program + "\"";
  // The program and its arguments as one command text, split by the system's rules into the
  // list the program gets: its quotes group words as they would on the instrument.
  std::vector<std::string> argv = plat::cmdline::Split(program + " " + entry.arguments);
  std::shared_ptr<plat::Process> started = argv.empty() ? nullptr : plat::Process::Start(std::move(argv));
  if (!started) {
    ShowUserMessage(kCannotExecuteMessage);
    return false;
  }
  entry.process = std::move(started);
  return true;
}

bool RunUxtendEntry(sUxtendMenuEntry& entry) {
  using namespace uxtend_launch;
  if (entry.submenuOnly) return false;
  cUxtendNeighbours& n = UxtendNeighbours();
  if (!(entry.flags & kUxtendAllowMultipleRunning) && IsRunning(entry)) {
    if (entry.process->WaitForInputIdle(kIdleWaitMs) == 0) n.RaiseProgramWindows(*entry.process);
    return false;
  }
  if ((entry.flags & kUxtendShowRunOptions) && !n.ConfirmRun(UxtendEntryName(entry))) return false;
  return LaunchUxtendProgram(entry);
}

bool cUxtendMgr::RunCommand(int32_t command, bool* started) {
  const int32_t index = IndexOfCommand(command);
  if (index < 0) return false;
  const bool result = RunUxtendEntry(entries_[static_cast<size_t>(index)]);
  if (started) *started = result;
  return true;
}

int32_t cUxtendMgr::IndexOfCommand(int32_t command) const {
  if (!isLoaded_ || command < kUxtendFirstCommand || command >= kUxtendNoCommand) return -1;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].command == command) return static_cast<int32_t>(i);
  return -1;
}

int32_t cUxtendMgr::CommandOfIndex(int32_t index) const {
  if (!isLoaded_ || index < 0 || index >= static_cast<int32_t>(entries_.size())) return kUxtendNoCommand;
  return entries_[static_cast<size_t>(index)].command;
}
