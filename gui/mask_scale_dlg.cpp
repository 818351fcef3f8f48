/*
 * Sets up the mask scaling dialog and keeps its two level rows and its binding box in step with
 * the mask's kind and inversion. The constructor gives the base class the template and the control
 * table; OnInitDialog then finishes texts and colours and runs UpdateBind and a full
 * OnControlChanged. A later change of kind or inversion is reported by GetControlForRecord as the
 * 1 level's title, and OnControlChanged takes that pointer as the sign to redo the binding and the
 * rows. The rows' template places are saved before the first move, because both arrangements are
 * built from them.
 */
#include "gui/mask_scale_dlg.h"

#include <initializer_list>
#include <string>

#include "analysis/masks/mask_align_params.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "gui/mask_test_dlg.h"
#include "platform/ui/controls.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace mask_scale_dlg {

// The vertical step mode that fits the two levels apart; every other mode keeps them bound.
constexpr int32_t kLevelsApartStep = 2;
// A field shown with its value that takes no input.
constexpr int32_t kShowReadOnly = 2;
// A list's face (the list drops below it).
constexpr int32_t kComboHeight = 12;

ui::DialogTemplate MaskScaleTemplate() {
  using Dlg = CMaskScaleDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST;
  ui::DialogTemplate t;
  t.cx = 222;
  t.cy = 134;
  t.caption = "Mask Scaling";
  // The two level rows have equal sizes and differ only in y: labels at 65 and 81, fields at 63
  // and 79. OnControlChanged relies on this when it swaps them, which moves each by 16 units.
  t.items = {
      {WC_BUTTON, "Horizontal Scaling", Dlg::kHorizontalGroupId, v | BS_GROUPBOX, 0, 4, 4, 170, 46},
      {WC_STATIC, "t0 (Ax)", Dlg::kX1TitleId, v, 0, 8, 17, 44, 8},
      {WC_EDIT, "", Dlg::kX1Id, field, 0, 56, 15, 110, 14},
      {WC_STATIC, "dt", Dlg::kDeltaXTitleId, v, 0, 8, 33, 44, 8},
      {WC_EDIT, "", Dlg::kDeltaXId, field, 0, 56, 31, 110, 14},
      {WC_BUTTON, "Vertical Scaling", Dlg::kVerticalGroupId, v | BS_GROUPBOX, 0, 4, 52, 170, 58},
      {WC_STATIC, "1 Level (By)", Dlg::kOneTitleId, v, 0, 8, 65, 46, 8},
      {WC_EDIT, "", Dlg::kOneLevelId, field, 0, 56, 63, 110, 14},
      {WC_STATIC, "0 Level (Ay)", Dlg::kZeroTitleId, v, 0, 8, 81, 46, 8},
      {WC_EDIT, "", Dlg::kZeroLevelId, field, 0, 56, 79, 110, 14},
      {WC_BUTTON, "Bind 1 && 0 Levels", Dlg::kBindId, v | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 96, 100, 10},
      {WC_BUTTON, "Mask Test Source", Dlg::kSourceGroupId, v | BS_GROUPBOX, 0, 4, 112, 170, 20},
      {WC_STATIC, "Source listed here", Dlg::kSourceTextId, v, 0, 8, 121, 110, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, combo, 0, 120, 119, 50, kComboHeight},
      {WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_OWNERDRAW | BS_DEFPUSHBUTTON, 0, 180, 8, 38, 14},
      {WC_BUTTON, "Help", 32300, v | WS_TABSTOP | BS_OWNERDRAW, 0, 180, 24, 23, 14},
      {WC_BUTTON, "", 32301, v | WS_TABSTOP | BS_OWNERDRAW, 0, 204, 24, 14, 14},
  };
  return t;
}

// Uses only the rectangle's upper left corner; its right and bottom edges play no part.
void PlaceAt(CScopeCtrl& c, const RECT& r) { c.MoveTo(r.left, r.top); }

}  // namespace mask_scale_dlg

CMaskScaleDlg::CMaskScaleDlg() : CScopeDlg(kMaskScaleDialogId, HWND()) {
  SetTemplate(mask_scale_dlg::MaskScaleTemplate());
  const sDlgCtrlEntry rows[] = {{&horizontalGroup_, kHorizontalGroupId, 0},
                                {&x1Title_, kX1TitleId, 0},
                                {&x1_, kX1Id, 1},
                                {&deltaXTitle_, kDeltaXTitleId, 0},
                                {&deltaX_, kDeltaXId, 1},
                                {&verticalGroup_, kVerticalGroupId, 0},
                                {&oneTitle_, kOneTitleId, 0},
                                {&oneLevel_, kOneLevelId, 1},
                                {&zeroTitle_, kZeroTitleId, 0},
                                {&zeroLevel_, kZeroLevelId, 1},
                                {&bind_, kBindId, 1},
                                {&sourceGroup_, kSourceGroupId, 0},
                                {&sourceText_, kSourceTextId, 0},
                                {&source_, kSourceId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CMaskScaleDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  x1Title_.SetText(std::string("T") + kSubscriptZero + " (Ax)");
  deltaXTitle_.SetText(std::string(1, kDelta) + "T");
  for (CScopeContinuous* f : {&x1_, &deltaX_, &oneLevel_, &zeroLevel_}) {
    f->SetTextColor(kFieldTextColour);
    f->SetBkColor(kFieldBackColour);
  }
  // delta X is shown, never typed: it follows X1 and X2.
  deltaX_.ShowSpin(0);
  deltaX_.Show(mask_scale_dlg::kShowReadOnly);
  // OnControlChanged(nullptr) does not call UpdateBind, so the binding has to be settled here
  // first.
  UpdateBind();
  OnControlChanged(nullptr);
  return TRUE;
}

void CMaskScaleDlg::UpdateBind() {
  // With the levels apart the stored switch is left as it is and the user may change it.
  if (AlignParamsOf(GetControlInt(kMaskGroup, kMaskAutoFitId)).vertStep == mask_scale_dlg::kLevelsApartStep) {
    bind_.Show(kShowLive);
    return;
  }
  // Written only when it differs, so a mask that is already bound causes no setting change. The
  // box is reloaded after the write so that it shows the new value.
  if (GetControlInt(kMaskGroup, kMaskBindLevelsId) != 1)
    SetOneOfNById(kMaskGroup, kMaskBindLevelsId, 1);
  bind_.UpdateFromRecord();
  bind_.Show(kShowGreyed);
}

// Both records map to the 1 level's title, and OnControlChanged tests for that same pointer, so
// the two methods must be changed together.
CScopeCtrl* CMaskScaleDlg::GetControlForRecord(sControl* record) {
  // The inversion and the kind move the level rows and the binding.
  if (record != nullptr && record->group == kMaskGroup &&
      (record->id == kMaskInvertId || record->id == kMaskAutoFitId))
    return &oneTitle_;
  return nullptr;
}

void CMaskScaleDlg::OnControlChanged(CScopeCtrl* changed) {
  using mask_scale_dlg::PlaceAt;
  // The list stays hidden here; the source is only named in the text, which is refreshed before
  // the early return below.
  source_.Show(kShowHidden);
  sourceText_.SetText(MaskSourceText("", "No Source Channel"));
  if (changed != nullptr && changed != &oneTitle_ && changed != &source_) return;
  if (changed == &oneTitle_) UpdateBind();
  // Done once. If the windows do not exist yet, nothing is saved or moved and a later call tries
  // again.
  if (!rowsKnown_) {
    // The rows' places as the template has them, before anything moved.
    if (oneTitle_.Hwnd() == HWND() || zeroLevel_.Hwnd() == HWND()) return;
    oneTitleRect_ = oneTitle_.GetRect();
    oneFieldRect_ = oneLevel_.GetRect();
    zeroTitleRect_ = zeroTitle_.GetRect();
    zeroFieldRect_ = zeroLevel_.GetRect();
    rowsKnown_ = true;
  }
  // Both the stored switch and the kind must agree, so an inversion left over from another kind
  // does not swap the rows.
  const bool inverted = GetControlInt(kMaskGroup, kMaskInvertId) != 0 &&
                        AlignParamsOf(GetControlInt(kMaskGroup, kMaskAutoFitId)).invertible != 0;
  // The targets are the saved places, not the current ones, so repeated calls with the same state
  // change nothing.
  PlaceAt(oneTitle_, inverted ? zeroTitleRect_ : oneTitleRect_);
  PlaceAt(oneLevel_, inverted ? zeroFieldRect_ : oneFieldRect_);
  PlaceAt(zeroTitle_, inverted ? oneTitleRect_ : zeroTitleRect_);
  PlaceAt(zeroLevel_, inverted ? oneFieldRect_ : zeroFieldRect_);
  oneTitle_.SetText(inverted ? "-1 Level (By)" : "1 Level (By)");
  // The doubled ampersand draws as a single one; a lone one would mark a shortcut key.
  bind_.SetText(inverted ? "Bind -1 && 0 Levels" : "Bind 1 && 0 Levels");
}
