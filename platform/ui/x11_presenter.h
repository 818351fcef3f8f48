// The desktop presenter: a 640 x 480 window on an X display that shows the composed screen and
// the window system's cursor shape, maps the mouse and the PC keyboard onto it (X keys become
// virtual keys), hands the PC keys and wheel turns of the panel table (platform/ui/panel_map.h)
// to the input sink as front-panel key and knob words, and asks the program to close when the
// window is closed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/wintypes.h"
#include "platform/ui/presenter.h"

namespace ui {

// The virtual key of an X key symbol; 0 for keys the instrument has no use for.
UINT VirtualKeyOfKeySym(unsigned long keysym);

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
  // Asks the desktop to iconify the window (a desktop without a window manager does nothing).
  void Iconify();
  // Shows the window again after the desktop iconified it.
  void Map();
  // Whether the window is mapped (false while the desktop has it iconified), as the events
  // handled so far say.
  bool IsMapped() const { return mapped_; }
  // Called when the person closes the window (the program asks its main window to close).
  void SetCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

  // The window's contents as the X server has them, for tests.
  std::unique_ptr<gfx::Surface> ReadBack();
  // The rows of the screen the last PresentFrame sent to the server (0: it showed nothing new).
  int RowsSentLastFrame() const { return rowsSent_; }
  // The X window id, for tests that send events to it.
  unsigned long WindowId() const;
  // The X font cursor shown over the window (XC_ shape number), for tests; -1 for none.
  int ShownCursorGlyph() const;

 private:
  struct Impl;
  explicit X11Presenter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  void ShowCursorKind();

  std::unique_ptr<gfx::Surface> frame_;    // the frame shown
  std::unique_ptr<gfx::Surface> next_;     // the next frame, composed before it is compared
  std::unique_ptr<gfx::Surface> overlay_;  // scratch for the overlay's picture
  int rowsSent_ = 0;
  bool mapped_ = true;  // Open returns once the window is mapped
  std::function<void()> onClose_;
  uint64_t cursorSerial_ = ~uint64_t{0};
};

}  // namespace ui
