// What the mask test needs of the modules above it: the internal command session that runs a
// mask file's SETUP block and answers the setup queries of a save, the remote error queue and
// status events, message boxes, the mask results panel on the view, the dialogs' refreshes, the
// analyzer's reset and the family's name. The defaults are the instrument without them: commands
// answer nothing, boxes answer their first button, nothing is drawn or reported.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Message box buttons and answers.
constexpr int32_t kMaskBoxOk = 0;           // OK only
constexpr int32_t kMaskBoxOkCancel = 1;     // OK and Cancel
constexpr int32_t kMaskBoxYesNo = 4;        // Yes and No
constexpr int32_t kMaskAnswerOk = 1;
constexpr int32_t kMaskAnswerCancel = 2;
constexpr int32_t kMaskAnswerYes = 6;
constexpr int32_t kMaskAnswerNo = 7;

class cMaskNeighbours {
 public:
  virtual ~cMaskNeighbours() = default;
  // Numbered user messages (a negative number removes one).
  virtual void ShowMessage(int32_t number);
  virtual void ShowMessageWith(int32_t number, const char* text);
  // A modal message box; the button answer. The default answers OK, or No to a question.
  virtual int32_t MessageBox(const std::string& /*text*/, int32_t buttons) {
    return buttons == kMaskBoxYesNo ? kMaskAnswerNo : kMaskAnswerOk;
  }
  // Runs `command` through the internal command session; the reply (empty when none).
  virtual std::string ExecuteCommand(const std::string& /*command*/) { return {}; }
  // The remote command interface runs (it does not with the options that switch it off).
  virtual bool RemoteInterfaceAvailable() { return false; }
  // Enters an error into the remote error queue, the refused line as its detail.
  virtual void QueueRemoteError(int32_t /*number*/, const std::string& /*detail*/) {}
  // Reports a remote status event (312 a mask failure stopped the run, 313 the run ended).
  virtual void ReportRemoteEvent(int32_t /*code*/) {}
  // The acquisition board's family has no equivalent-time acquisition mode (Velmar, Tolvi).
  virtual bool FamilyWithoutAcquisitionMode() { return false; }
  // Resets the analyzer and runs the control update pass over every group.
  virtual void ResetAnalyzer() {}
  // Queues the refresh of the open mask dialogs and the graticule tab dialog.
  virtual void RefreshMaskDialogs() {}
  // The mask results panel: shown or hidden over the waveform area (made the current text panel
  // owner when shown), a row's text from a column on, its colours, a redraw.
  virtual void ShowResultsPanel(bool /*show*/) {}
  virtual void ClearResultsRow(int32_t /*row*/, int32_t /*fromColumn*/) {}
  virtual void WriteResults(int32_t /*row*/, int32_t /*column*/, const std::string& /*text*/) {}
  virtual void SetResultsColours(int32_t /*foreground*/, int32_t /*background*/) {}
  // The time of day as "hh:mm:ss".
  virtual std::string TimeOfDay();
  // The information beep.
  virtual void Beep() {}
  // The mask counter readout: the waveform count shown (active) or zero (inactive).
  virtual void PostMaskCounter(uint32_t /*count*/, bool /*active*/) {}
  // The failure navigation: the "Navigation" panel shown and written (the defaults write the
  // panel's text window), and the waveform display zoomed onto a time of a signal (target 55: all
  // signals) at a time per division, without the question about the display's data.
  virtual void ShowNavigationPanel();
  virtual void HideNavigationPanel();
  virtual void WriteNavigation(int32_t row, int32_t column, const std::string& text);
  virtual void ClearNavigationRow(int32_t row);
  virtual void ZoomOnto(int32_t /*target*/, double /*scale*/, double /*centre*/) {}
  // A function that has a horizontal scale of its own (it is zoomed on itself).
  virtual bool FunctionHasOwnHorizontalScale(int32_t /*function*/) { return false; }
};
cMaskNeighbours& MaskNeighbours();  // never null
void InstallMaskNeighbours(std::unique_ptr<cMaskNeighbours> impl);
