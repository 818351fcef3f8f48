#include "app/settings_wiring.h"

#include "analysis/masks/mask_fixed_files.h"

#include <memory>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "analysis/serial/serial_decode_services.h"
#include "acquisition/acq_loop.h"
#include "acquisition/hs/hs_smpl_rate.h"
#include "app/acq_text_wiring.h"
#include "acquisition/hs/hs_window_template.h"
#include "acquisition/window_template.h"
#include "app/acquisition_wiring.h"
#include "app/app_signals.h"
#include "app/dialog_closing.h"
#include "app/run_control.h"
#include "app/settings_screen_wiring.h"
#include "display/display_manager.h"
#include "display/screen_coords.h"
#include "families/velmar/velmar_acq_debug.h"
#include "families/tolvi/tolvi_ostrel_debug.h"
#include "families/velmar/velmar_ostrel_debug.h"
#include "files/files_neighbours.h"
#include "files/waveform_memories.h"
#include "display/text_win.h"
#include "gui/annotations.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/label_list.h"
#include "gui/scope_view.h"
#include "gui/status_label.h"
#include "gui/scope_wnd.h"
#include "gui/signal_labels.h"
#include "gui/zoom_history.h"
#include "core/instrument_info.h"
#include "core/signal_categories.h"
#include "core/thread_control.h"
#include "math/derived_defs.h"
#include "math/function_definitions.h"
#include "math/function_settings.h"
#include "math/filters.h"
#include "math/recon_filter.h"
#include "measure/meas_definitions.h"
#include "measure/measure_engine.h"
#include "measure/measurement_slots.h"
#include "measure/readout_writers.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "platform/ui/message.h"
#include "remote/commands/digital_support.h"
#include "remote/device_clear.h"
#include "remote/remote_support.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/colour_schemes.h"
#include "settings/control_groups.h"
#include "trigger/model/trig_debug_items.h"
#include "settings/display_switches.h"
#include "settings/files_group.h"
#include "settings/limit_test_settings.h"
#include "settings/measure_setup.h"
#include "settings/neighbours.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/timebase.h"
#include "trigger/model/trig_services.h"
#include "analysis/masks/mask_test_hooks.h"

namespace {

// The knob hold timer: timer 1 of the timer service window.
constexpr UINT_PTR kKnobHoldTimerId = 1;
constexpr UINT kKnobHoldMs = 250;

class cAppSettingsNeighbours final : public cSettingsNeighbours {
 public:
  // A knob that stops at a snap value holds there for 250 ms.
  void StartKnobHoldTimer() override {
    if (HWND timers = GetTimerWindow()) ui::SetTimer(timers, kKnobHoldTimerId, kKnobHoldMs, nullptr);
  }
  // The acquisition's last-acquired marker and a full analysis; unless quiet, the analyzer runs.
  void ResetAnalyzer(int32_t quiet) override { ::ResetAnalyzer(quiet != 0); }
  // The open dialogs follow every change of a control.
  void BroadcastControlChanged(sControl* control) override {
    if (g_pDlgMgr) g_pDlgMgr->BroadcastRecordChanged(control);
  }
};

class cAppBracketNeighbours final : public cBracketNeighbours {
 public:
  void SaveCurrentSetup() override { ::SaveCurrentSetup(0); }
  void PostDeferredCommit(int32_t save) override {
    if (HWND view = GetScopeViewWindow())
      ui::PostMessage(view, WM_DEFERRED_COMMIT, static_cast<WPARAM>(save), 0);
  }
  bool MainFrameExists() override { return GetScopeViewWindow() != nullptr; }
  int32_t KnobDelta() override { return g_pScopeView ? g_pScopeView->GetKnobCount() : 0; }
  // A pause that waits for the acquisition repaints the waveform pane at once when another thread
  // asks for it (on the GUI thread, where the pane paints; elsewhere the view's own message does).
  void RepaintWaveformPane() override {
    if (g_pScopeView && IsGuiThread()) g_pScopeView->RefreshWaveformPane();
  }
  // The text panels' owners refresh what they show after the update pass.
  void RefreshTextPanels() override { RunTextWinCallbacks(); }
};

class cAppSetupSlotNeighbours final : public cSetupSlotNeighbours {
 public:
  void ShowRunStopState(int32_t running) override { ::ShowRunStopState(running); }
  void StartRun() override { ::StartRun(); }
  void StopRun() override { StopAcquisitionRun(); }
  // Default setup: the memory files are deleted and the memories blanked.
  void ClearStoredMemories() override { ClearAllMemories(); }
  // Factory default: the recent labels start again from the defaults file.
  void ResetUserInterfaceState() override { LoadLabelDefaults(true); }
  // The end of every recall: the level colours are taken afresh.
  void NotifyDisplayRecall(int32_t recalled) override {
    // A mask reload Undo Default Setup asked for, when the recalled image held no polygons.
    ReloadRequestedMask();
    RequestLevelColorRefresh(static_cast<uint32_t>(recalled));
    // The annotations of the recalled setup are made afresh from its label block.
    // (Windows are made on the GUI thread, where the recalls of the user and of remote clients
    // run.)
    if (recalled == 1 && IsGuiThread()) RecreateAnnotationsFromSetup();
    // The signal labels show the recalled label settings (the start-up's recall among them:
    // the labels are made before the settings exist).
    RefreshSignalLabelTexts();
  }
  // A recalled setup with polygons takes its mask file up again (Undo Default Setup asks for
  // the mask it kept).
  void KeepMaskForUndo() override { MoveCurrentMaskToUndo(); }
  void ReloadMaskFile() override {
    ReloadRequestedMask();
    RelinkUserMask(g_RemoteMode.load() != 0);
  }
  // A saved image is the state that undo would go back past: the undo commands and the zooms
  // start afresh from it.
  void BeforeImageSave() override {
    if (g_pScopeView) {
      g_pScopeView->ClearUndoDefaultSetup();
      g_pScopeView->ClearUndoAutoscale();
    }
    ClearZoomHistory();
  }
  void CloseAllDialogs() override { CloseDialogsAtDefaultPlaces(); }
};

// The waveform files report their status events to the remote sessions, and read the digital
// activity through the preset the activity query uses.
class cAppFilesNeighbours final : public cFilesNeighbours {
 public:
  void ReportEvent(int32_t code) override { ::ReportEvent(code); }
  void SelectDigitalActivityAccess() override { ::SelectDigitalActivityAccess(); }
};

// A pass waiting for its record ends on a remote device clear.
// What the measurement setup needs of the math functions.
class cAppMeasureSetupNeighbours final : public cMeasureSetupNeighbours {
 public:
  int32_t SignalKind(int32_t signal) override {
    const cScopeSignal* s = g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(signal) : nullptr;
    return s != nullptr ? s->GetKind(kContextCurrent) : -1;
  }
  void ClearReadout(int32_t id) override { BlankReadout(id); }
  void ReinstallMeasurements(int32_t signal) override { ::ReinstallMeasurements(signal); }
  bool IsTwoSourceMeasurement(int32_t type) override { return ::IsTwoSourceMeasurement(type); }
  // The acquired channels a function is computed from, through the functions below it.
  void AddFunctionChannelSources(int32_t signal, sSignalSet& set) override {
    sSignalSet leaves(kNoSource);
    CollectLeafSources(signal, &leaves);
    sSignalSetIter it(leaves);
    for (int32_t s = 0; it.Next(s);) {
      const int32_t category = SignalCategoryOfId(s);
      if (category == kCategoryAnalog || category == kCategoryDigital) set.Add(s);
    }
  }
};

class cAppAcqSettingsNeighbours final : public cAcqSettingsNeighbours {
 public:
  // A math function works in any sampling mode while its tree can be defined from its settings
  // (the sources' data kinds follow the acquisition).
  bool IsFunctionAllowed(int32_t function, int32_t /*samplingMode*/) override {
    return function >= 0 && function < kMathFunctionCount &&
           FunctionTreeAcceptable(kFirstFunction + function);
  }
  void AveragingInstances(int32_t on) override { SetAveragingInstances(on); }
  bool MaskMemoryHold() override { return MaskTestHoldsMemory(); }
  void* RegisterDeviceClear(void (*callback)(void* context), void* context) override {
    return RegisterEndedByClose(callback, context);
  }
  void UnregisterDeviceClear(void* handle) override { UnregisterDeviceClearCallback(handle); }
  void InstallDigitizeCycle(int32_t on) override { ::InstallDigitizeCycle(on); }
  // The serial trigger sub-mode fixes the sample rate it needs.
  bool AdvancedTrigMode5() override { return IsAdvancedTrigMode(5); }
  // The main reconstruction filter's bandwidths: its table, its own maximum and the setting.
  int32_t ReconFilterTable(const float** table) override {
    cReconFilter* f = MainReconFilter();
    if (table) *table = f ? f->GetBandwidthTable() : nullptr;
    return f && f->GetBandwidthTable() ? f->GetBandwidthTableSize() : 0;
  }
  float ReconFilterMaximum() override {
    cReconFilter* f = MainReconFilter();
    return f ? static_cast<float>(f->GetMaxBandwidth()) : 0.0f;
  }
  void SetReconFilter(float bandwidth, int32_t flag) override {
    if (cReconFilter* f = MainReconFilter()) f->SetBandwidth(bandwidth, flag);
  }
  float TriggerModeRate() override { return GetSerialSampleRate(); }
  // On the HS hardware the rate control offers the rates the family reaches, the same ladder
  // its window template picks from (a narrower table would refuse the rate an automatic window
  // chooses, and the horizontal apply would set it again without end).
  const cAcqSmplRate* RateTable(int32_t decimation) override {
    if (!g_pHSWindowTemplate || g_pWindowTemplate != g_pHSWindowTemplate)
      return cAcqSettingsNeighbours::RateTable(decimation);
    static cHSAcqSmplRate rates(0);
    rates.SelectAcqMode(kPickMaxRateCode, decimation);
    return &rates;
  }
};

// The horizontal apply reaches the family's window template and the run loop's time ranges.
class cAppTimebaseNeighbours final : public cTimebaseNeighbours {
 public:
  bool ConfigureWindow(const sWindowConfig& config, int32_t* depth, float* rate,
                       int32_t* maxDepth) override {
    return ConfigureAcqWindow(config, depth, rate, maxDepth);
  }
  // The zoom band of the main window shows the zoom window's part of the time axis.
  void UpdateZoomMarks(int32_t show) override { UpdateZoomBand(show != 0); }
  // A signal drawn in the zoom window while the zoom is on, in the main window alone otherwise.
  void SetSignalInZoom(int32_t signal, int32_t on) override { ::SetSignalInZoom(signal, on); }
  void ClearZoomHistory() override { ::ClearZoomHistory(); }
  // Every trigger-capable source's trigger-apply control is refreshed.
  void RefreshTriggerSources() override {
    sSignalSetIter it(g_TriggerCapableSources);
    for (int32_t s; it.Next(s);)
      if (sControl* c = FindSourceTriggerControl(s)) MarkControlRefresh(c);
  }
  // The bottom graticule bar shows the zoom's timebase and the middle bar the main one, or the
  // main timebase alone.
  void ShowGraticuleBarState(int32_t zoom) override { QueueDelayedSweep(zoom ? 1 : 0); }
  // The delayed-sweep key's lamp and the signals' change words are the board's lamps and the
  // change words the channel settings mark; the run loop serves the window the sweep selects.
  void SetControlBit(int32_t bit, int32_t on) override {
    ChannelSetNeighbours().SetControlBit(bit, on);
  }
  void MarkChangeWord(int32_t signal, uint32_t bits) override {
    ChannelSetNeighbours().MarkChangeWord(signal, bits);
  }
  void SetAcqWindowSelector(int32_t window) override { ::SetAcqWindowSelector(window); }
  // The stored label places of the window's grid go; the labels are placed again.
  void ResetLabelPositions(int32_t window) override { ResetSignalLabelPending(window); }
  // The serial trigger's symbols, one bit period apart, are the steps the window must hold.
  bool SteppedTrigger(double* step, int32_t* index, int32_t* count) override {
    return SerialTriggerSteps(step, index, count);
  }
};

// The jitter analysis's title is the status label over the grids.
class cAppSerialSettingsNeighbours final : public cSerialDecodeServices {
 public:
  void ShowWaveformTitle(const char* text) override { ShowJitterStatus(text); }
  void UpdateSlotReadouts(int32_t signal) override { RepostSlotReadouts(signal); }
};

}  // namespace

void InstallServiceGroupFamilyItems() {
  // The two families' debug pages share ids of group 40: a Tolvi instrument hands its own page
  // in, every other model (and the program before a model is chosen) Velmar's.
  static const std::vector<sControl*> velmarItems = [] {
    std::vector<sControl*> all;
    for (sControl* const* list : {Velmar::OstrelDebugControls(), Velmar::AcqDebugControls()})
      for (sControl* const* c = list; *c; ++c) all.push_back(*c);
    all.push_back(nullptr);
    return all;
  }();
  SetServiceGroupFamilyItems(g_InstrumentInfo.IsTolviModel() ? Tolvi::TolviOstrelDebugControls()
                                                             : velmarItems.data());
}

void InstallSettingsContracts() {
  SetRunActionsGroupDescriptor(g_RunActionsDescriptor);
  SetServiceGroupTriggerItems(TrigDebugControls());
  InstallServiceGroupFamilyItems();
  // The service group's handlers are the Velmar board's on a Velmar instrument.
  SetServiceGroupHandlers(
      [](int32_t group, int32_t force) {
        if (g_InstrumentInfo.IsVelmarModel())
          Velmar::AcqDebugGroupReapply(group, force);
        else
          MarkGroupChanged(group, 0, force);
      },
      [](int32_t group) {
        if (g_InstrumentInfo.IsVelmarModel())
          Velmar::AcqDebugGroupReset(group);
        else
          ResetGroupDefaults(group, 0);
      });
  InstallSettingsNeighbours(std::make_unique<cAppSettingsNeighbours>());
  InstallBracketNeighbours(std::make_unique<cAppBracketNeighbours>());
  InstallSetupSlotNeighbours(std::make_unique<cAppSetupSlotNeighbours>());
  InstallFilesGroupNeighbours(MakeMemoryFilesGroupNeighbours());
  InstallFilesNeighbours(std::make_unique<cAppFilesNeighbours>());
  InstallAcqSettingsNeighbours(std::make_unique<cAppAcqSettingsNeighbours>());
  InstallAcqTextContracts();
  InstallMeasureSetupNeighbours(std::make_unique<cAppMeasureSetupNeighbours>());
  InstallTimebaseNeighbours(std::make_unique<cAppTimebaseNeighbours>());
  InstallSerialSettingsNeighbours(std::make_unique<cAppSerialSettingsNeighbours>());
}
