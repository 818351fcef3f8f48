// The "Cal Debug" dialog (214): repeated runs of one calibration step for its statistics. The
// log window's diagnostics and line, the channels, the calibrator's Aux Out mode and level, the
// memory protection, the step to run ("Log"), the number of runs, what each run reports, the
// stop on a failure and the layout export, all bound to the calibration controls (group 38).
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kCalDebugDialogId = 214;

class CCalDebugDlg : public CScopeDlg {
 public:
  // Items bound to controls 38/n have the id 54200 + n.
  static constexpr int32_t kDiagnosticsId = 54202, kOutputId = 54203, kLevelId = 54204;
  static constexpr int32_t kStartId = 54206, kSlotId = 54208, kMemProtectId = 54212;
  static constexpr int32_t kLineId = 54213, kLogEntryId = 54214, kCountId = 54215;
  static constexpr int32_t kResultsId = 54216, kStartLogId = 54217, kStopOnFailureId = 54218;
  static constexpr int32_t kExportId = 54219;
  static constexpr int32_t kDiagnosticsTitleId = 25250, kLineTitleId = 25251;
  static constexpr int32_t kAuxOutputId = 25253, kSlotTitleId = 25254;
  static constexpr int32_t kLogTitleId = 25865, kRoutineId = 25871, kCountTitleId = 25868;
  static constexpr int32_t kResultsFrameId = 25869, kDebugStatsId = 26153;
  static constexpr int32_t kStatisticsId = 25866, kPassFailId = 25867;
  static constexpr int32_t kCurrentTitleId = 25872, kCurrentId = 25870;

  explicit CCalDebugDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;

  // The run a debug pass is at (shown beside "Cur").
  void ShowCurrentRun(int32_t run);
  // The text of an item of the open dialog (empty while it is closed).
  std::string ItemText(int32_t id) const;
  bool ItemShown(int32_t id) const;

 private:
  void ShowLevelForOutput();
  void ShowItem(int32_t id, bool shown);

  CScopeTitle diagnosticsTitle_, lineTitle_, slotTitle_, logTitle_, countTitle_, currentTitle_;
  CScopeGroupTitle auxOutput_, routine_, resultsFrame_;
  CScopeComboBox diagnostics_, slot_, output_, logEntry_;
  CScopeContinuous line_, level_, count_;
  CScopeCheck memProtect_, stopOnFailure_;
  CScopeButton start_, startLog_, export_;
  CScopeRadio results_;
};
