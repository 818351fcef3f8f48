/*
 * Builds two small dialogs for the real time eye: one reports how many unit intervals failed the
 * mask test and offers the jump to the first failure, the other selects the PCI Express bits. Each
 * constructor sets its template and then a table tying members to the template's item ids, so the
 * two must agree. In the first dialog, opening and later changes meet in OnControlChanged, which
 * reads the run counts afresh and keeps no copy of them.
 */
#include "gui/real_time_eye_dlg.h"

#include "analysis/masks/mask_navigation.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_settings_ids.h"
#include "gui/mask_test_dlg.h"
#include "platform/ui/controls.h"
#include "settings/control.h"

namespace real_time_eye_dlg {

ui::DialogTemplate RealTimeEyeTemplate() {
  using Dlg = CRealTimeEyeDlg;
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.cx = 200;
  t.cy = 104;
  t.caption = "Real Time Eye";
  t.items = {
      {WC_STATIC,
       "Individual bit errors may be observed by unfolding a real time eye. To position to the "
       "first failure, stop the acquisition when failures have occurred. You may use Stop On "
       "Failure in the mask test dialog.",
       Dlg::kExplanationId, v, 0, 6, 6, 188, 40},
      {WC_STATIC, "", Dlg::kCountId, v, 0, 6, 50, 188, 8},
      {WC_BUTTON, "Position To First Failure", Dlg::kPositionId, v | WS_TABSTOP | BS_OWNERDRAW, 0, 6, 62,
       110, 14},
      {WC_STATIC, "Use the Navigation Tab to search for mask failures.", Dlg::kHintId, v, 0, 6, 82, 188, 8},
  };
  return t;
}

ui::DialogTemplate RealTimeEyeSetupTemplate() {
  using Dlg = CRealTimeEyeSetupDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  // Local ids suffice here, as the control table binds the radio set through its first button,
  // kBitsId. WS_GROUP on that button makes the three that follow each other one exclusive set.
  constexpr int32_t kDeemphasisId = 26672, kTransitionId = 26673;
  ui::DialogTemplate t;
  t.cx = 120;
  t.cy = 62;
  t.caption = "Real Time Eye Setup";
  t.items = {
      {WC_STATIC, "PCI Express Bits", Dlg::kTitleId, v, 0, 6, 6, 108, 8},
      {WC_BUTTON, "Both", Dlg::kBitsId, radio | WS_GROUP | WS_TABSTOP, 0, 10, 18, 80, 10},
      {WC_BUTTON, "De-emphasis", kDeemphasisId, radio, 0, 10, 30, 80, 10},
      {WC_BUTTON, "Transition", kTransitionId, radio, 0, 10, 42, 80, 10},
  };
  return t;
}

}  // namespace real_time_eye_dlg

CRealTimeEyeSetupDlg::CRealTimeEyeSetupDlg() : CScopeDlg(kDialogId, HWND()) {
  SetTemplate(real_time_eye_dlg::RealTimeEyeSetupTemplate());
  const sDlgCtrlEntry rows[] = {{&title_, kTitleId, 0}, {&bits_, kBitsId, 1}, {}};
  SetControlTable(rows);
}

BOOL CRealTimeEyeSetupDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  UpdateControls();
  return TRUE;
}

std::string FailedUnitIntervalsText(int32_t count) {
  return "Number of failed UI: " + std::to_string(count);
}

CRealTimeEyeDlg::CRealTimeEyeDlg()
    : CScopeDlg(kRealTimeEyeDialogId, HWND()), position_(CScopeButton::kCaptionFixed) {
  SetTemplate(real_time_eye_dlg::RealTimeEyeTemplate());
  const sDlgCtrlEntry rows[] = {{&explanation_, kExplanationId, 0},
                                {&count_, kCountId, 0},
                                {&position_, kPositionId, 1},
                                {&hint_, kHintId, 0},
                                {}};
  SetControlTable(rows);
}

BOOL CRealTimeEyeDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // The count item starts with empty text, so this first refresh fills it and settles the button's
  // state. The null argument is harmless because the handler ignores it.
  OnControlChanged(nullptr);
  return TRUE;
}

CScopeCtrl* CRealTimeEyeDlg::GetControlForRecord(sControl* record) {
  if (record == nullptr) return nullptr;
  const bool runKey =
      record->group == kGroupRunKeysForMask && (record->id == kRunKeyId || record->id == kStopKeyId);
  const bool index = record->group == kMaskGroup && record->id == kMaskFailureIndexId;
  // The conditional binds looser than ||, so a match on either test yields the button, and an
  // unrelated record yields null.
  return runKey || index ? &position_ : nullptr;
}

void CRealTimeEyeDlg::OnControlChanged(CScopeCtrl*) {
  const int32_t failed = static_cast<int32_t>(ReadMaskRunCounts().failed);
  count_.SetText(FailedUnitIntervalsText(failed));
  // Both conditions must hold: 3 failures with the acquisition stopped give a live button, while 3
  // failures during a run, or 0 when stopped, leave it greyed.
  const int32_t state = IsAcquisitionStoppedForMask() && failed >= 1 ? kShowLive : kShowGreyed;
  position_.Show(state);
  hint_.Show(state);
}
