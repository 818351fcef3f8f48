// Whether a thread that hands work to another watches for its end before it sleeps, learned from
// its recent hand-overs. Watching pays when the work ends within the watch, which saves the
// sleeping thread's wake-up; while the other thread stays busy with long work the watch only burns
// the processor. So the waiter keeps an exponential average of how many of its recent hand-overs
// ended within the watch (a wait that did not watch counts as one that would have paid when it
// took no longer than the watch, its wake-up included), and watches while at least a quarter of
// them did. The quick hand-overs among long ones keep the watch; once the other thread is quick
// again, the waiter watches again within a few hand-overs.
#pragma once
#include <chrono>
#include <cstdint>

#include "platform/os/watched_completion.h"

namespace plat {

class CompletionPace {
 public:
  // The watch while it pays.
  static constexpr CompletionWatch kWatch{};
  // The weight of the newest hand-over in the average is 1 / 2^kAverageShift.
  static constexpr int kAverageShift = 3;
  // The average in 1/kFull: watching goes on while it is at least kEnoughToWatch.
  static constexpr uint32_t kFull = 1024;
  static constexpr uint32_t kEnoughToWatch = kFull / 4;

  // How long the next wait watches (nothing: it sleeps at once).
  CompletionWatch Watch() const;
  // One hand-over that took `took`, from the hand-over to the end the waiter saw; `slept`: the
  // waiter had to sleep for it.
  void Record(std::chrono::nanoseconds took, bool slept);
  // The share of recent hand-overs that ended within the watch, in 1/kFull.
  uint32_t PaidShare() const { return paid_; }

 private:
  uint32_t paid_ = kFull;
};

}  // namespace plat
