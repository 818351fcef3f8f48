// What control group 38 (the calibration controls, settings/cal_controls.h) needs of its owner
// above, the calibration framework: the runs, the calibration dialogs and the calibrator. Until
// the owner is installed the presses and changes reach nobody and no log entry is offered.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cCalGroupNeighbours {
 public:
  virtual ~cCalGroupNeighbours() = default;
  // "Start" (control 6), or "calibrate" (control 7) with `command` set: the user calibration.
  virtual void StartCalibration(bool /*command*/) {}
  // "Start Cal Log" (17): a debug run of the log entry "Cal To Log" names.
  virtual void StartCalLog() {}
  // "Export Cal Def" (19): the layout file of the calibration block.
  virtual void ExportCalDef() {}
  // "output" (3) and "level" (4): the calibrator's output mode and DC level.
  virtual void SetCalOutputMode(int32_t /*mode*/) {}
  virtual void SetCalOutputLevel(double /*volts*/) {}
  // "Diagnostics" (2), "details" (11) and "line" (13) changed.
  virtual void DiagnosticsChanged() {}
  virtual void DetailsChanged() {}
  virtual void ScrollCalLog() {}
  // The names of the calibration manager's log entries, the choices of "Cal To Log".
  virtual std::vector<std::string> LogEntryNames() { return {}; }
  // The stored "Cal Mem Protect" is overruled to "off" when the display board's non-volatile
  // marker does not show a completed start.
  virtual bool CalMemoryMarkerLost() { return false; }
};
cCalGroupNeighbours& CalGroupNeighbours();  // never null
void InstallCalGroupNeighbours(std::unique_ptr<cCalGroupNeighbours> impl);  // null: defaults
