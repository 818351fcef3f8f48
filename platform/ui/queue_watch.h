// A thread that expects its next message within moments (the next request of a client that
// sends one after another) can ask its waits for a message to watch its queue for a bounded time
// before they sleep: the message then finds the thread awake, and neither the poster wakes it
// nor the thread pays for leaving a sleeping processor. The watch ends with the first change of
// the queue or at its limit; a thread confined to one processor does not watch
// (plat::WatchBriefly).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace ui {

// The calling thread's waits for a message (GetMessage, a modal loop's wait) watch its queue
// until `limit` from now before they sleep. A later call replaces the limit; zero ends the watch.
void WatchQueueBriefly(std::chrono::nanoseconds limit);

namespace detail {

// For the waits: watches `changes` (a count the queue's changes raise) until it differs from
// `seen` or the calling thread's watch has ended; false when no watch was left to make.
bool WatchQueueChanges(const std::atomic<uint64_t>& changes, uint64_t seen);
// The calling thread has a watch to make.
bool QueueWatchArmed();

}  // namespace detail
}  // namespace ui
