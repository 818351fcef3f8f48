// Presenters show the composed screen somewhere: headless (frames as PNG on request, for tests,
// CI and screenshots) or in a desktop window. platform.conf chooses with
// "ui.presenter = auto|headless|x11"; auto takes the desktop when a display is reachable.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gfx_surface.h"

namespace ui {

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual const char* Name() const = 0;
  // Composes the screen and shows it; answers the frame shown.
  virtual const gfx::Surface& PresentFrame() = 0;
};

class HeadlessPresenter final : public Presenter {
 public:
  const char* Name() const override { return "headless"; }
  const gfx::Surface& PresentFrame() override;
  // A new frame as PNG; empty with the reason in *error when encoding fails.
  std::vector<uint8_t> FramePng(std::string* error = nullptr);

 private:
  std::unique_ptr<gfx::Surface> frame_;    // composed again in place by every frame
  std::unique_ptr<gfx::Surface> overlay_;  // scratch for the overlay's picture
};

enum class PresenterKind { kHeadless, kX11 };

// What the setting asks for, given whether a display is reachable. An unknown setting, or x11
// without a display, gives headless; `note` then says why (for the program to report).
PresenterKind ChoosePresenter(std::string_view setting, bool displayReachable, std::string* note);

// The setting from platform.conf (key "ui.presenter", default "auto").
std::string PresenterSetting();

}  // namespace ui
