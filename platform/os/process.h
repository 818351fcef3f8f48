// Programs the instrument starts (helpers, tools, the program of a menu entry, an editor) run
// through a program map, never through a shell: a Windows program name or path is looked up,
// without regard to case, by its full path and then by its file name (".exe" added when the name
// has no extension), in
//   - platform.conf: "program.<windows name> = <absolute host path>", e.g.
//     "program.notepad.exe = /usr/bin/true" or "program.C:\scope\util\fleetrun.exe = ...";
//   - built-in programs registered in code, which run on a thread of this process.
// A name in neither is a missing file (ERROR_FILE_NOT_FOUND). A host program gets the Windows
// arguments as its argument list, exactly, and the instrument's environment.
//
// A Process is waitable (signalled when the program has ended). Its exit code is STILL_ACTIVE
// (259) while it runs. Only processes started here can be terminated, by their id.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/sync.h"
#include "platform/os/wintypes.h"

namespace plat {

class Process final : public Waitable {
 public:
  // A built-in program: gets the argument list (program name first) and a flag that Terminate
  // sets; returns its exit code. It runs on its own thread.
  using Builtin =
      std::function<DWORD(const std::vector<std::string>& argv, const std::atomic<bool>& stop)>;

  // CreateProcess with a command text: the program is the first argument by the system's
  // splitting rules; an unquoted program path with blanks is tried at each blank, shortest
  // first, as the original does. Null on failure with the last error: ERROR_FILE_NOT_FOUND (not
  // in the program map, or the host file is missing), ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT,
  // ERROR_INVALID_PARAMETER (empty command), ERROR_NOT_ENOUGH_MEMORY.
  static std::shared_ptr<Process> Start(std::string_view commandLine);
  // The same with the arguments given one by one (program name first).
  static std::shared_ptr<Process> Start(std::vector<std::string> argv);

  // The process id: the host's for a host program; one above any host id for a built-in.
  DWORD Id() const { return id_; }
  // STILL_ACTIVE while running; then the program's exit status, the code given to Terminate,
  // or 128 + the signal number for a host program ended by a signal.
  DWORD ExitCode() const;
  bool HasExited() const;
  // Returns 0 once the program has started running its own code (a host program has replaced
  // the starter, i.e. exec'd; a built-in at once); WAIT_TIMEOUT when that did not happen within
  // `ms`. Never longer than `ms`.
  DWORD WaitForInputIdle(DWORD ms);
  // Ends the program (a host program by SIGKILL; a built-in is told to stop and counts as ended
  // at once) with `exitCode`. False with ERROR_ACCESS_DENIED when it has already ended.
  bool Terminate(DWORD exitCode);

  // The thread a built-in program runs on (a CurrentThreadId(), the one thread messages to the
  // program go to) once it has started; 0 before that and for a host program.
  uint64_t MainThreadId() const { return mainThread_.load(); }
  // The arguments as started (Windows names) and the host program ("" for a built-in).
  const std::vector<std::string>& Argv() const { return argv_; }
  const std::string& HostProgram() const { return host_; }

  bool IsSignalledFor(uint64_t thread) const override;
  ~Process() override;

 private:
  Process() = default;
  void Finish(DWORD code);  // records the end and wakes waiters
  static std::shared_ptr<Process> Launch(std::vector<std::string> argv, const std::string& host,
                                         const Builtin& builtin);
  static void Reap(std::shared_ptr<Process> self);

  DWORD id_ = 0;
  std::vector<std::string> argv_;
  std::string host_;
  int pid_ = 0;         // host pid, 0 for a built-in
  int startedFd_ = -1;  // read end of the close-on-exec pipe: hang-up = the program exec'd

  std::mutex pidLock_;  // orders Terminate against the reaping of the pid
  bool reaped_ = false;
  bool terminated_ = false;
  DWORD terminateCode_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> mainThread_{0};

  bool ended_ = false;  // under the wait lock
  DWORD exitCode_ = STILL_ACTIVE;
};

namespace process {

// What a Windows program name maps to; false when nothing.
struct Mapping {
  std::string host;  // absolute host path, or
  Process::Builtin builtin;
};
bool Lookup(std::string_view windowsName, Mapping* out);

// Adds (or replaces) a built-in program under a Windows name: a file name ("cmd.exe") or a full
// path ("C:\scope\util\fleetrun.exe"), matched as in Lookup.
void RegisterBuiltin(std::string_view windowsName, Process::Builtin fn);
bool UnregisterBuiltin(std::string_view windowsName);

// OpenProcess for the programs started here: null (ERROR_INVALID_PARAMETER) for any other id.
std::shared_ptr<Process> Find(DWORD id);
// TerminateProcess by id, only for programs started here (ERROR_INVALID_PARAMETER otherwise).
bool TerminateById(DWORD id, DWORD exitCode);

}  // namespace process
}  // namespace plat
