// The two thin panes beside the waveform pane: they show only the pane colour, so that the
// waveform area sits in a uniform frame in every interface mode.
#pragma once
#include "gui/scope_wnd.h"

class CLeftDecorationWnd final : public CScopeWnd {};

class CRightDecorationWnd final : public CScopeWnd {
 public:
  void DrawContent() override { Erase(); }
};
