// Registry hives of 1,000 and 10,000 keys, written (one change makes the whole hive go to disk)
// and filled (BM_RegistryFill: many changes, with and without the commit window), and read (a hive replaced by another program is parsed again), beside a plain write (open,
// write, sync, close) and a plain read of the same bytes measured in the same run. The per-key
// cost of the hive should follow the plain file's: both linear in the size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/registry.h"
#include "platform/os/root.h"
#include "bench/bench_root.h"

namespace {

using Clock = std::chrono::steady_clock;
using plat::reg::Hive;
using plat::reg::Key;

std::string ReadWhole(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

void WriteSynced(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0)
    std::abort();
  ::close(fd);
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Keys "SOFTWARE\Bench\Gnn\Knnnnn", 100 to a group, each with a dword and a string value.
void FillHive(int keys) {
  for (int k = 0; k < keys; ++k) {
    char path[64];
    std::snprintf(path, sizeof path, "SOFTWARE\\Bench\\G%03d\\K%05d", k / 100, k);
    Key key;
    if (Key::Create(Hive::CurrentUser, path, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS ||
        key.SetDword("Count", static_cast<DWORD>(k)) != ERROR_SUCCESS ||
        key.SetString("Name", "a value of some length") != ERROR_SUCCESS)
      std::abort();
  }
}

void BM_RegistryHive(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  cBenchRoot root(cBenchRoot::kBecomeRoot);
  FillHive(keys);
  const std::string hive = plat::reg::HiveFilePath(Hive::CurrentUser);
  const std::string plain = root.Path() + "/plain.bin";
  const std::string other = hive + ".other";
  Key probe;
  if (Key::Open(Hive::CurrentUser, "SOFTWARE\\Bench", KEY_ALL_ACCESS, &probe) != ERROR_SUCCESS)
    std::abort();
  double write = 0, read = 0, plainWrite = 0, plainRead = 0;
  DWORD toggle = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    if (probe.SetDword("Toggle", ++toggle) != ERROR_SUCCESS) std::abort();
    write += Seconds(t);
    const std::string bytes = ReadWhole(hive);

    // Another program's copy renamed over the hive: the next use parses it again.
    WriteSynced(other, bytes);
    std::filesystem::rename(other, hive);
    t = Clock::now();
    DWORD subKeys = 0;
    if (probe.QueryInfo(&subKeys, nullptr) != ERROR_SUCCESS) std::abort();
    read += Seconds(t);

    t = Clock::now();
    WriteSynced(plain, bytes);
    plainWrite += Seconds(t);
    t = Clock::now();
    benchmark::DoNotOptimize(ReadWhole(plain));
    plainRead += Seconds(t);
    state.counters["hive_bytes"] = static_cast<double>(bytes.size());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["write_us_per_key"] = write / n / keys * 1e6;
  state.counters["read_us_per_key"] = read / n / keys * 1e6;
  state.counters["plain_write_us_per_key"] = plainWrite / n / keys * 1e6;
  state.counters["plain_read_us_per_key"] = plainRead / n / keys * 1e6;
  state.counters["write_ratio"] = write / plainWrite;
  state.counters["read_ratio"] = read / plainRead;
}
BENCHMARK(BM_RegistryHive)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

std::atomic<int> g_hiveWrites{0};
void CountHiveWrite() { ++g_hiveWrites; }

// Filling a hive: keys made one by one with their two values (three changes each), then one
// flush, beside one plain synced write of the bytes the hive ends up with. The second argument is
// the commit window in milliseconds: 0 writes the hive at every change (the registry without a
// window), 100 is the instrument's window. Counters: the seconds of both, their ratio, the hive
// writes and the bytes they wrote.
void BM_RegistryFill(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  plat::reg::SetCommitWindow(std::chrono::milliseconds(state.range(1)));
  plat::reg::SetCommitHookForTest(CountHiveWrite);
  double fill = 0, plain = 0, written = 0;
  int writes = 0;
  for (auto _ : state) {
    cBenchRoot root(cBenchRoot::kBecomeRoot);
    const std::string hive = plat::reg::HiveFilePath(Hive::CurrentUser);
    g_hiveWrites = 0;
    auto t = Clock::now();
    FillHive(keys);
    if (plat::reg::FlushAll() != ERROR_SUCCESS) std::abort();
    fill += Seconds(t);
    writes += g_hiveWrites.load();
    const std::string bytes = ReadWhole(hive);
    // Each write replaced the whole hive; it grew evenly from nothing to its final size.
    written += g_hiveWrites.load() * static_cast<double>(bytes.size()) / 2;
    t = Clock::now();
    WriteSynced(root.Path() + "/plain.bin", bytes);
    plain += Seconds(t);
  }
  plat::reg::SetCommitHookForTest(nullptr);
  plat::reg::SetCommitWindow(std::chrono::milliseconds{0});
  const double n = static_cast<double>(state.iterations());
  state.counters["fill_s"] = fill / n;
  state.counters["plain_write_s"] = plain / n;
  state.counters["fill_ratio"] = fill / plain;
  state.counters["hive_writes"] = writes / n;
  state.counters["approx_bytes_written"] = written / n;
}
BENCHMARK(BM_RegistryFill)
    ->Args({1000, 0})
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
