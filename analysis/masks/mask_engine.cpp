/*
 * Switches mask testing on and off and handles what follows from it: stopping a run, showing the
 * counter and clearing the mask. ApplyMaskTestState is the centre; it takes the new state from the
 * on/off control, not from an argument, records it in the shared MaskEngineState and then redraws.
 * Each path that ends a run checks that state's running flag before it calls StopMaskTest.
 */
#include "analysis/masks/mask_engine.h"

#include <atomic>
#include <cstring>
#include <string>

#include "analysis/masks/mask_drawing.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_model.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_result_readouts.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/system_events.h"
#include "settings/control_db.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace mask_engine {

constexpr int32_t kTimebaseViewZoomed = 1;
constexpr int32_t kMaskPersistence = 5;
constexpr int32_t kEyeSignalTypeDefault = 2;
constexpr int32_t kGroupTriggerForMask = 3;
constexpr int32_t kHoldoffTimeId = 4;
constexpr double kGigabitHoldoff = 10e-6;
constexpr double kGigabitHoldoffShare = 0.99;
constexpr const char* kGigabitTitle = "1000BASE-T";

// Sets the mask test's own on/off cell without its reactions (the setup saved before testing
// holds mask test off).
void WriteMaskTestCell(int32_t value) {
  // A control that is missing, of another kind or without a value cell is left alone, and the
  // caller is not told.
  sControl* c = FindControl(kMaskGroup, kMaskTestOnId);
  if (c != nullptr && c->kind == kControlOneOfN && c->value && c->value->oneofn.current)
    *c->value->oneofn.current = value;
}

bool RemoteMode() { return g_RemoteMode.load() != 0; }
// The change comes from the front panel or a dialog (a remote session's change, which need not
// put the instrument in remote mode, never waits on a question box).
bool FromUserInterface() { return g_UiChange.load() != 0; }

std::atomic<bool> g_failureStopTaken{false};

}  // namespace mask_engine

// One instance, created at the first call and handed out by reference, so the engine and the file
// reader see each other's changes. Its fields are plain and bring no locking of their own.
sMaskEngineState& MaskEngineState() {
  static sMaskEngineState s;
  return s;
}

void ResetMaskSettings() {
  using namespace mask_engine;
  SetControlNumber(kMaskGroup, kMaskImpedanceId, 0);
  SetControlNumber(kGroupMeasureForMask, kEyeSignalTypeId, kEyeSignalTypeDefault);
  // Clearing or loading a mask comes through here, so either one also ends a run in progress.
  if (MaskEngineState().running) StopMaskTest();
  SetControlNumber(kMaskGroup, kMaskFoldingId, 0);
  SetControlNumber(kGroupMeasureForMask, kThresholdSourceId, 0);
  SetControlNumber(kGroupMeasureForMask, kThresholdsId, 0);
}

// The title test is a prefix match, so "1000BASE-T" followed by more text counts too. The holdoff
// needs only 99% of 10e-6: 9.95e-6 still counts, 9.8e-6 does not, and there is no upper bound.
bool GigabitHoldoffStillSet() {
  using namespace mask_engine;
  return std::strncmp(GetMaskName(), kGigabitTitle, std::strlen(kGigabitTitle)) == 0 &&
         GetControlDouble(kGroupTriggerForMask, kHoldoffTimeId) >=
             kGigabitHoldoffShare * kGigabitHoldoff;
}

void ApplyMaskTestState(bool suppressPrompts) {
  using namespace mask_engine;
  cMaskNeighbours& nb = MaskNeighbours();
  sMaskEngineState& st = MaskEngineState();
  PauseAcquisition();
  const bool on = GetControlInt(kMaskGroup, kMaskTestOnId) != 0;
  // A quiet call with the test already on, as LoadMaskFile can make, leaves preMaskSetup as it
  // was, so the offer to restore survives a mask load.
  const bool quiet = suppressPrompts || IsRecallInProgress() || RemoteMode() || !FromUserInterface();
  if (on) {
    if (!quiet) {
      // The cell is 0 just while the file is written, so restoring that setup does not switch the
      // test on again. If the save fails, preMaskSetup becomes false and no restore is offered
      // later.
      WriteMaskTestCell(0);
      const bool saved = SaveSetupToFile(kPreMaskSetupPath, 0) == 0;
      WriteMaskTestCell(1);
      st.preMaskSetup = saved;
    }
    if (GetControlInt(kGroupTimebaseForMask, kTimebaseViewId) == kTimebaseViewZoomed)
      SetControlNumber(kGroupTimebaseForMask, kTimebaseViewId, 0);
    st.display = true;
    RaiseSystemEvent(kMaskOnEvents);
    nb.ShowResultsPanel(true);
    SetControlNumber(kGroupDisplayForMask, kDrawWaveformId, 0);
    SetControlNumber(kGroupDisplayForMask, kPersistenceId, kMaskPersistence);
  } else {
    RaiseSystemEvent(kMaskDisplayEvent);
    st.display = false;
    SetControlNumber(kGroupMarkersForMask, kMarkerOverrideForMaskId, 0);
    // The run ends before its results are released; keep this order.
    if (st.running) StopMaskTest();
    ReleaseMaskResults();
    nb.ShowResultsPanel(false);
    if (GigabitHoldoffStillSet()) nb.ShowMessage(kMsgGigabitHoldoff);
  }
  DrawMaskResultsPanel();
  DrawMaskOnPlane();
  ApplyMaskTestSources();
  UpdateMaskCounterDisplay();
  if (st.display) RaiseSystemEvent(kMaskRedrawEvent);
  // The configuration group's copy of the switch is written only when it differs, so a call that
  // finds it in step causes no further change.
  if (GetControlInt(kGroupConfigForMask, kCfgMaskTestId) != (on ? 1 : 0) &&
      FindControl(kGroupConfigForMask, kCfgMaskTestId) != nullptr)
    SetControlNumber(kGroupConfigForMask, kCfgMaskTestId, on ? 1 : 0);
  if (!on && !quiet && st.preMaskSetup) {
    if (nb.MessageBox("Do you wish to restore the setup prior to mask testing?", kMaskBoxYesNo) ==
        kMaskAnswerYes) {
      // Pending control changes are flushed first, so they are not still waiting when the stored
      // values are loaded.
      FlushControlChanges();
      LoadSetupFile(kPreMaskSetupPath, 0, 1);
    }
  }
  // Cleared at every switch-off, whatever the answer and also on a quiet one, so a saved setup is
  // offered at most once.
  if (!on) st.preMaskSetup = false;
}

void MaskFailureStop(bool failed) {
  cMaskNeighbours& nb = MaskNeighbours();
  // With stop on failure switched off, a failure leaves the run going but is still reported, shown
  // and signalled by the beep. An ordinary end (`failed` false) stops regardless of that setting.
  if (!failed || GetControlInt(kMaskGroup, kMaskStopOnFailureId) != 0) {
    SetControlNumber(kGroupRunKeysForMask, kStopKeyId, 0);
    if (MaskEngineState().running) StopMaskTest();
  }
  if (failed) {
    nb.ReportRemoteEvent(kMaskFailureEvent);
    nb.ShowMessageWith(kMsgMaskFailureStop, nb.TimeOfDay().c_str());
    nb.Beep();
  } else {
    nb.ReportRemoteEvent(kMaskRunEndEvent);
  }
}

void UpdateMaskCounterDisplay() {
  const sMaskRunCounts counts = ReadMaskRunCounts();
  // With 250 waveforms counted but the acquisition stopped, 0 and false are posted.
  const bool active = !IsAcquisitionStoppedForMask() &&
                      GetControlInt(kMaskGroup, kMaskTestOnId) != 0 && counts.waveforms != 0;
  MaskNeighbours().PostMaskCounter(active ? counts.waveforms : 0, active);
}

void ClearMask() {
  PauseAcquisition();
  // Unlike a file load, clearing passes on the current margins setting.
  InitMaskPolygons(true, GetControlInt(kMaskGroup, kMaskMarginsId) != 0);
  MaskReadAsInFile();
  SetMaskName("");
  ClearMaskLoaded();
  MaskNeighbours().RefreshMaskDialogs();
  ResetMaskSettings();
  DrawMaskResultsPanel();
  RaiseSystemEvent(kMaskRunEvents);
  MaskEngineState().displayChanged = true;
  MoveCurrentMaskToUndo();
  MarkMaskRegionsChanged();
  DrawMaskOnPlane();
}

// The exchange reads and sets the flag in one step, so of several simultaneous callers exactly one
// gets true.
bool TakeMaskFailureStop() { return !mask_engine::g_failureStopTaken.exchange(true); }
void RearmMaskFailureStop() { mask_engine::g_failureStopTaken = false; }
