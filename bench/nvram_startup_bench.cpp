// Start-up of `vantor -noscope` to its "running" line with a 1 GB sparse NVRAM file
// (sim/display_nvram.bin) beside the same start with the normal file, measured in the same run,
// and the resident memory of each once running. Only the layout's bytes of the NVRAM file are
// read, so the two should match.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_root.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRunningLine = "is running";
constexpr int kStartTimeoutMs = 60000;
constexpr off_t kLargeNvram = off_t{1} << 30;

double ResidentKiB(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atof(line + 6);
  std::fclose(f);
  return kib;
}

struct sStart {
  double seconds = 0;
  double residentKiB = 0;
};

// Starts vantor -noscope on `root`, waits for its running line, reads its resident memory and
// ends it with SIGTERM.
sStart StartOnce(const std::string& root) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VANTOR_ROOT=", 12) != 0) env.emplace_back(*e);
  env.push_back("VANTOR_ROOT=" + root);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string binary = VANTOR_BINARY, option = "-noscope";
  char* args[] = {binary.data(), option.data(), nullptr};

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, args[0], &actions, nullptr, args, envp.data()) != 0) std::abort();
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
      out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      out.residentKiB = ResidentKiB(pid);
      break;
    }
  }
  if (out.seconds == 0)
    std::fprintf(stderr, "nvram_startup_bench: no running line:\n%s\n", seen.c_str());
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  return out;
}

// The NVRAM file made 1 GB long without using disk (the stored bytes stay at its start).
void MakeLarge(const std::string& path) {
  if (::truncate(path.c_str(), kLargeNvram) != 0) std::abort();
}

void BM_StartupWithLargeNvram(benchmark::State& state) {
  cBenchRoot normal, large;
  StartOnce(normal.Path());
  StartOnce(large.Path());
  double seconds = 0, baseSeconds = 0, rss = 0, baseRss = 0;
  for (auto _ : state) {
    MakeLarge(large.Path() + "/sim/display_nvram.bin");  // each start stores the NVRAM back at its own length
    const sStart a = StartOnce(large.Path());
    const sStart b = StartOnce(normal.Path());
    if (a.seconds == 0 || b.seconds == 0) {
      state.SkipWithError("vantor showed no running line");
      return;
    }
    seconds += a.seconds;
    baseSeconds += b.seconds;
    rss = std::max(rss, a.residentKiB);
    baseRss = std::max(baseRss, b.residentKiB);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["start_ms"] = seconds / n * 1e3;
  state.counters["baseline_start_ms"] = baseSeconds / n * 1e3;
  state.counters["start_ratio"] = seconds / baseSeconds;
  state.counters["rss_MiB"] = rss / 1024;
  state.counters["baseline_rss_MiB"] = baseRss / 1024;
  state.counters["rss_ratio"] = rss / baseRss;
}
BENCHMARK(BM_StartupWithLargeNvram)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
