// The status pane: the 28-pixel strip across the top of the screen. It shows the "Status area"
// text panel, the memory bar (which part of the acquired record the display shows, the zoom
// window and the trigger) and hosts the interface mode dialog (554) at its right end, which it
// opens after its first paint and keeps in place. A right click gives the "Acquisition" menu, or
// over a non-empty "Sample rate" readout the "Sample Display Mode" menu; command 1 toggles the
// interface mode.
#pragma once
#include <cstdint>

#include "gui/text_pane.h"
#include "platform/ui/windef.h"

// The five memory-bar values, each in percent of the acquired record.
struct sMemoryBarValues {
  double windowStart = 0;
  double windowEnd = 100;
  double zoomStart = 55;  // no zoom window while the end is not greater than the start
  double zoomEnd = 45;
  double trigger = 0;
};

// What the memory bar draws, in pane pixels.
struct sMemoryBarShape {
  RECT bar{};              // the filled and edged rectangle
  int32_t scaleLeft = 0;   // L: 177 graphical, 204 front panel; the scale is 218 wide
  bool window = false;     // false: only the empty bar
  int32_t recordLeft = 0;  // the record trace runs over [recordLeft, recordRight)
  int32_t recordRight = 0;
  RECT windowRect{};
  bool zoom = false;
  RECT zoomRect{};
  bool trigger = false;
  int32_t triggerX = 0;
  int32_t triggerWidth = 0;  // 1 or 2
  int32_t triggerTop = 0;    // the mark runs over [triggerTop, triggerBottom)
  int32_t triggerBottom = 0;
};

constexpr int32_t kMemoryBarScaleWidth = 218;
constexpr int32_t kMemoryBarScaleLeftGraphical = 177;
constexpr int32_t kMemoryBarScaleLeftFrontPanel = 204;
// The context menus of the pane.
constexpr int32_t kStatusPaneMenu = 646;
constexpr int32_t kSampleDisplayMenu = 2303;
// The pane's command that toggles the interface mode.
constexpr UINT kStatusToggleCommand = 1;

// The shape of the bar for the values; values that are not all finite give the empty bar.
sMemoryBarShape MemoryBarShape(const sMemoryBarValues& values, bool graphical);

class CStatusWnd : public CTextPane {
 public:
  void OnPaintAfter(HDC paint, const RECT& update) override;
  void Refresh() override;
  void DrawContent() override;
  bool OnPaneMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // Draws the memory bar into the pane's surface (nothing while the display state word's bit 3
  // is clear).
  void DrawMemoryBar(const sMemoryBarValues& values);
  // The context menu a right click at a client point shows.
  int32_t ContextMenuAt(POINT client) const;
  bool ModeDialogOpened() const { return modeDialogOpened_ != 0; }
  // The shape last drawn (tests).
  const sMemoryBarShape& LastShape() const { return lastShape_; }

 private:
  int32_t modeDialogOpened_ = 0;
  sMemoryBarShape lastShape_{};
};

// The memory-bar values the acquisition posted last: the display shows the whole record, the
// zoom window and the trigger (time zero) as posted.
sMemoryBarValues PostedMemoryBarValues();
// The status pane of the view (null without one).
CStatusWnd* StatusPane();
// The interface mode dialog's first placement happened (shared with the dialog's placement).
bool ModeDialogPlacedOnce();
void ResetModeDialogPlacement();
