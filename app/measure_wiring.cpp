#include "app/measure_wiring.h"

#include <memory>

#include "acquisition/acq_if.h"
#include "acquisition/acq_start.h"
#include "app/app_signals.h"
#include "core/busy_notice.h"
#include "core/run_state.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "display/text_win.h"
#include "measure/edge_lists.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/readout_writers.h"
#include "remote/device_clear.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// One notice at most, made by the long search and dropped when edge finding ends.
class cAppEdgeFindingNeighbours final : public cEdgeFindingNeighbours {
 public:
  void ShowBusy() override {
    if (!notice_) notice_ = std::make_unique<sBusyNotice>();
  }
  void HideBusy() override { notice_.reset(); }

 private:
  std::unique_ptr<sBusyNotice> notice_;
};

// The marker mode is control 0 of the marker group.
constexpr int32_t kMarkerModeControl = 0;

class cAppMeasSlotNeighbours final : public cMeasSlotNeighbours {
 public:
  void PauseAcquisition() override { ::PauseAcquisition(); }
  bool IsRecallInProgress() override { return ::IsRecallInProgress(); }
  int32_t MarkerMode() override {
    return FindControl(kGroupMarkers, kMarkerModeControl)
               ? GetControlInt(kGroupMarkers, kMarkerModeControl)
               : 0;
  }
  bool IsSignalDisplayed(int32_t signal) override { return ::IsSignalDisplayed(signal) != 0; }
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
    SetTextWinVisibleRows(win, visibleRows);
    ShowTextWin(win);
  }
  void HidePanel(const char* panel) override { HideTextWin(FindTextWin(panel)); }
  bool AcquisitionEnabled() override { return g_pAcqIF != nullptr; }
  bool RecordSureToCome() override { return GetRunState() != 0 || AutoTriggerEnabled(); }
  bool SourcesNeedAcquisition(int32_t source1, int32_t source2) override {
    sSignalSet sources(kSignalCount);
    sources.Add(source1).Add(source2);
    return AnyAcquisitionChangePending(sources);
  }
  int32_t RunAcquisitionPass(int32_t tenths) override { return RunAcquisitionAbortable(tenths); }
  int32_t DigitizeOnce(int32_t tenths) override { return RunDigitizePass(tenths, 1); }
  void* RegisterDeviceClear(void (*callback)(void*), void* context) override {
    return RegisterEndedByClose(callback, context);
  }
  void UnregisterDeviceClear(void* handle) override { UnregisterDeviceClearCallback(handle); }
};

}  // namespace

void InstallMeasureSlotContracts() {
  InstallMeasSlotNeighbours(std::make_unique<cAppMeasSlotNeighbours>());
  InstallMeasReadoutNeighbours(std::make_unique<cSlotReadoutWriter>());
}

void InstallMeasureAlgorithmContracts() {
  InstallEdgeFindingNeighbours(std::make_unique<cAppEdgeFindingNeighbours>());
}
