/*
 * Keeps the grid geometry and each signal's grid in one static sGrids, and converts between signal
 * values and pixels from it. ComputeGridLayouts fills the rectangles of the three layouts;
 * ApplyGridLayout then copies one layout into the active slots, places the signals and triggers
 * the redraw, so a new area reaches the conversions after both have run, in that order. The
 * conversions combine the signal's active rectangle with the scale of its window object, and the
 * zoom band is placed separately from timebase values.
 */
#include "display/screen_coords.h"

#include <algorithm>
#include <cmath>

#include "core/contract.h"
#include "display/digital_drawing.h"
#include "display/disp_lookup_table.h"
#include "display/display_manager.h"
#include "display/histogram_strategies.h"
#include "display/mask_plane.h"
#include "display/scope_graphics.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

cContract<cScreenCoordsNeighbours> g_screenCoordsNeighbours;

// Rows kept free on each side of the middle in the two-grid layout, so the gap there is twice this
// value. The four-grid layout has its own fixed gaps.
constexpr int32_t kZoomGap = 20;
constexpr int32_t kPlainGap = 4;
constexpr double kDragMargin = 0.125;
// Every grid has 10 divisions across and 8 down.
constexpr int32_t kGridColumnDivisions = 10;
constexpr int32_t kGridRowDivisions = 8;

struct sGrids {
  sScreenRect single;
  sScreenRect two[2];
  sScreenRect four[4];
  sScreenRect active[kMaxGrids];
  int32_t activeCount = 1;
  // members lists the signals by grid and gridOf gives the grid by signal and window.
  // MoveSignalToGrid updates both; change them together.
  sSignalSet members[kMaxGrids];
  int32_t gridOf[kGridSignalCount][2] = {};
};
sGrids& G() {
  static sGrids g;
  return g;
}

void Centre(sScreenRect& r, int32_t width) {
  r.left = 0;
  r.right = static_cast<int16_t>(width);
  r.cx = (width + 1) * 0.5f;
  // Columns and rows are inclusive, hence the + 1: rows 0 to 511 have their centre at 256.0, and
  // rows 260 to 511 at 252 / 2 + 260 = 386.0.
  r.cy = r.top == 0 ? (r.bottom + 1) * 0.5f : (r.bottom - r.top + 1) * 0.5f + r.top;
}

sScreenRect Rect(int32_t bottom, int32_t top, int32_t width) {
  sScreenRect r;
  r.bottom = static_cast<int16_t>(bottom);
  r.top = static_cast<int16_t>(top);
  Centre(r, width);
  return r;
}

bool InRange(int32_t id, int32_t window) {
  return id >= 0 && id < kGridSignalCount && (window == 0 || window == 1);
}

// Usable divisors only.
bool Usable(double d) { return d != 0.0 && std::isfinite(d); }

// The grid's centre row: where a value lands that no usable scale places.
int16_t CentreRow(const sScreenRect& r) {
  return static_cast<int16_t>(std::clamp(std::trunc(static_cast<double>(r.cy)),
                                         static_cast<double>(r.top), static_cast<double>(r.bottom)));
}

int16_t ClampRow(double row, const sScreenRect& r) {
  // NaN needs its own case because std::clamp would pass it through and its conversion to an
  // integer is undefined. Infinities are handled by the clamp and land on an edge row.
  if (std::isnan(row)) return CentreRow(r);
  return static_cast<int16_t>(
      std::clamp(std::trunc(row), static_cast<double>(r.top), static_cast<double>(r.bottom)));
}

// A window object is present only together with its signal, so the conversions test ws alone
// before they use either. Without a signal the kind stays 0.
struct sSignalView {
  cScopeSignal* signal = nullptr;
  cWindowSig* ws = nullptr;
  int32_t kind = 0;
};
sSignalView View(int32_t id, int32_t window) {
  sSignalView v;
  v.signal = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (v.signal) {
    v.ws = v.signal->GetWindowSig(window);
    v.kind = v.signal->GetKind(window);
  }
  return v;
}

}  // namespace

cScreenCoordsNeighbours& ScreenCoordsNeighbours() { return g_screenCoordsNeighbours.Get(); }
void InstallScreenCoordsNeighbours(std::unique_ptr<cScreenCoordsNeighbours> impl) {
  g_screenCoordsNeighbours.Install(std::move(impl));
}

void ComputeGridLayouts(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  sGrids& g = G();
  const int32_t w = static_cast<int16_t>(x1 - x0), h = static_cast<int16_t>(y1 - y0);
  // The zoom state is read here, so showing or hiding the zoom window changes the two-grid gap
  // only when the layouts are computed again.
  const int32_t e = ScreenCoordsNeighbours().ZoomWindowShown() ? kZoomGap : kPlainGap;
  g.single = Rect(h, 0, w);
  // With h = 511 and the plain gap, the two grids take rows 0-251 and 259-511. The four grids
  // below take 0-125, 128-254, 256-382 and 385-511.
  g.two[0] = Rect(h / 2 - e, 0, w);
  g.two[1] = Rect(h, h / 2 + e, w);
  g.four[0] = Rect(h / 4 - 2, 0, w);
  g.four[1] = Rect(h / 2 - 1, h / 4 + 1, w);
  g.four[2] = Rect(3 * h / 4 - 1, h / 2 + 1, w);
  g.four[3] = Rect(h, 3 * h / 4 + 2, w);
  // The bus cells' crossovers follow the area's new width.
  BuildCrossoverTable(g.single);
}

const sScreenRect& SingleGridLayout() { return G().single; }
const sScreenRect& TwoGridLayout(int32_t grid) { return G().two[grid == 1 ? 1 : 0]; }
const sScreenRect& FourGridLayout(int32_t grid) { return G().four[std::clamp(grid, 0, 3)]; }

int32_t FoldGrid(int32_t grid, int32_t count) {
  if (count <= 1) return 0;
  // Agrees with the i % 2 filling of the active slots in ApplyGridLayout, so a choice of 3 and its
  // folded grid 1 have the same rectangle.
  if (count == 2) return grid == 1 || grid == 3 ? 1 : 0;
  return std::clamp(grid, 0, 3);
}

void ApplyGridLayout() {
  sGrids& g = G();
  cScreenCoordsNeighbours& n = ScreenCoordsNeighbours();
  int32_t count = n.GridCountSetting();
  if (count != 2 && count != 4) count = 1;
  // All four slots are filled whatever the count, so a grid number above the count still finds a
  // valid rectangle. The zoom window's signals rely on this: they go to grid 1 even when one grid
  // is active.
  for (int32_t i = 0; i < kMaxGrids; ++i)
    g.active[i] = count == 1 ? g.single : count == 2 ? g.two[i % 2] : g.four[i];
  // Must be set before the moves below, since MoveSignalToGrid reads it to decide whether a signal
  // needs a redraw mark.
  g.activeCount = count;
  const bool zoom = n.ZoomWindowShown();
  for (int32_t id = 0; id < kGridSignalCount; ++id) {
    // While the zoom window is shown, the main window's signals all go to grid 0, leaving grid 1
    // to the zoom window's. The users' choices stay stored and apply again at a later layout
    // without zoom.
    MoveSignalToGrid(id, 0, count > 1 && !zoom ? FoldGrid(n.ChosenGrid(id), count) : 0);
    MoveSignalToGrid(id, 1, 1);
  }
  if (count == 1 || zoom) n.ResetHistogramGrid();
  // The look-up tables clip to the new grids, the markers move with them, and the planes start
  // again with the new grids drawn; every shown signal is drawn anew (the histogram's bars whole).
  BuildClipTables();
  n.RefreshMarkers();
  ResetBarCache();
  ClearDisplayPlanes();
  if (cScopeGraphics* graphics = ScopeGraphics()) graphics->ClearAllPlanes();
  // Has to follow ClearAllPlanes, which would otherwise wipe the new grids.
  DrawGrids();
  n.StoreZoomGridCount(count);
  if (n.DatabaseDefined()) n.MarkDatabaseChanged();
  RefreshSignalDisplays();
  if (zoom) {
    // Hiding first resets the drawn flag and, unless the mask overlay is shown, clears the band at
    // its old columns. A plain show does not clear a band that is already drawn.
    UpdateZoomBand(false);
    UpdateZoomBand(true);
  }
  n.RefreshChannelReadouts();
  if (!n.LayoutTimerHeld()) n.StartLayoutTimer(kLayoutTimerMs);
}

void DrawGrids() {
  cScopeGraphics* graphics = ScopeGraphics();
  if (!graphics) return;
  // The mask shares the grid plane: a cleared plane gets it back under the grids.
  RedrawMaskPicture();
  const sGrids& g = G();
  // The setting is passed on unchanged as DrawGrid's style number, so its values must keep
  // matching the styles.
  const int32_t on = ScreenCoordsNeighbours().GridOnSetting();
  for (int32_t i = 0; i < g.activeCount; ++i) {
    const sScreenRect& r = g.active[i];
    graphics->DrawGrid(on, g.activeCount < kMaxGrids ? 1 : 0, r.left, r.top, r.right, r.bottom,
                       kGridColumnDivisions, kGridRowDivisions);
  }
}

int32_t ActiveGridCount() { return G().activeCount; }

void SetSignalGrid() {
  cScreenCoordsNeighbours& n = ScreenCoordsNeighbours();
  const int32_t id = n.GridEditSignal(), grid = n.EditedGrid();
  if (!InRange(id, 0) || grid < 0 || grid >= kMaxGrids) return;
  const int32_t folded = FoldGrid(grid, G().activeCount);
  // The choice is kept unfolded while the move uses the folded grid. Choosing 3 with two grids
  // shows the signal in grid 1, and it goes to grid 3 once four grids are applied without zoom.
  n.SetChosenGrid(id, grid);
  MoveSignalToGrid(id, 0, folded);
  if (n.DatabaseFollows(id)) {
    n.SetChosenGrid(kHistogramSignal, grid);
    MoveSignalToGrid(kHistogramSignal, 0, folded);
  }
  n.RefreshMarkers();
}
const sScreenRect& ActiveGrid(int32_t grid) {
  return G().active[std::clamp(grid, 0, kMaxGrids - 1)];
}

void MoveSignalToGrid(int32_t id, int32_t window, int32_t grid) {
  if (!InRange(id, window) || grid < 0 || grid >= kMaxGrids) return;
  sGrids& g = G();
  // The old grid has to be read from gridOf before the next line overwrites it.
  g.members[g.gridOf[id][window]].Remove(id);
  g.gridOf[id][window] = grid;
  g.members[grid].Add(id);
  // With one grid the picture doesn't change, so the bookkeeping is enough and no redraw or
  // analysis is requested.
  if (g.activeCount <= 1) return;
  // The moved signal is drawn again in its new grid: channels through their zoom-window context,
  // the others through their current one.
  if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr) {
    const int32_t context = s->GetCategory() == kCategoryAnalog ? 1 : s->GetCurrentContext();
    s->SetVerticalChangeBitsOr(kDisplayChanged, context);
  }
  cScreenCoordsNeighbours& n = ScreenCoordsNeighbours();
  n.AddPendingAnalysis(id);
  if (n.DatabaseDefined() && IsSignalDisplayed(id) && n.DatabaseSource(id)) n.MarkDatabaseChanged();
}

int32_t SignalGrid(int32_t id, int32_t window) {
  return InRange(id, window) ? G().gridOf[id][window] : 0;
}
const sSignalSet& SignalsInGrid(int32_t grid) {
  return G().members[std::clamp(grid, 0, kMaxGrids - 1)];
}

const sScreenRect& GetSignalGridRect(int32_t id, int32_t window) {
  return G().active[InRange(id, window) ? G().gridOf[id][window] : 0];
}

bool FindGridAtRow(int32_t id, int32_t window, int32_t y, int32_t* grid) {
  const int32_t own = SignalGrid(id, window);
  // Written before any test, so a false result leaves the signal's own grid in the output.
  if (grid) *grid = own;
  const sGrids& g = G();
  if (g.activeCount == 1 || ScreenCoordsNeighbours().ZoomWindowShown()) return false;
  const sScreenRect& r = g.active[own];
  if (r.top <= y && y <= r.bottom) return false;
  // With two grids, slots 2 and 3 repeat the rectangles of 0 and 1; searching upward therefore
  // reports 0 or 1.
  for (int32_t i = 0; i < kMaxGrids; ++i) {
    const sScreenRect& a = g.active[i];
    // The margin keeps a drag from switching grids near an edge. For rows 0-251 it is 31.375, so
    // rows 32 to 219 count as inside.
    const double m = (a.bottom - a.top) * kDragMargin;
    if (a.top + m < y && y < a.bottom - m) {
      if (grid) *grid = i;
      return true;
    }
  }
  return false;
}

int16_t ValueToScreenY(int32_t id, int32_t window, float value) {
  const sScreenRect& r = GetSignalGridRect(id, window);
  const sSignalView v = View(id, window);
  double row = 0.0;
  if (v.kind == 2 || v.kind == 3) {
    // For kinds 2 and 3 the value is a fraction of the grid height around the centre, positive
    // upward. On rows 0-251, 0.5 gives row 0 and -0.5 gives row 251. No window scale is needed, so
    // this works without a window object.
    row = r.cy - static_cast<double>(value) * (r.bottom - r.top);
  } else if (v.kind == 5) {
    const sXWindowBlock* b = v.ws ? &v.ws->X().attribute : nullptr;
    if (b == nullptr || !Usable(b->timePerPixel)) return CentreRow(r);
    // Kind 5 has its axes exchanged: the time scale runs up the grid, with leftGuard at the bottom
    // row, and the value scale runs across in ValueToScreenX.
    row = r.bottom - (value - b->leftGuard) / b->timePerPixel;
  } else {
    if (v.ws == nullptr || !Usable(v.ws->valuePerPixel)) return CentreRow(r);
    // The sign of valuePerPixel decides the direction; a negative one makes larger values go up.
    row = (value - v.signal->GetVerticalCentre(window)) / v.ws->valuePerPixel + r.cy;
  }
  return ClampRow(row, r);
}

double ScreenYToValue(int32_t id, int32_t window, int32_t y) {
  const sScreenRect& r = GetSignalGridRect(id, window);
  const sSignalView v = View(id, window);
  if (v.kind == 2 || v.kind == 3) {
    // Rows outside the grid answer the end of the range instead of extrapolating, here and in the
    // branches below.
    if (y > r.bottom) return -0.5;
    if (y < r.top) return 0.5;
    return r.bottom == r.top ? 0.0 : (r.cy - y) / (r.bottom - r.top);
  }
  if (v.ws == nullptr) return 0.0;
  if (v.kind == 5) {
    const sXWindowBlock& b = v.ws->X().attribute;
    if (y > r.bottom) return b.leftGuard;
    if (y < r.top) return b.rightGuard;
    return (r.bottom - y) * b.timePerPixel + b.leftGuard;
  }
  if (y > r.bottom) return v.ws->bottomValue;
  if (y < r.top) return v.ws->topValue;
  // The half row aims at the middle of the pixel, because ValueToScreenY truncates. With cy = 256,
  // centre 0 and -0.01 per pixel, row 156 gives 0.995, which converts back to 156.5 and so to row
  // 156.
  return (y + 0.5 - r.cy) * v.ws->valuePerPixel + v.signal->GetVerticalCentre(window);
}

double ValueToScreenX(int32_t id, int32_t window, double value) {
  const sScreenRect& r = GetSignalGridRect(id, window);
  const sSignalView v = View(id, window);
  if (v.ws == nullptr) return r.left;
  const sXWindowBlock& b = v.ws->X().attribute;
  double x = 0.0;
  if (v.kind == 5) {
    if (!Usable(v.ws->valuePerPixel)) return r.left;
    x = (value - v.signal->GetVerticalCentre(window)) / v.ws->valuePerPixel + r.cx;
  } else {
    if (!Usable(b.timePerPixel)) return r.left;
    // Kind 4 is measured from its horizontal start at the centre column, other kinds from
    // leftGuard at the left column.
    x = v.kind == 4 ? (value - v.signal->GetHorizontalStart(window)) / b.timePerPixel + r.cx
                    : (value - b.leftGuard) / b.timePerPixel + r.left;
  }
  if (std::isnan(x)) return r.left;
  // The column stays fractional, unlike the rows. A value off the grid comes back as an edge
  // column, so a caller cannot tell it from one exactly on the edge.
  return std::clamp(x, static_cast<double>(r.left), static_cast<double>(r.right));
}

double ScreenXToValue(int32_t id, int32_t window, double x, bool centred) {
  const sScreenRect& r = GetSignalGridRect(id, window);
  const sSignalView v = View(id, window);
  if (v.ws == nullptr) return 0.0;
  const sXWindowBlock& b = v.ws->X().attribute;
  // The half pixel enters the conversion but not the edge tests, which use x, so the right column
  // itself still converts normally. Nothing is divided here, hence no check of the scale.
  const double d = centred ? x + 0.5 : x;
  if (v.kind == 5) {
    if (x < r.left) return v.ws->bottomValue;
    if (x > r.right) return v.ws->topValue;
    return v.signal->GetVerticalCentre(window) + v.ws->valuePerPixel * (d - r.cx);
  }
  if (x < r.left) return b.leftGuard;
  if (x > r.right) return b.rightGuard;
  if (v.kind == 4) return v.signal->GetHorizontalStart(window) + b.timePerPixel * (d - r.cx);
  return b.leftGuard + b.timePerPixel * (d - r.left);
}

int16_t ReferenceLevelScreenY(int32_t id, int32_t window) {
  const sScreenRect& r = GetSignalGridRect(id, window);
  const sSignalView v = View(id, window);
  if (v.ws == nullptr) return r.bottom;
  double row = 0.0;
  if (v.kind == 5) {
    const sXWindowBlock& b = v.ws->X().attribute;
    if (!Usable(b.timePerPixel)) return r.bottom;
    // This is the kind 5 formula of ValueToScreenY for the value 0.
    row = r.bottom + b.leftGuard / b.timePerPixel;
  } else if (v.kind == 2 || v.kind == 3 || v.signal->GetCategory() == kCategoryBus) {
    // Signals drawn from codes take the middle between the rows of their first and last code as
    // reference.
    row = (v.ws->rowOfFirstCode + v.ws->rowOfLastCode) * 0.5;
  } else if (!Usable(v.ws->valuePerPixel)) {
    row = 0.0;
  } else {
    row = -v.signal->GetVerticalCentre(window) / v.ws->valuePerPixel + r.cy;
  }
  return ClampRow(row, r);
}

namespace {
int32_t CurrentWindow(int32_t id) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  // A missing signal and any context other than 1 count as the main window.
  return s && s->GetCurrentContext() == 1 ? 1 : 0;
}
}  // namespace

int16_t ScreenRectTop(int32_t id) { return GetSignalGridRect(id, CurrentWindow(id)).top; }
int16_t ScreenRectBottom(int32_t id) { return GetSignalGridRect(id, CurrentWindow(id)).bottom; }

float RowsPerCode(int32_t id) {
  const int32_t w = CurrentWindow(id);
  const sSignalView v = View(id, w);
  if (v.ws == nullptr || !Usable(v.ws->valuePerPixel)) return 0.0f;
  // Taking a code's value as code x increment + offset, this is the slope of ValueToScreenY's
  // general formula and RowOfCodeZero its constant part. With increment 0.02, -0.01 per pixel,
  // offset 0, centre 0.5 and cy = 256, the slope is -2 and code zero lies at row 306; code 25,
  // value 0.5, then falls on row 256.
  return static_cast<float>(v.signal->GetVerticalIncrement(w) / v.ws->valuePerPixel);
}

float RowOfCodeZero(int32_t id) {
  const int32_t w = CurrentWindow(id);
  const sSignalView v = View(id, w);
  if (v.ws == nullptr || !Usable(v.ws->valuePerPixel)) return 0.0f;
  const double pv = v.signal->GetVerticalCentre(w);
  // Not limited to the grid: code zero may lie far outside it, and clamping would shift every
  // other code.
  return static_cast<float>((v.signal->GetVerticalOffset(w) - pv) / v.ws->valuePerPixel +
                            GetSignalGridRect(id, w).cy);
}

namespace {
bool g_zoomBandDrawn = false;
constexpr double kDivisions = 10.0;
}  // namespace

bool ZoomBandColumns(const sZoomBandValues& v, int32_t left, int32_t width, int32_t* x1,
                     int32_t* x2) {
  const double span = kDivisions * v.mainTimePerDivision;
  // Checked before the outputs are written, so on false x1 and x2 keep the caller's values.
  if (!Usable(span) || !std::isfinite(v.horizontalPosition) ||
      !std::isfinite(v.zoomStartFraction) || !std::isfinite(v.zoomTimePerDivision))
    return false;
  // Divisions between the left edge and the time reference. With reference 1, position 0 and 1 ms
  // per division, the left edge is at -5 ms.
  const double shift = v.timeReference == 1 ? 5.0 : v.timeReference == 2 ? 10.0 : 0.0;
  const double leftTime = v.horizontalPosition - shift * v.mainTimePerDivision;
  const double start = leftTime + v.zoomStartFraction * span;
  auto column = [&](double t) {
    // Adding 0.5 before truncating rounds to the nearest column. Continuing that example with
    // start fraction 0.4, 0.2 ms per zoom division, left 0 and width 639, the band runs from -1 ms
    // to 1 ms, columns 256 to 383.
    const double c = std::trunc((t - leftTime) / span * width + left + 0.5);
    return static_cast<int32_t>(
        std::clamp(c, static_cast<double>(left), static_cast<double>(left + width)));
  };
  *x1 = column(start);
  *x2 = column(start + kDivisions * v.zoomTimePerDivision);
  return true;
}

void UpdateZoomBand(bool show) {
  cScreenCoordsNeighbours& n = ScreenCoordsNeighbours();
  // Runs when hiding, and also before the first show, so that a band starts from a cleared state.
  // Moving a band that is already drawn goes straight to DrawZoomBand.
  if (!g_zoomBandDrawn || !show) {
    if (!n.MaskOverlayShown()) n.ClearZoomBand();
    g_zoomBandDrawn = false;
    if (!show) return;
  }
  const sScreenRect& g = ActiveGrid(0);
  int32_t x1 = 0, x2 = 0;
  // With unusable timebase values nothing is drawn and the flag keeps its state.
  if (!ZoomBandColumns(n.ZoomBand(), g.left, g.right - g.left, &x1, &x2)) return;
  n.DrawZoomBand(x1, x2);
  g_zoomBandDrawn = true;
}

bool ZoomBandDrawn() { return g_zoomBandDrawn; }
