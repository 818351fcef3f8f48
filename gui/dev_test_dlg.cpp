/*
 * Puts a handful of controls in one dialog and runs a short demonstration on three of them. A
 * press of Run reaches OnStdButton, which asks its question and on OK calls RunSteps; that method
 * drives the picture, the progress bar and the text window. count_ keeps the bar's position after
 * the run, for ProgressCount to report.
 */
#include "gui/dev_test_dlg.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"

namespace dev_test_dlg {

// The range is a multiple of the step, so the walk ends exactly on 100 after ten steps.
constexpr int32_t kRange = 100, kStep = 10;
const char* const kQuestion = "Please spin around in your chair\n3 times and say 'Corvane Scopes Rule!'";
const char* const kStepLine = "A line.";

ui::DialogTemplate Template() {
  const DWORD v = WS_VISIBLE, push = WS_VISIBLE | WS_TABSTOP;
  ui::DialogTemplate t;
  t.cx = 260;
  t.cy = 150;
  t.caption = "Test Dialog";
  t.items = {
      {WC_STATIC, "Choices", -1, v, 0, 6, 4, 60, 8},
      {WC_COMBOBOX, "", 25903, push | CBS_DROPDOWNLIST, 0, 6, 14, 80, 12},
      {WC_COMBOBOX, "", 25904, push | CBS_DROPDOWNLIST, 0, 92, 14, 80, 12},
      {WC_STATIC, "Value", -1, v, 0, 6, 32, 40, 8},
      {WC_EDIT, "0", 25905, push | WS_BORDER, 0, 48, 30, 40, 12},
      {WC_BUTTON, "Run", CTestDlg::kRunButtonId, push, 0, 6, 48, 48, 14},
      {WC_BUTTON, "Button 2", 56930, push, 0, 60, 48, 48, 14},
      {WC_BUTTON, "Button 3", 56931, push, 0, 114, 48, 48, 14},
      {WC_STATIC, "", CTestDlg::kPictureId, v, 0, 180, 30, 32, 24},
      {PROGRESS_CLASS, "", CTestDlg::kProgressId, v, 0, 6, 68, 206, 8},
      {WC_EDIT, "", CTestDlg::kTextId, v | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0, 6, 80,
       206, 64},
      {WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON, 0, 216, 4, 40, 14},
      {WC_BUTTON, "Help", 32300, push, 0, 216, 20, 40, 14},
  };
  return t;
}

}  // namespace dev_test_dlg

CTestDlg::CTestDlg(HWND parent) : CScopeDlg(kDevTestDialogId, parent) {
  SetTemplate(dev_test_dlg::Template());
  // Four items get control objects; the combo boxes, the value field and the other buttons have no
  // row here.
  const sDlgCtrlEntry rows[] = {{&run_, kRunButtonId, 0},
                                {&picture_, kPictureId, 0},
                                {&progress_, kProgressId, 0},
                                {&text_, kTextId, 0},
                                {}};
  SetControlTable(rows);
}

BOOL CTestDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  picture_.SetBitmap(kPictureBitmap, true);
  return TRUE;
}

void CTestDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // Presses of other buttons go on to the base class, which must still see them.
  if (id != kRunButtonId) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  // The box is modal: nothing moves until it is answered, and any answer but OK leaves the
  // controls as they were.
  if (ui::MessageBox(Hwnd(), dev_test_dlg::kQuestion, "", MB_OKCANCEL) == IDOK) RunSteps();
}

// The bar walks its range a step at a time, a line for each step.
void CTestDlg::RunSteps() {
  using namespace dev_test_dlg;
  picture_.SetBitmap(kPictureBitmap, true);
  // Lines of an earlier run go first, so the window holds ten lines after each run.
  text_.Clear();
  for (count_ = 0; count_ < kRange;) {
    // Counting before drawing makes the first position shown 10 and the last 100.
    count_ += kStep;
    progress_.SetRange(0, kRange, count_, kStep);
    text_.AppendLine(kStepLine);
  }
}

std::string CTestDlg::Text() const {
  return IsOpen() ? ui::GetDlgItemTextString(Hwnd(), kTextId) : std::string();
}
