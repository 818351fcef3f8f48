// The pane text output onto a device context: the text windows repainted into a canvas whose
// origin is the screen's, in the scope fixed font on opaque backgrounds.
#pragma once
#include <cstdint>

#include "display/text_win.h"
#include "platform/ui/gfx_canvas.h"

class cCanvasTextOutput final : public cTextWinOutput {
 public:
  using ColourOf = COLORREF (*)(int32_t paletteIndex);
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
