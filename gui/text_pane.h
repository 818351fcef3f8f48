// A pane that shows the text windows lying over it: the status pane and the measurement results
// pane draw nothing of their own yet, and the text panels over them (the status line, the
// measurement readouts) are painted over the pane's picture, as the waveform pane does.
#pragma once
#include "gui/scope_wnd.h"

class CTextPane : public CScopeWnd {
 public:
  void OnPaintAfter(HDC paint, const RECT& update) override;
};
