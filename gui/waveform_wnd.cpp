#include "gui/waveform_wnd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/signal_set.h"
#include "display/disp_lookup_table.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/text_win.h"
#include "display/text_win_canvas.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bar_layout.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/grat_middle_dlg.h"
#include "gui/grat_top_dlg.h"
#include "gui/labels.h"
#include "gui/scope_bitmap.h"
#include "gui/signal_labels.h"
#include "gui/scope_view.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/colour_schemes.h"
#include "settings/palette.h"

CWaveformWnd* g_pWaveformWnd = nullptr;

namespace {

// The channels' markers are the ones the strips place (the others come with their owners).
constexpr int32_t kChannelMarkers = 4;
constexpr int32_t kSignalGlyphKind = 0;
constexpr int32_t kFirstTriggerLevelMarker = 12;

constexpr int32_t kFrame = 3;
constexpr int32_t kGroundStrip = 22;
constexpr int32_t kHorizontalReserve = 32;  // frame, gap, frame, strip and one pixel
constexpr int32_t kLeftInset = 6;           // frame and gap
constexpr int32_t kColumnsPerDivision = 50;
constexpr int32_t kRowDivisions = 8;
constexpr int32_t kWaveformBackground = 32;  // the pane, and the board's empty planes
constexpr int32_t kKeyColour = 20;
// The graticule of a grid: 10 divisions across, 8 down, a dot every fifth of a division along
// each division line.
constexpr int32_t kColumnDivisions = 10;
constexpr int32_t kDotsPerDivision = 5;
constexpr int32_t kGlyphColour = 29;
constexpr double kNoTrigger = 150.0;

COLORREF Colour(int32_t index) {
  const RgbColour c = g_ScopePalette.GetColor(index);
  return RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
}

RECT Moved(const RECT& r, POINT o) {
  return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

}  // namespace

std::vector<sGroundGlyph> GroundIconTable() {
  using V = sGroundGlyph::sVariant;
  // Waveform icons are 18 x 13 with the level at row 2; digital ones 11 x 10; trigger levels
  // 18 x 8 or 18 x 10 in the strip, 18 x 13 otherwise.
  constexpr int32_t kWide = 18, kTall = 13, kLevelRow = 2, kDigitalWide = 11, kDigitalTall = 10;
  const auto waveform = [&](int32_t id, int32_t colour, int32_t a, int32_t b, int32_t c) {
    return sGroundGlyph{id, 0, colour, {V{a, kWide, kTall, kLevelRow}, V{b, kWide, kTall, kLevelRow},
                                        V{c, kWide, kTall, kLevelRow}}};
  };
  const auto digital = [&](int32_t id, int32_t colour, int32_t bitmap) {
    const V v{bitmap, kDigitalWide, kDigitalTall, kDigitalTall / 2};
    return sGroundGlyph{id, 0, colour, {v, v, v}};
  };
  constexpr int32_t kChannelBitmaps[4][3] = {{141, 337, 342}, {142, 339, 343}, {143, 340, 344},
                                             {144, 341, 345}};
  constexpr int32_t kFunctionBitmaps[4][3] = {{346, 350, 354}, {347, 351, 355}, {348, 352, 356},
                                              {349, 353, 357}};
  constexpr int32_t kSignalBitmaps[4][3] = {{845, 847, 846}, {347, 351, 355}, {801, 803, 802},
                                            {804, 805, 806}};
  constexpr int32_t kMemoryBitmaps[4][3] = {{358, 362, 366}, {359, 363, 367}, {360, 364, 368},
                                            {361, 365, 369}};
  constexpr int32_t kDigitalBitmaps[16] = {726, 718, 720, 721, 722, 723, 724, 725,
                                           727, 728, 729, 730, 731, 732, 733, 719};
  constexpr int32_t kLevelBitmaps[4][3][3] = {
      {{370, 374, 378}, {519, 520, 521}, {522, 523, 524}},
      {{371, 375, 379}, {525, 526, 527}, {528, 529, 530}},
      {{372, 376, 380}, {531, 532, 533}, {534, 535, 536}},
      {{373, 377, 381}, {537, 538, 539}, {540, 541, 542}}};
  constexpr int32_t kChannelColour = 21, kDigitalColour = 25, kBusColour = 27, kMemoryColour = 28;
  std::vector<sGroundGlyph> t;
  const auto add = [&](int32_t id, int32_t colour, const int32_t (&b)[3]) {
    t.push_back(waveform(id, colour, b[0], b[1], b[2]));
  };
  for (int32_t k = 0; k < 4; ++k) add(k, kChannelColour + k, kChannelBitmaps[k]);
  for (int32_t k = 0; k < 4; ++k) add(4 + k, kChannelColour + k, kFunctionBitmaps[k]);
  for (int32_t k = 0; k < 4; ++k) add(8 + k, kChannelColour + k, kSignalBitmaps[k]);
  for (int32_t k = 0; k < 4; ++k) add(34 + k, kMemoryColour, kMemoryBitmaps[k]);
  for (int32_t d = 0; d < 16; ++d) t.push_back(digital(16 + d, kDigitalColour, kDigitalBitmaps[d]));
  t.push_back(digital(32, kBusColour, 739));
  t.push_back(digital(33, kBusColour, 740));
  constexpr int32_t kStripLevelTall[3] = {8, 10, 10};
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t sub = 0; sub < 3; ++sub) {
      const int32_t(&b)[3] = kLevelBitmaps[k][sub];
      t.push_back(sGroundGlyph{12 + k, sub, kChannelColour + k,
                               {V{b[0], kWide, kStripLevelTall[sub], kStripLevelTall[sub] / 2},
                                V{b[1], kWide, kTall, kLevelRow}, V{b[2], kWide, kTall, kLevelRow}}});
    }
  return t;
}

RECT GridScreenRect(const RECT& pane, int32_t topPaneHeight, int32_t bottomPaneHeight) {
  const int32_t w = std::max<int32_t>(pane.right - pane.left - kHorizontalReserve, 0);
  const int32_t c = w % kColumnsPerDivision;
  RECT r;
  r.left = pane.left + kLeftInset + c / 2;
  r.right = r.left + (w - c) + 1;
  const int32_t t = pane.top + topPaneHeight + 2;
  const int32_t d = std::max<int32_t>(pane.bottom - bottomPaneHeight - t - kFrame, 0);
  const int32_t e = d % kRowDivisions;
  r.top = t + e / 2;
  r.bottom = r.top + (d - e) + 1;
  return r;
}

int32_t TriggerGlyphX(double percent, int32_t left, int32_t right) {
  if (!(percent >= 0.0 && percent <= 100.0)) return -1;
  return static_cast<int32_t>(std::trunc(percent * (right - left) * 0.01 + left));
}

uint32_t PackPoint(int32_t x, int32_t y) {
  return static_cast<uint32_t>(std::clamp(x, 0, 65535)) << 16 |
         static_cast<uint32_t>(std::clamp(y, 0, 65535));
}

RECT CWaveformWnd::GetGridScreenRect() const {
  return GridScreenRect(rect_, topBarHeight_, bottomBarHeight_);
}

RECT CWaveformWnd::GetGridRect(int32_t grid) const {
  const sScreenRect& g = ActiveGrid(grid);
  return RECT{grid_.left + g.left, grid_.top + g.top, grid_.left + g.right + 1,
              grid_.top + g.bottom + 1};
}

void CWaveformWnd::UpdateGridArea() {
  const RECT previous = grid_;
  grid_ = GetGridScreenRect();
  // A grid that moved (the bars came or changed their height) is painted in its new place.
  if (shown_ && (previous.left != grid_.left || previous.top != grid_.top ||
                 previous.right != grid_.right || previous.bottom != grid_.bottom))
    if (const HWND view = GetScopeViewWindow()) ui::InvalidateRect(view, nullptr, FALSE);
  ComputeGridLayouts(grid_.left, grid_.top, grid_.right - 1, grid_.bottom - 1);
  ApplyGridLayout();
  BuildClipTables();
  if (cScopeGraphics* g = ScopeGraphics())
    g->SetWaveArea(grid_.left, grid_.top, grid_.right - 1, grid_.bottom - 1);
  ReportLabelRegions();
}

void CWaveformWnd::ReportLabelRegions() {
  // The labels keep to the grids, each shrunk by a pixel on every side.
  const int32_t count = std::min<int32_t>(ActiveGridCount(), kLabelRegionMax);
  RECT regions[kLabelRegionMax] = {};
  for (int32_t i = 0; i < count; ++i) {
    const RECT g = GetGridRect(i);
    regions[i] = RECT{g.left + 1, g.top + 1, g.right - 1, g.bottom - 1};
  }
  bool same = count == LabelRegionCount();
  for (int32_t i = 0; same && i < kLabelRegionMax; ++i) {
    const RECT now = CurrentLabelRegion(i);
    same = now.left == regions[i].left && now.top == regions[i].top &&
           now.right == regions[i].right && now.bottom == regions[i].bottom;
  }
  if (!same) SetLabelRegions(count, regions);
}

void CWaveformWnd::OnFirstShow() {
  if (shown_) return;
  shown_ = true;
  ClearTextWinRedraw();
  if (g_pDlgMgr) {
    g_pDlgMgr->OpenDialog(kGratTopDialogId, 0, cDlgMgr::kPane, -1, 0);
    g_pDlgMgr->OpenDialog(kGratBottomDialogId, 0, cDlgMgr::kPane, -1, 0);
  }
  // The board may have come since the last layout: it takes the grid area now.
  gridComputed_ = false;
  Layout();
}

void CWaveformWnd::Layout() {
  if (laying_ || !IsGuiThread()) {
    if (!laying_) RequestLayout();
    return;
  }
  laying_ = true;
  PlaceBars();
  const RECT before = grid_, now = GetGridScreenRect();
  // The grid area, the board's waveform area and the signals' places change only when the grid
  // moved: a layout that moved nothing leaves the board's planes as they are.
  if (!gridComputed_ || before.left != now.left || before.top != now.top ||
      before.right != now.right || before.bottom != now.bottom) {
    const bool moved = gridComputed_;
    gridComputed_ = true;
    UpdateGridArea();
    // A grid that moved once shown (the bars changed their height) has the signals drawn again
    // in its new place.
    const HWND view = GetScopeViewWindow();
    if (moved && shown_ && view) ui::PostMessage(view, WM_REDISPLAY_ALL, 0, 0);
  } else {
    ReportLabelRegions();
  }
  LayoutGroundStrips();
  if (pointer_.ZoomState() != kZoomIdle) pointer_.CancelZoom();
  laying_ = false;
}

bool CWaveformWnd::OnPaneMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const auto keys = static_cast<uint32_t>(wParam);
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      // The pointer works in the screen's coordinates, as the grids are kept.
      ui::ClientToScreen(GetSafeHwnd(), &at);
      if (msg == WM_MOUSEMOVE) pointer_.OnMouseMove(at, keys);
      if (msg == WM_LBUTTONDOWN) pointer_.OnLeftDown(at, keys);
      if (msg == WM_LBUTTONUP) pointer_.OnLeftUp(at, keys);
      if (msg == WM_RBUTTONUP) pointer_.OnRightUp(at, keys);
      *result = 0;
      return true;
    }
    case WM_TIMER:
      if (!pointer_.OnTimer(static_cast<uintptr_t>(wParam))) return false;
      *result = 0;
      return true;
    case WM_DESTROY:
      ui::KillTimer(GetSafeHwnd(), kZoomPromptTimer);
      ui::KillTimer(GetSafeHwnd(), kHoverTimer);
      return false;
    default: return false;
  }
}

void CWaveformWnd::RequestLayout() {
  const HWND view = GetScopeViewWindow();
  if (!view || layoutPosted_.exchange(true)) return;
  if (!ui::PostMessage(view, WM_WAVEFORM_LAYOUT, 0, 0)) layoutPosted_ = false;
}

void CWaveformWnd::OnLayoutRequest() {
  layoutPosted_ = false;
  ClearTextWinRedraw();
  Layout();
}

void CWaveformWnd::BindBars() {
  if (!g_pDlgMgr) return;
  if (auto* top = dynamic_cast<CGratTopDlg*>(g_pDlgMgr->GetOpenDialog(kGratTopDialogId)))
    top->BindRecords();
  if (auto* bottom = dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId)))
    bottom->BindRecords();
  if (auto* middle = dynamic_cast<CGratMiddleDlg*>(g_pDlgMgr->GetOpenDialog(kGratMiddleDialogId)))
    middle->BindRecords();
}

void CWaveformWnd::PlaceBars() {
  if (!g_pDlgMgr) return;
  auto* top = dynamic_cast<CGratTopDlg*>(g_pDlgMgr->GetOpenDialog(kGratTopDialogId));
  auto* bottom = dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
  auto* middle = dynamic_cast<CGratMiddleDlg*>(g_pDlgMgr->GetOpenDialog(kGratMiddleDialogId));
  const int32_t frontPanel = BarLayoutColumn() == kBarColumnFrontPanel ? 1 : 0;
  const int32_t width = rect_.right - rect_.left;
  const auto height = [](const RECT& r) { return static_cast<int32_t>(r.bottom - r.top); };
  topBarHeight_ = 0;
  bottomBarHeight_ = 0;
  if (top && top->Hwnd()) {
    if (top->FrontPanelStyle() != frontPanel) top->SetFrontPanelStyle(frontPanel);
    const RECT now = top->GetDialogRect();
    topBarHeight_ = height(now);
    // Each bar moves only when its place changed.
    if (now.left != rect_.left || now.top != rect_.top) top->MoveDialog(rect_.left, rect_.top);
    if (now.right - now.left != width) top->ResizeDialog(width, topBarHeight_);
  }
  if (bottom && bottom->Hwnd()) {
    // Its tabs are the information windows shown or kept behind the one shown.
    if (shown_) bottom->SetTabMask(GetInfoWindowFlags());
    // A panel that gained or lost rows changes the results pane's scroll range.
    bottom->UpdateScrollBar();
    if (bottom->FrontPanelStyle() != frontPanel) bottom->SetFrontPanelStyle(frontPanel);
    bottom->PlaceForMode();
    bottom->Reposition();
    const RECT now = bottom->GetDialogRect();
    bottomBarHeight_ = height(now);
    const RECT place{rect_.left, rect_.bottom - bottomBarHeight_, rect_.right, rect_.bottom};
    if (now.left != place.left || now.top != place.top || now.right != place.right ||
        now.bottom != place.bottom)
      bottom->SetBarRect(place);
  }
  if (middle && middle->Hwnd()) {
    if (middle->FrontPanelStyle() != frontPanel) middle->SetFrontPanelStyle(frontPanel);
    const int32_t h = height(middle->GetDialogRect());
    const int32_t above = rect_.top + topBarHeight_;
    const int32_t below = rect_.bottom - bottomBarHeight_;
    middle->MoveDialog(rect_.left, above + (below - above - h) / 2);
    middle->PlaceForMode();
  }
}

// Strip w beside grid w, as high as the grid: made again when the grid's size changed; the
// glyphs once after the first creation; the markers placed again at their rows.
void CWaveformWnd::LayoutGroundStrips() {
  std::lock_guard<std::mutex> hold(stripLock_);
  const int32_t count = ActiveGridCount();
  for (int32_t w = 0; w < 2; ++w) {
    if (w == 1 && count < 2) {
      stripRects_[w] = RECT{};
      continue;
    }
    const RECT r = GetGroundStripRect(w);
    if (!strips_[w]) strips_[w] = std::make_unique<CGroundPane>(w);
    CGroundPane& strip = *strips_[w];
    const int32_t height = r.bottom - r.top;
    if (height <= 0) continue;
    const bool resized = strip.Width() != kStripWidth || strip.Height() != height;
    stripRects_[w] = r;
    if (!resized) continue;
    strip.Create(kStripWidth, height, CGroundPane::kOverlapColour, CGroundPane::kBackgroundColour);
    if (!glyphsLoaded_[w]) {
      glyphsLoaded_[w] = true;
      // Every channel's pictures carry its number drawn in channel 1's colour: the marker is
      // cut in that colour and drawn in the channel's own.
      std::vector<sGroundGlyph> icons = GroundIconTable();
      for (sGroundGlyph& g : icons)
        if (g.marker > 0 && g.marker < kChannelMarkers) g.colour = icons[0].colour;
      strip.LoadGlyphs(static_cast<int32_t>(icons.size()), icons.data());
      for (int32_t c = 1; c < kChannelMarkers; ++c)
        CGroundPane::SetMarkerColor(c, GroundIconTable()[static_cast<size_t>(c)].colour);
    }
    for (int32_t signal = 0; signal < kMarkedSignals; ++signal) PlaceGroundMarker(signal, w);
    for (int32_t slot = 0; slot < kEdgeIndicatorSlots; ++slot) PlaceEdgeIndicator(slot % kChannelMarkers, w);
  }
}

int32_t GroundMarkerOfSignal(int32_t signal) {
  // The strips' markers: channels 0-3, the user functions 4-7, the internal functions 8-11,
  // the memories 34-37.
  constexpr int32_t kUserFunctionMarkers = 4, kInternalFunctionMarkers = 8, kMemoryMarkers = 34;
  constexpr int32_t kFirstUserFunctionSignal = kFirstFunction + kFunctionCount / 2;
  if (signal >= kFirstAnalogChannel && signal < kFirstAnalogChannel + kAnalogChannelCount)
    return signal - kFirstAnalogChannel;
  if (signal >= kFirstMemory && signal < kFirstMemory + kMemoryCount)
    return kMemoryMarkers + signal - kFirstMemory;
  if (signal >= kFirstFunction && signal < kFirstUserFunctionSignal)
    return kInternalFunctionMarkers + signal - kFirstFunction;
  if (signal >= kFirstUserFunctionSignal && signal < kFirstFunction + kFunctionCount)
    return kUserFunctionMarkers + signal - kFirstUserFunctionSignal;
  return -1;
}

void CWaveformWnd::PlaceGroundMarker(int32_t signal, int32_t window) {
  CGroundPane* strip = strips_[window].get();
  const int32_t marker = GroundMarkerOfSignal(signal);
  if (!strip || marker < 0 || strip->Width() <= 0) return;
  const sGroundMarker& m = markers_[signal][window];
  if (m.shown) {
    strip->SetMarkerRange(marker, 0, strip->Height());
    strip->PlaceMarker(marker, kSignalGlyphKind, 0, m.y, true);
  } else {
    strip->RemoveMarker(marker, true, 0, 0);
  }
}

// A channel's trigger-level glyph shows its first level, else its second: one glyph per
// channel in a strip.
void CWaveformWnd::PlaceEdgeIndicator(int32_t channel, int32_t window) {
  CGroundPane* strip = strips_[window].get();
  if (!strip || strip->Width() <= 0) return;
  const int32_t marker = kFirstTriggerLevelMarker + channel;
  for (int32_t kind = 0; kind < kEdgeIndicatorSlots / kChannelMarkers; ++kind) {
    const sGroundMarker& m = edges_[kind * kChannelMarkers + channel][window];
    if (!m.shown) continue;
    strip->SetMarkerRange(marker, 0, strip->Height());
    strip->PlaceMarker(marker, kind, 0, m.y, true);
    return;
  }
  strip->RemoveMarker(marker, true, 0, 0);
}

// A marker's new state, its row counted from the top of the window's grid (the zoom window's
// markers sit beside grid 1; with one grid, grid 1 is the whole area); false when nothing changed.
bool CWaveformWnd::StoreMarker(sGroundMarker& marker, int32_t window, bool shown, int32_t y) {
  const sGroundMarker before = marker;
  marker = sGroundMarker{shown, shown ? y - ActiveGrid(window).top : -1};
  return before.shown != marker.shown || before.y != marker.y;
}

void CWaveformWnd::SetEdgeIndicator(int32_t slot, int32_t window, bool shown, int32_t y) {
  if (slot < 0 || slot >= kEdgeIndicatorSlots || (window != 0 && window != 1)) return;
  {
    std::lock_guard<std::mutex> hold(stripLock_);
    if (!StoreMarker(edges_[slot][window], window, shown, y)) return;
    PlaceEdgeIndicator(slot % kChannelMarkers, window);
  }
  RepaintStrips();
}

CWaveformWnd::sGroundMarker CWaveformWnd::EdgeIndicator(int32_t slot, int32_t window) const {
  if (slot < 0 || slot >= kEdgeIndicatorSlots || (window != 0 && window != 1)) return {};
  return edges_[slot][window];
}

// The strips' new picture goes to the screen: repainted here on the GUI thread, asked of the
// view from any other.
void CWaveformWnd::RepaintStrips() {
  if (!GetSafeHwnd()) return;
  if (IsGuiThread()) {
    Redraw();
  } else if (const HWND view = GetScopeViewWindow()) {
    ui::PostMessage(view, WM_WAVEFORM_REPAINT, 0, 0);
  }
}

RECT CWaveformWnd::GetGroundStripRect(int32_t grid) const {
  const RECT g = GetGridRect(grid);
  return RECT{g.right + kStripGap, g.top, g.right + kStripEnd, g.bottom};
}

POINT CWaveformWnd::DragIconCorner(POINT point) const {
  // The upper bound wins in a grid too small for the icon.
  const auto clamp = [](int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); };
  return POINT{clamp(point.x - kDragIconSize, grid_.left + 1, grid_.right - (kDragIconSize + 1)),
               clamp(point.y - kDragIconSize, grid_.top + 1, grid_.bottom - (kDragIconSize + 1))};
}

void CWaveformWnd::DrawDragIcon(POINT point, CScopeBitmap* bitmap) {
  if (pointer_.ZoomState() != kZoomIdle) pointer_.CancelZoom();
  const POINT before = dragIcon_;
  dragIcon_ = DragIconCorner(point);
  dragBitmap_ = bitmap;
  const HWND h = GetSafeHwnd();
  if (!h) return;
  // The old place and the new one are painted again (the pane's picture is drawn afresh).
  for (const POINT at : {before, dragIcon_})
    if (at.x >= 0) InvalidateScreenBox(RECT{at.x, at.y, at.x + kDragIconSize, at.y + kDragIconSize});
  ui::UpdateWindow(h);
}

void CWaveformWnd::HideDragIcon() {
  const POINT before = dragIcon_;
  dragIcon_ = POINT{-1, -1};
  dragBitmap_ = nullptr;
  if (before.x >= 0)
    InvalidateScreenBox(RECT{before.x, before.y, before.x + kDragIconSize, before.y + kDragIconSize});
}

void CWaveformWnd::InvalidateScreenBox(RECT box) {
  const HWND h = GetSafeHwnd();
  if (!h) return;
  ui::ScreenToClient(h, reinterpret_cast<POINT*>(&box.left));
  ui::ScreenToClient(h, reinterpret_cast<POINT*>(&box.right));
  ui::InvalidateRect(h, &box, FALSE);
}

void CWaveformWnd::TriggerGlyphBoxes(int32_t window, int32_t x, RECT* top, RECT* bottom) const {
  const int32_t count = ActiveGridCount();
  const int32_t firstGrid = count == 4 ? 2 * window : window;
  const int32_t secondGrid = count == 4 ? 2 * window + 1 : window;
  const RECT a = GetGridRect(firstGrid), b = GetGridRect(secondGrid);
  // The top glyph points down from the first grid's top, the bottom one up from the second
  // grid's bottom row.
  *top = RECT{x - 5, a.top, x + 6, a.top + 5};
  *bottom = RECT{x - 5, b.bottom - 1 - 5, x + 6, b.bottom};
}

void CWaveformWnd::RedrawTriggerGlyph(int32_t window, double percent) {
  if (window != 0 && window != 1) return;
  const int32_t count = ActiveGridCount();
  const RECT first = GetGridRect(count == 4 ? 2 * window : window);
  const int32_t before = TriggerGlyphX(trigger_[window], first.left, first.right);
  trigger_[window] = percent;
  // The pane's picture is drawn afresh at every paint: the old glyphs' boxes painted again show
  // the colour beneath them, the new ones show the glyphs.
  for (const int32_t x : {before, TriggerGlyphX(percent, first.left, first.right)}) {
    if (x < 0) continue;
    RECT boxes[2];
    TriggerGlyphBoxes(window, x, &boxes[0], &boxes[1]);
    for (const RECT& r : boxes) InvalidateScreenBox(r);
  }
}

CGroundPane* CWaveformWnd::GroundStrip(int32_t window) const {
  return window == 0 || window == 1 ? strips_[window].get() : nullptr;
}

void CWaveformWnd::PressSignalMarker(POINT, int32_t signal, int32_t window) {
  if (CGroundPane* strip = GroundStrip(window)) strip->SelectMarker(signal);
  SelectSignalLabel(signal);
}

RECT CWaveformWnd::GroundStripRect(int32_t window) const {
  std::lock_guard<std::mutex> hold(stripLock_);
  return window == 0 || window == 1 ? stripRects_[window] : RECT{};
}

void CWaveformWnd::SetTriggerPosition(int32_t window, double percent) {
  trigger_[window == 1 ? 1 : 0] = percent;
}

void CWaveformWnd::SetZoomBand(int32_t x1, int32_t x2) {
  const RECT g = GetGridRect(0);
  band_ = RECT{g.left + x1 - 2, g.top + 1, g.left + x2 + 3, g.bottom - 1};
}

void CWaveformWnd::ClearZoomBand() { band_ = RECT{}; }

POINT CWaveformWnd::ClampToGrid(POINT p) const {
  if (p.x < rect_.left || p.x >= rect_.right || p.y < rect_.top || p.y >= rect_.bottom) return p;
  const RECT first = GetGridRect(0);
  if (p.x < first.left && p.x > 2) p.x = first.left;
  const int32_t count = ActiveGridCount();
  const RECT last = GetGridRect(count == 1 ? 0 : count - 1);
  if (p.y < first.top) {
    p.y = first.top;
    return p;
  }
  if (p.y >= last.bottom) {
    p.y = last.bottom - 1;
    return p;
  }
  for (int32_t i = 0; i + 1 < count; ++i) {
    const RECT a = GetGridRect(i), b = GetGridRect(i + 1);
    if (p.y >= a.bottom && p.y < b.top) p.y = p.y < (a.bottom + b.top) / 2 ? a.bottom - 1 : b.top;
  }
  return p;
}

void CWaveformWnd::SetGroundMarkerState(int32_t signal, int32_t window, bool shown, int32_t y) {
  if (signal < 0 || signal >= kMarkedSignals || (window != 0 && window != 1)) return;
  {
    std::lock_guard<std::mutex> hold(stripLock_);
    if (!StoreMarker(markers_[signal][window], window, shown, y)) return;
    // A marker drawn in a new place (the reference level or the grid moved) takes its label
    // along, as one drawn for the first time does.
    SetSignalLabelPending(signal, window, shown ? 1 : 0);
    PlaceGroundMarker(signal, window);
  }
  RepaintStrips();
}

CWaveformWnd::sGroundMarker CWaveformWnd::GroundMarker(int32_t signal, int32_t window) const {
  if (signal < 0 || signal >= kMarkedSignals || (window != 0 && window != 1)) return {};
  return markers_[signal][window];
}

void CWaveformWnd::DrawZoomBand(HDC dc, POINT origin) {
  if (band_.right <= band_.left) return;
  const RECT band = Moved(band_, origin);
  const gfx::Brush face = gfx::Brush::Solid(dc->Frame3d().face);
  dc->FrameRect(band, face);
  const RECT inner{band.left + 1, band.top + 1, band.right - 1, band.bottom - 1};
  const RECT outer{band.left - 1, band.top - 1, band.right + 1, band.bottom + 1};
  const gfx::Frame3dColours& c = dc->Frame3d();
  dc->Draw3dRect(inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top,
                 c.dark_shadow, c.highlight);
  dc->Draw3dRect(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 c.highlight, c.dark_shadow);
}

// During a zoom the box, a pixel larger to the right and bottom, outlined with a dashed line.
void CWaveformWnd::DrawZoomBox(HDC dc, POINT origin) {
  if (pointer_.ZoomState() == kZoomIdle) return;
  const RECT& z = pointer_.ZoomRect();
  if (z.right <= z.left && z.bottom <= z.top) return;
  const RECT box = Moved(RECT{z.left, z.top, z.right + 1, z.bottom + 1}, origin);
  const COLORREF c = Colour(kGlyphColour);
  constexpr int32_t kDash = 4;
  auto dashes = [&](int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
      if ((i / kDash) % 2 == 0) dc->SetPixel(x0 + dx * i, y0 + dy * i, c);
  };
  const int32_t w = box.right - box.left, h = box.bottom - box.top;
  dashes(box.left, box.top, 1, 0, w);
  dashes(box.left, box.bottom - 1, 1, 0, w);
  dashes(box.left, box.top, 0, 1, h);
  dashes(box.right - 1, box.top, 0, 1, h);
}

void CWaveformWnd::SetRect(const RECT& screen) {
  rect_ = screen;
  const HWND h = GetSafeHwnd();
  if (!h) return;
  POINT corner{screen.left, screen.top};
  ui::ScreenToClient(ui::GetParent(h), &corner);
  ui::SetWindowPos(h, HWND(), corner.x, corner.y, screen.right - screen.left,
                   screen.bottom - screen.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWaveformWnd::DrawContent() {
  if (HDC dc = GetOffscreenDC()) DrawPane(dc, POINT{-rect_.left, -rect_.top});
  EndDraw();
}

// The pane follows the display's grids, trigger positions and bands, which change on other
// threads: its picture is drawn afresh before every copy.
void CWaveformWnd::OnPaintBefore(HDC, const RECT&) { DrawContent(); }

void CWaveformWnd::OnPaintAfter(HDC paint, const RECT&) {
  POINT origin{0, 0};
  ui::ScreenToClient(GetSafeHwnd(), &origin);
  cCanvasTextOutput out(*paint, origin, Colour);
  PaintTextWins(out);
}

std::vector<POINT> GraticuleDots(const RECT& r) {
  std::vector<POINT> dots;
  const double w = r.right - 1 - r.left, h = r.bottom - 1 - r.top;
  if (w <= 0 || h <= 0) return dots;
  auto x = [&](int32_t k, int32_t of) { return r.left + static_cast<LONG>(std::lround(w * k / of)); };
  auto y = [&](int32_t k, int32_t of) { return r.top + static_cast<LONG>(std::lround(h * k / of)); };
  const int32_t across = kColumnDivisions * kDotsPerDivision, down = kRowDivisions * kDotsPerDivision;
  for (int32_t d = 1; d < kColumnDivisions; ++d)
    for (int32_t k = 1; k < down; ++k) dots.push_back(POINT{x(d, kColumnDivisions), y(k, down)});
  for (int32_t d = 1; d < kRowDivisions; ++d)
    for (int32_t k = 1; k < across; ++k) dots.push_back(POINT{x(k, across), y(d, kRowDivisions)});
  return dots;
}

void CWaveformWnd::DrawPane(HDC dc, POINT origin) {
  if (!dc) return;
  dc->FillSolidRect(Moved(rect_, origin), Colour(kWaveformBackground));
  // The board's picture shows through the key colour of the grid area. Each grid is outlined in
  // the grid colour with its centre line, with the board as without it: the screen shows the
  // board's planes through their palette indexes, in which the board's own grid plane has the
  // background's.
  dc->FillSolidRect(Moved(grid_, origin), Colour(kKeyColour));
  const gfx::Brush grid = gfx::Brush::Solid(Colour(kGridColour));
  const bool dotted = ScreenCoordsNeighbours().GridOnSetting() == 1;
  for (int32_t i = 0; i < ActiveGridCount(); ++i) {
    const RECT r = Moved(GetGridRect(i), origin);
    dc->FrameRect(r, grid);
    // Its left half: the centre line.
    dc->FrameRect(RECT{r.left, r.top, (r.left + r.right) / 2 + 1, r.bottom}, grid);
    if (dotted)
      for (const POINT& p : GraticuleDots(r)) dc->SetPixel(p.x, p.y, Colour(kGridColour));
  }
  // The 3-pixel frame in the button face, with the highlight and dark-shadow lines along its
  // inner edges.
  const RECT pane = Moved(rect_, origin);
  const gfx::Frame3dColours& system = dc->Frame3d();
  const COLORREF face = system.face;
  dc->FillSolidRect(pane.left, pane.top, pane.right - pane.left, kFrame, face);
  dc->FillSolidRect(pane.left, pane.bottom - kFrame, pane.right - pane.left, kFrame, face);
  dc->FillSolidRect(pane.left, pane.top, kFrame, pane.bottom - pane.top, face);
  dc->FillSolidRect(pane.right - kFrame, pane.top, kFrame, pane.bottom - pane.top, face);
  dc->Draw3dRect(pane.left + kFrame - 1, pane.top + kFrame - 1,
                 pane.right - pane.left - 2 * kFrame + 2, pane.bottom - pane.top - 2 * kFrame + 2,
                 system.dark_shadow, system.highlight);
  DrawZoomBox(dc, origin);
  DrawZoomBand(dc, origin);
  {
    std::lock_guard<std::mutex> hold(stripLock_);
    for (int32_t w = 0; w < 2; ++w)
      if (strips_[w] && stripRects_[w].right > stripRects_[w].left)
        strips_[w]->Draw(*dc, stripRects_[w].left + origin.x, stripRects_[w].top + origin.y);
  }
  DrawTriggerGlyphs(dc, origin, 0);
  DrawTriggerGlyphs(dc, origin, 1);
  if (dragBitmap_ && dragIcon_.x >= 0)
    dragBitmap_->DrawTransparent(*dc, dragIcon_.x + origin.x, dragIcon_.y + origin.y);
}

void CWaveformWnd::DrawTriggerGlyphs(HDC dc, POINT origin, int32_t window) {
  const int32_t count = ActiveGridCount();
  if (window == 1 && count < 2) return;
  const int32_t firstGrid = count == 4 ? 2 * window : window;
  const int32_t secondGrid = count == 4 ? 2 * window + 1 : window;
  const RECT a = Moved(GetGridRect(firstGrid), origin), b = Moved(GetGridRect(secondGrid), origin);
  const int32_t x = TriggerGlyphX(trigger_[window], a.left, a.right);
  if (x < 0) return;
  const COLORREF c = Colour(kGlyphColour);
  static constexpr int32_t kRows[5][3] = {
      {-4, 5, 0}, {-3, 4, 1}, {-2, 3, 2}, {-1, 2, 3}, {0, 1, 4}};
  for (const auto& row : kRows) {
    const int32_t from = std::max<int32_t>(x + row[0], a.left),
                  to = std::min<int32_t>(x + row[1], a.right);
    if (to > from) dc->FillSolidRect(from, a.top + row[2], to - from, 1, c);
    const int32_t from2 = std::max<int32_t>(x + row[0], b.left),
                  to2 = std::min<int32_t>(x + row[1], b.right);
    if (to2 > from2) dc->FillSolidRect(from2, b.bottom - 1 - row[2], to2 - from2, 1, c);
  }
}
