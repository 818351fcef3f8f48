#include "gui/horizontal_dlg.h"

#include "core/instrument_info.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/timebase.h"

namespace {

// Field styles: a horizontal arrow pair; the position fields add the middle zero button.
constexpr int32_t kHorizontalScaleStyle = 5;
constexpr int32_t kHorizontalPositionStyle = kHorizontalScaleStyle | CScopeContinuous::kMiddleButtonStyle;
// The captions are as wide as their texts in the dialog face ("Position" 44 pixels, 30 units;
// "Left", "Center" and "Right" likewise below).
constexpr int kPositionWidth = 30;

ui::DialogTemplate HorizontalTemplate() {
  using Dlg = CHorizontalDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.cx = 168;
  t.cy = 191;
  t.caption = "Horizontal Setup";
  t.items = {
      {WC_BUTTON, "Main", Dlg::kMainGroupId, v | BS_GROUPBOX, 0, 4, 4, 116, 68},
      {WC_STATIC, "Scale", Dlg::kMainScaleTitleId, v, 0, 8, 15, 19, 8},
      {WC_EDIT, "", Dlg::kMainScaleId, field, 0, 8, 24, 108, 14},
      {WC_STATIC, "Position", Dlg::kMainPositionTitleId, v, 0, 8, 43, kPositionWidth, 8},
      {WC_EDIT, "", Dlg::kMainPositionId, field, 0, 8, 52, 108, 14},
      {WC_STATIC, "Left", Dlg::kLeftTitleId, v, 0, 4, 79, 16, 8},
      {WC_STATIC, "Center", Dlg::kCenterTitleId, v, 0, 24, 79, 24, 8},
      {WC_STATIC, "Right", Dlg::kRightTitleId, v, 0, 53, 79, 19, 8},
      // The reference cycle leads its group; the three pictures after it are its states.
      {WC_BUTTON, "Reference", Dlg::kReferenceId, drawn | WS_GROUP, 0, 4, 100, 61, 14},
      {WC_STATIC, "", Dlg::kLeftPictureId, v, 0, 4, 88, 7, 8},
      {WC_STATIC, "", Dlg::kCenterPictureId, v, 0, 31, 88, 7, 8},
      {WC_STATIC, "", Dlg::kRightPictureId, v, 0, 58, 88, 7, 8},
      {WC_BUTTON, "External 10 MHz\nReference Clock", Dlg::kExternalClockId,
       check | WS_GROUP | BS_MULTILINE, 0, 92, 74, 72, 14},
      {WC_BUTTON, "Roll Mode", Dlg::kRollModeId, check, 0, 92, 91, 48, 10},
      {WC_BUTTON, "Delayed", Dlg::kDelayedOnId, check, 0, 92, 104, 40, 10},
      {WC_BUTTON, "Delayed", Dlg::kDelayedGroupId, v | BS_GROUPBOX, 0, 4, 119, 116, 68},
      {WC_STATIC, "Scale", Dlg::kDelayedScaleTitleId, v, 0, 8, 131, 19, 8},
      {WC_EDIT, "", Dlg::kDelayedScaleId, field, 0, 8, 140, 108, 14},
      {WC_STATIC, "Position", Dlg::kDelayedPositionTitleId, v, 0, 8, 159, kPositionWidth, 8},
      {WC_EDIT, "", Dlg::kDelayedPositionId, field, 0, 8, 168, 108, 14},
      {WC_BUTTON, "Delayed", Dlg::kDelayedButtonId, WS_TABSTOP | BS_OWNERDRAW, 0, 130, 132, 32, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 124, 8, 41, 14},
      {WC_BUTTON, "Help", 32300, drawn, 0, 124, 24, 25, 14},
      {WC_BUTTON, "", 32301, drawn, 0, 150, 24, 15, 14},
  };
  return t;
}

}  // namespace

CHorizontalDlg::CHorizontalDlg(HWND parent)
    : CScopeDlg(kHorizontalDialogId, parent),
      mainScale_(kHorizontalScaleStyle),
      mainPosition_(kHorizontalPositionStyle),
      delayedScale_(kHorizontalScaleStyle),
      delayedPosition_(kHorizontalPositionStyle),
      delayedButton_(0) {
  SetTemplate(HorizontalTemplate());
  const sDlgCtrlEntry rows[] = {
      {&mainScale_, kMainScaleId, 1},
      {&mainPosition_, kMainPositionId, 1},
      {&delayedScale_, kDelayedScaleId, 1},
      {&delayedPosition_, kDelayedPositionId, 1},
      {&reference_, kReferenceId, 1},
      {&rollMode_, kRollModeId, 1},
      {&delayedOn_, kDelayedOnId, 1},
      {&delayedButton_, kDelayedButtonId, 1},
      {&mainGroup_, kMainGroupId, 0},
      {&mainScaleTitle_, kMainScaleTitleId, 0},
      {&mainPositionTitle_, kMainPositionTitleId, 0},
      {&leftTitle_, kLeftTitleId, 0},
      {&centerTitle_, kCenterTitleId, 0},
      {&rightTitle_, kRightTitleId, 0},
      {&delayedGroup_, kDelayedGroupId, 0},
      {&delayedScaleTitle_, kDelayedScaleTitleId, 0},
      {&delayedPositionTitle_, kDelayedPositionTitleId, 0},
      {&externalClock_, kExternalClockId, 0},
      {}};
  SetControlTable(rows);
}

BOOL CHorizontalDlg::OnInitDialog() {
  // Every window is built at the template's full size, the Delayed section shown: the layout
  // starts from there whether the window is the first or a new one, and waits for the section's
  // height.
  laidOutDelayed_ = 1;
  delayedHeight_ = kNotMeasured;
  CScopeDlg::OnInitDialog();
  InitControls();
  for (CScopeContinuous* f : {&mainScale_, &mainPosition_, &delayedScale_, &delayedPosition_}) {
    f->SetTextColor(kFieldTextColour);
    f->SetBkColor(kFieldBkColour, true);
  }
  for (CScopeContinuous* f : {&mainScale_, &delayedScale_}) {
    f->SetArrowImages(kScaleArrowLeft, kScaleArrowRight);
    f->SetArrowStates(kScaleArrowLeftDisabled, kScaleArrowRightDisabled);
  }
  for (int32_t s = 0; s < reference_.StateCount(); ++s) {
    reference_.SetImage(s, kReferenceSelectedImage);
    reference_.SetAltImage(s, kReferenceNormalImage, true);
    if (CScopePicture* p = reference_.GetPicture(s)) p->SetTransparent(0, false);
  }
  reference_.UpdateFromRecord();
  // Only the Tolvi boards take an external reference clock (the box keeps its show state from
  // window to window, so it is set either way).
  externalClock_.Show(g_InstrumentInfo.IsTolviModel() ? kShowLive : kShowHidden);
  RECT window = GetDialogRect();
  RECT section{};
  ui::GetWindowRect(delayedGroup_.Hwnd(), &section);
  delayedHeight_ = window.bottom - section.top;
  OnControlChanged(nullptr);
  return TRUE;
}

void CHorizontalDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed != nullptr && changed != &delayedOn_) return;
  if (delayedHeight_ == kNotMeasured) return;
  const int32_t on = GetControlInt(kGroupTimebase, kTbDelayedSweep) != 0 ? 1 : 0;
  if (on == laidOutDelayed_) return;
  if (on) {
    delayedButton_.SetBkColor(kDelayedButtonBkColour, true);
    GrowDialog(0, delayedHeight_);
  } else {
    delayedButton_.SetBkColor(kDefaultColour, true);
    GrowDialog(0, -delayedHeight_);
  }
  laidOutDelayed_ = on;
}
