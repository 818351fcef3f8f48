// The waveform window: the pane of the graticule area. The display board draws the waveforms
// into its own planes; this pane computes the grid geometry that the rest of the display uses,
// hands the grid to the board as its waveform area, and paints what lies around and over it: the
// pane, the grid area in the key colour through which the board's picture shows, the grid
// outlines and centre lines when the instrument hardware is not in use, the 3-pixel frame, and
// the trigger-position glyphs. The text windows over the waveform area are painted over the
// copied pane at every paint.
//
// Its rectangle is kept in screen coordinates (the grid geometry is the screen's); its window,
// once made, covers that rectangle.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gui/ground_pane.h"
#include "gui/scope_wnd.h"
#include "gui/waveform_pointer.h"

class CScopeBitmap;

// The grid rectangle of a pane (screen coordinates, right and bottom exclusive) with the heights
// of the graticule panes above and below it: 50 k + 1 pixels wide and 8 m + 1 high, centred.
RECT GridScreenRect(const RECT& pane, int32_t topPaneHeight, int32_t bottomPaneHeight);
// The glyph column of a trigger position in percent on a grid (left, right), or -1 when the
// position is outside 0-100 (150: none).
int32_t TriggerGlyphX(double percent, int32_t left, int32_t right);

// A point of the pane as one word: each coordinate limited to 0..65535, x in the high half.
uint32_t PackPoint(int32_t x, int32_t y);

// The 46 icon descriptions of the ground strips, in the order they are handed to the strips:
// icons 0-11 (channels, functions, the signals of objects 5-8), 34-37 (memories), 16-33 (D0-D15,
// buses 1 and 2), then 12-15 (the channels' trigger levels, three kinds each).
std::vector<sGroundGlyph> GroundIconTable();
// The strip marker of a signal (channels, functions, memories); -1 for a signal without one.
int32_t GroundMarkerOfSignal(int32_t signal);

// The dots of a grid's graticule inside its frame `r` (drawn while the grid setting is on): a dot
// every fifth of a division along each division line, 10 divisions across and 8 down.
std::vector<POINT> GraticuleDots(const RECT& r);

class CWaveformWnd final : public CScopeWnd {
 public:
  // Once, when the pane is first shown.
  void OnFirstShow();
  // After creation and every change of the pane's rectangle: the bars are placed (the bottom
  // one first takes the tabs of the information windows shown), and the grid area is computed
  // again when it moved. A call from another thread, or from inside a layout, is left to a
  // layout posted to the GUI thread.
  void Layout();
  // Any thread: a layout runs on the GUI thread once its queue reaches it (one at a time); the
  // text windows' pending redraw is flushed with it.
  void RequestLayout();
  void OnLayoutRequest();
  // The graticule bars: the top one along the pane's top over its width, the bottom one under
  // the grid, the middle one centred between; each takes the interface's front-panel style.
  void PlaceBars();
  // The open bars take their settings records (after start-up: they open before the settings).
  void BindBars();
  // The pane's picture on a context whose origin is `origin` from the screen's.
  void DrawPane(HDC dc, POINT origin);

  // The pane's rectangle (screen coordinates); the window, when it exists, follows it.
  void SetRect(const RECT& screen);
  const RECT& GetWindowRect() const { return rect_; }

  // The pointer over the pane: hints, drags, the zoom box and context menus.
  cWaveformPointer& Pointer() { return pointer_; }
  bool OnPaneMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void DrawContent() override;
  void OnPaintBefore(HDC paint, const RECT& update) override;
  void OnPaintAfter(HDC paint, const RECT& update) override;

  // The grid rectangle (screen coordinates); the rectangle of active grid i.
  RECT GetGridScreenRect() const;
  RECT GetGridRect(int32_t grid) const;
  // Computes the grid area, the grid layouts and the board's waveform area.
  void UpdateGridArea();
  // The label regions follow the grids when they changed.
  void ReportLabelRegions();
  // The trigger position of a window (percent; 150 none).
  void SetTriggerPosition(int32_t window, double percent);
  // The zoom band between two columns relative to grid 0's left edge; ClearZoomBand removes it.
  void SetZoomBand(int32_t x1, int32_t x2);
  void ClearZoomBand();
  const RECT& ZoomBand() const { return band_; }
  // A point of the pane moved into the grid area: left of the grid to its left edge, in a gap
  // between grids to the nearer grid's edge, above the first grid to its top, below the last to
  // its bottom row.
  POINT ClampToGrid(POINT p) const;

  // The ground marker of a signal in a window: shown or hidden at a row of the ground strip right
  // of the window's grid (grid 0 for the main window, grid 1 for the zoom window; the row counted
  // from that grid's top). Signals and windows out of range are ignored. The channels' markers
  // are drawn by the window's ground strip (strip 0 beside grid 0, strip 1 beside grid 1).
  struct sGroundMarker {
    bool shown = false;
    int32_t y = -1;
  };
  void SetGroundMarkerState(int32_t signal, int32_t window, bool shown, int32_t y);
  sGroundMarker GroundMarker(int32_t signal, int32_t window) const;
  // The trigger-level glyph of a level line (slot 0-3 the first level of channels 1-4, 4-7 their
  // second level) in a window's strip: at the line's row, or an arrow at the strip's end when the
  // level lies beyond the grid. The row is a screen row, as for the ground markers.
  static constexpr int32_t kEdgeIndicatorSlots = 8;
  void SetEdgeIndicator(int32_t slot, int32_t window, bool shown, int32_t y);
  sGroundMarker EdgeIndicator(int32_t slot, int32_t window) const;
  // The ground strip of a window (0 or 1; null for another) and where it lies (screen).
  CGroundPane* GroundStrip(int32_t window) const;
  // A press on a signal's marker in a window handed on from outside the pane (a click on the
  // signal's label): selects the signal, its marker in the window's strip and its labels.
  void PressSignalMarker(POINT screen, int32_t signal, int32_t window);
  RECT GroundStripRect(int32_t window) const;
  // The strip right of grid i: from the grid's right edge + 3 to + 22, as high as the grid.
  RECT GetGroundStripRect(int32_t grid) const;
  static constexpr int32_t kStripGap = 3;
  static constexpr int32_t kStripEnd = 22;
  static constexpr int32_t kStripWidth = kStripEnd - kStripGap;

  // A measurement icon dragged over the grid from the measurement toolbar: its 32 x 32 picture
  // with its bottom-right corner at the pointer, kept inside the grid; HideDragIcon takes it away.
  void DrawDragIcon(POINT point, CScopeBitmap* bitmap);
  void HideDragIcon();
  // Where the icon's top-left corner goes for a pointer (-1, -1 when none is shown).
  POINT DragIconCorner(POINT point) const;
  POINT DragIconPosition() const { return dragIcon_; }
  static constexpr int32_t kDragIconSize = 32;

  // The trigger position of a window moved: the old glyphs are painted over in the colour
  // beneath them and the new ones drawn.
  void RedrawTriggerGlyph(int32_t window, double percent);
  // The boxes a window's glyphs cover at a column (top and bottom glyph), for repainting.
  void TriggerGlyphBoxes(int32_t window, int32_t x, RECT* top, RECT* bottom) const;

 private:
  void DrawTriggerGlyphs(HDC dc, POINT origin, int32_t window);
  void DrawZoomBand(HDC dc, POINT origin);
  void LayoutGroundStrips();
  void PlaceGroundMarker(int32_t signal, int32_t window);
  void PlaceEdgeIndicator(int32_t channel, int32_t window);
  bool StoreMarker(sGroundMarker& marker, int32_t window, bool shown, int32_t y);
  void RepaintStrips();
  void DrawZoomBox(HDC dc, POINT origin);
  // A box of the screen painted again at the next paint.
  void InvalidateScreenBox(RECT box);
  cWaveformPointer pointer_;
  POINT dragIcon_{-1, -1};
  CScopeBitmap* dragBitmap_ = nullptr;
  RECT rect_{};
  RECT grid_{};
  RECT band_{};
  double trigger_[2] = {150.0, 150.0};
  static constexpr int32_t kMarkedSignals = 56;  // signal ids 0-55
  sGroundMarker markers_[kMarkedSignals][2];
  sGroundMarker edges_[kEdgeIndicatorSlots][2];
  bool shown_ = false;
  bool laying_ = false;
  bool gridComputed_ = false;
  std::atomic<bool> layoutPosted_{false};
  // The heights of the top and bottom graticule bars the grid leaves room for.
  int32_t topBarHeight_ = 0;
  int32_t bottomBarHeight_ = 0;
  // The ground strips; the lock keeps their placing (display threads) apart from the drawing.
  mutable std::mutex stripLock_;
  std::unique_ptr<CGroundPane> strips_[2];
  RECT stripRects_[2] = {};
  bool glyphsLoaded_[2] = {false, false};
};

// The one waveform window (null before the view makes it).
extern CWaveformWnd* g_pWaveformWnd;
