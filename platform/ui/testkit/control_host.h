// A test's host for controls: a visible 400 x 300 pop-up at the screen's corner (its messages
// recorded, answered through the handler), controls made in it, and presses, clicks and keys
// fed in as a person would, each followed by pumping until idle.
#pragma once
#include "platform/ui/input.h"
#include "platform/ui/testkit/ui_testkit.h"

namespace ui::testkit {

class ControlHost {
 public:
  explicit ControlHost(Recorder::Handler handler = nullptr);
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  HWND Parent() const { return parent_; }
  Recorder& Messages() { return rec_; }
  // A visible child control (rect in the host's client area, which starts at the screen corner).
  HWND Make(const char* className, DWORD style, RECT rect, int id = 1);
  void Press(POINT screen, bool down = true);
  void Click(POINT screen);
  void Key(UINT virtualKey);

 private:
  Recorder rec_;
  HWND parent_;
};

// The rectangle of a tab control's tab `index` in screen coordinates (empty for no such tab).
RECT TabItemOnScreen(HWND tab, int index);

}  // namespace ui::testkit
