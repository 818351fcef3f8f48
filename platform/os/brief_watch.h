// A short look, before a thread blocks, for what another thread is about to do. A blocked thread
// is woken through the scheduler, which on an idle processor (above all one of a virtual machine)
// takes longer than many hand-overs between threads last: watching a moment saves that wake-up.
// The watch is bounded, and kept only where it can pay: a thread confined to one processor would
// only hold off the thread it waits for, so there it looks once.
#pragma once
#include <chrono>
#include <thread>

namespace plat {

// Whether the calling thread may run on more than one processor (its processor mask, looked up
// again at most every kProcessorMaskRecheck).
bool MayRunBesideOthers();
inline constexpr std::chrono::milliseconds kProcessorMaskRecheck{100};

// One pause of a watching loop.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Looks at `ready` until it holds or `limit` has passed on the host's monotonic clock; returns its
// last value. On one processor it looks once.
template <class Ready>
bool WatchBriefly(std::chrono::nanoseconds limit, Ready&& ready) {
  if (ready()) return true;
  if (limit <= std::chrono::nanoseconds::zero() || !MayRunBesideOthers()) return false;
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    CpuRelax();
    if (ready()) return true;
  } while (std::chrono::steady_clock::now() < until);
  return ready();
}

}  // namespace plat
