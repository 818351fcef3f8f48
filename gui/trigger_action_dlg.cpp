/*
 * Lays out the trigger action dialog and ties its items to member controls. The constructor gives
 * the base class the template and then a table that pairs each control with its item id;
 * OnInitDialog names the dialog that each Setup button opens and ends with a change call that
 * names no control. No code here reads or writes a setting directly.
 */
#include "gui/trigger_action_dlg.h"

#include "gui/email_dlgs.h"
#include "gui/fleetmeas_dlg.h"
#include "platform/ui/controls.h"

namespace trigger_action_dlg {

ui::DialogTemplate TriggerActionTemplate() {
  using Dlg = CTriggerActionDlg;
  const DWORD v = WS_VISIBLE;
  // WS_GROUP on every item makes each one a group of its own, so the arrow keys do not step from
  // one to the next.
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW | WS_GROUP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  // The Close button ends at 140 + 41 = 181, five units inside the width.
  t.cx = 186;
  t.cy = 135;
  t.caption = "Trigger Action Setup";
  t.items = {
      {WC_BUTTON, "E-mail On Trigger", Dlg::kMailFrameId, v | BS_GROUPBOX | WS_GROUP, 0, 5, 4, 126, 44},
      {WC_BUTTON, "Setup...", Dlg::kMailSetupId, drawn, 0, 12, 16, 41, 14},
      {WC_BUTTON, "Send E-mail On Trigger", Dlg::kMailOnTriggerId, check, 0, 12, 34, 100, 10},
      {WC_BUTTON, "Fleetmeas+ On Trigger", Dlg::kMeasFrameId, v | BS_GROUPBOX | WS_GROUP, 0, 5, 56, 126, 45},
      {WC_BUTTON, "Setup...", Dlg::kMeasSetupId, drawn, 0, 12, 68, 41, 14},
      {WC_BUTTON, "Perform Fleetmeas+ On Trigger", Dlg::kMeasOnTriggerId, check, 0, 12, 86, 114, 10},
      {WC_STATIC, "Max # Of Actions", Dlg::kMaxCaptionId, v | WS_GROUP, 0, 5, 106, 60, 8},
      {WC_EDIT, "", Dlg::kMaxActionsId, v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP, 0, 5, 115, 56, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 140, 8, 41, 14},
      {WC_BUTTON, "Help", 32300, drawn, 0, 140, 24, 25, 14},
      {WC_BUTTON, "", 32301, drawn, 0, 166, 24, 15, 14},
  };
  return t;
}

}  // namespace trigger_action_dlg

CTriggerActionDlg::CTriggerActionDlg()
    : CScopeDlg(kDialogId, HWND()),
      mailSetup_(CScopeButton::kCaptionFixed),
      measSetup_(CScopeButton::kCaptionFixed),
      maxActions_(kSpinPairStyle) {
  SetTemplate(trigger_action_dlg::TriggerActionTemplate());
  // The last column is 0 for frames and captions and 1 for the items a user operates; the empty
  // row ends the table.
  const sDlgCtrlEntry rows[] = {{&mailFrame_, kMailFrameId, 0},     {&mailOnTrigger_, kMailOnTriggerId, 1},
                                {&mailSetup_, kMailSetupId, 1},     {&measFrame_, kMeasFrameId, 0},
                                {&measOnTrigger_, kMeasOnTriggerId, 1}, {&measSetup_, kMeasSetupId, 1},
                                {&maxCaption_, kMaxCaptionId, 0},   {&maxActions_, kMaxActionsId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CTriggerActionDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  mailSetup_.SetDialogToOpen(kEMailSetupDialogId, 1);
  measSetup_.SetDialogToOpen(kFleetmeasDialogId, 1);
  OnControlChanged(nullptr);
  return TRUE;
}
