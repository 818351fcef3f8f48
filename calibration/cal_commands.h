// The calibration started from the calibration controls (group 38): the user calibration of the
// "Calibration" dialog's Start and of the "calibrate" command, the debug run of one log entry,
// the calibration memory protection, and the owner of the group's presses and changes
// (cCalControlsOwner, which the application installs as the group's neighbours).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "settings/cal_group.h"

// The result StartCalibration gives when the memory protection stopped it.
constexpr int32_t kCalProtected = -1;

// 1 after showing "Calibration Memory Protected" when "Cal Mem Protect" is on, else 0.
int32_t CalMemoryProtected();
// The user calibration: the cancel box up and a remote device clear cancelling it, the log
// window prepared, RunUserCalibration, the display cleared and every control updated, then
// "Cal Mem Protect" on. The run's result (kCalPassed, kCalFailed, kCalAborted) or kCalProtected.
int32_t StartCalibration();
// The same for a command ("calibrate", *CAL?). The settings keep no channel set of their own
// that a run would have to empty.
int32_t StartCalibrationCommand();
// The result of the last StartCalibration and what failed ("" when it passed).
int32_t LastCalibrationResult();
// Why a step ended the run (the next StartCalibration forgets it); the message of an aborted run
// names it.
void NoteCalAbortReason(const std::string& reason);
// How many StartCalibration calls have ended (a protected one too).
int32_t CalibrationRunCount();
std::string LastCalibrationMessage();
// "Start Cal Log": the entry "Cal To Log" names, run "Count" times with the settings aside.
int32_t StartCalLog();
// The text window 2 of the calibration log, shown over the waveform area or suspended as
// "Diagnostics" says; "line" follows its first shown row.
void PrepareCalLogWindow();

class cCalControlsOwner : public cCalGroupNeighbours {
 public:
  void StartCalibration(bool command) override;
  void StartCalLog() override;
  void ExportCalDef() override;
  void SetCalOutputMode(int32_t mode) override;
  void SetCalOutputLevel(double volts) override;
  std::vector<std::string> LogEntryNames() override;
  bool CalMemoryMarkerLost() override;
  // With the Cal Debug dialog open, "on" and "extended" show the log window over the waveform
  // area; "line" follows its first shown row.
  void DiagnosticsChanged() override;
  // Unless "Diagnostics" is "off", the log window scrolls to "line".
  void ScrollCalLog() override;
};
