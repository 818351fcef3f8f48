#include "app/acquisition_wiring.h"

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_run_control.h"

#include <atomic>
#include <memory>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_neighbours.h"
#include "acquisition/acq_ring_setup.h"
#include "acquisition/front_end.h"
#include "app/acq_ring_wiring.h"
#include "app/run_control.h"
#include "core/key_bindings.h"
#include "settings/channel_groups.h"
#include "settings/histogram_readouts.h"
#include "calibration/cal_mgr.h"
#include "calibration/self_cal.h"
#include "core/analysis_requests.h"
#include "core/options.h"
#include "display/display_manager.h"
#include "display/monolite_graphics.h"
#include "display/text_win.h"
#include "signals/base_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"
#include "core/run_state.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "acquisition/muxing_config.h"
#include "settings/acquisition_settings.h"
#include "acquisition/hs/hs_window_template.h"
#include "acquisition/window_template.h"
#include "math/derived_eval.h"
#include "gui/horizontal_readouts.h"
#include "drivers/scope_device.h"
#include "measure/meas_instances.h"
#include "probes/probe.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "remote/remote_support.h"
#include "services/email_service.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "core/instrument_info.h"
#include "settings/channel_sets.h"
#include "math/function_definitions.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "signals/constant_sets.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"
#include "analysis/masks/mask_test_hooks.h"

namespace {

// The cycle function a digitize pass replaced, put back when the pass ends.
std::atomic<AcqCycleFn> g_cycleBeforeDigitize{nullptr};

// Clear Display on a stopped instrument: the derived signals that start afresh drop what they
// hold (the database its hits), and every trace but the waveform memories' leaves the screen; the
// channels keep their record, which a later redraw of the stopped picture shows again.
void ClearStoppedPicture(const sSignalSet& cleared) {
  if (g_pSignalMgr == nullptr) return;
  sSignalSetIter it(cleared);
  for (int32_t id = 0; it.Next(id);) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (s == nullptr) continue;
    if (id == kDatabaseSignal)
      if (auto* db = dynamic_cast<cDatabaseSignal*>(s)) db->ClearDatabase();
    s->ClearDisplay();
  }
  ClearAccumulatedPlanes();
  // A function on the waveform memories alone keeps its trace.
  for (int32_t id = kFirstFunction; id < kFirstFunction + kFunctionCount; ++id) {
    cScopeSignal* s = cleared.Test(id) ? nullptr : g_pSignalMgr->Signal(id);
    if (s != nullptr && s->GetAcquiredDataCount() != 0)
      if (cSignalDisplay* d = s->GetDisplay()) d->Draw(1, 0);
  }
}

class cAppRunControlNeighbours final : public cRunControlNeighbours {
 public:
  // The mask test's run limits and its counter readout.
  void MaskTestRecompute() override {
    ApplyMaskTestSources();
    UpdateMaskCounterDisplay();
  }
  int32_t AnyFunctionOn() override { return AnyFunctionEnabled() ? 1 : 0; }
  bool MaskSourceSelectionActive() override { return ::MaskSourceSelectionActive(); }
  void SelectCycle(int32_t single) override {
    if (!g_pAcqIF) return;
    // Only the Single action installs the single cycle, with the acquisition paused: its average
    // starts again here, not when a pausing refresh has the cycle entered again.
    if (single) RestartRingAverages();
    SetAcqCycle(single ? g_pAcqIF->GetSingleCycle() : g_pAcqIF->GetRunCycle());
  }
  void ArmFirstTrigger() override {
    if (sAcqRecord* r = g_pCurrentAcqRecord.load()) r->currentLoop = &cFindFirstTrig::Instance();
  }
  // One record over the acquired channels; the records whose channels changed find their first
  // trigger again.
  void RebuildRing() override { ConstructAcqRing(); }
  void MarkRing() override { MarkAcqRing(); }
  int32_t DeepStopOption() override { return g_CmdSwitches.deepStop; }
  // Run and Single show the selected channels again: a digitize of listed sources keeps them
  // selected with their display off.
  void ReapplyDisplayed() override {
    const sSignalSet selected = g_DisplayedChannels;
    SetChannelsDisplayed(selected, 1);
    if (g_InstrumentInfo.IsMixedSignal()) SetDigitalChannelsDisplayed(selected, 1);
  }
  // The display board's driver learns whether the instrument runs or is stopped.
  void SendDeviceControl(uint32_t code) override {
    if (!g_hScopeDevice) return;
    DWORD returned = 0;
    plat::device::Control(g_hScopeDevice, code, nullptr, 0, nullptr, 0, &returned);
  }
  void RefreshStoppedGraphics(int32_t skipAnalysis) override {
    if (g_pMonoliteGraphics) g_pMonoliteGraphics->RedrawStopped(skipAnalysis);
  }
  // What Clear Display clears beyond the channels: the functions, the histogram and the database
  // that rest on live data start afresh, the function readout's column is blanked, the loop's
  // timing statistics and the horizontal readouts are reset, and the waveform area is redrawn.
  void ClearDisplay() override {
    cAnalysisNeighbours& analysis = AnalysisNeighbours();
    sSignalSet cleared(kSignalCount - 1);
    for (int32_t id = kFirstFunction; id < kFirstFunction + kFunctionCount; ++id)
      if (!DependsOnlyOnMemories(id)) cleared.Add(id);
    if (sTextWin* panel = g_TextPanels[kFunctionReadoutPanel])
      PrintTextWinAt(panel, kFunctionReadoutRow, kFunctionReadoutColumn, "    ");
    for (const int32_t id : {kHistogramSignal, kDatabaseSignal})
      if (!DependsOnlyOnMemories(id)) cleared.Add(id);
    if (cleared.Test(kHistogramSignal)) BlankHistogramReadouts();
    sSignalSetIter it(cleared);
    for (int32_t id = 0; it.Next(id);) analysis.AddChangeBits(id, kClearDisplayBit, kContextCurrent);
    ClearMaskRunCounts();
    InvalidateAcqTimingStats();
    ResetHorizontalReadouts();
    // Stopped, no record comes to start them afresh: the picture is emptied now.
    if (GetRunState() == 0) ClearStoppedPicture(cleared);
    if (g_pMainFrame != nullptr) ViewNeighbours().RedrawWaveformArea(false);
  }
  // The current record's sources analysed again as they stand (after a timebase change).
  void ReanalyzeLastAcquisition() override {
    if (const sAcqRecord* record = g_pCurrentAcqRecord.load()) AnalyzeRecordSources(*record);
  }
  // The muxing the acquisition settings choose for the analog channels in use, where the
  // instrument can mux (real time on a muxing model); 0 otherwise. (The configuration's own
  // muxed state would only ever answer what was set before: nothing chose a pairing.)
  int32_t MuxingState() override {
    if (!IsMuxedRealTime() || g_pMuxingConfig == nullptr) return 0;
    // Only the HS window template computes a paired window; another family's (Kandor's) keeps
    // the muxing as it stands.
    if (g_pHSWindowTemplate == nullptr || g_pWindowTemplate != g_pHSWindowTemplate)
      return g_pMuxingConfig->IsMuxed() ? 1 : 0;
    const sSignalSet inUse = AcqLoopNeighbours().ChannelsInUse();
    uint32_t channels = 0;
    for (int32_t c = 0; c < kMuxedChannels; ++c)
      if (inUse.Contains(c)) channels |= 1u << c;
    return ChooseMuxMode(channels);
  }
  void CloseAllDialogs() override { ViewNeighbours().CloseAllDialogs(); }

 private:
  static constexpr uint32_t kClearDisplayBit = 128;
  static constexpr int32_t kFunctionReadoutPanel = 1;
  static constexpr int32_t kFunctionReadoutRow = 1;
  static constexpr int32_t kFunctionReadoutColumn = 25;
};

// The live chip of every installed memory-controller slot.
template <typename Fn>
void ForEachActiveChip(Fn fn) {
  if (!g_pQuillonMgr) return;
  for (int32_t slot = 0; slot < kQuillonSlots; ++slot)
    if (g_pQuillonMgr->Installed().Test(slot))
      if (cQuillonChip* chip = g_pQuillonMgr->Live(slot)) fn(*chip);
}

cQuillonChip* CurrentChip() {
  return g_pQuillonMgr ? g_pQuillonMgr->Live(g_pQuillonMgr->Master()) : nullptr;
}

class cAppAcqLoopNeighbours final : public cAcqLoopNeighbours {
 public:
  // A run of the mask test counts the sources that leave the triggered set.
  bool MaskCountingMode() override { return MaskTestCounting(); }
  // The acquisition control register of a chip: 1 starts its acquisition, 4 in the second bank
  // stops it.
  static constexpr uint8_t kChipStart = 1;
  static constexpr uint8_t kChipStop = 4;

  // The sources the ring acquires: the installed channels selected for acquisition and display,
  // the channels whose data the analysis needs and those the defined functions rest on.
  sSignalSet ChannelsInUse() override {
    sSignalSet sources = g_DisplayedChannels;
    sources.IntersectWith(g_InstalledChannels);
    sources.UnionWith(g_ChannelsInUse);
    return sources.UnionWith(FunctionSourceInputs());
  }
  void StartChips() override {
    ForEachActiveChip([](cQuillonChip& c) { c.acqCtl.control->Write(kChipStart); });
  }
  // A chip's acquisition status holds its busy bit while the trigger-position read-out waits.
  static constexpr uint8_t kChipBusy = 0x10;
  bool AnyChipBusy() override {
    bool busy = false;
    ForEachActiveChip([&](cQuillonChip& c) { busy = busy || (c.acqCtl.status->Read() & kChipBusy) != 0; });
    return busy;
  }
  // The inputs' keys and knobs: bound to a control of the channel's group, or to nothing (-1).
  void BindInputKey(int32_t code, int32_t group, int32_t id, int32_t mode) override {
    BindFrontPanelKey(code, id < 0 ? nullptr : FindControl(group, id), mode);
  }
  void RefreshChannelInputChoices(int32_t input) override {
    ::RefreshChannelInputChoices(input, nullptr);
  }
  void StopChips() override {
    ForEachActiveChip(
        [](cQuillonChip& c) { c.acqCtl.control->WriteAt(kChipStop, kQuillonSecondBank); });
    if (cQuillonChip* master = CurrentChip()) master->acqCtl.status->Read();
  }
  // The trigger time-out lives in the current (master) chip's timer block, as a power-of-two
  // exponent of 16 ns.
  void SetTriggerTimeout(double seconds) override {
    if (cQuillonChip* chip = CurrentChip()) chip->timerBlock.SetPow2Time(seconds);
  }
  int32_t TriggerTimeoutExponent() override {
    cQuillonChip* chip = CurrentChip();
    return chip ? chip->timerBlock.Pow2Exponent() : 0;
  }
  int32_t ControlInt(int32_t group, int32_t id) override { return GetControlInt(group, id); }
  // A front end that took its defaults has its channel group applied again.
  void MarkGroupChanged(int32_t group, int32_t run) override { ::MarkGroupChanged(group, run, 0); }
  // Due only on a board whose family has a self-calibration driver.
  bool SelfCalDue() override { return g_pSelfCal && IsSelfCalDue(); }
  void ResetMeasurementStatistics(int32_t clearMinMax) override {
    ::ResetMeasurementStatistics(clearMinMax);
  }
  void MarkMeasurementsStale() override { ::MarkMeasurementsStale(); }
  // The probe of the input: its attenuation, external scaling and range mode.
  float ProbeCalAttenFactor(int32_t input) override {
    return input >= 0 && input < kProbeInputs ? GetProbeCalAttenFactor(input) : 1.0f;
  }
  float ProbeGain(int32_t input) override {
    return input >= 0 && input < kProbeInputs ? GetProbeGain(input) : 1.0f;
  }
  int32_t ProbeRangeMode(int32_t input) override {
    cProbe* p = g_ProbeManager ? g_ProbeManager->GetProbe(input) : nullptr;
    return p ? p->GetRangeMode() : 0;
  }
  // The offset range of the probe at the input (volts at the probe tip); none without a probe.
  bool ProbeOffsetRange(int32_t input, double* minimum, double* maximum) override {
    cProbe* p = g_ProbeManager ? g_ProbeManager->GetProbe(input) : nullptr;
    if (!p) return false;
    const sProbeRange r = p->GetOffsetRange();
    if (minimum) *minimum = r.min;
    if (maximum) *maximum = r.max;
    return true;
  }
  // The stored frame calibration, or the defaults and the not-calibrated message.
  void LoadFrameCal() override {
    if (g_pCalMgr) g_pCalMgr->LoadFrameCal();
  }
  // E-mail and quick action on trigger.
  void NoteTriggerActions() override { EmailService().NoteTrigger(); }
  void ShowAcquisitionCounter(int32_t mode, int32_t value) override {
    ::ShowAcquisitionCounter(mode, value);
  }
  // The loop knows its record but not the rate and depth it was taken at: those are the
  // acquisition settings', which hold what the window template chose for the record.
  void SetHorizontalReadouts(float rate, float depth, int32_t digits, int32_t signal,
                             int32_t indicator) override {
    if (rate == kReadoutLeave)
      rate = static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate));
    if (depth == kReadoutLeave)
      depth = static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqMemoryDepth));
    ::SetHorizontalReadouts(rate, depth, digits, signal, indicator);
  }
  void ResetHorizontalReadouts() override { ::ResetHorizontalReadouts(); }

 private:
  // A readout value the loop leaves as it stands.
  static constexpr float kReadoutLeave = -2.0f;

 public:
  // The acquisition's events reach the remote status model: acquisition done at every record,
  // armed, trigger and automatic trigger once each until a remote query re-arms them.
  void NotifyRemoteEvent(int32_t code) override { ReportEvent(code); }
  bool TakeRemoteRequest(int32_t code) override {
    switch (code) {
      case kRemoteArmedEvent: return TakeOnceEvent(kOnceArm);
      case kRemoteTriggerEvent: return TakeOnceEvent(kOnceTrigger);
      case kRemoteAutoTriggerEvent: return TakeOnceEvent(kOnceAutoTrigger);
      default: return false;
    }
  }

 private:
  static constexpr int32_t kRemoteAutoTriggerEvent = 295, kRemoteTriggerEvent = 296,
                           kRemoteArmedEvent = 298;
};

// The channel settings' vertical apply reaches the input's front end: the span, and the screen
// centre's volts at the input as the offset of its working settings (their middle reference).
class cAppChannelFrontEndOps final : public cChannelFrontEndOps {
 public:
  void ApplyVertical(int32_t n, double span, double centre, int32_t samplingMode) override {
    cFrontEnd* fe = GetFrontEnd(n);
    if (!fe) return;
    fe->Working().offset = static_cast<float>(centre);
    fe->SetVerticalSpan(span, samplingMode, 0);
    fe->ApplyVertical();
  }
  // The input code and the bandwidth limit reach the input's front end, which holds the
  // impedance (its working settings) and the limit; the signal's bandwidth limits and impedance
  // are read back from it.
  void ProgramInput(int32_t n, int32_t inputCode) override {
    if (cFrontEnd* fe = GetFrontEnd(n)) fe->ProgramInput(inputCode);
  }
  void ProgramBandwidthLimit(int32_t n, int32_t limit) override {
    if (cFrontEnd* fe = GetFrontEnd(n)) fe->ProgramBandwidthLimit(limit);
  }
  float BandwidthOf(int32_t n, int32_t /*limit*/) override {
    cFrontEnd* fe = GetFrontEnd(n);
    return fe ? fe->GetBandwidth() : 0.0f;
  }
  float MinimumBandwidth(int32_t n) override {
    cFrontEnd* fe = GetFrontEnd(n);
    return fe ? fe->GetMinimumBandwidth() : 0.0f;
  }
  float InputImpedance(int32_t n, int32_t inputCode) override {
    cFrontEnd* fe = GetFrontEnd(n);
    const double ohms = fe ? fe->GetInputImpedance() : 0.0;
    return ohms > 0 ? static_cast<float>(ohms) : cChannelFrontEndOps::InputImpedance(n, inputCode);
  }
  sChannelRangeLimits RangeLimits(int32_t n) override {
    sScaleLimits l;
    cFrontEnd* fe = GetFrontEnd(n);
    if (fe) fe->GetScaleLimits(&l);
    if (!fe || !(l.maximum > 0)) return cChannelFrontEndOps::RangeLimits(n);
    return {static_cast<float>(l.minimum), static_cast<float>(l.maximum),
            static_cast<float>(l.resolution)};
  }
  // The limits of the input's front end and of the acquisition interface.
  void TriggerLevelLimits(int32_t n, const sLevelLimitsContext& c, sOffsetLimits* out) override {
    if (cFrontEnd* fe = GetFrontEnd(n)) fe->GetTriggerLevelLimits(c, out);
    else cChannelFrontEndOps::TriggerLevelLimits(n, c, out);
  }
  void InputTriggerLevelLimits(int32_t n, const sLevelLimitsContext& c,
                               sOffsetLimits* out) override {
    if (cFrontEnd* fe = GetFrontEnd(n)) fe->GetInputTriggerLevelLimits(c, out);
    else cChannelFrontEndOps::InputTriggerLevelLimits(n, c, out);
  }
  void InputOffsetLimits(int32_t n, const sLevelLimitsContext& c, sOffsetLimits* out) override {
    if (cFrontEnd* fe = GetFrontEnd(n)) fe->GetInputOffsetLimits(c, out);
    else cChannelFrontEndOps::InputOffsetLimits(n, c, out);
  }
  void SkewLimits(sOffsetLimits* out) override {
    if (g_pAcqIF) g_pAcqIF->GetSkewLimits(out);
    else cChannelFrontEndOps::SkewLimits(out);
  }
};

}  // namespace

void InstallDigitizeCycle(int32_t on) {
  if (on) {
    g_cycleBeforeDigitize.store(GetAcqCycle());
    SetAcqCycle(g_pAcqIF ? g_pAcqIF->GetDigitizeCycle() : DigitizeAcqCycle);
  } else {
    SetAcqCycle(g_cycleBeforeDigitize.exchange(nullptr));
  }
}

void InstallAcquisitionContracts() {
  InstallRunControlNeighbours(std::make_unique<cAppRunControlNeighbours>());
  InstallAcqLoopNeighbours(std::make_unique<cAppAcqLoopNeighbours>());
  InstallAcqRingContracts();
  InstallChannelFrontEndOps(std::make_unique<cAppChannelFrontEndOps>());
}
