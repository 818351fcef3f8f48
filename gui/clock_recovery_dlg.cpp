/*
 * Lays out the serial data dialog and keeps its visible controls in step with the settings
 * records. The constructor hands the base class the template and the control table, and
 * OnInitDialog ties buttons to the dialogs they open. The first display and later changes both run
 * through OnControlChanged, which reads the method from its record, passes it to ShowByMethod and
 * then lets ApplyDecodeRule settle the 8B/10B controls. OnStdButton takes over one button, the one
 * that adds a measurement, and leaves the others to the base class.
 */
#include "gui/clock_recovery_dlg.h"

#include <initializer_list>

#include "core/instrument_info.h"
#include "gui/control_support.h"
#include "gui/dlg_mgr.h"
#include "gui/view_meas_commands.h"
#include "platform/ui/controls.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"

namespace clock_recovery_dlg {

using Dlg = CClockRecoveryDlg;

constexpr int32_t kSerialGroup = kGroupMeasureSetup;
// kMeasType names a record in the serial group, while kVariableIdealClock is a value written to
// the ideal clock mode record.
constexpr int32_t kMeasType = 13, kVariableIdealClock = 2;
constexpr int32_t kFieldStyle = 4;
constexpr int32_t kComboHeight = 12;

ui::DialogTemplate ClockRecoveryTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD push = v | WS_TABSTOP | BS_PUSHBUTTON;
  const int32_t h = kComboHeight;
  ui::DialogTemplate t;
  t.cx = 230;
  t.cy = 216;
  t.caption = "High Speed Serial Data";
  // Some controls share a place. The source combo, the rate field and the Fibre Channel rate combo
  // all sit at 10, 49, and the edge combo covers the Automatic box at 86, 51. ShowByMethod must
  // keep at most one of each set visible, or they would be drawn on top of each other.
  t.items = {
      {WC_BUTTON, "Clock Recovery Setup", Dlg::kRecoveryGroupId, v | BS_GROUPBOX, 0, 4, 4, 160, 120},
      {WC_STATIC, "Clock Recovery Method", Dlg::kMethodLabelId, v, 0, 10, 14, 90, 8},
      {WC_COMBOBOX, "", Dlg::kMethodId, combo, 0, 10, 23, 110, h},
      {WC_STATIC, "Clock Source", Dlg::kSourceLabelId, v, 0, 10, 40, 60, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, combo, 0, 10, 49, 70, h},
      {WC_STATIC, "Clock Edge Dir", Dlg::kEdgeLabelId, v, 0, 86, 40, 60, 8},
      {WC_COMBOBOX, "", Dlg::kEdgeId, combo, 0, 86, 49, 70, h},
      {WC_STATIC, "Clock Multiplier", Dlg::kMultiplierLabelId, v, 0, 10, 66, 60, 8},
      {WC_EDIT, "", Dlg::kMultiplierId, field, 0, 10, 75, 70, 14},
      {WC_STATIC, "Loop Bandwidth", Dlg::kBandwidthLabelId, v, 0, 86, 66, 60, 8},
      {WC_EDIT, "", Dlg::kBandwidthId, field, 0, 86, 75, 70, 14},
      {WC_STATIC, "Nominal Data Rate", Dlg::kRateLabelId, v, 0, 10, 40, 70, 8},
      {WC_EDIT, "", Dlg::kRateId, field, 0, 10, 49, 70, 14},
      {WC_COMBOBOX, "", Dlg::kFcRateId, combo, 0, 10, 49, 70, h},
      {WC_BUTTON, "Automatic", Dlg::kAutomaticId, check, 0, 86, 51, 60, 10},
      {WC_STATIC, "Damping Factor", Dlg::kDampingLabelId, v, 0, 10, 92, 60, 8},
      {WC_EDIT, "", Dlg::kDampingId, field, 0, 10, 101, 70, 14},
      {WC_BUTTON, "FO PLL", Dlg::kFirstOrderId, check, 0, 86, 94, 60, 10},
      {WC_BUTTON, "Align Phase", Dlg::kAlignId, check, 0, 86, 104, 60, 10},
      {WC_BUTTON, "SSC", Dlg::kSscId, check, 0, 86, 114, 60, 8},
      {WC_BUTTON, "Serial Data Analysis", Dlg::kAnalysisGroupId, v | BS_GROUPBOX, 0, 4, 128, 160, 62},
      {WC_BUTTON, "Display Clock", Dlg::kDisplayClockId, check, 0, 10, 140, 70, 10},
      {WC_BUTTON, "Real Time Eye", Dlg::kEyeId, check, 0, 10, 156, 70, 10},
      {WC_BUTTON, "Setup...", Dlg::kEyeSetupId, push, 0, 86, 154, 40, 14},
      {WC_BUTTON, "Display 8B/10B", Dlg::kDecodeId, check, 0, 10, 172, 70, 10},
      {WC_BUTTON, "Setup...", Dlg::kDecodeSetupId, push, 0, 86, 170, 40, 14},
      {WC_BUTTON, "Setup...", Dlg::kSerialSetupId, push, 0, 128, 170, 32, 14},
      {WC_BUTTON, "Thresholds...", Dlg::kThresholdsId, push, 0, 170, 60, 56, 14},
      {WC_BUTTON, "Mask Test...", Dlg::kMaskTestId, push, 0, 170, 78, 56, 14},
      {WC_BUTTON, "Serial Data Wizard...", Dlg::kWizardId, push | BS_MULTILINE, 0, 170, 96, 56, 22},
      {WC_BUTTON, "Add TIE Data Meas...", Dlg::kAddTieId, push | BS_MULTILINE, 0, 170, 122, 56, 22},
      {WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 170, 8, 56, 14},
      {WC_BUTTON, "Help", 32300, v | WS_TABSTOP, 0, 170, 26, 37, 14},
      {WC_BUTTON, "?", 32301, v | WS_TABSTOP, 0, 210, 26, 16, 14},
  };
  return t;
}

// The value comes from the settings record and not from a widget, so it can be read while the
// matching control is hidden.
int32_t SerialValue(int32_t id) { return GetOneOfNValue(FindControl(kSerialGroup, id)); }

// Takes pointers so that titles, fields and buttons can mix in one list; none of them may be null.
void ShowAll(std::initializer_list<CScopeCtrl*> controls, int32_t state) {
  for (CScopeCtrl* c : controls) c->Show(state);
}

// Serves controls that are either live or hidden. A control that can also be greyed needs its own
// choice, as the rate field has in ShowByMethod.
int32_t LiveIf(bool live) { return live ? kShowLive : kShowHidden; }

}  // namespace clock_recovery_dlg

CClockRecoveryDlg::CClockRecoveryDlg(HWND parent)
    : CScopeDlg(kClockRecoveryDialogId, parent),
      bandwidth_(clock_recovery_dlg::kFieldStyle),
      rate_(clock_recovery_dlg::kFieldStyle),
      damping_(clock_recovery_dlg::kFieldStyle),
      multiplier_(clock_recovery_dlg::kFieldStyle),
      eyeSetup_(CScopeButton::kCaptionFixed),
      decodeSetup_(CScopeButton::kCaptionFixed),
      serialSetup_(CScopeButton::kCaptionFixed),
      thresholds_(CScopeButton::kCaptionFixed),
      maskTest_(CScopeButton::kCaptionFixed),
      wizard_(CScopeButton::kCaptionFixed),
      addTie_(CScopeButton::kCaptionFixed) {
  SetTemplate(clock_recovery_dlg::ClockRecoveryTemplate());
  // Each row ties a member to its id in the template, so a control added there needs a row here
  // too. The third column is 1 for combo boxes, fields and check boxes and 0 for titles, frames
  // and push buttons; the empty row closes the table.
  const sDlgCtrlEntry rows[] = {
      {&recoveryGroup_, kRecoveryGroupId, 0},   {&analysisGroup_, kAnalysisGroupId, 0},
      {&methodLabel_, kMethodLabelId, 0},       {&method_, kMethodId, 1},
      {&sourceLabel_, kSourceLabelId, 0},       {&source_, kSourceId, 1},
      {&edgeLabel_, kEdgeLabelId, 0},           {&edge_, kEdgeId, 1},
      {&bandwidthLabel_, kBandwidthLabelId, 0}, {&bandwidth_, kBandwidthId, 1},
      {&rateLabel_, kRateLabelId, 0},           {&rate_, kRateId, 1},
      {&fcRate_, kFcRateId, 1},                 {&dampingLabel_, kDampingLabelId, 0},
      {&damping_, kDampingId, 1},               {&multiplierLabel_, kMultiplierLabelId, 0},
      {&multiplier_, kMultiplierId, 1},         {&automatic_, kAutomaticId, 1},
      {&firstOrder_, kFirstOrderId, 1},         {&align_, kAlignId, 1},
      {&ssc_, kSscId, 1},                       {&displayClock_, kDisplayClockId, 1},
      {&eye_, kEyeId, 1},                       {&eyeSetup_, kEyeSetupId, 0},
      {&decode_, kDecodeId, 1},                 {&decodeSetup_, kDecodeSetupId, 0},
      {&serialSetup_, kSerialSetupId, 0},       {&thresholds_, kThresholdsId, 0},
      {&maskTest_, kMaskTestId, 0},             {&wizard_, kWizardId, 0},
      {&addTie_, kAddTieId, 0},                 {}};
  SetControlTable(rows);
}

BOOL CClockRecoveryDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // These buttons only need a target dialog. addTie_ gets none because OnStdButton handles its
  // press.
  eyeSetup_.SetDialogToOpen(kEyeSetupDialog, cDlgMgr::kModeless, 0, 0);
  decodeSetup_.SetDialogToOpen(kDecodeSetupDialog, cDlgMgr::kModeless, 0, 0);
  serialSetup_.SetDialogToOpen(kSerialSetupDialog, cDlgMgr::kModeless, 0, 0);
  thresholds_.SetDialogToOpen(kThresholdsDialog, cDlgMgr::kModeless, 0, 0);
  maskTest_.SetDialogToOpen(kMaskTestDialog, cDlgMgr::kModeless, 0, 0);
  wizard_.SetDialogToOpen(kWizardDialog, cDlgMgr::kModeless, 0, 0);
  // Null passes the filter in OnControlChanged, so the dialog opens in the state that the stored
  // settings call for.
  OnControlChanged(nullptr);
  return TRUE;
}

// Sets the state of every control except decode_ and serialSetup_, which belong to
// ApplyDecodeRule. For example, a second-order PLL shows bandwidth, damping and the nominal rate,
// and hides the Automatic box, the Fibre Channel rate and the multiplier, edge and source
// controls.
void CClockRecoveryDlg::ShowByMethod(int32_t m) {
  using clock_recovery_dlg::LiveIf;
  using clock_recovery_dlg::ShowAll;
  const bool loop = m == kMethodFirstOrderPll || m == kMethodSecondOrderPll;
  const bool constant = m == kMethodConstant, explicitClock = m == kMethodExplicitClock;
  // These stay live whatever the method is.
  ShowAll({&recoveryGroup_, &analysisGroup_, &methodLabel_, &method_, &thresholds_, &displayClock_,
           &eye_, &addTie_, &maskTest_, &wizard_},
          kShowLive);
  ShowAll({&bandwidthLabel_, &bandwidth_}, LiveIf(loop));
  ShowAll({&dampingLabel_, &damping_}, LiveIf(m == kMethodSecondOrderPll));
  const bool automatic = clock_recovery_dlg::SerialValue(serial_id::kFixedClock) != 0;
  // The rate is greyed only when the method is constant and Automatic is on. A PLL method keeps it
  // live even if the Automatic record is still set, because that box is hidden then.
  ShowAll({&rateLabel_, &rate_},
          loop || constant ? (constant && automatic ? kShowGreyed : kShowLive) : kShowHidden);
  automatic_.Show(LiveIf(constant));
  fcRate_.Show(LiveIf(m == kMethodFibreChannel));
  ShowAll({&multiplierLabel_, &multiplier_, &edgeLabel_, &edge_, &sourceLabel_, &source_},
          LiveIf(explicitClock));
  decodeSetup_.Show(LiveIf(!explicitClock));
  // These three have rows in the control table but stay hidden for every method.
  ShowAll({&firstOrder_, &align_, &ssc_}, kShowHidden);
  eyeSetup_.Show(LiveIf(m == kMethodPciExpress));
}

// Decides the state of decode_ and serialSetup_ in three steps: the instrument model can hide
// both, too few allowed choices grey both, and otherwise the check box decides about the setup
// button.
void CClockRecoveryDlg::ApplyDecodeRule() {
  if (g_InstrumentInfo.IsKandorModel()) {
    decode_.Show(kShowHidden);
    serialSetup_.Show(kShowHidden);
    return;
  }
  const sControl* record = FindControl(clock_recovery_dlg::kSerialGroup, serial_id::kHighSpeedDecode);
  // Null when the record has no usable choices. The count below then stays 0 and both controls end
  // up greyed.
  const sOneOfNValue* v = RecordChoices(record);
  int32_t allowed = 0;
  if (v)
    for (int32_t i = 0; i < v->count; ++i) allowed += ChoiceAllowed(*v, v->entries[i].value) ? 1 : 0;
  // A check box needs two values to switch between. If both values of a two-entry record are
  // allowed the count is 2 and the box is live; if one is ruled out the count is 1 and it is
  // greyed.
  if (allowed < 2) {
    decode_.Show(kShowGreyed);
    serialSetup_.Show(kShowGreyed);
    return;
  }
  decode_.Show(kShowLive);
  serialSetup_.Show(decode_.IsChecked() ? kShowLive : kShowGreyed);
}

// A change from a control outside the filter alters nothing shown here, so it returns early. A
// null argument asks for a full refresh.
void CClockRecoveryDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed && changed != &method_ && changed != &automatic_ && changed != &fcRate_ &&
      changed != &displayClock_ && changed != &eye_)
    return;
  const bool clockOn = clock_recovery_dlg::SerialValue(serial_id::kDisplayClock) != 0;
  // Both colours are set on each refresh, so turning the clock off also replaces the highlight.
  displayClock_.SetTextColor(clockOn ? kClockOnText : -1);
  displayClock_.SetBkColor(clockOn ? kClockOnBack : -1);
  // The two calls set different controls, so neither undoes the work of the other.
  ShowByMethod(clock_recovery_dlg::SerialValue(serial_id::kMethod));
  ApplyDecodeRule();
}

void CClockRecoveryDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id != kAddTieId) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  // The measurement type and the ideal clock mode are written before the measurement is added, and
  // each write is followed by an update over the control groups, so the type has been processed by
  // the time the mode is set.
  UiSetControlById(clock_recovery_dlg::kSerialGroup, clock_recovery_dlg::kMeasType, kTypeDataTie);
  ::UpdateControls(0, kControlGroupCount);
  UiSetControlById(clock_recovery_dlg::kSerialGroup, serial_id::kIdealClockMode,
                   clock_recovery_dlg::kVariableIdealClock);
  ::UpdateControls(0, kControlGroupCount);
  // Passes -1 in place of a source, as the choice is left to the user.
  AddMeasurementFromMenu(kTypeDataTie, -1);
}
