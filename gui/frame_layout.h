// The screen's geometry in each interface mode: where the frame window sits and where the
// view's five panes lie. The mode word has three bits; every combination 0-7 has its row.
#pragma once
#include <cstdint>

#include "platform/ui/windef.h"

// Interface-mode bits.
constexpr uint32_t UI_GRAPHICAL = 1;     // menu bar, framed window, context menus, mouse wheel
constexpr uint32_t UI_NO_MEAS_AREA = 2;  // the measurement results pane is hidden
constexpr uint32_t UI_MEAS_BAR = 4;      // the measurement toolbar is shown (graphical only)
constexpr uint32_t kUiModeCount = 8;
constexpr uint32_t kUiModeMask = kUiModeCount - 1;

// Where the frame window lies in a mode (the flag word goes to SetWindowPos).
struct sFrameLayout {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  UINT flags;
};

// The panes in creation order; a pane's window id is its index.
enum ePane : int32_t {
  kPaneStatus = 0,
  kPaneLeftDecoration = 1,
  kPaneWaveform = 2,
  kPaneRightDecoration = 3,
  kPaneMeasurement = 4,
  kPaneCount = 5,
};

struct sPaneRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// One pane: its window name and its rectangle (view client coordinates) in every mode.
struct sPaneLayout {
  const char* name;
  sPaneRect rect[kUiModeCount];
};

// The frame's row of a mode (only the low three bits count).
const sFrameLayout& FrameLayout(uint32_t mode);
// A pane's row; null outside 0-4.
const sPaneLayout* PaneLayout(int32_t pane);
// A pane's rectangle in a mode as left, top, right, bottom (empty outside 0-4).
RECT PaneRect(int32_t pane, uint32_t mode);

// A position and size as left, top, right, bottom, and back.
RECT RectFromPosSize(const sPaneRect& place);
sPaneRect PosSizeFromRect(const RECT& rect);
