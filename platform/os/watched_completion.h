// The end of a piece of work that one thread hands to another and waits for. The waiting thread
// watches for the end a moment (plat::WatchBriefly) before it sleeps on its event, and the worker
// sets the event only when the waiter sleeps: a short piece of work ends without a wake-up of the
// waiting thread, and the event, which the waiter may use again for its next hand-over, is never
// left set.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/os/sync.h"

namespace plat {

// How long a waiter watches: for the worker to take the work, then, once it has, for the end.
struct CompletionWatch {
  std::chrono::microseconds untilBegun{30};
  std::chrono::microseconds untilDone{50};
};

class WatchedCompletion {
 public:
  // `sleep`: an auto-reset event that no other waiter uses while this completion is in progress.
  explicit WatchedCompletion(std::shared_ptr<Event> sleep) : sleep_(std::move(sleep)) {}
  WatchedCompletion(const WatchedCompletion&) = delete;
  WatchedCompletion& operator=(const WatchedCompletion&) = delete;

  // The worker has taken the work: the waiter watches on for its end.
  void Begin() { begun_.store(true, std::memory_order_release); }
  // The work is done; wakes the waiter if it sleeps. The waiter may go on, and this object end,
  // as soon as the end is marked: nothing of it is touched afterwards.
  void Complete();
  // Returns once Complete has been called (what the worker wrote before is visible); true when
  // the waiter had to sleep.
  bool Await(const CompletionWatch& watch = {});
  // The waiter sleeps on the event.
  bool WaiterAsleep() const { return state_.load(std::memory_order_acquire) == kSleeping; }

 private:
  enum : uint8_t { kWatching, kDone, kSleeping };
  std::shared_ptr<Event> sleep_;
  std::atomic<bool> begun_{false};
  std::atomic<uint8_t> state_{kWatching};
};

}  // namespace plat
