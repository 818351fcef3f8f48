/*
 * Turns the steps' announcements into a percentage and an action for the progress bar, and reports
 * a cancel only on a poll with 0.
 */
#include "calibration/cal_progress.h"

#include <algorithm>

#include "calibration/cal_step.h"

namespace {
constexpr int64_t kFullPercent = 100;
}  // namespace

int32_t cCalProgressClock::Step(int32_t n, int64_t nowSeconds, int32_t* percent, eBar* bar) {
  eBar what = eBar::kNone;
  int32_t result = kCalPassed;
  if (n == kFillBar) {
    what = eBar::kFill;
  } else if (n > 0) {
    total_ = n;
    start_ = nowSeconds;
    what = eBar::kShowAndReset;
  } else if (n < 0) {
    start_ -= n;
  } else {
    // With a 60 s phase started at 1000, 5 excluded seconds and now 1035, the start becomes 1005
    // and 50 percent is done. Clearing the exclusion stops the next poll from counting it again.
    start_ += exclusion_;
    exclusion_ = 0;
    if (total_ == 0) total_ = 1;
    elapsed_ = nowSeconds - start_;
    const int64_t done = std::clamp<int64_t>(elapsed_ * kFullPercent / total_, 0, kFullPercent);
    if (percent) *percent = static_cast<int32_t>(done);
    what = eBar::kStep;
    if (Cancelled()) {
      what = eBar::kHide;
      result = kCalAborted;
    }
  }
  if (bar) *bar = what;
  return result;
}

cCalProgressClock& CalProgressClock() {
  static cCalProgressClock clock;
  return clock;
}
