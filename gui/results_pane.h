// The measurement results pane under the grid: the text panels of the measurement area draw into
// it (CTextPane), and a vertical scroll bar scrolls the panels the bottom bar's tab shows when
// they hold more rows than they show. The bottom bar decides when the bar is shown and sets its
// range; the pane moves the panels' first shown row when the user scrolls (bar or wheel).
//
// On the measurement tabs the column of the measurement under the pointer is highlighted (its
// cells take the grid colour as background); a button released over it opens the "Specific
// Meas" menu for that slot, which the view's commands then act on (GetContextSlot). A right
// click elsewhere opens the menu of the tab's panel. GUI thread only.
#pragma once
#include <cstdint>

#include "gui/text_pane.h"

struct sTextWin;

constexpr int32_t kResultsScrollBarId = 25626;
// The menu resource that holds "Specific Meas", and the background of a highlighted column.
constexpr int32_t kSpecificMeasMenuResource = 2302;
constexpr int32_t kResultsHighlightColour = 31;
// The highlighted column of the selected slot in "Marker Meas" (its readout id).
constexpr int32_t kSelectedSlotColumn = 160;

// The measurement column a point of a tab's panels falls on: the slot (0..4, or 160 for the
// selected slot's column of "Marker Meas" on the markers tab), the panel and the columns
// [from, to] (both included: the character right after a cell still counts). False outside
// every column of a slot in use, or on a tab other than 1 and 2.
struct sMeasColumnHit {
  int32_t slot = -1;
  sTextWin* panel = nullptr;
  int32_t from = 0, to = 0;
};
bool FindMeasurementColumn(int32_t tab, const sTextWin* hitPanel, int32_t column,
                           sMeasColumnHit* hit);
// The results pane's context slot (-1 when there is no pane or no menu was opened yet).
int32_t MeasurementContextSlot();

class CResultsPane : public CTextPane {
 public:
  // The scroll bar's window, made (hidden) at the first call once the pane has its window.
  HWND GetScrollBar();
  // Shows the bar over rows 0..`last` with page size 1 at `position`, or hides it.
  void ShowScrollBar(bool show, int32_t last = 0, int32_t position = 0);
  bool IsScrollBarShown();
  // A scroll request with a WM_VSCROLL code (and the thumb position for the thumb codes).
  void Scroll(int32_t code, int32_t thumb);

  bool OnPaneMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool OnPaneWheel(uint32_t flags, int32_t delta, int32_t x, int32_t y) override;

  // ---- the measurement column under the pointer
  // The slot the last "Specific Meas" menu was opened for (0..4); -1 before the first.
  int32_t GetContextSlot() const { return contextSlot_; }
  bool HighlightOn() const { return highlightOn_; }
  int32_t HighlightSlot() const { return highlightSlot_; }
  sTextWin* HighlightPanel() const { return highlightPanel_; }
  // The pointer is over `column` of `panel` (null: over no panel) while tab `tab` is active:
  // the column of a measurement there is highlighted, any other highlight removed.
  void TrackPointer(int32_t tab, sTextWin* panel, int32_t column);
  void RemoveHighlight();
  void OnPointerLeft() override;
  // A button released at a screen point: over a highlighted column the slot (the selected slot
  // for its column in "Marker Meas") becomes the context slot and its menu opens (true).
  bool OpenMeasurementMenu(POINT screen);
  // A right button released at a screen point: the measurement's menu over a highlight, else the
  // menu of the tab's panel (none for the limit test). The menu resource opened, 0 none.
  int32_t OpenContextMenu(POINT screen);

 private:
  void PlaceScrollBar();
  void OnPointerMoved(POINT client);

  HWND scrollBar_{};
  int32_t wheelRest_ = 0;
  bool highlightOn_ = false;
  bool leaveTracked_ = false;
  int32_t highlightFrom_ = 0, highlightTo_ = 0;
  int32_t contextSlot_ = -1;
  int32_t highlightSlot_ = -1;
  sTextWin* highlightPanel_ = nullptr;
};
