#include "app/gui_wiring.h"

#include "acquisition/pci_bridges.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/masks/mask_test_hooks.h"

#include <memory>

#include "analysis/serial/serial_search.h"
#include "app/app.h"
#include "app/selftest_wiring.h"
#include "app/startup.h"
#include "calibration/selftest/selftest_mgr.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "display/display_mirror.h"
#include "families/velmar/velmar_user_int_if.h"
#include "display/display_manager.h"
#include "gui/adjust_dialog.h"
#include "gui/annotations.h"
#include "core/file_utils.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/message_box.h"
#include "gui/tolvi_ostrel_debug_dlg.h"
#include "gui/velmar_channel_dlg.h"
#include "services/web_control.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/main_frame.h"
#include "gui/mask_test_dlg.h"
#include "gui/preference_actions.h"
#include "gui/scope_view.h"
#include "gui/undo_dialogs.h"
#include "gui/zoom_history.h"
#include "math/derived_eval.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/marker_positions.h"
#include "settings/memory_controls.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_markers.h"

namespace {

class cAppFrameNeighbours final : public cFrameNeighbours {
 public:
  // The view's zoom commands, then the application object of the moment: none before it is
  // made or after it is gone.
  bool OnCommand(UINT id) override {
    if (RunZoomCommand(id)) return true;
    if (id == kAddAnnotationCommand) {
      CreateAnnotation(0, 0, nullptr, kKeepColour, kKeepColour, kKeepOutline, kKeepFont, 0, 0);
      return true;
    }
    CScopeApp* app = GetScopeApp();
    return app && app->OnCommand(id);
  }
  void WinHelp(DWORD data, UINT command) override {
    if (CScopeApp* app = GetScopeApp()) app->WinHelp(data, command);
  }
  // The frame's close: every dialog ends while the windows are still up. The emptied manager
  // itself goes once the system threads, which read it, have stopped (~CScopeApp).
  void DeleteDlgMgr() override { EndDlgMgrDialogs(); }
  void DestroyAllLabels() override { ::DestroyAllLabels(); }
  // A new layout of the waveform area: the shown level lines take their rows in the new grids.
  void RefreshTriggerLevelMarkers() override { MoveShownTrigMarkers(); }
};

class cAppViewNeighbours final : public cViewNeighbours {
 public:
  void RedisplayAllSignals() override { ::RedisplayAllSignals(); }
  // A running self test takes the panel's words: an interactive test's handler reads them, and
  // no key changes the settings under a test.
  bool SelfTestRunning() override { return IsSelfTestRunActive(); }
  bool DumpPciConfig(const char* path) override { return PciBridges().DumpBridgeConfig(path); }
  bool OfferFrontPanelWord(uint32_t word) override {
    cSelfTestMgr* mgr = CurrentSelfTestMgr();
    return mgr && mgr->OnKeyCode(static_cast<int32_t>(word)) != 0;
  }
  // The menus' mask test: running, and the failures of the run.
  bool MaskTestRunning() override { return MaskEngineState().running; }
  int32_t MaskFailureCount() override { return static_cast<int32_t>(ReadMaskRunCounts().failed); }
  // Align Mask and Invert Mask follow the setup dialog's own rules: the align mode is the mask
  // kind's auto-fit mode while the dialog's Align button is enabled.
  int32_t MaskAlignMode() override {
    return MaskCanAlign() ? GetControlInt(kMaskGroup, kMaskAutoFitId) : 0;
  }
  bool MaskInversionPossible() override { return MaskCanInvert(); }
  void SetMaskReload() override { RequestMaskReload(); }
  void RunSystemStartup() override { ::RunSystemStartup(); }
  void ReloadUserMenus() override { MergeUserMenuData(); }
  // The web services' switch as they keep it ("SocketConnect"), which the Web Control dialog
  // shows.
  int32_t WebAccessState() override { return GetSocketConnect() != 0 ? 1 : 0; }
  // The Velmar channel dialog's channel while it is open: its offset knob acts in the dialog.
  int32_t ChannelDialogChannel() override {
    auto* dlg = g_pDlgMgr ? dynamic_cast<CVelmarChannelDlg*>(
                                g_pDlgMgr->GetOpenDialog(CVelmarChannelDlg::kDialogId))
                          : nullptr;
    return dlg ? dlg->SelectedChannel() : -1;
  }
  // The board family's dialogs: the Velmar family's own, and the Tolvi converters' debug dialog.
  int32_t FamilyDialogId(int32_t kind) override {
    constexpr int32_t kConverterDebugKind = 2;
    if (g_InstrumentInfo.IsTolviModel())
      return kind == kConverterDebugKind ? CTolviOstrelDebugDlg::kDialogId : 0;
    return g_InstrumentInfo.IsVelmarModel() ? Velmar::cVelmarUserIntIF::GetDialogId(kind) : 0;
  }
  // The waveform area's dirty regions through the display mirror; the pausing refresh holds a
  // running acquisition meanwhile and leaves a minimised window's picture alone.
  void RedrawWaveformArea(bool pausing) override {
    if (!pausing) {
      if (g_pOffscreen) g_pOffscreen->Update();
      return;
    }
    // Only an acquisition this refresh held is let go again: one paused by its caller stays so.
    const bool running = g_AcqRunning != 0;
    if (running) PauseAcquisition();
    if (g_pOffscreen && !g_MainWindowMinimised) g_pOffscreen->Update();
    if (running) ResumeAcquisition();
  }
};

// The serial search's navigation zooms the timebase (or a function with its own axis) onto a
// found place through the zoom history, without the question about display data.
class cAppSerialSearchNeighbours final : public cSerialSearchNeighbours {
 public:
  bool FuncHasOwnHorizScale(int32_t function) override {
    return ::FuncHasOwnHorizScale(function) != 0;
  }
  void ZoomDisplay(int32_t mode, int32_t target, double scale, double centre,
                   int32_t noQuestion) override {
    ::ZoomDisplay(mode, target, nullptr, nullptr, scale, centre, noQuestion);
  }
  // A waveform memory's own time axis: its horizontal position of group 25.
  double MemoryPosition(int32_t memory) override {
    const int32_t n = memory - kFirstMemorySignal;
    if (n < 0 || n >= kMemoryControlCount) return 0.0;
    return GetControlDouble(kGroupFiles, kMemCtlHorizontalPosition + n);
  }
  // The mask test's half of the counter display.
  void UpdateMaskCounters() override { UpdateMaskCounterDisplay(); }

 private:
  static constexpr int32_t kFirstMemorySignal = 40;
};

// The colour-grade tab collects the signals the database's operator kind takes.
class cAppGratBottomNeighbours final : public cGratBottomNeighbours {
 public:
  void AllowedSources(int32_t operatorKind, sSignalSet* out) override {
    ::GetAllowedSources(operatorKind, out);
  }
};

// The marker modes reach the bottom bar's marker indicator and the knob dialog on a marker.
class cAppMarkerModeNeighbours final : public cMarkerModeNeighbours {
 public:
  void RefreshGraticuleBottom(int32_t indicator) override { ShowMarkerIndicator(indicator); }
  void CloseKnobDialog() override {
    for (const int32_t id : {kMarkerAx, kMarkerBx, kMarkerAy, kMarkerBy, kMarkerGeneralLevel})
      if (sControl* position = FindControl(kGroupMarkers, id)) CloseAttachedAdjustDlg(position);
  }
};

}  // namespace

namespace {

constexpr const char* kFileBoxTitle = "Lumetra";

// The file layer's boxes over the view (the disk full and internal disk operation notices).
class cAppFileMessageServices final : public cFileMessageServices {
 public:
  void ShowMessageBox(const char* text) override {
    ui::MessageBox(GetScopeViewWindow(), text ? text : "", kFileBoxTitle, MB_OK | MB_ICONEXCLAMATION);
  }
};

}  // namespace

void InstallGuiContracts() {
  InstallFileMessageServices(std::make_unique<cAppFileMessageServices>());
  InstallMarkerModeNeighbours(std::make_unique<cAppMarkerModeNeighbours>());
  InstallGratBottomNeighbours(std::make_unique<cAppGratBottomNeighbours>());
  InstallFrameNeighbours(std::make_unique<cAppFrameNeighbours>());
  InstallViewNeighbours(std::make_unique<cAppViewNeighbours>());
  InstallPreferenceNeighbours(std::make_unique<cGuiPreferenceActions>());
  InstallSerialSearchNeighbours(std::make_unique<cAppSerialSearchNeighbours>());
}
