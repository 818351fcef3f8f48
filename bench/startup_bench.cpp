// Start-up of `vantor -noscope`, and of the simulated Velmar instrument (sim.board = velmar,
// sim.model = 21, as scripts/run.sh starts it), to its "running" line, and its resident memory
// once idle (the whole and its parts from the page map), beside the start of a trivial program
// measured in the same run: this benchmark program itself, started again as a child that prints
// the same line and waits. Every start of one benchmark runs on one scratch instrument root, laid
// out by a first start that is not measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "bench/bench_start.h"

namespace {

using bench_start::sStart;

constexpr const char* kIdleChildVariable = "VANTOR_BENCH_IDLE_CHILD";
// How long a started program is left alone before its resident memory is read.
constexpr auto kSettle = std::chrono::milliseconds(300);

std::string SelfPath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

sStart StartOnce(const std::vector<std::string>& argv, const std::string& root, const char* extra) {
  return bench_start::StartOnce(argv, root, extra, kSettle);
}

// The simulated instrument's board, with the LAN servers on ports of the system's choosing.
constexpr const char* kSimulatedVelmarConf =
    "sim.board = velmar\nsim.model = 21\nlan.telnet.port = 0\nlan.socket.port = 0\n";

// Starts `vantor` on `root` and the trivial program in turn, once per iteration.
void MeasureStarts(benchmark::State& state, const std::vector<std::string>& vantor,
                   const cBenchRoot& root) {
  const std::vector<std::string> trivial = {SelfPath()};
  const std::string idle = std::string(kIdleChildVariable) + "=1";
  StartOnce(vantor, root.Path(), nullptr);  // the first start lays out the root
  sStart sum, base;
  sStart most;  // the start with the largest resident memory, whose parts are shown
  for (auto _ : state) {
    const sStart a = StartOnce(vantor, root.Path(), nullptr);
    const sStart b = StartOnce(trivial, root.Path(), idle.c_str());
    if (a.seconds == 0 || b.seconds == 0) {
      state.SkipWithError("a program showed no running line");
      return;
    }
    sum.seconds += a.seconds;
    sum.residentKiB = std::max(sum.residentKiB, a.residentKiB);
    sum.proportionalKiB = std::max(sum.proportionalKiB, a.proportionalKiB);
    sum.privateDirtyKiB = std::max(sum.privateDirtyKiB, a.privateDirtyKiB);
    sum.anonymousKiB = std::max(sum.anonymousKiB, a.anonymousKiB);
    sum.sharedKiB = std::max(sum.sharedKiB, a.sharedKiB);
    if (a.residentKiB >= most.residentKiB) most = a;
    sum.minorFaults += a.minorFaults;
    base.seconds += b.seconds;
    base.residentKiB = std::max(base.residentKiB, b.residentKiB);
    base.minorFaults += b.minorFaults;
    base.parts = b.parts;
    state.SetIterationTime(a.seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["start_ms"] = sum.seconds / n * 1e3;
  state.counters["baseline_start_ms"] = base.seconds / n * 1e3;
  state.counters["start_ratio"] = sum.seconds / base.seconds;
  state.counters["idle_rss_MiB"] = sum.residentKiB / 1024;
  state.counters["baseline_rss_MiB"] = base.residentKiB / 1024;
  state.counters["rss_ratio"] = sum.residentKiB / base.residentKiB;
  // The parts of the resident memory: Pss, this process's own written pages, the pages backed by
  // no file, and the pages shared with other processes (the C++ runtime, the program's code when
  // another instance runs).
  state.counters["idle_pss_MiB"] = sum.proportionalKiB / 1024;
  state.counters["idle_private_dirty_MiB"] = sum.privateDirtyKiB / 1024;
  state.counters["idle_anon_MiB"] = sum.anonymousKiB / 1024;
  state.counters["idle_shared_MiB"] = sum.sharedKiB / 1024;
  // Where the largest resident figure lies (MiB): the program file's code, read-only data and
  // written data, the shared libraries, the main heap, and the other anonymous blocks (thread
  // heaps and stacks, buffers), with the largest of them.
  const bench_start::sResidentParts& p = most.parts;
  state.counters["part_code_MiB"] = p.programCode / 1024;
  state.counters["part_rodata_MiB"] = p.programReadOnly / 1024;
  state.counters["part_data_MiB"] = p.programData / 1024;
  state.counters["part_libs_MiB"] = p.libraries / 1024;
  state.counters["part_heap_MiB"] = p.mainHeap / 1024;
  state.counters["part_anon_MiB"] = p.otherAnonymous / 1024;
  state.counters["part_anon_largest_MiB"] = p.largestOtherAnonymous / 1024;
  state.counters["baseline_libs_MiB"] = base.parts.libraries / 1024;
  state.counters["minor_faults"] = sum.minorFaults / n;
  state.counters["baseline_faults"] = base.minorFaults / n;
}

void BM_StartupNoScope(benchmark::State& state) {
  cBenchRoot root;
  MeasureStarts(state, {VANTOR_BINARY, "-noscope"}, root);
}
BENCHMARK(BM_StartupNoScope)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartupSimulatedVelmar(benchmark::State& state) {
  cBenchRoot root;
  std::ofstream(root.Path() + "/platform.conf") << kSimulatedVelmarConf;
  MeasureStarts(state, {VANTOR_BINARY}, root);
}
BENCHMARK(BM_StartupSimulatedVelmar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
