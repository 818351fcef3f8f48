#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/os/sync.h"

namespace plat::clock {
namespace {

constexpr uint64_t kNsPerMs = 1'000'000;

// The virtual clock's state changes only under the wait lock (so that a waiter's check of its
// deadline and its block are atomic with respect to Advance); reads may come from anywhere.
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNs{0};
// Wall-clock nanoseconds since 1970 minus the virtual monotonic nanoseconds.
std::atomic<int64_t> g_virtualWallOffsetNs{0};

uint64_t HostNs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

int64_t WallToNs(WallTime wall) {
  return wall.seconds * 1'000'000'000ll + static_cast<int64_t>(wall.milliseconds % 1000) * 1'000'000ll;
}

}  // namespace

uint64_t NowNs() {
  if (g_virtual.load(std::memory_order_acquire)) return g_virtualNs.load(std::memory_order_acquire);
  return HostNs(CLOCK_MONOTONIC);
}

uint64_t Now() { return NowNs() / kNsPerMs; }

uint64_t DeadlineAfter(DWORD ms) {
  if (ms == INFINITE) return kNoDeadline;
  return Now() + ms;
}

WallTime WallNow() {
  int64_t ns;
  if (g_virtual.load(std::memory_order_acquire)) {
    ns = static_cast<int64_t>(g_virtualNs.load(std::memory_order_acquire)) +
         g_virtualWallOffsetNs.load(std::memory_order_acquire);
  } else {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    ns = static_cast<int64_t>(ts.tv_sec) * 1'000'000'000ll + ts.tv_nsec;
  }
  // Floor division, so that times before 1970 keep milliseconds in 0..999.
  int64_t seconds = ns / 1'000'000'000ll;
  int64_t rest = ns % 1'000'000'000ll;
  if (rest < 0) {
    rest += 1'000'000'000ll;
    --seconds;
  }
  return WallTime{seconds, static_cast<uint32_t>(rest / 1'000'000ll)};
}

bool IsVirtual() { return g_virtual.load(std::memory_order_acquire); }

VirtualClock::VirtualClock(uint64_t startMs, WallTime wall) {
  WaitLock lock;
  if (g_virtual.load()) {
    std::fprintf(stderr, "plat::clock::VirtualClock: a virtual clock is already installed\n");
    std::abort();
  }
  g_virtualNs.store(startMs * kNsPerMs);
  g_virtualWallOffsetNs.store(WallToNs(wall) - static_cast<int64_t>(startMs * kNsPerMs));
  g_virtual.store(true, std::memory_order_release);
  Waitable::NotifyWaiters();
}

VirtualClock::~VirtualClock() {
  WaitLock lock;
  g_virtual.store(false, std::memory_order_release);
  Waitable::NotifyWaiters();
}

void VirtualClock::Advance(uint64_t ms) { AdvanceNs(ms * kNsPerMs); }

void VirtualClock::AdvanceNs(uint64_t ns) {
  WaitLock lock;
  g_virtualNs.fetch_add(ns, std::memory_order_acq_rel);
  Waitable::NotifyWaiters();
}

void VirtualClock::SetWallTime(WallTime wall) {
  WaitLock lock;
  g_virtualWallOffsetNs.store(WallToNs(wall) - static_cast<int64_t>(g_virtualNs.load()));
}

bool VirtualClock::AwaitBlocked(size_t count, uint32_t realTimeoutMs) {
  return detail::AwaitBlocked(count, realTimeoutMs);
}

}  // namespace plat::clock

namespace plat {

DWORD GetTickCount() { return static_cast<DWORD>(clock::Now()); }
ULONGLONG GetTickCount64() { return clock::Now(); }

BOOL QueryPerformanceCounter(LONGLONG* count) {
  if (!count) return FALSE;
  *count = static_cast<LONGLONG>(clock::NowNs());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LONGLONG* frequency) {
  if (!frequency) return FALSE;
  *frequency = 1'000'000'000;
  return TRUE;
}

void Sleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  if (!clock::IsVirtual() && ms != INFINITE) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  // On the virtual clock (and forever) the sleeper blocks like any wait, so Advance ends it.
  WaitLock lock;
  WaitUntil(lock, [] { return false; }, clock::DeadlineAfter(ms));
}

}  // namespace plat
