// The waveform window: the pane of the graticule area. The display board draws the waveforms
// into its own planes; this pane computes the grid geometry that the rest of the display uses,
// hands the grid to the board as its waveform area, and paints what lies around and over it: the
// pane, the grid area in the key colour through which the board's picture shows, the grid
// outlines and centre lines when the instrument hardware is not in use, the 3-pixel frame, and
// the trigger-position glyphs.
#pragma once
#include <cstdint>

#include "gui/scope_wnd.h"

// The grid rectangle of a pane (screen coordinates, right and bottom exclusive) with the heights
// of the graticule panes above and below it: 50 k + 1 pixels wide and 8 m + 1 high, centred.
RECT GridScreenRect(const RECT& pane, int32_t topPaneHeight, int32_t bottomPaneHeight);
// The glyph column of a trigger position in percent on a grid (left, right), or -1 when the
// position is outside 0-100 (150: none).
int32_t TriggerGlyphX(double percent, int32_t left, int32_t right);

class CWaveformWnd final : public CScopeWnd {
 public:
  void OnFirstShow() override;
  void Layout() override;
  void Redraw(HDC dc, POINT origin) override;

  // The grid rectangle (screen coordinates); the rectangle of active grid i.
  RECT GetGridScreenRect() const;
  RECT GetGridRect(int32_t grid) const;
  // Computes the grid area, the grid layouts and the board's waveform area.
  void UpdateGridArea();
  // The trigger position of a window (percent; 150 none).
  void SetTriggerPosition(int32_t window, double percent);

 private:
  void DrawTriggerGlyphs(HDC dc, POINT origin, int32_t window);
  RECT grid_{};
  double trigger_[2] = {150.0, 150.0};
  bool shown_ = false;
};

// The one waveform window (null before the view makes it).
extern CWaveformWnd* g_pWaveformWnd;
// Whether the program drives instrument hardware (not "noscope"); the waveform window outlines
// the grids itself when it does not.
void SetWaveformHardwareInUse(bool inUse);
