// The "Calibration" dialog (213): Start, the calibrator's Aux Out mode and level, the memory
// protection and the error details, all bound to the calibration controls (group 38); the status
// grid of the calibration manager's results per channel, the common and the Aux Trigger cell; the
// calibration status, temperature difference and date; and the progress bar of a run.
#pragma once
#include <cstdint>
#include <string>

#include "calibration/cal_neighbours.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_progress.h"

constexpr int32_t kCalDialogId = 213;

class CCalDlg : public CScopeDlg {
 public:
  static constexpr int32_t kChannels = 4;
  // Items bound to controls 38/n have the id 54200 + n.
  static constexpr int32_t kOutputId = 54203, kLevelId = 54204, kStartId = 54206;
  static constexpr int32_t kDetailsId = 54211, kMemProtectId = 54212;
  static constexpr int32_t kAuxOutputId = 25253, kLevelTitleId = 25209;
  static constexpr int32_t kDetailsTextId = 25455;
  static constexpr int32_t kStatusFrameId = 25539, kVerticalTitleId = 25540;
  static constexpr int32_t kChannelTitleId = 25541, kTriggerTitleId = 25542;
  static constexpr int32_t kChannelLabelsId = 25538;
  static constexpr int32_t kVerticalCellIds[kChannels] = {25517, 25242, 25244, 25246};
  static constexpr int32_t kTriggerCellIds[kChannels] = {25241, 25243, 25245, 25247};
  static constexpr int32_t kCommonTitleId = 25543, kMainCellId = 25252;
  static constexpr int32_t kAuxTrigTitleId = 25457, kSecondaryCellId = 25458;
  static constexpr int32_t kLabelBlockId = 25544, kStatusTextId = 25248, kTempDiffId = 25249;
  static constexpr int32_t kDateId = 25580;
  static constexpr int32_t kProgressTitleId = 25585, kProgressId = 25456;
  static constexpr int32_t kProbeNoteId = 25602;
  // What an empty cell shows.
  static constexpr const char* kEmptyCell = "           ";

  explicit CCalDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;

  // The status part from the calibration manager: every cell, the status text, the temperature
  // difference and the date, and the details when they are asked for.
  void RefreshStatus();
  // One cell, or with channel -1 the vertical or trigger cells of every channel.
  void ShowCell(eCalCell cell, int32_t channel, eCalCellState state);
  // The details window: the failed steps while "details" is on, else hidden.
  void ShowDetails();
  // The progress bar and its title shown at `percent`, or hidden.
  void ShowProgress(bool shown, int32_t percent);
  // The text of an item of the open dialog (empty while it is closed).
  std::string ItemText(int32_t id) const;
  bool ItemShown(int32_t id) const;

 private:
  static int32_t ChannelsShownCount();
  void ShowLevelForOutput();
  void SetItemText(int32_t id, const std::string& text);
  void ShowItem(int32_t id, bool shown);

  CScopeButton start_;
  CScopeGroupTitle auxOutput_;
  CScopeComboBox output_;
  CScopeTitle levelTitle_;
  CScopeContinuous level_;
  CScopeCheck memProtect_, details_;
  CScopeProgress progress_;
};
