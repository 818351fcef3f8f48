#include "app/trigger_wiring.h"

#include <memory>

#include "acquisition/front_end.h"
#include "app/hw_autoscale_wiring.h"
#include "app/settings_screen_wiring.h"
#include "app/system_threads.h"
#include "core/run_state.h"
#include "core/thread_control.h"
#include "display/display_manager.h"
#include "display/marker_objects.h"
#include "gui/adjust_dialog.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "gui/trigger_dlg.h"
#include "gui/signal_labels.h"
#include "platform/os/vfs.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_definitions.h"
#include "measure/marker_state.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"
#include "settings/control_text.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/display_switches.h"
#include "settings/trigger_level_markers.h"
#include "settings/settings_bracket.h"
#include "settings/text_records.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_level_records.h"
#include "trigger/model/trig_markers.h"
#include "trigger/model/trig_services.h"
#include "trigger/model/trig_summary.h"
#include "trigger/trig_driver.h"

namespace {

// The trigger dialogs roll mode closes besides Trigger Setup, and the end code they close with.
constexpr int32_t kRollClosedTriggerDialogId = 510;
constexpr int32_t kRollDialogEndCode = 2;

class cAppTrigDriverNeighbours final : public cTrigDriverNeighbours {
 public:
  static constexpr int32_t kTrigModeId = 2;
  static constexpr size_t kModeTextSize = 128;
  static constexpr const char* kDumpFolder = "C:\\scope\\temp\\NewTrig";
  void SetTrigCoupling(int32_t fe, int32_t coupling, int32_t source) override {
    if (cFrontEnd* f = GetFrontEnd(fe)) f->SetTrigCoupling(coupling, source);
  }
  void SetTrigHysteresis(int32_t fe, int32_t source, int32_t mode) override {
    if (cFrontEnd* f = GetFrontEnd(fe)) f->SetTrigHysteresis(source, mode);
  }
  void SetTrigLevels(int32_t fe, int32_t source, float level1, int32_t slope, float level2,
                     int32_t dual) override {
    if (cFrontEnd* f = GetFrontEnd(fe)) f->SetTrigLevels(source, level1, slope, level2, dual);
  }
  double HoldTime() override { return TrigDouble(kTrigHoldTime); }
  bool IsCalibrationRunning() override { return g_CalRunning.load() != 0; }
  // The debug dump: the trigger mode's name and value first, the dump shown in an OK box over
  // the view and written, numbered, into a folder of the instrument's temporary files.
  std::string DescribeTriggerMode() override {
    char text[kModeTextSize] = {};
    FormatControlText(TrigControl(kTrigModeId), text, sizeof text);
    return text;
  }
  void ShowDumpText(const std::string& text) override { ShowNotice(text); }
  std::string DumpFileStem() override {
    return plat::vfs::CreateDirectories(kDumpFolder) ? std::string(kDumpFolder) + "\\Trig" : "";
  }
  // The trigger driver's and the register debug screen's notices, an OK box over the view.
  void ShowNotice(const std::string& text) override {
    ui::MessageBox(GetScopeViewWindow(), text.c_str(), "", MB_OK);
  }
  std::string DescribeTriggerControls(int32_t violationType) override {
    static constexpr int32_t kByType[4][3] = {
        {99, 111, -1}, {96, -1, -1}, {98, 97, -1}, {89, 10, 117}};
    std::string line;
    auto add = [&line](int32_t id) {
      char buffer[64];
      if (sControl* c = TrigControl(id)) {
        line += FormatControlValue(c, buffer, sizeof buffer, 0, 0);
        line += ' ';
      }
    };
    add(2);
    add(91);
    if (violationType >= 0 && violationType <= 3)
      for (int32_t id : kByType[violationType])
        if (id >= 0) add(id);
    add(8);
    add(94);
    return line;
  }
};

// What the channel groups hand the channel signal and the trigger: the signal takes its vertical
// span and centre, a trigger source's slope and levels go to the driver, and the trigger's
// coupling and source are answered from the trigger group.
class cAppChannelSignalOps final : public cChannelSignalOps {
 public:
  // A channel switched off takes the knob's adjust dialog on its offset with it.
  void CloseOffsetKnobDialog(int32_t n) override {
    if (!g_ModelAnalogInputs.Contains(n)) return;
    if (sControl* offset = FindControl(ChannelGroup(n), kChOffset)) CloseAttachedAdjustDlg(offset);
  }
  // The channel's label setting: both label windows of the channel show it.
  void SetLabel(int32_t n, const char* name) override { SetSignalLabelText(n, name); }
  // The channel signal's vertical attributes: its span (8 divisions) and centre, shown at once
  // and taken by the next record from the incoming context.
  void SetVertical(int32_t n, double span, double centre) override {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(n) : nullptr;
    if (!s) return;
    for (const int32_t context : {kContextCurrent, kContextIncomingCurrent}) {
      s->SetVerticalRange(span, context);
      s->SetVerticalCentre(centre, context);
    }
  }
  // The channel signal's bandwidth limits and input impedance (vertical setting C), shown at
  // once and taken by the next record from the incoming context.
  void SetBandwidth(int32_t n, float minimum, float maximum) override {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(n) : nullptr;
    if (!s) return;
    for (const int32_t context : {kContextCurrent, kContextIncomingCurrent})
      s->SetBandwidthLimits(sFloatPair{maximum, minimum}, context);
  }
  void SetInputImpedance(int32_t n, float ohms) override {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(n) : nullptr;
    if (!s) return;
    for (const int32_t context : {kContextCurrent, kContextIncomingCurrent})
      s->SetVerticalSettingC(ohms, context);
  }
  // A trigger source's slope and levels go to the driver.
  void SetEdgeSlope(int32_t n, int32_t slope) override {
    if (g_pTrigDriver) g_pTrigDriver->SetSourceSlope(n, slope);
  }
  void SetLevelMode(int32_t n, float level, float suppl) override {
    if (g_pTrigDriver) g_pTrigDriver->SetLevels(n, level, suppl, UsesDualTrigLevels(n) ? 1 : 0);
  }
  // The level's markers follow it and stay five seconds after the last change.
  void MoveTriggerLevelMarkers(int32_t n, float level, float suppl) override {
    cChannelSignalOps::MoveTriggerLevelMarkers(n, level, suppl);
    RefreshMarkerRow(n);
  }
  // The trigger's level record of the mode that uses the channel.
  void SetTriggerLevelRecord(int32_t n, int32_t slope, float level) override {
    RecordChannelTriggerLevel(n, slope, level);
  }
  // A user's level change shows that level's markers again for five seconds and binds the
  // knob to the level changed.
  void ShowTriggerLevelMarkers(int32_t which) override { RefreshMarkerRow(which); }
  void SelectTriggerLevelKnob(int32_t n, int32_t supplemental) override {
    SetLevelKnob(1, n, supplemental);
  }
  bool TriggerDialogOpen() override { return TrigMarkerNeighbours().IsTriggerSetupOpen(); }
  int32_t TriggerCoupling() override { return TrigInt(kTrigEdgeCoupling); }
  int32_t TriggerSource() override { return GetCurrentTrigSource(); }
};

class cAppDigitalNeighbours final : public cDigitalNeighbours {
 public:
  void SetSourceSlope(int32_t source, int32_t slope) override {
    if (g_pTrigDriver) g_pTrigDriver->SetSourceSlope(source, slope);
  }
  // The buses' definitions are the math subsystem's.
  bool IsDerivedDefined(int32_t definition) override { return ::IsDerivedDefined(definition); }
  void DefineDerived(int32_t definition, int32_t operatorKind, int32_t operandMode,
                     const int32_t* members, const int32_t* memberFlags, int32_t count) override {
    sDerivedRequest r;
    r.sources = members;
    r.sourceCount = count;
    r.staticFlags = memberFlags;
    ::DefineDerived(definition, operatorKind, operandMode, r);
  }
  void AddDerivedSource(int32_t definition, int32_t signal) override {
    ::AddDerivedSource(definition, signal);
  }
  void RemoveDerivedSource(int32_t definition, int32_t signal) override {
    MarkDerivedSourceForRemoval(definition, signal);
  }
  void RemoveDerivedDefinition(int32_t definition) override {
    ::RemoveDerivedDefinition(definition);
  }
  void AllowedSources(int32_t operatorKind, sSignalSet* out) override {
    if (out) GetAllowedSources(operatorKind, out);
  }
  int32_t DependsOnlyOnMemories(int32_t signal) override {
    return ::DependsOnlyOnMemories(signal) ? 1 : 0;
  }
  void RefreshFunctionDisplays(int32_t action) override { ::RefreshFunctionDisplays(action); }
  // The display order follows the signals' display words in the main window.
  int32_t DisplayWord(int32_t signal) override {
    return static_cast<int32_t>(DisplayFlags(signal, kMainWindow));
  }
  void SetSignalLabelsShown(int32_t on) override { ::SetSignalLabelsShown(on != 0); }

 private:
  static constexpr int32_t kMainWindow = 0;
};

// The level markers' timer is timer 2 of the timer window; its expiry reaches the view as action
// 420, which presses the level-markers key (bound to the trigger's key action). The trigger
// model's slots are the markers' trigger-level markers: a slot that is on is enabled in the
// trigger marker set and its level stored in the marker state, whose redraw bit has the
// analyzer draw the line on the channel's grid; an erased slot's lines leave both windows.
class cAppTrigMarkerNeighbours final : public cTrigMarkerNeighbours {
 public:
  void PlaceTriggerMarker(int32_t slot, int32_t source, bool first, float level) override {
    g_TriggerMarkerSet.SetEnabled(slot, IsTrigMarkerOn(slot) ? 1 : 0);
    SetTriggerLevelMarkerEx(slot, source, first ? 0 : 1, level);
  }
  void SetTriggerLevelMarker(int32_t slot, int32_t source, float level) override {
    g_TriggerMarkerSet.SetEnabled(slot, IsTrigMarkerOn(slot) ? 1 : 0);
    ::SetTriggerLevelMarker(slot, source, level);
  }
  void EraseTriggerMarker(int32_t slot) override {
    if (slot < 0 || slot >= kTriggerLevelMarkers) return;
    g_TriggerMarkerSet.SetEnabled(slot, 0);
    const uint32_t bit = 1u << (kFirstTriggerMarkerBit + slot);
    g_MarkerRedrawFlags &= ~bit;
    const int32_t channel = g_MarkerState.triggerLevels[slot].channel;
    if (sSignalAnalysisRecord* r = channel >= 0 ? SignalAnalysisRecord(channel) : nullptr)
      r->markerFlags &= ~bit;
    if (slot >= kTriggerMarkerSources) return;
    for (int32_t window = 0; window < 2; ++window)
      if (auto* line = static_cast<TriggerMarker*>(MarkerTable[kFirstTriggerMarker + window * kTriggerMarkerSources + slot])) {
        line->Erase();
        line->HideEdgeIndicator();
      }
  }
  void StartMarkerTimer(uint32_t ms) override {
    if (HWND timers = GetTimerWindow()) ui::SetTimer(timers, kViewTimerId, ms, nullptr);
  }
  void KillMarkerTimer() override {
    if (HWND timers = GetTimerWindow()) ui::KillTimer(timers, kViewTimerId);
  }
  bool IsMarkerTimerRunning() override {
    const HWND timers = GetTimerWindow();
    return timers && ui::IsTimerSet(timers, kViewTimerId);
  }
  // The bottom graticule bar's trigger button, icon and level field; the level's role (0 first,
  // 2 second, 1 threshold) is the icon's variant.
  void PostLevelReadout(int32_t source, int32_t role) override { ShowTriggerSource(source, role); }
  // While Trigger Setup is open the level lines stay: no timer takes them away.
  bool IsTriggerSetupOpen() override { return ViewNeighbours().IsDialogOpen(kTriggerSetupDialogId); }
  // A line is not erased under an analysis pass that may be drawing it.
  bool IsAnalyzerBusy() override { return g_pAnalyzer && g_pAnalyzer->IsBusy(); }
  // Roll mode has no trigger to set up: its dialogs close. (The families name no roll-mode
  // hooks of their own dialogs, so leaving roll mode has nothing more to do.)
  void EnterRollMode() override {
    if (!g_pDlgMgr) return;
    for (const int32_t id : {kTriggerSetupDialogId, kRollClosedTriggerDialogId})
      g_pDlgMgr->CloseDialog(id, kRollDialogEndCode);
  }
};

// Roll mode suspends the trigger's front-panel interface and gives it back afterwards.
class cAppDisplaySwitchNeighbours final : public cDisplaySwitchNeighbours {
 public:
  // Roll mode takes every trigger-level marker off the screen and keeps them off until it ends.
  void ResetTriggerIndicators() override {
    RemoveAllTrigLevelMarkers();
    SetTrigMarkersSuppressed(true);
  }
  void EnterRollTrigger() override { SuspendTrigUi(); }
  void LeaveRollTrigger() override {
    SetTrigMarkersSuppressed(false);
    RebuildTrigMarkers();
    LeaveTrigRoll();
  }
  void RefreshTriggerPanel() override { RefreshTrigPanel(); }
};

// The subsystems' sections of the settings summary that have arrived: the trigger's.
class cAppTextRecordNeighbours final : public cTextRecordNeighbours {
 public:
  void InstallTriggerTextRecords() override { InstallTrigSummaryRecords(); }
};

}  // namespace

void InstallTriggerContracts() {
  InstallTextRecordNeighbours(std::make_unique<cAppTextRecordNeighbours>());
  InstallTrigMarkerNeighbours(std::make_unique<cAppTrigMarkerNeighbours>());
  InstallDisplaySwitchNeighbours(std::make_unique<cAppDisplaySwitchNeighbours>());
  InstallTrigDriverNeighbours(std::make_unique<cAppTrigDriverNeighbours>());
  InstallChannelSignalOps(std::make_unique<cAppChannelSignalOps>());
  InstallDigitalNeighbours(std::make_unique<cAppDigitalNeighbours>());
  InstallHwAutoscaleWiring();
}
