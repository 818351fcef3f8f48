// Screen coordinates and grids. The waveform area is split into one, two or four grids stacked
// top to bottom; every signal sits in one grid per waveform window. This holds the grid
// rectangles of the three layouts, the active grids and the grid of each signal, and the
// conversions between a signal's values and screen positions used for drawing, markers and the
// pointer. Positions are columns and rows of the waveform area from its top-left corner.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"
#include "signals/screen_rect.h"

constexpr int32_t kMaxGrids = 4;
constexpr int32_t kGridSignalCount = kSignalCount;  // ids 0-55, the serial trigger included
// The view's layout timer after a new grid layout.
constexpr int32_t kLayoutTimerMs = 5000;

// What the grids need of the settings above the display. Installed by the application; the
// defaults are one grid, no zoom window and every signal's chosen grid 0.
// The timebase values the zoom band is drawn from (seconds; reference 0 left, 1 centre, 2 right).
struct sZoomBandValues {
  double mainTimePerDivision = 0.0;
  double zoomTimePerDivision = 0.0;
  double horizontalPosition = 0.0;
  double zoomStartFraction = 0.0;
  int32_t timeReference = 0;
};

class cScreenCoordsNeighbours {
 public:
  virtual ~cScreenCoordsNeighbours() = default;
  virtual bool ZoomWindowShown() { return false; }
  virtual sZoomBandValues ZoomBand() { return sZoomBandValues(); }
  // The mask test's overlay owns the waveform area (the band is not cleared under it).
  virtual bool MaskOverlayShown() { return false; }
  // The waveform window draws the band between two columns of grid 0, or clears it.
  virtual void DrawZoomBand(int32_t /*x1*/, int32_t /*x2*/) {}
  virtual void ClearZoomBand() {}
  virtual int32_t GridCountSetting() { return 1; }
  // The display setting "grid on": 1 the dotted grid, 0 the frame with its ticks only.
  virtual int32_t GridOnSetting() { return 1; }
  // The grid (0-3) the user chose for a signal in the main window, and a new choice kept.
  virtual int32_t ChosenGrid(int32_t /*id*/) { return 0; }
  virtual void SetChosenGrid(int32_t /*id*/, int32_t /*grid*/) {}
  // The grid editor of the display settings: the signal it edits and the grid asked for it.
  virtual int32_t GridEditSignal() { return 0; }
  virtual int32_t EditedGrid() { return 0; }
  // A database display is on with this signal as its source: the histogram signal (52) that
  // shows the database follows the signal to its grid.
  virtual bool DatabaseFollows(int32_t /*id*/) { return false; }
  // The markers follow a signal that changed grids (and every new layout).
  virtual void RefreshMarkers() {}
  // The steps of a new layout that belong to the subsystems above the display: the histogram's
  // grid put right, the grid count kept for the zoom bookkeeping, the colour-grade database
  // marked changed when one is defined, the per-channel readouts refreshed.
  virtual void ResetHistogramGrid() {}
  // The default is right: the zoom history reads each signal's grid when it zooms and keeps no
  // grid count of its own.
  virtual void StoreZoomGridCount(int32_t /*count*/) {}
  virtual bool DatabaseDefined() { return false; }
  virtual bool DatabaseSource(int32_t /*id*/) { return false; }
  virtual void MarkDatabaseChanged() {}
  // The default is right: the main frame keeps no per-channel readouts, and each signal's scale
  // lines are written again by its next analysis, which the new layout's redraw marks ask for.
  virtual void RefreshChannelReadouts() {}
  // The view's layout timer (timer 2) is held off while the grid dialog is open or in roll mode.
  virtual bool LayoutTimerHeld() { return false; }
  // The default is right: the view's timer 2 is its delayed print, so arming it after a new
  // layout would print the screen five seconds later; the view has no layout timer.
  virtual void StartLayoutTimer(int32_t /*milliseconds*/) {}
  // A signal moved to another grid: the settings commit hands it to the analyzer.
  virtual void AddPendingAnalysis(int32_t /*id*/) {}
};
cScreenCoordsNeighbours& ScreenCoordsNeighbours();  // never null
void InstallScreenCoordsNeighbours(
    std::unique_ptr<cScreenCoordsNeighbours> impl);  // null: defaults

// The layouts of an area x0..x1, y0..y1 (the waveform window calls it on every resize).
void ComputeGridLayouts(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
const sScreenRect& SingleGridLayout();
const sScreenRect& TwoGridLayout(int32_t grid);   // 0-1
const sScreenRect& FourGridLayout(int32_t grid);  // 0-3

// A grid choice folded for the active count: one grid 0; two grids 1 for 1 and 3, else 0.
int32_t FoldGrid(int32_t grid, int32_t count);
// The active grids from the grid-count setting, and every signal placed in its grid; the
// graphics' planes are cleared, the grids drawn and every signal marked for a redraw.
void ApplyGridLayout();
// Each active grid drawn on the grid plane: 10 by 8 divisions, the dotted grid when the grid-on
// setting is 1 (else its frame and ticks), minor ticks with fewer than four grids.
void DrawGrids();
int32_t ActiveGridCount();
// The grid editor's choice: the edited signal moves to the asked grid (folded for the active
// count) in the main window and keeps it as its choice; a database display's histogram follows
// its source. Signals and grids out of range are ignored.
void SetSignalGrid();
const sScreenRect& ActiveGrid(int32_t grid);
// Moves a signal of a window (0, 1) to a grid (0-3); other ids, windows and grids are ignored.
void MoveSignalToGrid(int32_t id, int32_t window, int32_t grid);
int32_t SignalGrid(int32_t id, int32_t window);
const sSignalSet& SignalsInGrid(int32_t grid);
// The active grid of the signal in the window (grid 0 for ids and windows out of range).
const sScreenRect& GetSignalGridRect(int32_t id, int32_t window);
// The grid a row of a dragged trace lies in: false with one grid, with the zoom window, inside the
// signal's own grid, or in the outer eighth of every other grid.
bool FindGridAtRow(int32_t id, int32_t window, int32_t y, int32_t* grid);

// Conversions of a signal's values in a window. A value per pixel (or time per pixel) of 0, NaN
// or infinity is never divided by: the row is the grid's centre row, the column its left column;
// rows are limited to the grid in floating point before they are narrowed to 16 bits.
int16_t ValueToScreenY(int32_t id, int32_t window, float value);
double ScreenYToValue(int32_t id, int32_t window, int32_t y);
double ValueToScreenX(int32_t id, int32_t window, double value);
double ScreenXToValue(int32_t id, int32_t window, double x, bool centred);
int16_t ReferenceLevelScreenY(int32_t id, int32_t window);
// The columns of the zoom band in grid 0 (left column L, width W) for the timebase values,
// limited to L..L + W; false when the main span is not usable.
bool ZoomBandColumns(const sZoomBandValues& v, int32_t left, int32_t width, int32_t* x1,
                     int32_t* x2);
// Shows the band of the zoom window's part of the time axis in the main window, or hides it.
void UpdateZoomBand(bool show);
bool ZoomBandDrawn();

// The top and bottom rows of the signal's grid in its current window (the clip range of the
// drawing).
int16_t ScreenRectTop(int32_t id);
int16_t ScreenRectBottom(int32_t id);
// The linear form row = code x RowsPerCode + RowOfCodeZero of the signal in its current window,
// as the hardware scaler is programmed; 0 for both without a usable value per pixel.
float RowsPerCode(int32_t id);
float RowOfCodeZero(int32_t id);
