// The other windows of the running program that may lie over the waveform pane (a start-up
// notice), for the tests that read traces off the composed screen.
#pragma once
#include <vector>

#include "platform/ui/window.h"

namespace vantor::testing {

class cScreenCovers {
 public:
  // The visible windows other than `main`, as they are now.
  explicit cScreenCovers(HWND main) {
    Main() = main;
    List().clear();
    ui::EnumWindows(
        [](HWND h, LPARAM) -> BOOL {
          RECT r;
          if (h != Main() && ui::IsWindowVisible(h) && ui::GetWindowRect(h, &r))
            List().push_back(r);
          return TRUE;
        },
        0);
    rects_ = List();
  }
  bool Covers(int32_t x, int32_t y) const {
    for (const RECT& r : rects_)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  }

 private:
  static HWND& Main() {
    static HWND main;
    return main;
  }
  static std::vector<RECT>& List() {
    static std::vector<RECT> list;
    return list;
  }
  std::vector<RECT> rects_;
};

}  // namespace vantor::testing
