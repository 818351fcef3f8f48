/*
 * Builds the external trigger dialog from a template made in code and ties its controls to the
 * settings through their ids. The constructor sets the template and the control table;
 * OnInitDialog then adds colours, cycle images and the probe button's target. The two hooks around
 * the opening of the probe sheet show the notice beforehand and choose the page afterwards.
 */
#include "gui/external_trig_dlg.h"

#include "gui/dlg_mgr.h"
#include "gui/probe_setup_dlg.h"
#include "gui/scope_prop_sheet.h"
#include "platform/ui/controls.h"

namespace external_trig_dlg {

// Images of the cycle buttons, lit (value selected) and plain, by value.
constexpr int32_t kCouplingLit[] = {404, 406};
constexpr int32_t kCouplingPlain[] = {403, 405};
// The input images count downwards: state 0 uses 410 lit and 409 plain, state 1 uses 408 and 407.
constexpr int32_t kInputLit[] = {410, 408};
constexpr int32_t kInputPlain[] = {409, 407};

ui::DialogTemplate ExternalTrigTemplate() {
  using Dlg = CExternalTrigDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW | WS_GROUP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 150;
  t.cy = 97;
  t.caption = "External Trigger Setup";
  t.items = {
      {WC_BUTTON, "External Trigger", Dlg::kFrameId, v | BS_GROUPBOX | WS_GROUP, 0, 4, 4, 96, 88},
      {WC_BUTTON, "BW Limit", Dlg::kBwLimitId, v | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP, 0, 8, 16, 50, 10},
      {WC_STATIC, "Range", Dlg::kRangeCaptionId, v | WS_GROUP, 0, 8, 31, 30, 8},
      {WC_EDIT, "", Dlg::kRangeId, v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP, 0, 8, 40, 85, 14},
      // Each cycle leads its group; the two pictures after it are its states.
      {WC_BUTTON, "Coupling", Dlg::kCouplingId, drawn, 0, 8, 72, 40, 14},
      {WC_STATIC, "", Dlg::kCouplingDcPictureId, v, 0, 8, 60, 20, 10},
      {WC_STATIC, "", Dlg::kCouplingAcPictureId, v, 0, 30, 60, 20, 10},
      {WC_BUTTON, "Input", Dlg::kInputId, drawn, 0, 56, 72, 40, 14},
      {WC_STATIC, "", Dlg::kInput50PictureId, v, 0, 56, 60, 20, 10},
      {WC_STATIC, "", Dlg::kInput1MPictureId, v, 0, 78, 60, 20, 10},
      {WC_BUTTON, "Probe...", Dlg::kProbeId, drawn, 0, 105, 76, 41, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 105, 8, 41, 14},
      {WC_BUTTON, "Help", 32300, drawn, 0, 105, 24, 25, 14},
      {WC_BUTTON, "", 32301, drawn, 0, 131, 24, 15, 14},
  };
  return t;
}

}  // namespace external_trig_dlg

CExternalTrigDlg::CExternalTrigDlg()
    : CScopeDlg(kDialogId, HWND()), range_(kSpinPairStyle), probe_(CScopeButton::kCaptionFixed) {
  SetTemplate(external_trig_dlg::ExternalTrigTemplate());
  // The four picture statics have no row here; they follow their cycle button in the template, so
  // their order there matters.
  const sDlgCtrlEntry rows[] = {{&frame_, kFrameId, 0},       {&rangeCaption_, kRangeCaptionId, 0},
                                {&bwLimit_, kBwLimitId, 1},   {&range_, kRangeId, 1},
                                {&coupling_, kCouplingId, 1}, {&input_, kInputId, 1},
                                {&probe_, kProbeId, 1},       {}};
  SetControlTable(rows);
}

BOOL CExternalTrigDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  frame_.EnableHighlight(0);
  frame_.SetTextColor(kExternalColour);
  frame_.SetBkColor(kFieldBkColour, true);
  frame_.SetText("External Trigger");
  range_.SetTextColor(kExternalColour);
  range_.SetBkColor(kFieldBkColour, true);
  SetCycleImages();
  // OnBeforeOpenDialog and OnAfterOpenDialog are called around this opening.
  probe_.SetDialogToOpen(kProbeSetupDialogId, 1);
  OnControlChanged(nullptr);
  return TRUE;
}

void CExternalTrigDlg::SetCycleImages() {
  using namespace external_trig_dlg;
  struct sCycle {
    CScopePictureCycle* cycle;
    const int32_t* lit;
    const int32_t* plain;
  };
  for (const sCycle& c : {sCycle{&coupling_, kCouplingLit, kCouplingPlain}, sCycle{&input_, kInputLit, kInputPlain}}) {
    // The image tables hold two entries, so the limit of 2 keeps the index inside them even if a
    // cycle reports more states; a cycle with fewer ends the loop sooner.
    for (int32_t s = 0; s < c.cycle->StateCount() && s < 2; ++s) {
      c.cycle->SetImage(s, c.lit[s]);
      c.cycle->SetAltImage(s, c.plain[s], true);
    }
    // Done after the images are set, so the state taken from the record is shown with them.
    c.cycle->UpdateFromRecord();
  }
}

void CExternalTrigDlg::OnBeforeOpenDialog(CScopeButton* button) {
  if (button != &probe_) return;
  NoticeWhileProbeDialogsDisabled(Hwnd());
}

// The page is selected whatever the result of the opening was, and 0 is returned for the probe
// button as for the others.
int32_t CExternalTrigDlg::OnAfterOpenDialog(CScopeButton* button, int32_t /*result*/) {
  if (button != &probe_) return 0;
  // The external input's page (the sheet's third on a two-channel model).
  SelectProbeSetupPageOf(Manager(), kExternalInputPage);
  return 0;
}
