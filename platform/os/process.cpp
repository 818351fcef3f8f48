/*
 * Starts programs given by Windows names, either as host processes or as built-in functions on a
 * thread of this process. Both forms of Start resolve the name through Lookup and hand over to
 * Launch, which records the new object by id for Find. A detached thread, Reap for a host process,
 * waits for the end and passes the exit code to Finish, which wakes the waiters. The process table
 * has its own lock, pidLock_ guards signalling and collecting a pid, and WaitLock is taken to
 * publish the end.
 */
#include "platform/os/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/cmdline.h"
#include "platform/os/config.h"

extern char** environ;

namespace plat {
namespace {

// Built-in programs get ids above every host process id (the host's limit is 2^22).
constexpr DWORD kFirstBuiltinId = 0x00400001;
// The exit code of a program that ended by an unhandled C++ exception, as on the original.
constexpr DWORD kUnhandledException = 0xE06D7363;

// Holds weak references only: a process is kept alive by its callers' handles and by the thread
// that watches or runs it. Once it has ended and the handles are gone, Find no longer knows it.
struct ProcessTable {
  std::mutex lock;
  std::map<std::string, Process::Builtin> builtins;  // by normalised Windows name
  std::map<DWORD, std::weak_ptr<Process>> started;
  DWORD nextBuiltinId = kFirstBuiltinId;
};

ProcessTable& ProcessT() {
  static ProcessTable* t = new ProcessTable;
  return *t;
}

// Unlike the library table, this keeps the folder and adds no extension; Lookup tries those
// variants itself.
std::string ProcessNormalize(std::string_view name) {
  if (size_t nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
  std::string r;
  for (char c : name) {
    if (c == '/') c = '\\';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    r += c;
  }
  return r;
}

DWORD SpawnError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

void Remember(const std::shared_ptr<Process>& p) {
  ProcessTable& t = ProcessT();
  std::lock_guard g(t.lock);
  // Drops dead entries at each start, which keeps the map from growing. Assigning by id afterwards
  // also replaces an older process whose pid the host has reused.
  for (auto it = t.started.begin(); it != t.started.end();)
    it = it->second.expired() ? t.started.erase(it) : std::next(it);
  t.started[p->Id()] = p;
}

}  // namespace

namespace process {

// Tries names from most to least specific: "C:/Tools/Calc" gives "c:\tools\calc",
// "c:\tools\calc.exe", "calc", "calc.exe". For each one a configured host path wins over a
// built-in, but a built-in under an earlier name wins over a host path under a later one. `out`
// may be null and is written only on success.
bool Lookup(std::string_view windowsName, Mapping* out) {
  const std::string full = ProcessNormalize(windowsName);
  if (full.empty() || full.back() == '\\') return false;
  const std::string base = full.substr(full.find_last_of('\\') + 1);
  std::vector<std::string> candidates = {full};
  if (base.find('.') == std::string::npos) candidates.push_back(full + ".exe");
  if (base != full) {
    candidates.push_back(base);
    if (base.find('.') == std::string::npos) candidates.push_back(base + ".exe");
  }
  for (const auto& c : candidates) {
    // Only absolute host paths: the program map never searches the host's PATH.
    std::string host = config::Get("program." + c);
    if (!host.empty() && host.front() == '/') {
      if (out) *out = Mapping{host, {}};
      return true;
    }
    ProcessTable& t = ProcessT();
    std::lock_guard g(t.lock);
    if (auto it = t.builtins.find(c); it != t.builtins.end()) {
      if (out) *out = Mapping{{}, it->second};
      return true;
    }
  }
  return false;
}

void RegisterBuiltin(std::string_view windowsName, Process::Builtin fn) {
  ProcessTable& t = ProcessT();
  std::lock_guard g(t.lock);
  t.builtins[ProcessNormalize(windowsName)] = std::move(fn);
}

bool UnregisterBuiltin(std::string_view windowsName) {
  ProcessTable& t = ProcessT();
  std::lock_guard g(t.lock);
  return t.builtins.erase(ProcessNormalize(windowsName)) > 0;
}

std::shared_ptr<Process> Find(DWORD id) {
  ProcessTable& t = ProcessT();
  std::lock_guard g(t.lock);
  auto it = t.started.find(id);
  std::shared_ptr<Process> p = it == t.started.end() ? nullptr : it->second.lock();
  if (!p) SetLastError(ERROR_INVALID_PARAMETER);
  return p;
}

bool TerminateById(DWORD id, DWORD exitCode) {
  auto p = Find(id);
  return p && p->Terminate(exitCode);
}

}  // namespace process

std::shared_ptr<Process> Process::Start(std::string_view commandLine) {
  size_t b = commandLine.find_first_not_of(" \t");
  if (b == std::string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string_view text = commandLine.substr(b);
  std::vector<std::string> argv = cmdline::Split(text);
  process::Mapping m;
  if (!argv.empty() && process::Lookup(argv[0], &m)) return Launch(std::move(argv), m.host, m.builtin);
  // An unquoted program path with blanks ("C:\Program Files\...\x.exe -a"): try it at each
  // blank, shortest first, as the original's loader does.
  if (text.front() != '"') {
    for (size_t i = text.find_first_of(" \t"); i != std::string_view::npos;
         i = text.find_first_of(" \t", i + 1)) {
      std::string program(text.substr(0, i));
      // argv[0] was already looked up above, so the same text is not tried twice.
      if (program == argv[0] || !process::Lookup(program, &m)) continue;
      // The "x" takes the program's place, so that Split sees only the remainder as arguments. For
      // C:\Program Files\x.exe -a, cut at the second blank, it is given "x -a"; args[0] is then
      // set to the full path.
      std::vector<std::string> args = cmdline::Split("x" + std::string(text.substr(i)));
      args[0] = program;
      return Launch(std::move(args), m.host, m.builtin);
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

std::shared_ptr<Process> Process::Start(std::vector<std::string> argv) {
  if (argv.empty() || argv[0].empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  process::Mapping m;
  if (!process::Lookup(argv[0], &m)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return Launch(std::move(argv), m.host, m.builtin);
}

// An empty `host` selects the built-in branch. In both branches the object is recorded before its
// thread starts, so the process can be found by id from the outset.
std::shared_ptr<Process> Process::Launch(std::vector<std::string> argv, const std::string& host,
                                         const Builtin& builtin) {
  std::shared_ptr<Process> p(new Process);
  p->argv_ = std::move(argv);
  p->host_ = host;

  if (host.empty()) {
    {
      ProcessTable& t = ProcessT();
      std::lock_guard g(t.lock);
      p->id_ = t.nextBuiltinId++;
    }
    Remember(p);
    try {
      // The lambda owns a reference, so the object outlives callers who drop their handle while
      // the program runs.
      std::thread([p, builtin] {
        p->mainThread_ = CurrentThreadId();
        DWORD code;
        // An exception leaving a detached thread would terminate the whole process, so it is
        // turned into an exit code here.
        try {
          code = builtin(p->argv_, p->stop_);
        } catch (...) {
          code = kUnhandledException;
        }
        p->Finish(code);
      }).detach();
    } catch (...) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    return p;
  }

  // The child closes every inherited descriptor except its standard ones, then execs; the pipe's
  // write end (close-on-exec) goes with the exec, which WaitForInputIdle sees as a hang-up.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Signals this process ignores or blocks (SIGPIPE for its sockets) are the child's to decide.
  for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without these flags posix_spawn would ignore the mask and the default set prepared above.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> cargv;
  // The host program sees its real path as argument 0, while argv_[0] keeps the name the caller
  // gave. The pointers borrow from `host` and argv_, which both outlive the spawn call.
  cargv.push_back(const_cast<char*>(host.c_str()));
  for (size_t i = 1; i < p->argv_.size(); ++i) cargv.push_back(p->argv_[i].data());
  cargv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, host.c_str(), &actions, &attr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipeFds[1]);
  // posix_spawn returns the error number itself, so rc is translated and not errno.
  if (rc != 0) {
    ::close(pipeFds[0]);
    SetLastError(SpawnError(rc));
    return nullptr;
  }
  p->pid_ = pid;
  p->id_ = static_cast<DWORD>(pid);
  p->startedFd_ = pipeFds[0];
  Remember(p);
  try {
    std::thread(Reap, p).detach();
  } catch (...) {
    // Without a watcher the end would never be seen: stop the program again.
    p->Terminate(ERROR_NOT_ENOUGH_MEMORY);
    // The killed child still has to be collected, or it would remain as a zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return p;
}

void Process::Reap(std::shared_ptr<Process> self) {
  // Wait for the end without collecting it first: until the pid is collected (under pidLock_)
  // it cannot be reused, so Terminate never signals a stranger.
  siginfo_t info {};
  // WNOWAIT leaves the ended child uncollected, so this long wait needs no lock and Terminate is
  // not blocked meanwhile.
  while (::waitid(P_PID, static_cast<id_t>(self->pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) break;
  }
  DWORD code = 0;
  {
    // Collecting the pid and setting reaped_ form one step for Terminate, which either signals
    // before it or sees reaped_ and refuses.
    std::lock_guard g(self->pidLock_);
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(self->pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    self->reaped_ = true;
    if (r == self->pid_ && WIFEXITED(status)) {
      code = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (r == self->pid_ && WIFSIGNALED(status)) {
      // A requested kill reports the code given to Terminate; another signal reports 128 plus its
      // number, so a crash by SIGSEGV (11) gives 139. A program that exits by itself before the
      // kill lands keeps its own code.
      code = self->terminated_ && WTERMSIG(status) == SIGKILL ? self->terminateCode_
                                                               : 128u + WTERMSIG(status);
    } else {
      code = self->terminated_ ? self->terminateCode_ : 128u + SIGKILL;  // collected elsewhere
    }
  }
  // Called after pidLock_ is released, so this file never holds it together with WaitLock.
  self->Finish(code);
}

// The first code wins. A terminated built-in arrives here twice, from Terminate and later from its
// own thread, and the second code is dropped.
void Process::Finish(DWORD code) {
  WaitLock lock;
  if (!ended_) {
    ended_ = true;
    exitCode_ = code;
  }
  NotifyWaiters();
}

Process::~Process() {
  if (startedFd_ >= 0) ::close(startedFd_);
}

DWORD Process::ExitCode() const {
  WaitLock lock;
  return exitCode_;
}

bool Process::HasExited() const {
  WaitLock lock;
  return ended_;
}

// The same answer for whichever thread asks; nothing here clears ended_, so an ended process stays
// signalled.
bool Process::IsSignalledFor(uint64_t) const { return ended_; }

// Takes the exec of the new program as the sign that it is up. Nothing is read from the pipe, so
// the hang-up remains visible and later calls return at once. A built-in has no pipe and counts as
// ready.
DWORD Process::WaitForInputIdle(DWORD ms) {
  if (pid_ == 0) return 0;
  struct pollfd pfd {startedFd_, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int timeout = -1;
    if (ms != INFINITE) {
      // Rounding up keeps a remainder such as 0.4 ms from becoming 0 and timing out early. The
      // time left is computed anew after each interrupted poll, and a passed deadline still gets
      // one check with timeout 0.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 0x7FFFFFFF));
    }
    int n = ::poll(&pfd, 1, timeout);
    if (n > 0) return 0;  // hang-up: the write end went with the exec (or the end)
    if (n == 0) return WAIT_TIMEOUT;
    if (errno != EINTR) return WAIT_FAILED;
  }
}

bool Process::Terminate(DWORD exitCode) {
  if (pid_ == 0) {
    if (HasExited()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // A thread cannot be killed like a process, so the built-in is only asked to stop through
    // stop_. Waiters see it ended at once with this code, although its function may still be
    // running.
    stop_ = true;
    Finish(exitCode);
    return true;
  }
  std::lock_guard g(pidLock_);
  if (reaped_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Only the first request sets the code: Terminate(3) followed by Terminate(7) before the end is
  // collected reports 3, though both calls return true.
  if (!terminated_) {
    terminated_ = true;
    terminateCode_ = exitCode;
  }
  ::kill(pid_, SIGKILL);
  return true;
}

}  // namespace plat
