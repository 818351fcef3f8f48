/*
 * Runs the user calibration and single debug entries on behalf of the controls, and keeps the
 * outcome of the user calibration for later queries. StartCalibration wraps the calibration
 * manager's run in dialog, log and control handling, then stores a result, a message and a run
 * count in file-level variables. An abort reason noted while it runs ends up in that message.
 * StartCalLog saves and restores the setup and hardware state around one entry and leaves the
 * stored outcome alone. The cCalControlsOwner methods pass control changes on to these functions,
 * the calibrator or the log window.
 */
#include "calibration/cal_commands.h"

#include "core/options.h"

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "acquisition/calibrator.h"
#include "acquisition/nvram.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_progress.h"
#include "calibration/cal_step.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "display/text_win.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "settings/cal_controls.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace {

constexpr int32_t kPreferencesGroup = 18, kDialogPreference = 1;
constexpr int32_t kRunControlsGroup = 43, kClearDisplay = 4;
constexpr int32_t kAllGroups = 44;
// The directions of ScrollTextWin: 1 shows later rows.
constexpr int32_t kScrollDown = 1, kScrollUp = 0;
constexpr int32_t kDebugSetupSlot = 11;
constexpr uint8_t kStartedMarker = 'Z';
constexpr const char* kCalCommandsBoxTitle = "Calibration";
constexpr const char* kProtectedText = "Calibration Memory Protected";
constexpr const char* kDebugLogName = "CalLog.txt";

// Reads as passed before any calibration has run; g_runCount is still 0 then, which tells the two
// apart.
int32_t g_lastResult = kCalPassed;
int32_t g_runCount = 0;
std::string g_abortReason;
std::string g_lastMessage;

// The failed steps of the run, by what they calibrate.
std::string FailureText(int32_t result) {
  if (result == kCalAborted)
    return g_abortReason.empty() ? "Calibration Cancelled" : "Calibration Cancelled: " + g_abortReason;
  if (result == kCalProtected) return kProtectedText;
  // Without a manager there are no steps to list, so even a failed result gives an empty text.
  if (result == kCalPassed || !g_pCalMgr) return "";
  std::string text = "Calibration Failed";
  // Adds a group only if it has failed steps: steps A and B of the first channel's vertical group
  // give "Calibration Failed; Chan 1 Vertical errors: A B".
  auto add = [&](const std::string& title, int32_t channel, int32_t mask) {
    std::vector<std::string> names;
    g_pCalMgr->ListRunFailedSteps(channel, mask, &names);
    if (names.empty()) return;
    text += "; " + title + ":";
    for (const std::string& n : names) text += " " + n;
  };
  add("Main errors", 0, kCalFlagMain);
  const int32_t channels = g_InstrumentInfo.GetAnalogChannelCount();
  for (int32_t c = 0; c < channels && c < cCal::kChannels; ++c) {
    add("Chan " + std::to_string(c + 1) + " Vertical errors", c, kCalFlagVertical);
    add("Chan " + std::to_string(c + 1) + " Trigger errors", c, kCalFlagTrigger);
  }
  add("Aux Trig errors", 0, kCalFlagExternal);
  return text;
}

bool ShowsCalLog() {
  const int32_t d = GetControlInt(kGroupCalibration, kCalDiagnostics);
  return d == kCalDiagOn || d == kCalDiagExtended;
}

}  // namespace

// Returns 1 after telling the user, and the caller must then not calibrate.
int32_t CalMemoryProtected() {
  if (GetControlInt(kGroupCalibration, kCalMemProtect) == 0) return 0;
  ui::MessageBox(CalNeighbours().CalDialogWindow(), kProtectedText, kCalCommandsBoxTitle, MB_OK);
  return 1;
}

void PrepareCalLogWindow() {
  sTextWin* log = CalLogTextWin2();
  if (!log) return;
  if (ShowsCalLog()) {
    ShowTextWin(log);
  } else {
    EnableCalLogBuffer(1);
    SuspendTextWin(log);
  }
}

int32_t StartCalibration() {
  cCalNeighbours& n = CalNeighbours();
  if (CalMemoryProtected()) {
    g_lastResult = kCalProtected;
    g_lastMessage = kProtectedText;
    // A refused start counts as a run too, so a caller watching the count sees that its request
    // was answered.
    ++g_runCount;
    return kCalProtected;
  }
  // Drops the reason of an earlier cancelled run, so a reason has to be noted after this point to
  // reach the message.
  g_abortReason.clear();
  // Read before the run so that the same value can be written back afterwards, whatever happened
  // to the control in between.
  const int32_t preference = GetControlInt(kPreferencesGroup, kDialogPreference);
  n.ShowCancelBox();
  // Cleared before the cancel is registered, so that a leftover cancel does not carry over into
  // this run.
  CalProgressClock().ClearCancel();
  n.RegisterCancel();
  PrepareCalLogWindow();
  if (sTextWin* log = CalLogTextWin2()) RefreshTextWin(log);
  // Stays failed if there is no manager to run.
  int32_t result = kCalFailed;
  if (g_pCalMgr) result = g_pCalMgr->RunUserCalibration();
  PressControlById(kRunControlsGroup, kClearDisplay);
  UpdateControls(0, kAllGroups);
  ResetAnalyzer(false);
  n.HideCancelBox();
  // A developer's diagnostic run keeps the log in view instead.
  if (!(g_CmdSwitches.internalMode && n.Diagnostics() != kCalDiagOff)) n.RefreshCalDialogStatus();
  n.RepaintCalDialogs();
  n.UnregisterCancel();
  SetControlValueById(kPreferencesGroup, kDialogPreference, preference);
  // Protection goes back on whatever the result, so the next start is refused until the control is
  // set to 0 again.
  SetControlValueById(kGroupCalibration, kCalMemProtect, 1);
  // Repainted again because the two controls above changed after the first repaint.
  n.RepaintCalDialogs();
  g_lastResult = result;
  g_lastMessage = FailureText(result);
  // Raised last, once the result and message of this run are in place.
  ++g_runCount;
  return result;
}

int32_t StartCalibrationCommand() { return StartCalibration(); }

int32_t LastCalibrationResult() { return g_lastResult; }
int32_t CalibrationRunCount() { return g_runCount; }
void NoteCalAbortReason(const std::string& reason) { g_abortReason = reason; }
std::string LastCalibrationMessage() { return g_lastMessage; }

int32_t StartCalLog() {
  CalProgressClock().ClearCancel();
  // The setup goes to slot 11, replacing what was there, and the hardware state is saved before
  // acquisition is stopped. Both are put back after the entry has run.
  SaveSetup(kDebugSetupSlot, 0);
  if (g_pAcqIF) g_pAcqIF->SaveHardwareState();
  SetRunState(0);
  if (g_AcqRunning.load()) PauseAcquisition();
  PrepareCalLogWindow();
  int32_t result = kCalFailed;
  if (g_pCalMgr) {
    g_pCalMgr->SetLogWindowAndProgress(CalLogTextWin2(), CalProgress);
    // The kCalToLog control selects which entry runs.
    result = g_pCalMgr->RunDebugEntry(GetControlInt(kGroupCalibration, kCalToLog));
  }
  if (g_pAcqIF) g_pAcqIF->RestoreHardwareState();
  RecallSetup(kDebugSetupSlot, 1, 0);
  UpdateControls(0, kAllGroups);
  CalNeighbours().RepaintCalDialogs();
  CalNeighbours().SaveTextLog(kDebugLogName);
  return result;
}

void cCalControlsOwner::StartCalibration(bool command) {
  if (command)
    StartCalibrationCommand();
  else
    ::StartCalibration();
}

// The :: is needed: without it the method would call itself without end.
void cCalControlsOwner::StartCalLog() { ::StartCalLog(); }

void cCalControlsOwner::ExportCalDef() {
  if (g_pCalMgr) g_pCalMgr->ExportLayout();
}

void cCalControlsOwner::SetCalOutputMode(int32_t mode) {
  // Acquisition is paused before the calibrator's output changes; nothing here starts it again.
  if (g_AcqRunning.load()) PauseAcquisition();
  if (g_pCalibrator) g_pCalibrator->SetMode(mode);
}

void cCalControlsOwner::SetCalOutputLevel(double volts) {
  if (g_AcqRunning.load()) PauseAcquisition();
  if (g_pCalibrator) g_pCalibrator->SetLevel(volts);
}

std::vector<std::string> cCalControlsOwner::LogEntryNames() {
  std::vector<std::string> names;
  if (!g_pCalMgr) return names;
  // Entries that come back null are left out, so the list can be shorter than the entry count.
  for (int32_t i = 0; i < g_pCalMgr->GetLogEntryCount(); ++i)
    if (const sCalLogEntry* e = g_pCalMgr->GetLogEntry(i)) names.emplace_back(e->name);
  return names;
}

bool cCalControlsOwner::CalMemoryMarkerLost() {
  // Without a marker cell nothing is reported as lost.
  return g_pNvStartupMarker && g_pNvStartupMarker->Read() != kStartedMarker;
}

void cCalControlsOwner::DiagnosticsChanged() {
  sTextWin* log = CalLogTextWin2();
  if (!log || !CalNeighbours().DebugDialogShown()) return;
  if (ShowsCalLog()) ShowTextWin(log);
  // Sets the line control to the row the window is at, so that ScrollCalLog then finds no distance
  // to move.
  SetControlValueById(kGroupCalibration, kCalLine, GetTextWinScrollRow(log));
}

void cCalControlsOwner::ScrollCalLog() {
  sTextWin* log = CalLogTextWin2();
  if (!log || GetControlInt(kGroupCalibration, kCalDiagnostics) == kCalDiagOff) return;
  const int32_t by = GetControlInt(kGroupCalibration, kCalLine) - GetTextWinScrollRow(log);
  if (by > 0) ScrollTextWin(log, kScrollDown, by);
  if (by < 0) ScrollTextWin(log, kScrollUp, -by);
}
