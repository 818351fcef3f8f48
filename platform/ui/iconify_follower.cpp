/*
 * Step is polled with the state of frame and window. asked_ marks a pending iconify request, and
 * sawUnmapped_ remembers that the window went away, so a window mapped again reads as the user's
 * wish to have the frame back.
 */
#include "platform/ui/iconify_follower.h"

namespace ui {

IconifyFollower::Action IconifyFollower::Step(bool frameMinimised, bool windowMapped,
                                              uint64_t nowMs) {
  if (frameMinimised) {
    if (!windowMapped) {
      asked_ = false;
      sawUnmapped_ = true;
      return Action::kNone;
    }
    if (sawUnmapped_) {  // the desktop showed the window again
      sawUnmapped_ = false;
      return Action::kRestoreFrame;
    }
    if (!asked_) {
      asked_ = true;
      askedAtMs_ = nowMs;
      return Action::kIconify;
    }
    // Asked at 1000, a window still mapped at 1500 restores the frame.
    if (nowMs - askedAtMs_ >= kIconifyGraceMs) {  // nothing took the window away
      asked_ = false;
      return Action::kRestoreFrame;
    }
    return Action::kNone;
  }
  asked_ = false;
  const bool wasUnmapped = sawUnmapped_;
  sawUnmapped_ = false;
  return wasUnmapped && !windowMapped ? Action::kMapWindow : Action::kNone;
}

}  // namespace ui
