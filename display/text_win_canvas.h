// The pane text output onto device contexts. Texts are drawn cell by cell (6 x 12 pixel cells,
// the scope fixed font) on opaque backgrounds, so that every character stands in its own cell.
//
// cCanvasTextOutput repaints the text windows into a canvas whose origin is the screen's (the
// view's paint). cLockedTextOutput draws each text at once through the off-screen context's
// drawing lock: into the overlay picture while off-screen drawing is on, else into the window's
// own device context.
#pragma once
#include <cstdint>

#include "display/text_win.h"
#include "platform/ui/gfx_canvas.h"

using PaletteColourFn = COLORREF (*)(int32_t paletteIndex);

class cCanvasTextOutput final : public cTextWinOutput {
 public:
  using ColourOf = PaletteColourFn;
  // `offset` moves screen coordinates into the canvas's.
  cCanvasTextOutput(gfx::Canvas& canvas, POINT offset, ColourOf colourOf)
      : canvas_(canvas), offset_(offset), colourOf_(colourOf) {}
  void DrawText(int32_t pane, int32_t x, int32_t y, std::string_view text, int32_t colour,
                int32_t background, bool highlighted, int32_t font) override;
  void FillRect(int32_t pane, const RECT& rect, int32_t colour) override;

 private:
  gfx::Canvas& canvas_;
  POINT offset_;
  ColourOf colourOf_;
};

class cLockedTextOutput final : public cTextWinOutput {
 public:
  explicit cLockedTextOutput(PaletteColourFn colourOf) : colourOf_(colourOf) {}
  void DrawText(int32_t pane, int32_t x, int32_t y, std::string_view text, int32_t colour,
                int32_t background, bool highlighted, int32_t font) override;
  void FillRect(int32_t pane, const RECT& rect, int32_t colour) override;

 private:
  PaletteColourFn colourOf_;
};
