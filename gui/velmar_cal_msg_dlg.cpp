/*
 * Puts up the three-way calibration choice and reduces every way of leaving it to one of three
 * codes. The constructor keeps the two error texts and hands over the template, and OnInitDialog
 * writes the texts into their fields once the window exists. Clicks on the dialog's own buttons
 * are picked out of WM_COMMAND in OnDialogMessage, while Enter and Escape arrive through
 * OnStdButton; both paths finish in End, and Ask turns the code of the modal run into the answer.
 */
#include "gui/velmar_cal_msg_dlg.h"

#include <utility>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"

namespace velmar_cal_msg_dlg {

constexpr int32_t kLeft = 120, kTop = 120;

ui::DialogTemplate Template() {
  const DWORD v = WS_VISIBLE, button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  ui::DialogTemplate t;
  t.cx = 330;
  t.cy = 132;
  t.caption = "Time Scale Calibration";
  t.items = {
      {WC_STATIC,
       "Calibration requires a 10 MHz source with a reference signal error <= 0.4 ppm.\n"
       "      Max Time Scale Error = Reference Signal Error",
       CVelmarCalMsg::kCalibrateText, v, 0, 70, 8, 252, 24},
      {WC_STATIC,
       "Use existing calibration factors.\n      Max Time Scale Error = Reference Signal Error + ",
       CVelmarCalMsg::kExistingText, v, 0, 70, 40, 216, 24},
      {WC_STATIC, "", CVelmarCalMsg::kExistingError, v, 0, 270, 48, 54, 10},
      {WC_STATIC, "Load factory default values.\n      Max Time Scale Error =",
       CVelmarCalMsg::kDefaultText, v, 0, 70, 72, 196, 24},
      {WC_STATIC, "", CVelmarCalMsg::kDefaultError, v, 0, 270, 80, 54, 10},
      {WC_BUTTON, "Calibrate", CVelmarCalMsg::kCalibrateId, button | BS_DEFPUSHBUTTON, 0, 8, 8, 54,
       14},
      {WC_BUTTON, "Skip", CVelmarCalMsg::kSkipId, button, 0, 8, 40, 54, 14},
      {WC_BUTTON, "Default", CVelmarCalMsg::kDefaultId, button, 0, 8, 72, 54, 14},
      {WC_BUTTON, "Help", kHelpButtonId, button, 0, 8, 110, 54, 14},
  };
  return t;
}

}  // namespace velmar_cal_msg_dlg

CVelmarCalMsg::CVelmarCalMsg(std::string existing, std::string factory, HWND parent)
    : CScopeDlg(kVelmarCalMsgDialogId, parent),
      existing_(std::move(existing)),
      factory_(std::move(factory)) {
  SetTemplate(velmar_cal_msg_dlg::Template());
  SetDefaultPosition(velmar_cal_msg_dlg::kLeft, velmar_cal_msg_dlg::kTop);
}

BOOL CVelmarCalMsg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // The template leaves these two statics empty because their texts differ from call to call.
  ui::SetDlgItemText(Hwnd(), kExistingError, existing_.c_str());
  ui::SetDlgItemText(Hwnd(), kDefaultError, factory_.c_str());
  return TRUE;
}

void CVelmarCalMsg::OnStdButton(CScopeButton* button, int32_t id) {
  // Enter and Escape have no button of their own here: both skip.
  if (id == IDOK || id == IDCANCEL)
    End(kSkip);
  else
    CScopeDlg::OnStdButton(button, id);
}

bool CVelmarCalMsg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  // Returning false leaves the message to others, so a click on Help is not swallowed here.
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  const int32_t id = LOWORD(wParam);
  // The choices start at 1, which leaves 0 free to mean that the click belongs to none of the
  // three buttons.
  const int32_t choice = id == kCalibrateId ? kCalibrate
                         : id == kSkipId    ? kSkip
                         : id == kDefaultId ? kDefault
                                            : 0;
  if (choice == 0) return false;
  End(choice);
  *result = 0;
  return true;
}

int32_t CVelmarCalMsg::Ask(HWND parent) {
  const INT_PTR code = DoModal(parent);
  // Any code but 1 and 3 becomes Skip, a failure code such as -1 included, so the caller gets no
  // value outside the enum.
  return code == kCalibrate || code == kDefault ? static_cast<int32_t>(code) : kSkip;
}
