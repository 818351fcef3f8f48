/*
 * Keeps one deadline per thread and lets a wait watch a queue's change count until that deadline.
 */
#include "platform/ui/queue_watch.h"

#include "platform/os/brief_watch.h"

namespace ui {

namespace {

using Clock = std::chrono::steady_clock;
// The end of the calling thread's watch (the clock's epoch: none).
thread_local Clock::time_point t_watchUntil{};

}  // namespace

void WatchQueueBriefly(std::chrono::nanoseconds limit) {
  t_watchUntil = limit > std::chrono::nanoseconds::zero() ? Clock::now() + limit
                                                           : Clock::time_point{};
}

namespace detail {

bool QueueWatchArmed() {
  if (t_watchUntil == Clock::time_point{}) return false;
  if (Clock::now() < t_watchUntil) return true;
  // Clearing a passed deadline spares later calls the clock reading.
  t_watchUntil = {};
  return false;
}

bool WatchQueueChanges(const std::atomic<uint64_t>& changes, uint64_t seen) {
  if (!QueueWatchArmed()) return false;
  const auto changed = [&] { return changes.load(std::memory_order_acquire) != seen; };
  // A false result drops the deadline, so the thread's next wait does not watch again.
  if (!plat::WatchBriefly(t_watchUntil - Clock::now(), changed)) t_watchUntil = {};
  // Says that a watch was made, not that a change was seen.
  return true;
}

}  // namespace detail
}  // namespace ui
