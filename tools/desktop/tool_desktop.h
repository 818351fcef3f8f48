// What the companion programs show goes through the platform's window system: on the desktop
// window when an X display is reachable (platform.conf's "ui.presenter" decides, as for the
// instrument), headless otherwise. A message box is drawn and answered on the desktop; headless,
// it takes its default button at once. Either way its caption and text also go to standard output,
// so that a program run from a terminal or a script still tells what happened.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace tooldesk {

class cDesktop {
 public:
  // Starts the presenter; `onClose` runs (on the desktop's thread) when the person closes the
  // desktop window.
  static std::unique_ptr<cDesktop> Start(std::function<void()> onClose);
  ~cDesktop();
  cDesktop(const cDesktop&) = delete;
  cDesktop& operator=(const cDesktop&) = delete;
  // Whether the desktop window shows the program (false: headless).
  bool Shown() const;

 private:
  cDesktop() = default;
  struct sImpl;
  std::unique_ptr<sImpl> impl_;
};

// A message box owned by `owner` (null: none); the button pressed.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// The program's message loop until WM_QUIT: every message passes `dialog`'s keyboard navigation
// first when it is a window.
int RunMessageLoop(HWND dialog);

}  // namespace tooldesk
