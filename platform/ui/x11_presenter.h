// The desktop presenter: a 640 x 480 window on an X display that shows the composed screen,
// maps the mouse and the PC keyboard onto it, maps some PC keys (a table) onto the instrument's
// front-panel words for the input sink, and asks the program to close when the window is
// closed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/presenter.h"

namespace ui {

// One PC key mapped onto a front-panel word.
struct PanelKeyMapping {
  const char* keyName;  // X key name, e.g. "F5"
  uint32_t word;
};
// F5 Run (48), F6 Stop/Single (49), F7 Clear (50), F8 AutoScale (52).
extern const PanelKeyMapping kPanelKeyMap[4];

class X11Presenter final : public Presenter {
 public:
  // Opens the window on `display` (null: $DISPLAY). Null, with the reason in *error, when no
  // display can be reached.
  static std::unique_ptr<X11Presenter> Open(const char* display, std::string* error);
  ~X11Presenter() override;

  const char* Name() const override { return "x11"; }
  const gfx::Surface& PresentFrame() override;

  // Handles the X events that are waiting: input to the window system or the input sink, a
  // close request to the close handler. Returns the number handled.
  int HandleEvents();
  // Called when the person closes the window (the program asks its main window to close).
  void SetCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

  // The window's contents as the X server has them, for tests.
  std::unique_ptr<gfx::Surface> ReadBack();
  // The X window id, for tests that send events to it.
  unsigned long WindowId() const;

 private:
  struct Impl;
  explicit X11Presenter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<gfx::Surface> frame_;
  std::function<void()> onClose_;
};

}  // namespace ui
