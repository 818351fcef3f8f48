// What the acquisition engine (the thread, the cycles, the trigger search, the start and abort,
// the front ends) needs of the modules above it: the settings, the memory-controller chips, the
// probes, the calibration, the remote interface, the measurement engine and the main window.
// The defaults answer for an instrument without them: no chip is active, nothing is counted or
// shown, no self-calibration is ever due, every probe has gain 1.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"

class cAcqLoopNeighbours {
 public:
  virtual ~cAcqLoopNeighbours() = default;

  // ---- measurement engine and channel sets (ResetAcqSources)
  // The sources to acquire (default: the analysis requests' channels in use).
  virtual sSignalSet ChannelsInUse();
  virtual void ResetMeasurementStatistics(int32_t /*which*/) {}
  virtual void MarkMeasurementsStale() {}
  // The mask-counting mode: a source leaving the triggered set gets status bit 8.
  virtual bool MaskCountingMode() { return false; }
  // The measurement wait flag, cleared when a digitized source brought new data.
  // This default is right: no measurement waits on such a flag; an on-demand measurement waits
  // for the digitize pass it runs itself.
  virtual void ClearMeasurementWait() {}

  // ---- trigger actions (e-mail and quick action on trigger)
  // A trigger of a completed acquisition was found: the armed trigger actions become pending.
  virtual void NoteTriggerActions() {}

  // ---- settings
  // An integer control of the control database (0 when it does not exist).
  virtual int32_t ControlInt(int32_t /*group*/, int32_t /*id*/) { return 0; }
  // The single-shot mode word and its override word (IsRepetitiveAcquisition), the rate-check
  // word of the first-trigger report.
  // This default is right: no acquisition setting of this instrument selects a single-shot
  // (non-repetitive) acquisition mode, so every cycle, the single one included, takes
  // repetitive records; a family with such a mode answers here.
  virtual int32_t SingleShotMode() { return 0; }
  // This default is right: without a single-shot mode there is nothing to override.
  virtual int32_t SingleShotOverride() { return 0; }
  // This default is right: the rate-check word is a settings word that no setting or command of
  // the instrument writes, so it keeps its start value 0 (the first-trigger report's rate stands).
  virtual int32_t RateCheckWord() { return 0; }
  // The two per-channel time-offset tables of the timebase are cleared (thread start).
  // This default is right: the timebase works out every source's total offset afresh from the
  // channel settings at each horizontal apply, so no offset of an earlier run survives a start.
  virtual void ClearChannelTimeOffsets() {}
  // Every control of the group marked changed; with `run` the update pass runs.
  virtual void MarkGroupChanged(int32_t /*group*/, int32_t /*run*/) {}
  // Binds a front-panel key or knob to control `id` of `group` (id -1: to nothing).
  virtual void BindInputKey(int32_t /*code*/, int32_t /*group*/, int32_t /*id*/, int32_t /*mode*/) {
  }
  virtual void RefreshChannelInputChoices(int32_t /*input*/) {}

  // ---- memory-controller chips
  // Writes 1 to the control register of every active chip (the start).
  virtual void StartChips() {}
  // Any active chip reports busy.
  virtual bool AnyChipBusy() { return false; }
  // Stops every active chip (the value 4 at word 0x800 of its control register), then writes
  // 0x7c to the current chip's second register and reads its status once.
  virtual void StopChips() {}
  // Programs the current chip's trigger time-out (seconds) and answers the exponent e it holds
  // (the time-out is 2^e x 16 ns).
  virtual void SetTriggerTimeout(double /*seconds*/) {}
  virtual int32_t TriggerTimeoutExponent() { return 0; }

  // ---- probes
  // The probe's attenuation calibration factor and gain of an input.
  virtual float ProbeCalAttenFactor(int32_t /*input*/) { return 1.0f; }
  virtual float ProbeGain(int32_t /*input*/) { return 1.0f; }
  // The probe's range mode (0: the front end's own offset table) and its offset range.
  virtual int32_t ProbeRangeMode(int32_t /*input*/) { return 0; }
  virtual bool ProbeOffsetRange(int32_t /*input*/, double* /*minimum*/, double* /*maximum*/) {
    return false;
  }

  // ---- calibration
  virtual void LoadFrameCal() {}
  // The self-calibration-due flag of the periodic self-calibration.
  virtual bool SelfCalDue() { return false; }

  // ---- remote interface and connectivity services
  // Notifies the remote status model (327 acquisition completed, 298 armed, 296 trigger event 1,
  // 295 trigger event 2).
  virtual void NotifyRemoteEvent(int32_t /*code*/) {}
  // Takes the one-shot request of a remote notice (298, 296 or 295): true when it was pending.
  virtual bool TakeRemoteRequest(int32_t /*code*/) { return false; }
  // The two action-on-trigger requests become perform-now flags (trigger event 1).
  // This default is right: the actions' owner takes each triggered record through
  // NoteTriggerActions and runs them at the end of the display frame.
  virtual void PerformTriggerActions() {}

  // ---- main window
  virtual void ShowAcquisitionCounter(int32_t /*mode*/, int32_t /*value*/) {}
  // The rate and depth readouts (-2: leave that value), their digits, the signal they belong to
  // and the indicator flag; the reset switches them off and counts from 0.
  virtual void SetHorizontalReadouts(float /*rate*/, float /*depth*/, int32_t /*digits*/,
                                     int32_t /*signal*/, int32_t /*indicator*/) {}
  virtual void ResetHorizontalReadouts() {}
};
cAcqLoopNeighbours& AcqLoopNeighbours();                                  // never null
void InstallAcqLoopNeighbours(std::unique_ptr<cAcqLoopNeighbours> impl);  // null: defaults
