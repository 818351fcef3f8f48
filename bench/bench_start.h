// Starting a program for a start-up benchmark: `argv` on a given instrument root, timed from the
// spawn to its running line on standard error, with its resident memory read once it runs (the
// whole and, from the page map's totals, the parts: its own written pages, those it shares and
// those read from files) and its minor page faults over its whole life; it is ended with SIGTERM.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/resident_parts.h"

extern char** environ;

namespace bench_start {

// The line every started program prints once it runs.
constexpr const char* kRunningLine = "is running";
// A start that shows no running line within this time is a failure.
constexpr int kStartTimeoutMs = 60000;

struct sStart {
  double seconds = 0;      // from the spawn to the running line; 0: no running line
  double residentKiB = 0;  // VmRSS once running (and settled)
  double minorFaults = 0;  // of the whole life of the process
  // From /proc/<pid>/smaps_rollup at the same moment (KiB).
  double proportionalKiB = 0;  // Pss: shared pages divided among the processes mapping them
  double privateDirtyKiB = 0;  // written pages of this process alone
  double anonymousKiB = 0;     // pages backed by no file (heaps, stacks, buffers)
  double sharedKiB = 0;        // pages other processes map as well
  sResidentParts parts;        // where the resident pages lie
};

// Adds the named KiB figures of the process's page-map totals to `out`.
inline void ReadPageMapTotals(pid_t pid, sStart* out) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str(), "r");
  if (!f) return;
  char line[256];
  auto take = [&line](const char* key, double* into) {
    const size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) == 0) *into += std::atof(line + n);
  };
  while (std::fgets(line, sizeof line, f)) {
    take("Pss:", &out->proportionalKiB);
    take("Private_Dirty:", &out->privateDirtyKiB);
    take("Anonymous:", &out->anonymousKiB);
    take("Shared_Clean:", &out->sharedKiB);
    take("Shared_Dirty:", &out->sharedKiB);
  }
  std::fclose(f);
}

inline double ResidentKiB(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atof(line + 6);
  std::fclose(f);
  return kib;
}

// Starts `argv` with VANTOR_ROOT=root (and `extra`, "NAME=value", in its environment), waits for
// the running line, leaves it alone for `settle`, reads its resident memory and ends it.
inline sStart StartOnce(const std::vector<std::string>& argv, const std::string& root,
                        const char* extra, std::chrono::milliseconds settle) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VANTOR_ROOT=", 12) != 0) env.emplace_back(*e);
  env.push_back("VANTOR_ROOT=" + root);
  if (extra) env.emplace_back(extra);
  std::vector<char*> envp, args;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);

  sStart out;
  std::string seen;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, kStartTimeoutMs) <= 0) break;
    char buf[512];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(kRunningLine) != std::string::npos) {
      out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
  }
  if (out.seconds > 0) {
    std::this_thread::sleep_for(settle);
    out.residentKiB = ResidentKiB(pid);
    ReadPageMapTotals(pid, &out);
    std::error_code ec;
    out.parts = ReadResidentParts(pid, std::filesystem::canonical(args[0], ec).string());
  } else {
    std::fprintf(stderr, "%s showed no running line:\n%s\n", args[0], seen.c_str());
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ::close(fds[0]);
  out.minorFaults = static_cast<double>(usage.ru_minflt);
  return out;
}

}  // namespace bench_start
