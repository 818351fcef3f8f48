// The desktop window follows the program's main frame when it is minimised: the window asks the
// desktop to iconify it, and the frame comes back when the desktop shows the window again. A
// desktop that does not iconify (no window manager) leaves the window mapped: the frame is then
// restored, so the window never stays black with nothing to bring the frame back.
#pragma once
#include <cstdint>

namespace ui {

class IconifyFollower {
 public:
  // How long the desktop has to take the window away after it was asked.
  static constexpr uint64_t kIconifyGraceMs = 500;

  enum class Action {
    kNone,
    kIconify,       // ask the desktop to iconify the window
    kRestoreFrame,  // restore the minimised main frame
    kMapWindow,     // show the window again (the frame was restored while it was iconified)
  };

  // One look at the frame and the window at `nowMs`; answers what to do.
  Action Step(bool frameMinimised, bool windowMapped, uint64_t nowMs);
  // While the desktop is being asked, the window keeps its last picture: a minimised frame
  // composes to nothing.
  bool HoldsPicture() const { return asked_; }

 private:
  bool asked_ = false;
  bool sawUnmapped_ = false;
  uint64_t askedAtMs_ = 0;
};

}  // namespace ui
