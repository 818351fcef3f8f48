/*
 * Turns a running average of hand-overs that ended in time into the next wait's watch.
 */
#include "platform/os/completion_pace.h"

namespace plat {

CompletionWatch CompletionPace::Watch() const {
  if (paid_ >= kEnoughToWatch) return kWatch;
  return {std::chrono::microseconds::zero(), std::chrono::microseconds::zero()};
}

void CompletionPace::Record(std::chrono::nanoseconds took, bool slept) {
  const bool watched = Watch().untilBegun > std::chrono::microseconds::zero();
  const bool paid = watched ? !slept : took <= kWatch.untilBegun + kWatch.untilDone;
  const uint32_t sample = paid ? kFull : 0;
  // Eleven misses in a row take 1024 below 256; the first gives 1024 - 128 = 896.
  paid_ = paid_ - (paid_ >> kAverageShift) + (sample >> kAverageShift);
}

}  // namespace plat
