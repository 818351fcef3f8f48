// The screen: 640 x 480, 24-bit, composed from the top-level windows in z-order (each with its
// frame, caption and menu bar, its client pixels as last painted, and its children over them),
// and from an overlay picture (the display board's) that shows wherever the composed pixel has
// the key colour.
#pragma once
#include <memory>

#include "platform/ui/gfx_surface.h"
#include "platform/ui/gfx_types.h"

namespace ui {

// The colour key: palette colour 20, stored as bytes 09 09 0A (B, G, R).
constexpr COLORREF kOverlayKey = RGB(10, 9, 9);
// What the screen shows where no window is.
constexpr COLORREF kDesktopColour = RGB(0, 0, 0);
// Non-client colours.
constexpr COLORREF kCaptionColour = RGB(0, 0, 128);
constexpr COLORREF kCaptionTextColour = RGB(255, 255, 255);
constexpr COLORREF kMenuBarColour = RGB(192, 192, 192);
constexpr COLORREF kBorderColour = RGB(0, 0, 0);
constexpr COLORREF kCloseCrossColour = RGB(0, 0, 0);

// Where the overlay picture comes from. The display feeds it; until then there is none.
class OverlaySource {
 public:
  virtual ~OverlaySource() = default;
  // Copies the current overlay picture (screen-sized) into `into`; false when there is none.
  virtual bool CopyOverlay(gfx::Surface& into) = 0;
};

// Installs the overlay source (null: none). Any thread. Waits for a composition that is copying
// the previous source's picture: once it returns, the previous source is no longer called.
void SetOverlaySource(std::shared_ptr<OverlaySource> source);

// What a capture waits for before it reads the screen: a redraw already asked for (a setting
// changed on a stopped instrument redraws its record on another thread). Installed by the
// application; the default waits for nothing. The wait is bounded: a capture never hangs.
class CaptureSettle {
 public:
  virtual ~CaptureSettle() = default;
  virtual void AwaitRequestedRedraw() {}
};

// Installs the capture settle (null: none). Any thread.
void SetCaptureSettle(std::shared_ptr<CaptureSettle> settle);
// Called by every screen capture before it reads the screen.
void AwaitRequestedRedraw();

// The windows alone, without the overlay.
std::unique_ptr<gfx::Surface> ComposeWindows();
// The screen as seen: the windows, and the overlay through the key colour.
std::unique_ptr<gfx::Surface> ComposeScreen();
// The same into surfaces the caller keeps (screen-sized): `overlay` is scratch for the overlay's
// copy. A presenter that shows frames at a steady rate reuses its surfaces instead of taking
// fresh pages for every frame.
void ComposeWindowsInto(gfx::Surface& screen);
void ComposeScreenInto(gfx::Surface& screen, gfx::Surface& overlay);

}  // namespace ui
