/*
 * Shows the calibration debug controls and keeps two of its items up to date by hand; the rest
 * work through the members in the control table. The level field is hidden unless the output
 * setting is DC, and the current run number is plain text written by item id. Both are set on
 * opening, and the level is looked at again when the output choice changes. The helpers that touch
 * single items do nothing, or report empty or hidden, while the dialog is closed.
 */
#include "gui/cal_debug_dlg.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "settings/cal_controls.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace cal_debug_dlg {

// A list's field, in dialog units (its list drops below it as tall as its choices).
constexpr int32_t kListHeight = 12;
// Agrees with the "0" that the template gives the Cur item.
constexpr int32_t kFirstRun = 0;

// An item with WS_GROUP starts a new group, so the four result buttons belong together only by
// being consecutive: Debug carries the flag, the next three do not, and Stop On Fail ends the run.
// An item with WS_GROUP put between them would split the choice. Frames enclose their items by
// position alone: the results frame spans 116 to 144 down the dialog, its buttons 128 to 138.
ui::DialogTemplate DebugTemplate() {
  using Dlg = CCalDebugDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD push = v | WS_TABSTOP;
  const DWORD list = push | CBS_DROPDOWNLIST | WS_GROUP;
  const DWORD field = push | ES_READONLY | WS_GROUP;
  const DWORD check = push | BS_AUTOCHECKBOX | WS_GROUP;
  const DWORD group = v | BS_GROUPBOX | WS_GROUP;
  const DWORD label = v | WS_GROUP;
  const DWORD leader = push | BS_AUTORADIOBUTTON | WS_GROUP;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  ui::DialogTemplate t;
  t.cx = 300;
  t.cy = 170;
  t.caption = "Cal Debug";
  t.items = {
      {WC_STATIC, "Diagnostics", Dlg::kDiagnosticsTitleId, label, 0, 6, 8, 44, 8},
      {WC_COMBOBOX, "", Dlg::kDiagnosticsId, list, 0, 52, 6, 70, kListHeight},
      {WC_STATIC, "Line", Dlg::kLineTitleId, label, 0, 128, 8, 20, 8},
      {WC_EDIT, "", Dlg::kLineId, field, 0, 150, 6, 40, 12},
      {WC_STATIC, "Chan", Dlg::kSlotTitleId, label, 0, 6, 24, 44, 8},
      {WC_COMBOBOX, "", Dlg::kSlotId, list, 0, 52, 22, 70, kListHeight},
      {WC_BUTTON, "Mem Protect", Dlg::kMemProtectId, check, 0, 128, 24, 62, 10},
      {WC_BUTTON, "Aux Output", Dlg::kAuxOutputId, group, 0, 6, 38, 184, 30},
      {WC_COMBOBOX, "", Dlg::kOutputId, list, 0, 12, 50, 100, kListHeight},
      {WC_EDIT, "", Dlg::kLevelId, field, 0, 118, 50, 60, 12},
      {WC_BUTTON, "Cal Routine", Dlg::kRoutineId, group, 0, 6, 72, 184, 92},
      {WC_STATIC, "Log", Dlg::kLogTitleId, label, 0, 12, 86, 20, 8},
      {WC_COMBOBOX, "", Dlg::kLogEntryId, list, 0, 34, 84, 100, kListHeight},
      {WC_STATIC, "Count", Dlg::kCountTitleId, label, 0, 12, 102, 24, 8},
      {WC_EDIT, "", Dlg::kCountId, field, 0, 38, 100, 40, 12},
      {WC_STATIC, "Cur", Dlg::kCurrentTitleId, label, 0, 86, 102, 16, 8},
      {WC_STATIC, "0", Dlg::kCurrentId, label, 0, 104, 102, 30, 8},
      {WC_BUTTON, "Indiv Results", Dlg::kResultsFrameId, group, 0, 12, 116, 172, 28},
      {WC_BUTTON, "Debug", Dlg::kResultsId, leader, 0, 16, 128, 40, 10},
      {WC_BUTTON, "Dbg/stats", Dlg::kDebugStatsId, radio, 0, 58, 128, 42, 10},
      {WC_BUTTON, "Statistics", Dlg::kStatisticsId, radio, 0, 102, 128, 40, 10},
      {WC_BUTTON, "Pass/Fail", Dlg::kPassFailId, radio, 0, 144, 128, 38, 10},
      {WC_BUTTON, "Stop On Fail", Dlg::kStopOnFailureId, check, 0, 12, 148, 60, 10},
      {WC_BUTTON, "Start Log", Dlg::kStartLogId, push | WS_GROUP, 0, 134, 146, 48, 14},
      {WC_BUTTON, "Start", Dlg::kStartId, push | WS_GROUP, 0, 196, 6, 48, 14},
      {WC_BUTTON, "Export Def", Dlg::kExportId, push | WS_GROUP, 0, 196, 24, 48, 14},
      {WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON | WS_GROUP, 0, 246, 6, 48, 14},
      {WC_BUTTON, "Help", 32300, push | WS_GROUP, 0, 246, 24, 48, 14},
  };
  return t;
}

}  // namespace cal_debug_dlg

CCalDebugDlg::CCalDebugDlg(HWND parent) : CScopeDlg(kCalDebugDialogId, parent) {
  SetTemplate(cal_debug_dlg::DebugTemplate());
  // The Cur value and the last three result buttons have no row: ShowCurrentRun writes the former
  // by id, and results_ stands for the whole radio group through its first button. The empty row
  // marks the end of the table.
  const sDlgCtrlEntry rows[] = {{&diagnosticsTitle_, kDiagnosticsTitleId, 0},
                                {&diagnostics_, kDiagnosticsId, 1},
                                {&lineTitle_, kLineTitleId, 0},
                                {&line_, kLineId, 1},
                                {&slotTitle_, kSlotTitleId, 0},
                                {&slot_, kSlotId, 1},
                                {&memProtect_, kMemProtectId, 1},
                                {&auxOutput_, kAuxOutputId, 0},
                                {&output_, kOutputId, 1},
                                {&level_, kLevelId, 1},
                                {&routine_, kRoutineId, 0},
                                {&logTitle_, kLogTitleId, 0},
                                {&logEntry_, kLogEntryId, 1},
                                {&countTitle_, kCountTitleId, 0},
                                {&count_, kCountId, 1},
                                {&currentTitle_, kCurrentTitleId, 0},
                                {&resultsFrame_, kResultsFrameId, 0},
                                {&results_, kResultsId, 1},
                                {&stopOnFailure_, kStopOnFailureId, 1},
                                {&startLog_, kStartLogId, 1},
                                {&start_, kStartId, 1},
                                {&export_, kExportId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CCalDebugDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  // The template creates the level field visible, so without this call it would stay on screen for
  // a non-DC output until the choice was next changed.
  ShowLevelForOutput();
  ShowCurrentRun(cal_debug_dlg::kFirstRun);
  return TRUE;
}

void CCalDebugDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed == &output_) ShowLevelForOutput();
}

// The level is the DC output's: other outputs hide it, as the calibration dialog does.
void CCalDebugDlg::ShowLevelForOutput() {
  // The stored setting decides, not the combo box, so it must already hold the new choice when
  // OnControlChanged runs.
  ShowItem(kLevelId, GetOneOfNValue(FindControl(kGroupCalibration, kCalOutput)) == kCalOutputDc);
}

// The number is shown as given, with no shift to count from one: run 0 reads "0".
void CCalDebugDlg::ShowCurrentRun(int32_t run) {
  if (IsOpen()) ui::SetDlgItemText(Hwnd(), kCurrentId, std::to_string(run).c_str());
}

void CCalDebugDlg::ShowItem(int32_t id, bool shown) {
  if (!IsOpen()) return;
  // An id that has no item in the window is passed over quietly.
  if (HWND item = ui::GetDlgItem(Hwnd(), id)) ui::ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

// A closed dialog gives the same empty string as an item without text; a caller that must tell
// them apart has to check IsOpen.
std::string CCalDebugDlg::ItemText(int32_t id) const {
  return IsOpen() ? ui::GetDlgItemTextString(Hwnd(), id) : std::string();
}

// False covers three cases: a closed dialog, an id with no item, and an item that is hidden.
bool CCalDebugDlg::ItemShown(int32_t id) const {
  if (!IsOpen()) return false;
  HWND item = ui::GetDlgItem(Hwnd(), id);
  return item && ui::IsWindowVisible(item);
}
