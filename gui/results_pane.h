// The measurement results pane under the grid: the text panels of the measurement area draw into
// it (CTextPane), and a vertical scroll bar scrolls the panels the bottom bar's tab shows when
// they hold more rows than they show. The bottom bar decides when the bar is shown and sets its
// range; the pane moves the panels' first shown row when the user scrolls (bar or wheel).
#pragma once
#include <cstdint>

#include "gui/text_pane.h"

constexpr int32_t kResultsScrollBarId = 25626;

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

 private:
  void PlaceScrollBar();

  HWND scrollBar_{};
  int32_t wheelRest_ = 0;
};
