/*
 * Composes the screen into memory for headless use and decides which kind of presenter a run gets.
 * The configured setting, together with whether a display is reachable, goes through a plain
 * choice that falls back to headless.
 */
#include "platform/ui/presenter.h"

#include "platform/os/config.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/window.h"

namespace ui {

namespace {
constexpr std::string_view kPresenterKey = "ui.presenter";
}  // namespace

const gfx::Surface& HeadlessPresenter::PresentFrame() {
  if (!frame_) frame_ = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  if (!overlay_) overlay_ = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  // Both surfaces are reused, so the returned reference shows the newest frame and a caller that
  // needs an older one must copy it.
  ComposeScreenInto(*frame_, *overlay_);
  return *frame_;
}

std::vector<uint8_t> HeadlessPresenter::FramePng(std::string* error) {
  return gfx::EncodePng(PresentFrame(), error);
}

PresenterKind ChoosePresenter(std::string_view setting, bool displayReachable,
                              std::string* note) {
  auto say = [&](std::string text) {
    if (note) *note = std::move(text);
  };
  if (setting == "headless") return PresenterKind::kHeadless;
  if (setting == "x11" || setting == "auto" || setting.empty()) {
    if (displayReachable) return PresenterKind::kX11;
    // Only an explicit x11 leaves a note; auto falls back silently.
    if (setting == "x11") say("no X display is reachable: running headless");
    return PresenterKind::kHeadless;
  }
  say("unknown ui.presenter \"" + std::string(setting) + "\": running headless");
  return PresenterKind::kHeadless;
}

std::string PresenterSetting() { return plat::config::Get(kPresenterKey, "auto"); }

}  // namespace ui
