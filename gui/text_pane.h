// A pane that shows the text windows lying over it: the status pane and the measurement results
// pane draw nothing of their own yet, and the text panels over them (the status line, the
// measurement readouts) are painted over the pane's picture, as the waveform pane does.
//
// cPaneTextWinNeighbours places the text windows in their panes: their front-panel places, moved
// with the view and the panes (the graphical interface puts the view under the menu bar and
// moves the panes). The application's text-window neighbours derive from it.
#pragma once
#include "display/text_win.h"
#include "gui/scope_wnd.h"

class CTextPane : public CScopeWnd {
 public:
  void OnPaintAfter(HDC paint, const RECT& update) override;
};

class cPaneTextWinNeighbours : public cTextWinNeighbours {
 public:
  POINT PaneOrigin(int32_t pane) override;
};
