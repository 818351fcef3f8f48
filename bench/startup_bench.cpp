// Start-up of `vantor -noscope` to its "running" line, and its resident memory once idle, beside
// the start of a trivial program measured in the same run: this benchmark program itself, started
// again as a child that prints the same line and waits. Every start runs on one scratch
// instrument root, laid out by a first start that is not measured.
#include <benchmark/benchmark.h>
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

#include "bench/bench_root.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRunningLine = "is running";
constexpr const char* kIdleChildVariable = "VANTOR_BENCH_IDLE_CHILD";
// How long a started program is left alone before its resident memory is read.
constexpr auto kSettle = std::chrono::milliseconds(300);
// A start that shows no running line within this time is a failure.
constexpr int kStartTimeoutMs = 20000;

std::string SelfPath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

struct sStart {
  double seconds = 0;      // from the spawn to the running line
  double residentKiB = 0;  // VmRSS once settled
  double minorFaults = 0;  // of the whole life of the process
};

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

// Starts `argv` with VANTOR_ROOT=root (and `extra` in its environment), waits for the running
// line on its standard error, lets it settle, reads its resident memory and ends it with SIGTERM.
sStart StartOnce(const std::vector<std::string>& argv, const std::string& root, const char* extra) {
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
  const auto t0 = Clock::now();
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
      out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      break;
    }
  }
  if (out.seconds > 0) {
    std::this_thread::sleep_for(kSettle);
    out.residentKiB = ResidentKiB(pid);
  } else {
    std::fprintf(stderr, "startup_bench: %s showed no running line:\n%s\n", args[0], seen.c_str());
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ::close(fds[0]);
  out.minorFaults = static_cast<double>(usage.ru_minflt);
  return out;
}

void BM_StartupNoScope(benchmark::State& state) {
  cBenchRoot root;
  const std::vector<std::string> vantor = {VANTOR_BINARY, "-noscope"};
  const std::vector<std::string> trivial = {SelfPath()};
  const std::string idle = std::string(kIdleChildVariable) + "=1";
  StartOnce(vantor, root.Path(), nullptr);  // the first start lays out the root
  sStart sum, base;
  for (auto _ : state) {
    const sStart a = StartOnce(vantor, root.Path(), nullptr);
    const sStart b = StartOnce(trivial, root.Path(), idle.c_str());
    if (a.seconds == 0 || b.seconds == 0) {
      state.SkipWithError("a program showed no running line");
      return;
    }
    sum.seconds += a.seconds;
    sum.residentKiB = std::max(sum.residentKiB, a.residentKiB);
    sum.minorFaults += a.minorFaults;
    base.seconds += b.seconds;
    base.residentKiB = std::max(base.residentKiB, b.residentKiB);
    base.minorFaults += b.minorFaults;
    state.SetIterationTime(a.seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["start_ms"] = sum.seconds / n * 1e3;
  state.counters["baseline_start_ms"] = base.seconds / n * 1e3;
  state.counters["start_ratio"] = sum.seconds / base.seconds;
  state.counters["idle_rss_MiB"] = sum.residentKiB / 1024;
  state.counters["baseline_rss_MiB"] = base.residentKiB / 1024;
  state.counters["rss_ratio"] = sum.residentKiB / base.residentKiB;
  state.counters["minor_faults"] = sum.minorFaults / n;
  state.counters["baseline_faults"] = base.minorFaults / n;
}
BENCHMARK(BM_StartupNoScope)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The trivial program: the running line, then nothing until SIGTERM.
[[noreturn]] void IdleChild() {
  std::fprintf(stderr, "Trivial program is running.\n");
  std::fflush(stderr);
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kIdleChildVariable)) IdleChild();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
