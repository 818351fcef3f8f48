// What the calibration runs need of the modules above them: the calibration dialogs and their
// settings, the progress and cancel callback, the calibration log file, the probe events, and the
// state the acquisition's sample-rate object keeps during a calibration. The defaults are those
// of an instrument without the calibration dialogs: progress never cancels and nothing is shown.
// The settings come from the calibration controls (group 38); while those do not exist:
// Diagnostics "off", a count of 1, all channels selected.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/windef.h"

// The dialog's result cells.
enum class eCalCell { kMain, kVertical, kTrigger, kExternal };
// What a cell shows.
enum class eCalCellState { kClear, kCalibrating, kPassed, kFailed };

// The Diagnostics setting.
constexpr int32_t kCalDiagOff = 0;
constexpr int32_t kCalDiagOn = 1;
constexpr int32_t kCalDiagViewWforms = 2;
constexpr int32_t kCalDiagExtended = 3;
// The "Indiv Results" output modes of a debug run.
constexpr int32_t kCalDebugMode = 0;
constexpr int32_t kCalDbgStatsMode = 1;
constexpr int32_t kCalStatsMode = 2;
constexpr int32_t kCalPassFailMode = 3;
// The channel-selection setting: 0-3 one channel, kCalSelectAll all; above 3 means several.
constexpr int32_t kCalSelectAll = 4;

class cCalNeighbours {
 public:
  virtual ~cCalNeighbours() = default;

  // ---- the settings of the calibration dialogs: the calibration controls (group 38), or the
  // values above while the controls do not exist
  virtual int32_t Diagnostics();
  virtual int32_t DebugCount();
  virtual int32_t IndivResults();
  virtual int32_t StopOnFailure();
  virtual int32_t ChannelSelection();
  // Bit c: channel c is selected.
  virtual uint32_t SelectedChannels();

  // ---- the dialogs
  // The progress and cancel callback: 0 updates and polls; 3 when the user cancelled.
  virtual int32_t CalProgress(int32_t /*n*/) { return 0; }
  virtual void SetProgressPercent(int32_t /*percent*/) {}
  // The seconds of steps that do not count towards the progress percentage of a channel pass.
  virtual void ResetProgressExclusion() {}
  virtual void AddProgressExclusion(int32_t /*seconds*/) {}
  // A result cell: the vertical and trigger cells of `channel` (0-3; -1 all of them), the main
  // and external cells whatever the channel.
  virtual void ShowCell(eCalCell /*cell*/, int32_t /*channel*/, eCalCellState /*state*/) {}
  // After a run: the progress bar hidden and the dialog's status part refreshed.
  virtual void RefreshCalDialogStatus() {}
  virtual void HideCancelBox() {}
  // The cancel box again at its default place.
  virtual void ShowCancelBox() {}
  // The open "Calibration" dialog's window, the owner of the prompts (null: none open).
  virtual HWND CalDialogWindow() { return nullptr; }
  virtual bool DebugDialogShown() { return false; }
  virtual void ShowDebugIteration(int32_t /*i*/) {}
  virtual void ActivateCalDialog() {}
  virtual void RepaintCalDialogs() {}
  virtual void Beep() {}
  // A remote device clear cancels the calibration between these two.
  virtual void RegisterCancel() {}
  virtual void UnregisterCancel() {}

  // ---- other subsystems
  // Saves the calibration log window to C:\scope\temp\<name>.
  virtual void SaveTextLog(const char* /*name*/) {}
  virtual void EnableProbeEvents() {}
  // The sample-rate object's calibration state (1 during a calibration).
  virtual void SetSampleRateCalState(int32_t /*on*/) {}
  // Presses the front-panel "Clear Display" control and runs the update pass of every group.
  virtual void ClearDisplayAndUpdate() {}
};

cCalNeighbours& CalNeighbours();  // never null
void InstallCalNeighbours(std::unique_ptr<cCalNeighbours> impl);

// The progress callback the runs hand to the steps: CalNeighbours().CalProgress.
int32_t CalProgress(int32_t n);
