/*
 * Lays out the preferences dialog and connects its controls to their dialog items. Two behaviours
 * are added to the base class: the stop-on-minimize box is enabled or disabled after each control
 * change according to what its setting allows, and the mouse button starts the desktop's mouse
 * settings as a separate program. The remaining buttons are left to CScopeDlg.
 */
#include "gui/user_preference_dlg.h"

#include "platform/os/process.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "core/signal_set.h"

namespace user_preference_dlg {

constexpr int32_t kHelpId = 32300;
// The setting's number within kGroupPreferences; OnControlChanged looks it up there.
constexpr int32_t kStopOnMinimizeSetting = 35;

ui::DialogTemplate PreferenceTemplate() {
  using Dlg = CUserPreferenceDlg;
  constexpr DWORD kField = WS_VISIBLE | WS_TABSTOP;
  // Has no tab stop of its own: the first button of each choice adds WS_GROUP and WS_TABSTOP.
  // Automatic radio buttons clear the others in their group, so without WS_GROUP on "Opaque" the
  // background choice would run together with the vertical one.
  constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  constexpr DWORD kCheck = kField | BS_AUTOCHECKBOX | BS_MULTILINE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 260;
  t.cy = 150;
  t.caption = "User Preferences";
  t.items = {
      {WC_STATIC, "Autoscale", Dlg::kAutoscaleTitleId, WS_VISIBLE, 0, 8, 6, 110, 8},
      {WC_BUTTON, "All Channels", Dlg::kAutoscaleId, kRadio | WS_GROUP | WS_TABSTOP, 0, 8, 16, 110, 10},
      {WC_BUTTON, "Displayed Channels Only", Dlg::kDisplayedOnlyId, kRadio, 0, 8, 28, 110, 10},
      {WC_STATIC, "Vertical Scaling", Dlg::kVerticalTitleId, WS_VISIBLE, 0, 8, 44, 110, 8},
      {WC_BUTTON, "Expand About Center", Dlg::kVerticalId, kRadio | WS_GROUP | WS_TABSTOP, 0, 8, 54, 110, 10},
      {WC_BUTTON, "Expand About Ground", Dlg::kAboutGroundId, kRadio, 0, 8, 66, 110, 10},
      {WC_STATIC, "Dialogs", Dlg::kDialogsTitleId, WS_VISIBLE, 0, 126, 6, 70, 8},
      {WC_STATIC, "Background", Dlg::kBackgroundTitleId, WS_VISIBLE, 0, 126, 16, 70, 8},
      {WC_BUTTON, "Opaque", Dlg::kBackgroundId, kRadio | WS_GROUP | WS_TABSTOP, 0, 126, 26, 70, 10},
      {WC_BUTTON, "Translucent", Dlg::kTranslucentId, kRadio, 0, 126, 38, 70, 10},
      {WC_BUTTON, "Transparent", Dlg::kTransparentId, kRadio, 0, 126, 50, 70, 10},
      {WC_BUTTON, "Allow Multiple\nActive Dialogs", Dlg::kMultipleDialogsId, kCheck, 0, 126, 64, 80, 20},
      {WC_BUTTON, "Show Measurement\nToolbar", Dlg::kMeasToolbarId, kCheck, 0, 8, 84, 110, 20},
      {WC_BUTTON, "Stop Acquisition\non Minimize", Dlg::kStopOnMinimizeId, kCheck, 0, 8, 108, 110, 20},
      {WC_BUTTON, "Mouse Properties...", Dlg::kMouseId, kField | BS_OWNERDRAW, 0, 126, 108, 80, 14},
      {WC_BUTTON, "Close", IDOK, kField | BS_OWNERDRAW | BS_DEFPUSHBUTTON, 0, 210, 4, 46, 14},
      {WC_BUTTON, "Help", kHelpId, kField | BS_OWNERDRAW, 0, 210, 20, 46, 14},
  };
  return t;
}

// The entries of a choice setting that may be chosen now.
int32_t AllowedEntries(const sControl* control) {
  // Reads the one-of-n part directly, so the caller must first make sure that the value exists and
  // the kind is kControlOneOfN.
  const sOneOfNValue& v = control->value->oneofn;
  // Without a set of allowed values every entry counts. With one, entries are matched by value,
  // not by index: for entries 0 and 1 and a set holding just 1, the result is 1 and the box is
  // disabled.
  if (!v.allowed) return v.count;
  int32_t n = 0;
  for (int32_t i = 0; i < v.count; ++i) n += v.allowed->Contains(v.entries[i].value) ? 1 : 0;
  return n;
}

}  // namespace user_preference_dlg

CUserPreferenceDlg::CUserPreferenceDlg() : CScopeDlg(kUserPreferencesDialogId, HWND()) {
  SetTemplate(user_preference_dlg::PreferenceTemplate());
  // The seven radio buttons form three choices, and each choice has one row, with the id of its
  // first button. The other four ids appear only in the template.
  const sDlgCtrlEntry rows[] = {{&autoscaleTitle_, kAutoscaleTitleId, 0},
                                {&autoscale_, kAutoscaleId, 1},
                                {&verticalTitle_, kVerticalTitleId, 0},
                                {&vertical_, kVerticalId, 1},
                                {&dialogsTitle_, kDialogsTitleId, 0},
                                {&backgroundTitle_, kBackgroundTitleId, 0},
                                {&background_, kBackgroundId, 1},
                                {&multipleDialogs_, kMultipleDialogsId, 1},
                                {&measToolbar_, kMeasToolbarId, 1},
                                {&stopOnMinimize_, kStopOnMinimizeId, 1},
                                {&mouse_, kMouseId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CUserPreferenceDlg::OnInitDialog() {
  const BOOL result = CScopeDlg::OnInitDialog();
  // Brings the stop-on-minimize box to its proper state when the dialog opens, before any control
  // has changed.
  OnControlChanged(nullptr);
  return result;
}

void CUserPreferenceDlg::OnControlChanged(CScopeCtrl*) {
  // "Stop Acquisition on Minimize" can be changed only while its setting has a choice.
  const sControl* stop = FindControl(kGroupPreferences, user_preference_dlg::kStopOnMinimizeSetting);
  // A missing setting disables the box. A setting without a value or of another kind leaves it
  // enabled, and a one-of-n setting needs at least two allowed entries. The order matters: the
  // tests on the left keep AllowedEntries from reading a value that is not there.
  const bool changeable = stop && (!stop->value || stop->kind != kControlOneOfN || user_preference_dlg::AllowedEntries(stop) > 1);
  // The window test lets this run before the dialog has been created.
  if (Hwnd()) ui::EnableWindow(ui::GetDlgItem(Hwnd(), kStopOnMinimizeId), changeable ? TRUE : FALSE);
}

void CUserPreferenceDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id != kMouseId) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  // A program the program map does not name starts nothing, as a missing applet would.
  plat::Process::Start(MousePropertiesCommand());
}

// Already split into program and argument, so no command line has to be taken apart as in
// InternetPropertiesCommand. "mouse" makes control.exe open the mouse page of the Control Panel.
std::vector<std::string> MousePropertiesCommand() { return {"control.exe", "mouse"}; }
