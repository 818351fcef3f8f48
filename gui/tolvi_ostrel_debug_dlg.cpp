/*
 * Builds the "Ostrel" dialog from a table of rows and a template that holds just the OK and Cancel
 * buttons, and hands both to the row-table base class. The bound rows name their settings through
 * their item ids. The click handler adds the one special case: the two file-name fields open a
 * text keypad, whose result is written back to the setting.
 */
#include "gui/tolvi_ostrel_debug_dlg.h"

#include <vector>

#include "gui/alpha_pad.h"
#include "platform/ui/controls.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace tolvi_ostrel_debug_dlg {

using K = eDlgRowKind;

// Items 55000 + n show group 40's control n.
const sDlgRow kRows[] = {
    {26100, K::kLabel, "Ostrel", 7, 8, 28, 8},
    {55117, K::kChoice, "", 36, 6, 62, 12},
    {26101, K::kLabel, "Operation", 104, 8, 36, 8},
    {55118, K::kChoice, "", 142, 6, 70, 12},
    {26102, K::kLabel, "File", 7, 24, 28, 8},
    {55121, K::kData, "", 36, 22, 176, 12},
    {55119, K::kButton, "File --> Ostrel", 36, 38, 56, 13},
    {55120, K::kButton, "Ostrel --> File", 96, 38, 56, 13},
    {55122, K::kButton, "Select File...", 156, 38, 56, 13},
    {55125, K::kButton, "Do BIST", 7, 56, 44, 13},
    {55126, K::kButton, "View BIST...", 55, 56, 50, 13},
    {26104, K::kLabel, "Display", 112, 58, 28, 8},
    {55140, K::kChoice, "", 142, 56, 70, 12},
    {26105, K::kFrame, "Decimation", 7, 72, 205, 44},
    {26106, K::kLabel, "Two Channels", 12, 85, 46, 8},
    {55127, K::kChoice, "", 60, 83, 44, 12},
    {26107, K::kLabel, "NDEC", 112, 85, 22, 8},
    {55128, K::kChoice, "", 136, 83, 44, 12},
    {26108, K::kLabel, "MDelay", 12, 100, 46, 8},
    {55129, K::kNumber, "", 60, 98, 44, 13},
    {55130, K::kFixedButton, "Apply", 136, 98, 44, 13},
    {26109, K::kFrame, "Acquisition", 7, 118, 205, 62},
    {26110, K::kLabel, "Points", 12, 131, 24, 8},
    {55133, K::kNumber, "", 38, 129, 64, 13},
    {26111, K::kLabel, "Offset", 110, 131, 24, 8},
    {55134, K::kNumber, "", 136, 129, 64, 13},
    {26112, K::kLabel, "File", 12, 147, 24, 8},
    {55135, K::kData, "", 38, 145, 162, 12},
    {55136, K::kFixedButton, "Raw Acq", 12, 162, 44, 13},
    {55137, K::kFixedButton, "Stream Acq", 60, 162, 44, 13},
    {55138, K::kFixedButton, "Dump Acq", 108, 162, 44, 13},
    {55139, K::kButton, "View Acq...", 156, 162, 44, 13},
    {55123, K::kButton, "Reset", 218, 145, 50, 13},
    {55124, K::kButton, "Test", 218, 162, 50, 13},
};

ui::DialogTemplate TolviOstrelDebugTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  // The right-hand column ends at 218 + 50 = 268 and the Acquisition frame at 118 + 62 = 180, so
  // 274 by 184 leaves a small margin; rows added outside that need a larger size here.
  t.cx = 274;
  t.cy = 184;
  t.caption = "Ostrel";
  t.items.push_back({WC_BUTTON, "OK", IDOK, v | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 218, 6, 50, 14});
  t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, v | WS_TABSTOP, 0, 218, 23, 50, 14});
  return t;
}

}  // namespace tolvi_ostrel_debug_dlg

CTolviOstrelDebugDlg::CTolviOstrelDebugDlg()
    : CRowTableDlg(kDialogId, tolvi_ostrel_debug_dlg::TolviOstrelDebugTemplate(),
                   tolvi_ostrel_debug_dlg::kRows) {}

void CTolviOstrelDebugDlg::OnControlClicked(CScopeCtrl* control) {
  constexpr int32_t kServiceGroup = 40;
  // Subtracting kItemBase turns an item id into a control number: 55121 gives 121 and 55135 gives
  // 135. A click on another control matches neither and falls out of the loop with nothing done.
  for (const int32_t id : {kFileNameId - kItemBase, kAcqFileNameId - kItemBase}) {
    if (control != Item(BoundItemId(kServiceGroup, id))) continue;
    sControl* record = FindControl(kServiceGroup, id);
    if (!IsText(record)) return;
    // The keypad takes what the field holds; a longer name would be refused whole.
    const int32_t bytes = record->value->text.maxLength;
    // The buffer has exactly the setting's maximum length, and the same count is passed to the
    // keypad.
    std::vector<char> entry(static_cast<size_t>(bytes), '\0');
    // A result other than 1 ends the handler before the write, so the setting keeps its old name.
    if (AlphaPadEdit(entry.data(), id == kFileNameId - kItemBase ? "File name" : "Record file",
                     bytes, GetTextBuffer(record), 0, DialogId(), kAlphaPadDialogId) != 1)
      return;
    SetControlPointerById(kServiceGroup, id, entry.data());
    return;
  }
}
