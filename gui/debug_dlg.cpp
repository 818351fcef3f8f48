/*
 * Lays out nine buttons in two columns and, when the dialog opens, ties each one to the debug
 * dialog it opens. One table drives both steps: the template, the control rows and OnInitDialog
 * walk it by the same index, so buttons_[i] belongs to row i. Ids that depend on the board family
 * are asked for at opening, not in the constructor.
 */
#include "gui/debug_dlg.h"

#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace debug_dlg {

// The family's own debug dialogs (trigger, acquisition, converter) have no id here: the board
// family names them by kind.
constexpr int32_t kNoDialog = 0;
// Not an id but a marker: OnInitDialog then asks the board family for its dialog of the row's
// kind.
constexpr int32_t kFamilyDialog = -1;
constexpr int32_t kNoKind = -1, kTriggerKind = 0, kAcquisitionKind = 1, kConverterKind = 2;
constexpr int32_t kGreyed = 1, kShown = 3;
constexpr int32_t kButtonWidth = 70, kButtonHeight = 14, kRowStep = 18, kLeft = 8, kTop = 8;

struct sButton {
  int32_t item;
  const char* caption;
  int32_t dialog;
  int32_t kind = kNoKind;  // the family's dialog of this kind when `dialog` is kFamilyDialog
};
// Row order sets the place on the grid (even rows left, odd rows right) as well as the index into
// buttons_.
constexpr sButton kButtonTable[CDebugDlg::kButtons] = {
    {CDebugDlg::kGeneralId, "&General", 734},
    {CDebugDlg::kAnalyzerId, "A&nalyzer", 210},
    {CDebugDlg::kTriggerId, "T&rigger", kFamilyDialog, kTriggerKind},
    {CDebugDlg::kAcquisitionId, "&Acquisition", kFamilyDialog, kAcquisitionKind},
    {CDebugDlg::kCalibrationId, "&Calibration", 214},
    {CDebugDlg::kQuillonId, "&Quillon", 645},
    {CDebugDlg::kDisplayId, "&Display", 712},
    {CDebugDlg::kSarrowId, "&Sarrow", kFamilyDialog, kConverterKind},
    {CDebugDlg::kPeekPokeId, "&Peek / Poke", 208},
};

ui::DialogTemplate DebugDlgTemplate() {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | WS_GROUP;
  ui::DialogTemplate t;
  t.cx = 2 * kLeft + 2 * kButtonWidth + kLeft;
  // Nine buttons round up to (9 + 1) / 2 = 5 rows, so the height is 16 + 90 + 18 = 124, the last
  // 18 being the Close and Help row.
  t.cy = 2 * kTop + (CDebugDlg::kButtons + 1) / 2 * kRowStep + kRowStep;
  t.caption = "Debug";
  for (int32_t i = 0; i < CDebugDlg::kButtons; ++i) {
    const int x = static_cast<int>(kLeft + (i % 2) * (kButtonWidth + kLeft));
    const int y = static_cast<int>(kTop + (i / 2) * kRowStep);
    t.items.push_back({WC_BUTTON, kButtonTable[i].caption, kButtonTable[i].item, push, 0, x, y,
                       kButtonWidth, kButtonHeight});
  }
  const int last = static_cast<int>(kTop + (CDebugDlg::kButtons + 1) / 2 * kRowStep);
  t.items.push_back({WC_BUTTON, "C&lose", IDOK, push | BS_DEFPUSHBUTTON, 0, kLeft, last,
                     kButtonWidth, kButtonHeight});
  t.items.push_back({WC_BUTTON, "&Help", 32300, push, 0,
                     static_cast<int>(2 * kLeft + kButtonWidth), last, kButtonWidth,
                     kButtonHeight});
  return t;
}

}  // namespace debug_dlg

CDebugDlg::CDebugDlg(HWND parent) : CScopeDlg(kDebugDialogId, parent) {
  SetTemplate(debug_dlg::DebugDlgTemplate());
  // The extra zeroed row ends the table, so the array must stay one longer than the buttons.
  sDlgCtrlEntry rows[kButtons + 1] = {};
  for (int32_t i = 0; i < kButtons; ++i)
    rows[i] = {&buttons_[static_cast<size_t>(i)], debug_dlg::kButtonTable[i].item, 0};
  SetControlTable(rows);
}

BOOL CDebugDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  cDlgMgr* mgr = Manager();
  for (int32_t i = 0; i < kButtons; ++i) {
    const debug_dlg::sButton& row = debug_dlg::kButtonTable[i];
    const int32_t dialog = row.dialog == debug_dlg::kFamilyDialog
                               ? ViewNeighbours().FamilyDialogId(row.kind)
                               : row.dialog;
    // Without a manager, or with an id of 0 from the family, the button is greyed and gets no
    // dialog to open.
    const bool present = dialog != debug_dlg::kNoDialog && mgr && mgr->GetDialog(dialog);
    CScopeButton& b = buttons_[static_cast<size_t>(i)];
    if (present) b.SetDialogToOpen(static_cast<uint32_t>(dialog), cDlgMgr::kModeless);
    b.Show(present ? debug_dlg::kShown : debug_dlg::kGreyed);
  }
  return TRUE;
}

bool CDebugDlg::ButtonEnabled(int32_t id) const {
  if (!IsOpen()) return false;
  // The answer comes from the window's own enabled state, so an id with no item in the dialog
  // gives false.
  HWND item = ui::GetDlgItem(Hwnd(), id);
  return item && ui::IsWindowEnabled(item);
}
