#include "gui/frame_layout.h"

namespace {

// The front-panel interface covers the screen; the graphical one puts the window's 2-pixel
// frame just outside it.
constexpr sFrameLayout kFrontPanelFrame{0, 0, 640, 480, 0};
constexpr sFrameLayout kGraphicalFrame{-2, -2, 644, 484, 0};

// The base geometry the pane rows follow: the status pane 28 high across the top, the left
// decoration 6 wide, the waveform pane 632 x 380, the right decoration 2 wide and the
// measurement results 72 high below the waveform pane. The graphical interface loses the
// window frame, the menu bar and the client edge (634 x 455 of client) and the results shrink
// to 60; the measurement toolbar takes 46 at the left. Without the measurement area the
// waveform pane takes its place.
constexpr sPaneLayout kPaneLayouts[kPaneCount] = {
    {"Status",
     {{0, 0, 640, 28}, {0, 0, 634, 28}, {0, 0, 640, 28}, {0, 0, 634, 28},
      {0, 0, 640, 28}, {0, 0, 588, 28}, {0, 0, 640, 28}, {0, 0, 588, 28}}},
    {"Left Decoration",
     {{0, 28, 6, 452}, {0, 28, 0, 427}, {0, 28, 6, 452}, {0, 28, 0, 427},
      {0, 28, 6, 452}, {0, 28, 4, 427}, {0, 28, 6, 452}, {0, 28, 4, 439}}},
    {"Waveform",
     {{6, 28, 632, 380}, {0, 28, 632, 367}, {6, 28, 632, 452}, {0, 28, 632, 427},
      {6, 28, 632, 380}, {4, 28, 582, 367}, {6, 28, 632, 452}, {4, 28, 582, 427}}},
    {"Right Decoration",
     {{638, 28, 2, 452}, {632, 28, 2, 427}, {638, 28, 2, 452}, {632, 28, 2, 427},
      {638, 28, 2, 452}, {586, 28, 2, 427}, {638, 28, 2, 452}, {586, 28, 2, 427}}},
    {"Measurement",
     {{6, 408, 632, 72}, {0, 395, 632, 60}, {6, 408, 632, 0}, {0, 383, 632, 0},
      {6, 408, 632, 72}, {4, 395, 582, 60}, {6, 408, 632, 0}, {4, 383, 582, 0}}},
};

}  // namespace

const sFrameLayout& FrameLayout(uint32_t mode) {
  return (mode & UI_GRAPHICAL) ? kGraphicalFrame : kFrontPanelFrame;
}

const sPaneLayout* PaneLayout(int32_t pane) {
  if (pane < 0 || pane >= kPaneCount) return nullptr;
  return &kPaneLayouts[pane];
}

RECT PaneRect(int32_t pane, uint32_t mode) {
  const sPaneLayout* row = PaneLayout(pane);
  if (!row) return RECT{};
  return RectFromPosSize(row->rect[mode & kUiModeMask]);
}

RECT RectFromPosSize(const sPaneRect& place) {
  return RECT{place.x, place.y, place.x + place.width, place.y + place.height};
}

sPaneRect PosSizeFromRect(const RECT& rect) {
  return sPaneRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}
