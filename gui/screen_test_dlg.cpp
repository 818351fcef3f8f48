/*
 * Maps the choice of the colour radio to a palette index and gives it to the read-only text area
 * as its background. The constructor sets up the template, position and control table; opening
 * begins the test and applies the first colour, and later changes of the radio lead back to the
 * same ApplyColor. Close ends the test.
 */
#include "gui/screen_test_dlg.h"

#include <iterator>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/selftest_controls.h"

namespace screen_test_dlg {

// The palette colours of "Black", "White", "Red", "Blue" and "Yellow".
constexpr int32_t kColors[] = {0, 19, 13, 16, 14};
constexpr int32_t kGroupTitleId = 25493, kAreaTitleId = 25495;
constexpr int32_t kLeft = 20, kTop = 36;

ui::DialogTemplate Template() {
  const DWORD v = WS_VISIBLE, radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  ui::DialogTemplate t;
  t.cx = 400;
  t.cy = 250;
  t.caption =
      "Screen Test ----- Count stuck pixels in display area and compare to the panel's allowed count.";
  // WS_GROUP stands only on "Black", so the five buttons form one radio group.
  t.items = {
      {WC_STATIC, "Screen  Color Selection", kGroupTitleId, v, 0, 6, 4, 100, 8},
      {WC_BUTTON, "Black", CScreenTestDlg::kColorId, radio | WS_GROUP | WS_TABSTOP, 0, 6, 16, 40, 10},
      {WC_BUTTON, "White", CScreenTestDlg::kColorId + 100, radio, 0, 50, 16, 40, 10},
      {WC_BUTTON, "Red", CScreenTestDlg::kColorId + 101, radio, 0, 94, 16, 40, 10},
      {WC_BUTTON, "Blue", CScreenTestDlg::kColorId + 102, radio, 0, 138, 16, 40, 10},
      {WC_BUTTON, "Yellow", CScreenTestDlg::kColorId + 103, radio, 0, 182, 16, 40, 10},
      {WC_STATIC, "Display Screen", kAreaTitleId, v, 0, 6, 32, 100, 8},
      {WC_EDIT, "", CScreenTestDlg::kAreaId, v | WS_BORDER | ES_MULTILINE | ES_READONLY, 0, 6, 42,
       388, 202},
      {WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 346, 4, 48, 14},
  };
  return t;
}

}  // namespace screen_test_dlg

CScreenTestDlg::CScreenTestDlg(HWND parent) : CPanelTestDlg(kScreenTestDialogId, {}, 0, parent) {
  SetTemplate(screen_test_dlg::Template());
  SetDefaultPosition(screen_test_dlg::kLeft, screen_test_dlg::kTop);
  SetPanelControlTable({{&color_, kColorId, 1}, {&area_, kAreaId, 0}});
}

BOOL CScreenTestDlg::OnInitDialog() {
  BeginTest();
  // OnControlChanged reacts only to the radio, so the first colour is applied here.
  ApplyColor();
  return TRUE;
}

void CScreenTestDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed == &color_) ApplyColor();
}

// Reads the control record, not the button. The choice indexes kColors: 2 gives 13, red.
void CScreenTestDlg::ApplyColor() {
  using namespace screen_test_dlg;
  const int32_t choice = GetOneOfNValue(FindControl(kGroupSelfTest, kSelfTestScreenColor));
  // A choice outside 0-4 leaves the area's colour as it is.
  if (choice < 0 || choice >= static_cast<int32_t>(std::size(kColors))) return;
  area_.SetBkColor(kColors[choice], true);
}

void CScreenTestDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // Close goes to FinishTest instead of the base class; other buttons keep the base handling.
  if (id == IDOK)
    FinishTest();
  else
    CScopeDlg::OnStdButton(button, id);
}
