#include "app/display_wiring.h"
#include "app/screen_owners.h"

#include "app/settings_screen_wiring.h"

#include <memory>
#include <string>

#include "acquisition/acq_loop.h"
#include "analysis/masks/mask_drawing.h"
#include "analysis/serial/display_serial_decode.h"
#include "core/options.h"
#include "core/signal_set.h"
#include "core/user_messages.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/graphics_neighbours.h"
#include "display/monolite_graphics.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/text_panels.h"
#include "display/text_win.h"
#include "drivers/control_bits.h"
#include "drivers/display_requests.h"
#include "gui/zoom_history.h"
#include "gui/annotations.h"
#include "gui/horizontal_readouts.h"
#include "gui/main_frame.h"
#include "gui/signal_labels.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "gui/text_pane.h"
#include "gui/waveform_wnd.h"
#include "math/derived_defs.h"
#include "measure/marker_tracks.h"
#include "measure/measure_engine.h"
#include "measure/measurement_slots.h"
#include "platform/device/mmio.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/acquisition_records.h"
#include "settings/autoscale.h"
#include "settings/channel_sets.h"
#include "settings/colour_schemes.h"
#include "settings/control.h"
#include "settings/control_groups.h"
#include "settings/marker_modes.h"
#include "trigger/model/trig_markers.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/display_switches.h"
#include "settings/serial_settings.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"
#include "settings/setup_summary.h"
#include "settings/timebase.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "core/system_events.h"
#include "signals/waveform_window_neighbours.h"
#include "signals/window_sig.h"
#include "sim/display_board.h"
#include "analysis/masks/mask_test_hooks.h"

namespace {

constexpr int32_t kMinimumPersistence = 0;
// The signals a redraw of every signal covers: the channels up to the database (ids 0-54).
constexpr int32_t kRedrawnSignals = 55;
// Display settings items of the grids.
constexpr int32_t kGridCountItem = display_item::kGridCount;
constexpr int32_t kGridOnItem = display_item::kGridOn;
constexpr int32_t kGridEditSignalItem = display_item::kGridEditSignal;
constexpr int32_t kEditedGridItem = display_item::kEditedGrid;
// The register window of the simulated board over the stand-in window (0: none).
uint32_t g_standInBoard = 0;

// A rectangle of the screen invalidated in the view.
void InvalidateScreenRect(RECT r) {
  const HWND view = GetScopeViewWindow();
  if (!view) return;
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ui::ScreenToClient(view, &a);
  ui::ScreenToClient(view, &b);
  const RECT client{a.x, a.y, b.x, b.y};
  ui::InvalidateRect(view, &client, FALSE);
  CScopeWnd::InvalidateScreenRect(r);
}

class cAppGraphicsNeighbours final : public cGraphicsNeighbours {
 public:
  void ResetColourSlots() override { ResetPalette(); }
  void ReloadColourSlots() override { LoadColourScheme(); }
  void ApplyPersistenceColourMap(int32_t type, int32_t flag) override {
    WriteAllPlaneColours(type, flag);
  }
  void SetSchemeColour(int32_t key, uint32_t rgb, int32_t force) override {
    SetColourByKey(key, g_pMonoliteGraphics ? g_pMonoliteGraphics->PersistenceType() : 0, rgb, force);
  }
  void BackgroundColour(uint8_t rgb[3]) override {
    const RgbColour c = g_ScopePalette.GetColor(kDisplayBackgroundIndex);
    rgb[0] = RgbRed(c);
    rgb[1] = RgbGreen(c);
    rgb[2] = RgbBlue(c);
  }
  void BuildPlaneLookupTable(uint8_t* table) override { CopyColourShadow(table); }
  void PaletteColourBGR(int32_t index, uint8_t bgr[3]) override {
    if (!g_ScopePalette.GetColorBGR(index, bgr)) bgr[0] = bgr[1] = bgr[2] = 0;
  }
  // The display settings.
  bool SingleMinPersistPlane() override {
    return GetControlInt(kGroupDisplay, display_item::kSingleMinPlane) != 0;
  }
  bool DimPeaks() override { return DimPeaksCopy() != 0; }
  int32_t PersistenceSetting() override {
    return GetControlInt(kGroupDisplay, display_item::kPersistenceMode);
  }
  bool NormalDisplayMode() override {
    return GetControlInt(kGroupDisplay, display_item::kDisplayMode) == kDisplayModeNormal;
  }
  // A colour-grade pixel belongs to the one signal the database grades: its first source that
  // is displayed (the colour-grade display measures only one signal at a time).
  int32_t ColourGradeSignal(uint32_t) override {
    const sDerivedDef* database = FindDerived(kDatabaseDefinition);
    if (!database) return -1;
    constexpr int32_t kNoSourceId = 55;
    for (int32_t i = 0; i < database->sourceCount && i < kSourceSlots; ++i) {
      const int32_t id = database->sources[i];
      if (id >= 0 && id < kNoSourceId && ::IsSignalDisplayed(id) != 0) return id;
    }
    return -1;
  }
  bool ColourGradeDisplay() override {
    return GetControlInt(kGroupDisplay, display_item::kDisplayMode) == kDisplayModeColourGrade;
  }
  void ApplySchemeSignalColours(const void* scheme) override {
    screen_owners::ApplySchemeTraceColours(scheme);
  }
  bool HistogramInHistogramMode() override { return screen_owners::HistogramInHistogramMode(); }
  bool HistogramSourceGroupDisplayed() override { return screen_owners::HistogramSourcesDisplayed(); }
  // The display mirror's picture of the waveform window: its grid, its view's size and context.
  bool MirrorGridRect(RECT* out) override { return screen_owners::WaveformGridRect(out); }
  SIZE ScopeWindowSize() override { return screen_owners::ScopeClientSize(); }
  gfx::Canvas* GetWindowDC() override { return screen_owners::OpenViewDC(); }
  void ReleaseWindowDC(gfx::Canvas* dc) override { screen_owners::CloseViewDC(dc); }
  bool ShuttingDown() override { return g_AppExiting.load() != 0; }
  bool IsGuiThread() override { return ::IsGuiThread(); }
  bool MainFrameMinimised() override { return g_MainWindowMinimised.load() != 0; }
  void InvalidateWaveform(const RECT& rect) override { InvalidateScreenRect(rect); }
  // The display manager's records.
  int32_t ColourEntry(int32_t signal) override { return SignalColourEntry(signal); }
  bool IsSignalDisplayed(int32_t signal) override { return ::IsSignalDisplayed(signal) != 0; }
  // The hit test's sets: the signals drawn in the planes of a colour entry, and every signal that
  // can be shown.
  sSignalSet SignalsOfEntry(int32_t entry) override {
    sSignalSet set(kSignalCount);
    for (int32_t id = 0; id < kRedrawnSignals; ++id)
      if (SignalColourEntry(id) == entry) set.Add(id);
    return set;
  }
  sSignalSet DisplayableSignals() override {
    sSignalSet all(kSignalCount);
    for (int32_t id = 0; id < kRedrawnSignals; ++id) all.Add(id);
    return all;
  }
  // The analyzer redisplays every signal that can be shown (ids 0-54); `wait` runs it and waits
  // until it has drawn them. A shown mask whose source's window moved (a scale changed while the
  // acquisition rests) is drawn at its new place first.
  void RedrawAllSignals(bool wait) override {
    cAnalyzer* analyzer = g_pAnalyzer;
    if (!analyzer) return;
    RedrawMaskIfMoved();
    analyzer->RequestRedisplay(DisplayableSignals());
    if (!wait) return;
    analyzer->Run();
    analyzer->WaitIdle();
  }
};

// The display entries of the settings' neighbours: switching signals on and off for display, and
// the grids autoscale places channels in.
class cAppChannelSetNeighbours final : public cChannelSetNeighbours {
 public:
  // The signal's common buffer goes back to the pool (taken again at its next use).
  void ReleaseBuffers(int32_t signal) override {
    if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr)
      if (cSignalBufferMgr* mgr = s->GetBufferMgr()) mgr->ReleaseBuffers();
  }
  void RaiseSystemEvent(uint32_t bits) override { ::RaiseSystemEvent(bits); }
  // A channel signal's change word: its incoming vertical change bits, which the next record
  // takes (vertical attributes, display, data, range, dropped).
  void MarkChangeWord(int32_t signal, uint32_t bits) override {
    if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr)
      s->SetVerticalChangeBitsOr(bits, kContextIncomingCurrent);
  }
  // Its vertical attribute word: the current vertical change bits, which the out-of-date test of
  // a held record and the next analysis read.
  void MarkVerticalAttribute(int32_t signal, uint32_t bits) override {
    if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr)
      s->SetVerticalChangeBitsOr(bits, kContextCurrent);
  }
  void DropSignals(const sSignalSet& signals) override { DropAcqSignals(signals); }
  void RemoveChannelMeasurements(int32_t channel) override { ::RemoveChannelMeasurements(channel); }
  // The front-panel lamps the channel settings switch (the trigger slope among them).
  void SetControlBit(int32_t bit, int32_t on) override {
    if (on)
      ScopeSetControlBit(bit);
    else
      ScopeClearControlBit(bit);
  }
  void DisplaySignal(int32_t signal, int32_t on) override {
    if (on)
      DisplaySignalOn(signal);
    else
      DisplaySignalOff(signal, 0);
  }
};
class cAppAutoscaleNeighbours final : public cAutoscaleNeighbours {
 public:
  int32_t GridCount() override { return ActiveGridCount(); }
  int32_t GridOfChannel(int32_t n) override { return SignalGrid(n, 0); }
};

// The grids read the timebase and display settings, and the waveform window draws the zoom band
// they ask for.
class cAppScreenCoordsNeighbours final : public cScreenCoordsNeighbours {
 public:
  bool ZoomWindowShown() override { return g_Horz.delayedSweep != 0; }
  sZoomBandValues ZoomBand() override {
    sZoomBandValues v;
    v.mainTimePerDivision = g_Horz.scale;
    v.zoomTimePerDivision = g_Horz.delayedScale;
    v.horizontalPosition = g_Horz.position;
    v.zoomStartFraction = GetZoomGeometry().start;
    v.timeReference = g_Horz.reference;
    return v;
  }
  bool MaskOverlayShown() override { return GetControlInt(kGroupMaskTest, 0) != 0; }
  int32_t GridCountSetting() override { return GetControlInt(kGroupDisplay, kGridCountItem); }
  // Grid on until the display settings hold the item.
  int32_t GridOnSetting() override {
    return FindControl(kGroupDisplay, kGridOnItem) ? GetControlInt(kGroupDisplay, kGridOnItem) : 1;
  }
  int32_t ChosenGrid(int32_t id) override {
    const int32_t* g = GridChoiceCell(id, 0);
    return g ? *g : 0;
  }
  void SetChosenGrid(int32_t id, int32_t grid) override {
    if (int32_t* g = GridChoiceCell(id, 0)) *g = grid;
  }
  void ResetHistogramGrid() override { ::ResetHistogramGrid(); }
  bool DatabaseDefined() override { return screen_owners::DatabaseDefined(); }
  bool DatabaseSource(int32_t id) override { return screen_owners::DatabaseSource(id); }
  bool DatabaseFollows(int32_t id) override { return screen_owners::DatabaseFollows(id); }
  void MarkDatabaseChanged() override { screen_owners::MarkDatabaseChanged(); }
  void AddPendingAnalysis(int32_t id) override { screen_owners::AddPendingAnalysis(id); }
  // A new layout: the shown trigger-level lines move to their rows in the new grids. Only the
  // marker plane is drawn: the traces' planes, the analysis and the X and Y markers (which the
  // marker group places with the signals' next pass) are left alone.
  void RefreshMarkers() override { MoveShownTrigMarkers(); }
  bool LayoutTimerHeld() override { return DisplaySwitchWords(0)[kCfgRollMode] != 0; }
  int32_t GridEditSignal() override { return GetControlInt(kGroupDisplay, kGridEditSignalItem); }
  int32_t EditedGrid() override { return GetControlInt(kGroupDisplay, kEditedGridItem); }
  void DrawZoomBand(int32_t x1, int32_t x2) override {
    if (!g_pWaveformWnd) return;
    g_pWaveformWnd->SetZoomBand(x1, x2);
    InvalidateScreenRect(g_pWaveformWnd->GetWindowRect());
  }
  void ClearZoomBand() override {
    if (!g_pWaveformWnd) return;
    g_pWaveformWnd->ClearZoomBand();
    InvalidateScreenRect(g_pWaveformWnd->GetWindowRect());
  }
};

// A signal's reference level shows as its ground marker beside its grid; its scale readouts are
// the lines of the "Scales" panel.
class cAppWaveformWindowNeighbours final : public cWaveformWindowNeighbours {
 public:
  bool WriteReadoutText(int32_t row, int32_t column, const char* text) override {
    sTextWin* panel = GetTextPanel(kSetupSummaryPanel);
    if (!panel || !text || row < 0 || row >= GetTextWinRows(panel) || column < 0) return false;
    PrintTextWinAt(panel, row, column, text);
    return true;
  }
  void ReferenceLevelMark(int32_t id, int32_t window, double /*level*/, int32_t drawn) override {
    if (!g_pWaveformWnd) return;
    g_pWaveformWnd->SetGroundMarkerState(id, window, drawn != 0, ReferenceLevelScreenY(id, window));
  }
  // A versus, histogram or database signal is drawn in the main window only: it keeps no mark
  // beside the zoom window's grid.
  void SignalChanged(int32_t id) override { ReferenceLevelMark(id, 1, 0.0, 0); }
};

// The window states place signals in the grids of the waveform window.
class cAppWindowSigNeighbours final : public cWindowSigNeighbours {
 public:
  sScreenRect GridRect(int32_t id, int32_t window) override { return GetSignalGridRect(id, window); }
};

class cAppTextWinNeighbours final : public cPaneTextWinNeighbours {
 public:
  // The view repaints the text from the windows' cells (any thread may write them).
  void DrawText(int32_t pane, int32_t x, int32_t y, std::string_view text, int32_t, int32_t, bool,
                int32_t) override {
    const POINT o = PaneOrigin(pane);
    constexpr LONG kCellWidth = 6, kCellHeight = 12;
    InvalidateScreenRect(RECT{o.x + x, o.y + y, o.x + x + kCellWidth * static_cast<LONG>(text.size()),
                              o.y + y + kCellHeight});
  }
  void FillRect(int32_t pane, const RECT& rect, int32_t) override {
    const POINT o = PaneOrigin(pane);
    InvalidateScreenRect(RECT{rect.left + o.x, rect.top + o.y, rect.right + o.x, rect.bottom + o.y});
  }
  void PauseAcquisition() override { ::PauseAcquisition(); }
  int32_t BottomPaneOwner() override { return screen_owners::BottomBarTabOwner(); }
  // The information windows choose the bottom bar's tabs: the waveform window lays itself out
  // (handing the bar their flags) once the GUI thread comes to it; a pending redraw flushed lays
  // it out at once.
  void BottomPaneGroupBits(int32_t) override { RequestWaveformLayout(); }
  void InfoWindowsChanged() override { RequestWaveformLayout(); }
  void LayoutAfterRedraw() override {
    if (g_pWaveformWnd) g_pWaveformWnd->Layout();
  }

 private:
  static void RequestWaveformLayout() {
    if (g_pWaveformWnd) g_pWaveformWnd->RequestLayout();
  }
};

// A colour change: the screen repaints in the new colours, the board's picture included.
class cAppColourSchemeNeighbours final : public cColourSchemeNeighbours {
 public:
  void RedrawInNewColours() override {
    RefreshAllTextWins();
    if (g_pDisplayMirror) g_pDisplayMirror->RequestFullRedraw();
    if (const HWND view = GetScopeViewWindow()) ui::InvalidateRect(view, nullptr, FALSE);
    CScopeWnd::RebuildAll();
  }
  // The colour editor's items shown again by the open dialogs (the Display Colors dialog).
  void RefreshItems(int32_t first, int32_t last) override { RefreshDisplayItems(first, last); }
  void SetDefaultButtonCaption(const char* caption) override {
    ShowDefaultColourCaption(caption);
  }
  void NotifySchemeControls() override { NotifyColourSchemeItems(); }
  bool ScreenRedrawRunning() override { return ColourChangesWait(); }
};

// The display settings read the other displays from their settings: the measurements, the
// histogram (group 21), the mask test (group 23) and the markers (group 20).
class cAppDisplaySettingsNeighbours final : public cDisplaySettingsNeighbours {
 public:
  static constexpr int32_t kHistogramOnItem = 0, kHistogramModeItem = 1;
  static constexpr int32_t kMaskOnItem = 0, kMaskSourceItem = 1;
  static constexpr int32_t kNoSource = -1;
  static constexpr int32_t kDisplayChangeStatus = 4;
  bool HistogramOn() override { return Item(kGroupHistogram, kHistogramOnItem) != 0; }
  bool HistogramDatabaseOn() override {
    return HistogramOn() && Item(kGroupHistogram, kHistogramModeItem) != 0;
  }
  bool MaskTestOn() override { return Item(kGroupMaskTest, kMaskOnItem) != 0; }
  bool MaskSourceSet() override {
    return FindControl(kGroupMaskTest, kMaskSourceItem) &&
           Item(kGroupMaskTest, kMaskSourceItem) != kNoSource;
  }
  bool MaskDatabaseFlag() override { return MaskDatabaseInUse(); }
  int32_t MarkerMode() override { return Item(kGroupMarkers, kMarkerModeId); }
  bool AnyMeasurementActive() override { return ::AnyMeasurementActive(); }
  // The markers follow the new screen: their objects reset and redrawn, the cursor readouts
  // blanked with the level status of a display change.
  void UpdateMarkerPositions() override {
    ResetCursorReadouts(kDisplayChangeStatus, kDisplayChangeStatus);
  }
  void ClearZoomHistory() override { ::ClearZoomHistory(); }
  void RepostSlotReadouts(int32_t id) override { ::RepostSlotReadouts(id); }
  // The marker source is the first marker's (A's).
  bool MarkerSourceSet() override {
    return FindControl(kGroupMarkers, kMarkerSourceAId) &&
           Item(kGroupMarkers, kMarkerSourceAId) != kNoSource;
  }
  void RefreshWaveformWindow() override {
    if (g_pWaveformWnd) InvalidateScreenRect(g_pWaveformWnd->GetWindowRect());
  }
  // The legend of the colour-grade levels is the "Color Grade" text window: each level's cell
  // written in the level's colour, then the window's own colour again.
  void ShowLegend(bool show) override {
    sTextWin* legend = FindTextWin(kLegendWindow);
    if (!legend) return;
    sTextWin* scales = FindTextWin(kScalesWindow);
    if (show) {
      // The legend takes the place of the information window shown there (the scales among
      // them), which comes back when the legend goes.
      if (!IsTextWinShown(legend)) scalesCovered_ = IsTextWinShown(scales);
      ShowTextWin(legend);
      return;
    }
    HideTextWin(legend);
    if (scalesCovered_ && IsTextWinSuspended(scales)) ShowTextWin(scales);
    scalesCovered_ = false;
  }
  void DrawLegendCell(int32_t row, int32_t column, int32_t colour, const uint8_t* chars,
                      int32_t count) override {
    sTextWin* legend = FindTextWin(kLegendWindow);
    if (!legend || !chars || count <= 0) return;
    const std::string cell(reinterpret_cast<const char*>(chars), static_cast<size_t>(count));
    SetTextWinColor(legend, colour);
    PrintTextWinAt(legend, row, column, cell.c_str());
    SetTextWinColor(legend, legend->colour);
    SetTextWinOwnerOf(legend);
  }
  void ShowSignalLabels(bool show) override { ::ShowSignalLabels(show); }
  // The display's "Label State": the signal labels shown or parked.
  void SetLabelState(int32_t state) override { ::ShowSignalLabels(state != 0); }
  void DeleteAnnotations() override { DeleteAllAnnotations(false); }
  // A new grid count: the sample-rate and depth readouts over the new grids are drawn again
  // (posted to the GUI thread from any other).
  void RefreshHorizontalReadouts() override { DrawHorizontalReadouts(); }
  // Recalled display settings: the waveform window lays its panes out again on the GUI thread.
  void LayoutPanes() override {
    if (g_pWaveformWnd) g_pWaveformWnd->RequestLayout();
  }

 private:
  static constexpr const char* kLegendWindow = "Color Grade";
  static constexpr const char* kScalesWindow = "Scales";
  bool scalesCovered_ = false;
  static int32_t Item(int32_t group, int32_t id) {
    return FindControl(group, id) ? GetControlInt(group, id) : 0;
  }
};

// A signal's summary line also receives its scales as they change: the analysis posts the
// scale readouts of a signal into the row its analysis record names.
class cAppSetupSummaryNeighbours final : public cSetupSummaryNeighbours {
 public:
  // The panel shows its rows in the main frame's graphical interface (and before the frame
  // exists, as the instrument starts in it).
  bool GraphicalMode() override { return !g_pMainFrame || g_pMainFrame->HasUiFlags(UI_GRAPHICAL); }
  static constexpr uint32_t kBothScaleLines = 3;  // vertical (bit 1) and horizontal (bit 0)
  void FormatSummaryLine(int32_t signal, char* buffer, size_t size) override {
    cSetupSummaryNeighbours::FormatSummaryLine(signal, buffer, size);
    if (sSignalAnalysisRecord* r = SignalAnalysisRecord(signal)) {
      r->scaleReadoutRow = GetSetupSummaryLine(signal);
      r->scaleReadoutRequest = kBothScaleLines;
    }
  }
};

}  // namespace

void InstallDisplayContracts() {
  InstallGraphicsNeighbours(std::make_unique<cAppGraphicsNeighbours>());
  InstallTextWinNeighbours(std::make_unique<cAppTextWinNeighbours>());
  InstallColourSchemeNeighbours(std::make_unique<cAppColourSchemeNeighbours>());
  InstallDisplaySettingsNeighbours(std::make_unique<cAppDisplaySettingsNeighbours>());
  InstallWindowSigNeighbours(std::make_unique<cAppWindowSigNeighbours>());
  InstallScreenCoordsNeighbours(std::make_unique<cAppScreenCoordsNeighbours>());
  InstallWaveformWindowNeighbours(std::make_unique<cAppWaveformWindowNeighbours>());
  InstallChannelSetNeighbours(std::make_unique<cAppChannelSetNeighbours>());
  InstallAutoscaleNeighbours(std::make_unique<cAppAutoscaleNeighbours>());
  InstallSetupSummaryNeighbours(std::make_unique<cAppSetupSummaryNeighbours>());
  InstallSerialOverlayNeighbours(std::make_unique<cSerialDecodeOverlay>());
  InstallSettingsScreenContracts();
}

void StartDisplay() {
  const RECT pane = g_pScopeView ? g_pScopeView->GetWaveformPaneRect() : RECT{};
  CreateGraphics(pane.left, pane.top, pane.right, pane.bottom);
  // Without a board the simulated board's model serves the window that stands in for it, so the
  // planes behave as on the instrument.
  if (uint8_t* standIn = DisplayWindowStandIn()) {
    const std::span<std::byte> window(reinterpret_cast<std::byte*>(standIn), kDisplayWindowSize);
    g_standInBoard =
        plat::mmio::AddWindow(standIn, kDisplayWindowSize, std::make_shared<sim::cDisplayBoard>(window));
  }
  // The factory display setting: minimum persistence, with the board's colour map.
  if (cScopeGraphics* g = ScopeGraphics()) g->SetPersistence(kMinimumPersistence, 0, 1);
  // The waveform window's grid becomes the board's waveform area.
  if (g_pWaveformWnd) g_pWaveformWnd->OnFirstShow();
  CreateDisplayMirror();
  InitTextWins();
  ShowTextWin(g_pStatusLine);
  // A message shown before the status line was (the calibration notice of the start-up) is
  // written on it now.
  RedisplayMessages();
}

void StopDisplay() {
  DeleteDisplayMirror();
  if (g_standInBoard != 0) plat::mmio::RemoveWindow(g_standInBoard);
  g_standInBoard = 0;
  DeleteGraphics();
}

COLORREF DisplayPaletteColour(int32_t index) {
  const RgbColour c = g_ScopePalette.GetColor(index);
  return RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
}
