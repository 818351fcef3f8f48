#include "app/measure_wiring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "acquisition/acq_if.h"
#include "acquisition/acq_start.h"
#include "app/app_signals.h"
#include "app/level_compare_wiring.h"
#include "core/busy_notice.h"
#include "core/run_state.h"
#include "core/signal_set.h"
#include "core/system_action.h"
#include "core/number_format.h"
#include "core/time_stamp.h"
#include "display/display_manager.h"
#include "display/marker_objects.h"
#include "display/screen_coords.h"
#include "display/text_win.h"
#include "gui/cancel_dialogs.h"
#include "gui/scope_view.h"
#include "gui/waveform_wnd.h"
#include "math/crossing_refine.h"
#include "math/derived_defs.h"
#include "math/function_definitions.h"
#include "math/histogram_window.h"
#include "math/recon_filter.h"
#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/hist_measurements.h"
#include "measure/statistic_kernels.h"
#include "measure/marker_neighbours.h"
#include "measure/marker_tracks.h"
#include "measure/measurement_markers.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/readout_table.h"
#include "measure/readout_writers.h"
#include "remote/commands/marker_link.h"
#include "remote/device_clear.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/measure_setup.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace {

// One notice at most, made by the long search and dropped when edge finding ends. The long
// search's prompt is the analysis progress dialog, opened at its first progress (the search runs
// on the analyzer thread): its Cancel ends the search with the edges found and removes every
// measurement, as its message says.
class cAppEdgeFindingNeighbours final : public cEdgeFindingNeighbours {
 public:
  void ShowBusy() override {
    if (!notice_) notice_ = std::make_unique<sBusyNotice>();
  }
  void HideBusy() override { notice_.reset(); }
  void SearchBegin(int32_t source) override {
    cEdgeFindingNeighbours::SearchBegin(source);
    const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
    title_ = std::string(kEdgeSearchPromptTitle) + (s ? s->GetLabel(kContextCurrent) : "") + " ...";
    shown_ = false;
  }
  bool SearchProgress(int32_t, int32_t percent) override {
    if (!shown_) {
      BeginAnalysisProgress(kEdgeSearchPromptAction, kEdgeSearchPromptMessage, title_.c_str(),
                            RemoveAllMeasurements);
      shown_ = true;
    }
    return AdvanceAnalysisProgress(percent);
  }
  void SearchEnd() override {
    if (shown_) EndAnalysisProgress();
    shown_ = false;
  }

 private:
  // On the GUI thread, as the clear-all key does it.
  static void RemoveAllMeasurements() {
    if (sControl* clear = FindControl(kGroupMeasureSetup, kClearAllMeasurementsId))
      UiSetControl(clear);
  }
  std::unique_ptr<sBusyNotice> notice_;
  std::string title_;
  bool shown_ = false;
};

// A measurement without a time limit of its own (a remote query, the measure-now key) that waits
// for its record while the sweep waits for a trigger waits for the trigger this long at most: a
// trigger that does not come (a level above the signal) ends the wait, and the measurement answers
// with no result instead of holding its session. The limit runs from the moment the board is
// armed; a triggered record is waited for to its end. Callers with a limit of their own (the
// calibration steps) keep it.
constexpr int32_t kTriggerWatchTenths = 10;

int32_t MeasurementPassLimit(int32_t tenths) {
  return tenths < 0 && SweepWaitsForTrigger() ? kTriggerWatchTenths : tenths;
}

class cAppMeasSlotNeighbours final : public cMeasSlotNeighbours {
 public:
  void PauseAcquisition() override { ::PauseAcquisition(); }
  void PauseAcquisitionToRead() override { ::PauseAcquisitionToRead(); }
  bool IsRecallInProgress() override { return ::IsRecallInProgress(); }
  int32_t MarkerMode() override {
    return FindControl(kGroupMarkers, kMarkerModeId)
               ? GetControlInt(kGroupMarkers, kMarkerModeId)
               : 0;
  }
  // A channel a digitize acquired with its display off is measured all the same.
  bool IsSignalDisplayed(int32_t signal) override {
    return ::IsSignalDisplayed(signal) != 0 || IsMeasurableSignal(signal);
  }
  int32_t SignalClass(int32_t signal) override {
    const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
    return s ? s->GetCategory() : -1;
  }
  int32_t SignalDataKind(int32_t signal) override {
    const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
    return s ? s->GetKind(kContextCurrent) : -1;
  }
  void PrintPanelText(const char* panel, int32_t row, int32_t column, const char* text,
                      int32_t colour) override {
    sTextWin* win = FindTextWin(panel);
    if (win == nullptr) return;
    if (colour < 0) {
      PrintTextWinAt(win, row, column, text);
      return;
    }
    const int32_t own = GetTextWinColor(win);
    SetTextWinColor(win, colour);
    PrintTextWinAt(win, row, column, text);
    SetTextWinColor(win, own);
  }
  void ShowPanel(const char* panel, int32_t rows, int32_t visibleRows) override {
    sTextWin* win = FindTextWin(panel);
    if (win == nullptr) return;
    SetTextWinRows(win, rows);
    // Never more rows than the results pane has room for: the rows past them could not be
    // scrolled into view.
    SetTextWinVisibleRows(win, std::min(visibleRows, ResultsPanelVisibleRows()));
    ShowTextWin(win);
    // The statistics rows carry their labels whenever a statistics panel shows: a hidden panel
    // takes no text, and emptying a panel (clear all) takes them away with the values.
    if (std::strcmp(panel, kPanelMeasurements) == 0 || std::strcmp(panel, kPanelMarkerMeas) == 0)
      for (int32_t row = 0; row < kStatisticsRows; ++row)
        MeasureSetupNeighbours().PrintStatisticsLabel(row, StatisticsLabel(row));
  }
  bool ReducedLayout() override { return MainFrameReducedLayout(); }
  void HidePanel(const char* panel) override { HideTextWin(FindTextWin(panel)); }
  void SetPanelRows(const char* panel, int32_t rows) override {
    sTextWin* win = FindTextWin(panel);
    if (win == nullptr || GetTextWinRows(win) == rows) return;
    SetTextWinRows(win, rows);
    // The results pane's scroll range follows at the next layout (on the GUI thread).
    if (g_pWaveformWnd) g_pWaveformWnd->RequestLayout();
  }
  bool AcquisitionEnabled() override { return g_pAcqIF != nullptr; }
  bool RecordSureToCome() override { return GetRunState() != 0 || AutoTriggerEnabled(); }
  bool SourcesNeedAcquisition(int32_t source1, int32_t source2) override {
    sSignalSet sources(kSignalCount);
    sources.Add(source1).Add(source2);
    // A held roll record is read once it is whole: a roll that restarted (with a change, or with
    // roll mode itself) rolls on, kept, until its memory has filled, rather than give way to a
    // record of the read's own, which would start the roll afresh and fill from nothing.
    TakeHeldRollUntilWhole();
    // A held roll record takes the changes up in its next pass and stays.
    return AnyAcquisitionChangePending(sources) &&
           (!TakeHeldRollPass() || AnyAcquisitionChangePending(sources));
  }
  int32_t RunAcquisitionPass(int32_t tenths) override {
    return RunAcquisitionAbortable(MeasurementPassLimit(tenths));
  }
  int32_t DigitizeOnce(int32_t tenths) override {
    return RunDigitizePass(MeasurementPassLimit(tenths), 1);
  }
  void* RegisterDeviceClear(void (*callback)(void*), void* context) override {
    return RegisterEndedByClose(callback, context);
  }
  void UnregisterDeviceClear(void* handle) override { UnregisterDeviceClearCallback(handle); }
  // The cursor readouts post while the marker readout control is on.
  void SetMarkerTracking(int32_t mode, int32_t slot) override {
    constexpr int32_t kFollowAndPost = 3;
    const bool readout = FindControl(kGroupMarkers, kMarkerReadoutId) &&
                         GetControlInt(kGroupMarkers, kMarkerReadoutId) != 0;
    SetSlotMarkerTracking(mode != 0 && readout ? kFollowAndPost : mode, slot);
  }
  void PostCursorReadouts(int32_t statusA, int32_t statusB) override {
    ResetCursorReadouts(statusA, statusB);
  }
  int32_t SourceColour(int32_t signal) override { return GetSourceColorIndex(signal); }
  void RefreshPanel(const char* panel) override {
    if (sTextWin* win = FindTextWin(panel)) RefreshTextWin(win);
  }
  void UpdateSerialDecodeEnable() override { ::UpdateSerialDecodeEnable(); }
  // The displayed math functions (a measurement trend or histogram on a slot among them) take
  // the slots as they now are.
  void RefreshFunctionDisplays() override { ::RefreshFunctionDisplays(kEnsureCollect); }
  bool HistogramDefined() override { return FindDerived(kHistogramDefinition) != nullptr; }
  // A measurement trend or histogram on the moved slot follows its instances.
  void SlotInstancesMoved(int32_t from, int32_t to) override { MoveDerivedMeasurementSlot(from, to); }
};

// The marker records and the markers that follow a measurement move the display's marker objects.
class cAppMarkerObjectNeighbours final : public cMarkerObjectNeighbours {
 public:
  int32_t MoveTimeMarker(int32_t window, int32_t which, int32_t x, int32_t signal,
                         int32_t context) override {
    return TimeMarker(window, which).MoveTo(x, signal, context);
  }
  int32_t MoveLevelMarker(int32_t window, int32_t which, int32_t y, int32_t signal,
                          int32_t context) override {
    return LevelMarker(window, which).MoveTo(y, signal, context);
  }
  int32_t TrackTimeMarker(int32_t window, int32_t which, int32_t x, int32_t signal,
                          int32_t context, int32_t waveY) override {
    return TimeMarker(window, which).TrackTo(x, signal, context, waveY);
  }
  int32_t TrackLevelMarker(int32_t window, int32_t which, int32_t y, int32_t signal,
                           int32_t context, int32_t waveX) override {
    return LevelMarker(window, which).TrackTo(y, signal, context, waveX);
  }
  int32_t AboveAreaCode(int32_t signal, int32_t context) override {
    return ::AboveAreaCode(signal, context);
  }
  int32_t BelowAreaCode(int32_t signal, int32_t context) override {
    return ::BelowAreaCode(signal, context);
  }
  int32_t MoveTriggerMarker(int32_t window, int32_t n, int32_t y, int32_t signal,
                            int32_t context) override {
    if (window < 0 || window > 1 || n < 0 || n >= kTriggerMarkerSources) return 0;
    auto* line = static_cast<TriggerMarker*>(MarkerTable[kFirstTriggerMarker + window * kTriggerMarkerSources + n]);
    if (line == nullptr) return 0;
    const int32_t moved = line->MoveTo(y, signal, context);
    // The line's glyph in the ground strip follows it (an arrow at the strip's end for a level
    // beyond the grid).
    if (!line->visible) line->HideEdgeIndicator();
    else if (moved != 0) line->ShowEdgeIndicator(y, signal);
    return moved;
  }
  void ResetAllMarkers() override {
    ::ResetAllMarkers();
    for (int32_t k = kFirstTriggerMarker; k < kMarkerTableSize; ++k)
      if (MarkerTable[k] != nullptr) static_cast<TriggerMarker*>(MarkerTable[k])->HideEdgeIndicator();
  }
  void ResetAndRedrawMarkers() override { ::ResetAndRedrawMarkers(); }
  void EraseMarkerPair(int32_t n) override {
    constexpr int32_t kPairs = 8;
    if (n < 0 || n >= kPairs + kTriggerMarkerSources) return;
    if (n < kPairs) {
      // Pair n: the time markers of window n / 2 ... as A and B.
      const int32_t window = (n / 2) % 2;
      if (n % 2 == 0) {
        TimeMarker(window, 0).Erase();
        TimeMarker(window, 1).Erase();
      } else {
        LevelMarker(window, 0).Erase();
        LevelMarker(window, 1).Erase();
      }
      return;
    }
    for (int32_t w = 0; w < 2; ++w)
      MarkerTable[kFirstTriggerMarker + w * kTriggerMarkerSources + (n - kPairs)]->Erase();
  }
  sScreenRect GridBox(int32_t grid) override { return ActiveGrid(grid); }
  void PostViewAction(int32_t code) override { PostSystemAction(code); }
  sTimeStamp Now() override {
    sTimeStamp now{};
    GetTimeStamp(now);
    return now;
  }
};

// The cursor readouts as last posted (ids 150-158), for the marker commands.
struct sCursorCell {
  double value = 0.0;
  int32_t status = kCursorStatusNoValue;
  int32_t exponent = 0;  // decade of the last digit shown
};
constexpr int32_t kFirstCursorReadout = kReadoutCursorYA;
constexpr int32_t kLastCursorReadout = kReadoutCursorInverseDX;
sCursorCell g_cursorCells[kLastCursorReadout - kFirstCursorReadout + 1];
std::mutex g_cursorLock;

sCursorCell CursorCell(int32_t id) {
  std::lock_guard<std::mutex> hold(g_cursorLock);
  return g_cursorCells[id - kFirstCursorReadout];
}

class cAppReadoutWriter final : public cSlotReadoutWriter {
 public:
  void SetReadoutValue(int32_t id, double value, const sUnits& units, int32_t format,
                       int32_t status, int32_t digits, int32_t isDifference, int32_t notation,
                       int32_t type) override {
    if (id >= kFirstCursorReadout && id <= kLastCursorReadout) {
      std::lock_guard<std::mutex> hold(g_cursorLock);
      g_cursorCells[id - kFirstCursorReadout] = {value, status, digits};
    }
    cSlotReadoutWriter::SetReadoutValue(id, value, units, format, status, digits, isDifference,
                                        notation, type);
  }
};

// The marker commands read the cursor readouts: marker 1 at 155 and 150, marker 2 at 156 and
// 151, their differences at 157 and 152.
class cAppMarkerCommandNeighbours final : public cMarkerCommandNeighbours {
 public:
  sMarkerReadout Readout(eMarkerReadout which) override {
    const int32_t xId = which == kReadoutMarker1   ? kReadoutCursorXA
                        : which == kReadoutMarker2 ? kReadoutCursorXB
                                                   : kReadoutCursorDX;
    const int32_t yId = which == kReadoutMarker1   ? kReadoutCursorYA
                        : which == kReadoutMarker2 ? kReadoutCursorYB
                                                   : kReadoutCursorDY;
    const sCursorCell x = CursorCell(xId), y = CursorCell(yId);
    // Each of the two answers on its own: an X without a value has no text, a Y without one
    // reads as unavailable.
    sMarkerReadout r;
    const bool xValid = x.status <= kMarkerLastValidStatus && std::isfinite(x.value);
    const bool yValid = y.status <= kMarkerLastValidStatus && std::isfinite(y.value);
    r.status = xValid || yValid ? std::min(x.status, y.status) : std::max(x.status, y.status);
    if (xValid) {
      char text[kNumberTextSize];
      FormatEngineeringExp(x.value, text, sizeof text, Digits(x), x.exponent, kStyleScientific);
      r.xText = text;
    }
    r.y = yValid ? y.value : kUnavailableValue;
    r.digits = Digits(y);
    r.exponent = y.exponent;
    return r;
  }

 private:
  // The significant digits down to the cell's last decade.
  static int32_t Digits(const sCursorCell& c) {
    constexpr int32_t kMaxDigits = 15;
    if (c.value == 0.0 || !std::isfinite(c.value)) return 1;
    const int32_t top = static_cast<int32_t>(std::floor(std::log10(std::fabs(c.value))));
    return std::clamp(top - c.exponent + 1, 1, kMaxDigits);
  }
};

}  // namespace

void InstallMeasureSlotContracts() {
  InstallMeasSlotNeighbours(std::make_unique<cAppMeasSlotNeighbours>());
  InstallMeasReadoutNeighbours(std::make_unique<cAppReadoutWriter>());
  InstallMarkerCommandNeighbours(std::make_unique<cAppMarkerCommandNeighbours>());
  InstallMarkerObjectNeighbours(std::make_unique<cAppMarkerObjectNeighbours>());
}

namespace {

// The crossing refiner of the measurements, on the math functions' reconstruction filter.
int32_t RefineOnReconFilter(int32_t source, const int16_t* record, int32_t count, int32_t slope,
                            double level, int32_t b, sBracket* out) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (s == nullptr) return kCrossingRefineFailed;
  const int32_t factor =
      InterpolationFactor(s->GetSignalFlags(kContextCurrent), CrossingRefineRateFlags(source));
  sRefinedCrossing r;
  const int32_t st =
      RefineCrossingOnFilter(source, record, count, slope, level, b, kReconMaxRatio / factor, &r);
  if (st != 0) return kCrossingRefineFailed;
  *out = sBracket{r.pBefore, r.pAfter, r.cBefore, r.cAfter};
  return 0;
}

}  // namespace

void InstallMeasureAlgorithmContracts() {
  InstallEdgeFindingNeighbours(std::make_unique<cAppEdgeFindingNeighbours>());
  sKind7Routines database;
  database.vMin = DatabaseVMin;
  database.vMax = DatabaseVMax;
  InstallKind7Routines(database);
  sCrossingRefiner refiner;
  refiner.hasFilter = HasCrossingRefineFilter;
  refiner.rateFlags = CrossingRefineRateFlags;
  refiner.refine = RefineOnReconFilter;
  InstallCrossingRefiner(refiner);
  InstallLevelCompareWiring();
}
