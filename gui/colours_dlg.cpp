/*
 * Runs the colour editing dialog and tracks whether an edit still waits to be applied. The
 * applyEnabled_ flag carries that state: a change to hue, saturation or luminosity sets it, and
 * GreyApply clears it after an apply or a reset to defaults. Close reads the flag to decide
 * whether the colours must still be sent. The preview is redrawn by hand on each of these paths.
 */
#include "gui/colours_dlg.h"

#include "platform/ui/controls.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/settings_bracket.h"

namespace {

// States passed to Show for the Apply button.
constexpr int32_t kShownGreyed = 1;
constexpr int32_t kShownEnabled = 3;

ui::DialogTemplate ColoursTemplate() {
  using Dlg = CColorsDlg;
  const DWORD push = WS_VISIBLE | WS_TABSTOP;
  // The three value fields are read-only edits, so they take no typed text.
  const DWORD field = WS_VISIBLE | WS_TABSTOP | ES_READONLY;
  ui::DialogTemplate t;
  t.cx = 220;
  t.cy = 112;
  t.caption = "Display Colors";
  t.items = {
      {WC_STATIC, "Color", Dlg::kColourTitleId, WS_VISIBLE, 0, 6, 6, 40, 8},
      {WC_COMBOBOX, "", Dlg::kEditColourId, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 6, 16, 100, 120},
      {WC_STATIC, "", Dlg::kPreviewId, WS_VISIBLE, 0, 112, 16, 40, 14},
      {WC_STATIC, "Hue", Dlg::kHueTitleId, WS_VISIBLE, 0, 6, 36, 40, 8},
      {WC_EDIT, "", Dlg::kHueId, field, 0, 6, 46, 48, 12},
      {WC_STATIC, "Saturation", Dlg::kSaturationTitleId, WS_VISIBLE, 0, 58, 36, 44, 8},
      {WC_EDIT, "", Dlg::kSaturationId, field, 0, 58, 46, 48, 12},
      {WC_STATIC, "Luminosity", Dlg::kLuminosityTitleId, WS_VISIBLE, 0, 110, 36, 44, 8},
      {WC_EDIT, "", Dlg::kLuminosityId, field, 0, 110, 46, 48, 12},
      {WC_BUTTON, "Default Channel 1 Color", Dlg::kDefaultColourId, push, 0, 6, 68, 100, 14},
      {WC_BUTTON, "Default All", Dlg::kDefaultAllId, push, 0, 110, 68, 48, 14},
      {WC_BUTTON, "Apply", Dlg::kApplyId, push, 0, 110, 88, 48, 14},
      {WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON, 0, 168, 4, 48, 14},
      {WC_BUTTON, "Help", 32300, push, 0, 168, 20, 31, 14},
      {WC_BUTTON, "?", 32301, push, 0, 200, 20, 16, 14},
  };
  return t;
}

}  // namespace

CColorsDlg::CColorsDlg(HWND parent) : CScopeDlg(kColoursDialogId, parent) {
  SetTemplate(ColoursTemplate());
  const sDlgCtrlEntry rows[] = {{&colourTitle_, kColourTitleId, 0},
                                {&hueTitle_, kHueTitleId, 0},
                                {&saturationTitle_, kSaturationTitleId, 0},
                                {&luminosityTitle_, kLuminosityTitleId, 0},
                                {&colour_, kEditColourId, 1},
                                {&preview_, kPreviewId, 0},
                                {&hue_, kHueId, 1},
                                {&saturation_, kSaturationId, 1},
                                {&luminosity_, kLuminosityId, 1},
                                {&defaultColour_, kDefaultColourId, 1},
                                {&defaultAll_, kDefaultAllId, 1},
                                {&apply_, kApplyId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CColorsDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // The controls are set up before GreyApply runs, so the dialog opens with Apply greyed and
  // nothing pending, whatever state the setup gave the button.
  InitControls();
  preview_.Redraw();
  GreyApply();
  return TRUE;
}

// Flag and button change together here. Close trusts the flag, so greying the button without
// clearing it would cause one more apply on closing.
void CColorsDlg::GreyApply() {
  applyEnabled_ = false;
  apply_.Show(kShownGreyed);
  preview_.Redraw();
}

void CColorsDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed == &hue_ || changed == &saturation_ || changed == &luminosity_) {
    // Only the first edit after a reset has to enable the button; later ones just refresh the
    // preview.
    if (!applyEnabled_) {
      applyEnabled_ = true;
      apply_.Show(kShownEnabled);
    }
    preview_.Redraw();
  } else if (changed == &colour_) {
    // Picking another colour changes what the preview shows but is no edit, so Apply keeps its
    // state.
    preview_.Redraw();
  }
}

void CColorsDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (button == &defaultColour_ || button == &defaultAll_) {
    // The defaults reach the display board too.
    UiSetControl(FindControl(kGroupDisplay, display_item::kApplyColours));
    // The defaults have just been sent, so an earlier edit no longer counts as pending and Close
    // will not send the colours again.
    GreyApply();
    return;
  }
  // Nothing is written here for Apply, unlike for the defaults; only the pending state is reset.
  if (button == &apply_) {
    GreyApply();
    return;
  }
  CScopeDlg::OnStdButton(button, id);
}

CScopeCtrl* CColorsDlg::GetControlForRecord(sControl* record) {
  // The null test keeps a missing record from matching a field that has no record itself.
  for (CScopeContinuous* c : {&hue_, &saturation_, &luminosity_})
    if (record && c->GetControlRecord() == record) return c;
  return nullptr;
}

// A pending edit is applied for any end code, cancel included, and before the base class closes
// the dialog. Clearing the flag keeps a second call from applying again.
int32_t CColorsDlg::Close(int32_t code) {
  if (applyEnabled_) {
    UiSetControl(FindControl(kGroupDisplay, display_item::kApplyColours));
    GreyApply();
  }
  return CScopeDlg::Close(code);
}
