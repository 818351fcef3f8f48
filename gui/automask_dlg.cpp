/*
 * Runs the Automask dialog, in which one pair of tolerance fields serves two pairs of settings.
 * The units choice decides whether the fields edit the relative or the absolute pair, and
 * OnControlChanged rebinds them when it changes. Save and Clear follow whether a mask is loaded,
 * which is checked on opening and after Create or Clear. Button presses and closing also notify
 * the mask test dialog, if it is open, so that it can catch up with the mask.
 */
#include "gui/automask_dlg.h"

#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "gui/dlg_mgr.h"
#include "gui/mask_test_dlg.h"
#include "platform/ui/controls.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"

namespace automask_dlg {

// The save dialog opens as this dialog's child.
constexpr int32_t kChildMode = 2;
// A list's face (the list drops below it).
constexpr int32_t kComboHeight = 12;

// Of the two units buttons only the first has WS_GROUP, so the second must come right after it to
// share its radio group; units_ is bound to the first id and stands for both. The bottom row ends
// at 124 + 50 = 174, level with the group box's right edge at 4 + 170.
ui::DialogTemplate AutomaskTemplate() {
  using Dlg = CAutoMaskDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  ui::DialogTemplate t;
  t.cx = 222;
  t.cy = 128;
  t.caption = "Automask";
  t.items = {
      {WC_STATIC, "Source", Dlg::kSourceTitleId, v, 0, 8, 8, 40, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, v | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 52, 6, 100, kComboHeight},
      {WC_BUTTON, "Mask Tolerance", Dlg::kToleranceGroupId, v | BS_GROUPBOX, 0, 4, 22, 170, 66},
      {WC_STATIC, "Units", Dlg::kUnitsTitleId, v, 0, 8, 34, 40, 8},
      {WC_BUTTON, "Divisions", Dlg::kUnitsId, radio | WS_GROUP | WS_TABSTOP, 0, 52, 33, 50, 10},
      {WC_BUTTON, "Unknown/Time", Dlg::kUnitsTimeId, radio, 0, 106, 33, 64, 10},
      {WC_STATIC, "Horizontal", Dlg::kHorizontalTitleId, v, 0, 8, 52, 40, 8},
      {WC_EDIT, "", Dlg::kHorizontalId, field, 0, 52, 50, 100, 14},
      {WC_STATIC, "Vertical", Dlg::kVerticalTitleId, v, 0, 8, 70, 40, 8},
      {WC_EDIT, "", Dlg::kVerticalId, field, 0, 52, 68, 100, 14},
      {WC_BUTTON, "Create Mask", Dlg::kCreateId, drawn, 0, 4, 94, 54, 14},
      {WC_BUTTON, "Save to File...", Dlg::kSaveId, drawn, 0, 62, 94, 58, 14},
      {WC_BUTTON, "Clear Mask", Dlg::kClearId, drawn, 0, 124, 94, 50, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 180, 8, 38, 14},
      {WC_BUTTON, "Help", 32300, drawn, 0, 180, 24, 23, 14},
      {WC_BUTTON, "", 32301, drawn, 0, 204, 24, 14, 14},
  };
  return t;
}

void RefreshSetupDialog() {
  if (g_pDlgMgr == nullptr) return;
  // Only an open setup dialog is told. The null argument names no particular control, as in this
  // dialog's own OnControlChanged, where it forces a full check.
  if (CDlgInterface* setup = g_pDlgMgr->GetOpenDialog(kMaskTestDialogId)) setup->OnControlChanged(nullptr);
}

}  // namespace automask_dlg

CAutoMaskDlg::CAutoMaskDlg()
    : CScopeDlg(kAutomaskDialogId, HWND()),
      create_(CScopeButton::kCaptionFixed),
      save_(CScopeButton::kCaptionFixed),
      clear_(CScopeButton::kCaptionFixed) {
  SetTemplate(automask_dlg::AutomaskTemplate());
  const sDlgCtrlEntry rows[] = {{&sourceTitle_, kSourceTitleId, 0},
                                {&source_, kSourceId, 1},
                                {&toleranceGroup_, kToleranceGroupId, 0},
                                {&unitsTitle_, kUnitsTitleId, 0},
                                {&units_, kUnitsId, 1},
                                {&horizontalTitle_, kHorizontalTitleId, 0},
                                {&horizontal_, kHorizontalId, 1},
                                {&verticalTitle_, kVerticalTitleId, 0},
                                {&vertical_, kVerticalId, 1},
                                {&create_, kCreateId, 1},
                                {&save_, kSaveId, 1},
                                {&clear_, kClearId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CAutoMaskDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  save_.SetDialogToOpen(kSaveMaskDialogId, automask_dlg::kChildMode);
  UpdateMaskButtons();
  // Null passes the filter in OnControlChanged, so the tolerance fields match the stored units
  // from the start and not only after the first change of units.
  OnControlChanged(nullptr);
  return TRUE;
}

void CAutoMaskDlg::UpdateMaskButtons() {
  const int32_t state = IsMaskLoaded() ? kShowLive : kShowGreyed;
  save_.Show(state);
  clear_.Show(state);
}

void CAutoMaskDlg::OnControlChanged(CScopeCtrl* changed) {
  // Edits to the other controls, the tolerances among them, cannot change which pair is in use, so
  // they leave the bindings alone.
  if (changed != nullptr && changed != &units_) return;
  // The tolerance fields show the relative tolerances (divisions) or the absolute ones.
  const bool absolute = GetControlInt(kMaskGroup, kMaskAutoUnitsId) == kMaskUnitsAbsolute;
  sControl* x = FindControl(kMaskGroup, absolute ? kMaskAutoAbsXId : kMaskAutoRelXId);
  sControl* y = FindControl(kMaskGroup, absolute ? kMaskAutoAbsYId : kMaskAutoRelYId);
  // A field is rebound only when its record differs; if the units come out the same, both fields
  // are left undisturbed.
  if (x != horizontal_.GetControlRecord()) horizontal_.BindControlRecord(x, true);
  if (y != vertical_.GetControlRecord()) vertical_.BindControlRecord(y, true);
}

void CAutoMaskDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // The base handles the press first, so that the mask state is read after it. Save is absent from
  // the test below because writing a mask to a file does not change whether one is loaded.
  CScopeDlg::OnStdButton(button, id);
  if (button == &create_ || button == &clear_) UpdateMaskButtons();
  automask_dlg::RefreshSetupDialog();
}

int32_t CAutoMaskDlg::EndOk() {
  automask_dlg::RefreshSetupDialog();
  return CScopeDlg::EndOk();
}
