#include "platform/os/watched_completion.h"

#include "platform/os/brief_watch.h"

namespace plat {

void WatchedCompletion::Complete() {
  if (state_.exchange(kDone, std::memory_order_acq_rel) != kSleeping) return;
  // A sleeping waiter stays until the event is set, so the event is still here to take; held
  // here, since the woken waiter may end this object, and with it the last other reference to
  // the event, while the Set still runs.
  const std::shared_ptr<Event> sleep = sleep_;
  sleep->Set();
}

bool WatchedCompletion::Await(const CompletionWatch& watch) {
  const auto done = [this] { return state_.load(std::memory_order_acquire) == kDone; };
  const auto begun = [&] { return done() || begun_.load(std::memory_order_acquire); };
  if (WatchBriefly(watch.untilBegun, begun) && WatchBriefly(watch.untilDone, done)) return false;
  uint8_t watching = kWatching;
  // Ended meanwhile: the worker has not set the event and will not.
  if (!state_.compare_exchange_strong(watching, kSleeping, std::memory_order_acq_rel)) return false;
  WaitFor(sleep_, INFINITE);
  return true;
}

}  // namespace plat
