// The layer's clock: the millisecond tick count, the performance counter, Sleep and the host's
// wall-clock time, all read through one seam.
//
// By default the seam reads the host's monotonic and real-time clocks. A test installs a
// VirtualClock instead: time then stands still until the test advances it, and every time-out in
// the layer (waits, Sleep, window timers) is measured on that clock, so tests never sleep and a
// time-out happens exactly when the test says so.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/os/wintypes.h"

namespace plat::clock {

// Milliseconds of the layer's monotonic clock (never goes back, never wraps).
uint64_t Now();
// The same clock in nanoseconds.
uint64_t NowNs();

// A deadline on Now()'s scale that never comes.
constexpr uint64_t kNoDeadline = UINT64_MAX;
// Now() + ms, or kNoDeadline for INFINITE.
uint64_t DeadlineAfter(DWORD ms);

// The host's wall-clock time (seconds since 1970-01-01 UTC plus milliseconds). The instrument's
// own date and time is derived from this; setting it never touches the host clock.
struct WallTime {
  int64_t seconds = 0;
  uint32_t milliseconds = 0;
};
WallTime WallNow();

// True while a VirtualClock is installed.
bool IsVirtual();

// Replaces the layer's clock for its lifetime (tests). Install it before starting threads that
// wait, and keep it until they are done; only one may be installed at a time.
class VirtualClock {
 public:
  // Not zero by default: the tick count of a machine that has been up for a while.
  static constexpr uint64_t kDefaultStartMs = 1'000'000;
  // 2004-01-01 00:00:00 UTC.
  static constexpr int64_t kDefaultWallSeconds = 1'072'915'200;

  explicit VirtualClock(uint64_t startMs = kDefaultStartMs,
                        WallTime wall = WallTime{kDefaultWallSeconds, 0});
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  // Moves time forward and wakes every wait whose deadline has now passed.
  void Advance(uint64_t ms);
  void AdvanceNs(uint64_t ns);
  // Sets the wall-clock time seen from now on (the monotonic clock is not affected).
  void SetWallTime(WallTime wall);

  // Blocks (in real time, at most `realTimeoutMs`) until at least `count` threads are blocked in
  // the layer's waits (WaitFor*, Sleep, WaitUntil, a suspended thread) and have re-checked after
  // the latest change (Advance, Set, Release ...). A test calls it before Advance so that the
  // waits it means to time out have started, and after it to know that they have seen the new
  // time and are still waiting. False when that never happened.
  static bool AwaitBlocked(size_t count, uint32_t realTimeoutMs = 10'000);
};

}  // namespace plat::clock

namespace plat {

// GetTickCount: milliseconds of the layer's clock in 32 bits; wraps after about 49.7 days, so
// callers compare differences, never absolute values.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// The performance counter counts nanoseconds of the layer's clock; its frequency is 1e9.
BOOL QueryPerformanceCounter(LONGLONG* count);
BOOL QueryPerformanceFrequency(LONGLONG* frequency);
// Sleep(0) gives up the rest of the time slice; INFINITE never returns.
void Sleep(DWORD ms);

}  // namespace plat
