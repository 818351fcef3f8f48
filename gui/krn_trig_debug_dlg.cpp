/*
 * Builds a trigger register screen from one table of control rows and a dialog template, both
 * handed to the row-table base class. Opening creates the controls, moves the dialog to the
 * origin, puts the number fields in hexadecimal entry and finally presses the refresh item, so the
 * fields are loaded once they are ready. The chips are never touched here directly: loading is
 * started by setting the refresh item's value. The layout numbers are globals common to all
 * objects, while the control list belongs to each dialog and is emptied when either way of closing
 * begins.
 */
#include "gui/krn_trig_debug_dlg.h"

#include "gui/scope_continuous.h"
#include "platform/ui/controls.h"
#include "settings/control_kinds.h"
#include "trigger/model/trig_debug_items.h"

namespace krn_trig_debug_dlg {

using Dlg = CKrnTrigDebugDlg;

// Layout values shared by every object of the class.
int32_t g_x = 0, g_startY = 0, g_currentY = 0;

using K = eDlgRowKind;

// The controls in resource order; the plain frames stand outside the control table.
const sDlgRow kRows[] = {
    {13006, K::kFrame, "Registers", 5, 0, 69, 109},
    {55039, K::kChoice, "", 9, 18, 61, 94},
    {13007, K::kLabel, "Register Bit Name", 9, 9, 58, 8},
    {13008, K::kLabel, "Bit Data", 10, 33, 26, 8},
    {55040, K::kNumber, "", 9, 41, 59, 12},
    {13030, K::kLabel, "Reg Num", 10, 59, 31, 8},
    {55037, K::kNumber, "", 9, 67, 40, 14},
    {13031, K::kLabel, "Reg Data", 9, 83, 32, 8},
    {55038, K::kNumber, "", 9, 91, 57, 14},
    {13009, K::kFrame, "Pattern       High           Low", 6, 154, 138, 114},
    {13010, K::kLabel, "Pat Source", 9, 109, 36, 8},
    {55048, K::kChoice, "", 7, 117, 64, 53},
    {13011, K::kLabel, "Pat Mode", 10, 131, 32, 8},
    {55049, K::kChoice, "", 8, 139, 65, 61},
    {13012, K::kLabel, "Chan En", 9, 170, 28, 8},
    {55057, K::kNumber, "", 49, 164, 29, 14},
    {55068, K::kNumber, "", 223, 64, 58, 14},
    {13013, K::kLabel, "Chan Pol", 9, 184, 33, 8},
    {55058, K::kNumber, "", 49, 178, 29, 14},
    {55051, K::kNumber, "", 84, 178, 58, 14},
    {13014, K::kLabel, "ORd Edge En", 9, 198, 33, 8},
    {55059, K::kNumber, "", 49, 192, 29, 14},
    {55052, K::kNumber, "", 84, 192, 58, 14},
    {13015, K::kLabel, "Neg Edge", 9, 212, 34, 8},
    {55060, K::kNumber, "", 49, 206, 29, 14},
    {55053, K::kNumber, "", 84, 206, 58, 14},
    {13016, K::kLabel, "Pos Edge", 9, 226, 33, 8},
    {55061, K::kNumber, "", 49, 220, 29, 14},
    {55054, K::kNumber, "", 84, 220, 58, 14},
    {13018, K::kLabel, "D Src", 92, 9, 19, 8},
    {55043, K::kChoice, "", 84, 18, 56, 64},
    {13017, K::kLabel, "Clk Src", 92, 35, 24, 8},
    {55042, K::kChoice, "", 84, 44, 56, 64},
    {13019, K::kLabel, "Qual 1 Out", 92, 59, 35, 8},
    {55044, K::kChoice, "", 84, 67, 56, 72},
    {13020, K::kLabel, "Qual 2 Out", 91, 82, 35, 8},
    {55045, K::kChoice, "", 84, 91, 56, 74},
    {13021, K::kLabel, "Time Qual 1", 92, 106, 43, 8},
    {55046, K::kChoice, "", 84, 114, 56, 63},
    {13022, K::kLabel, "Time Qual 2", 92, 129, 40, 8},
    {55047, K::kChoice, "", 84, 137, 56, 60},
    {13023, K::kPlainFrame, "KRN Config", 80, 1, 64, 152},
    {13036, K::kPlainFrame, "Vexor", 150, 224, 138, 42},
    {13032, K::kLabel, "CH1,2", 155, 238, 21, 8},
    {55032, K::kNumber, "", 177, 234, 40, 14},
    {13033, K::kLabel, "CH3,4", 155, 254, 21, 8},
    {55033, K::kNumber, "", 177, 251, 40, 14},
    {13034, K::kLabel, "Pat(2)", 219, 238, 20, 8},
    {55034, K::kNumber, "", 240, 234, 40, 14},
    {13035, K::kLabel, "Cfg(3)", 220, 254, 20, 8},
    {55035, K::kNumber, "", 240, 251, 40, 14},
    {55055, K::kNumber, "", 84, 235, 58, 14},
    {55056, K::kNumber, "", 84, 251, 58, 14},
    {55062, K::kNumber, "", 49, 235, 29, 14},
    {55063, K::kNumber, "", 49, 251, 29, 14},
    {13024, K::kLabel, "Tst En", 11, 239, 33, 8},
    {13025, K::kLabel, "Tst Input", 12, 254, 33, 8},
    {55067, K::kNumber, "", 250, 130, 31, 14},
    {55065, K::kNumber, "", 250, 113, 31, 14},
    {55064, K::kNumber, "", 185, 114, 53, 14},
    {55066, K::kNumber, "", 186, 129, 52, 14},
    {13026, K::kLabel, "Qual1 > ", 155, 117, 28, 8},
    {13027, K::kLabel, "Qual1 <", 154, 131, 26, 8},
    {55069, K::kNumber, "", 224, 82, 58, 14},
    {13028, K::kLabel, "Qual1 Delay", 179, 68, 40, 8},
    {13029, K::kLabel, "Qual2 Delay", 179, 85, 40, 8},
    {55050, K::kNumber, "", 84, 164, 58, 14},
    {-1, K::kPlainFrame, "Qual1 Cntrs                High         Low", 149, 104, 139, 44},
    {-1, K::kPlainFrame, "Qual1 Delay", 148, 57, 140, 43},
};

// The client area just encloses the outermost rows: the "Vexor" frame ends at 150 + 138 = 288
// across and the "Pattern" frame at 154 + 114 = 268 down, inside 294 by 271. A row moved further
// out needs a larger size here.
ui::DialogTemplate KrnTrigDebugTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 294;
  t.cy = 271;
  t.caption = "Trigger";
  return t;
}

}  // namespace krn_trig_debug_dlg

CKrnTrigDebugDlg::CKrnTrigDebugDlg()
    : CRowTableDlg(kDialogId, krn_trig_debug_dlg::KrnTrigDebugTemplate(), krn_trig_debug_dlg::kRows) {}

CKrnTrigDebugDlg::~CKrnTrigDebugDlg() = default;

int32_t CKrnTrigDebugDlg::LayoutX() { return krn_trig_debug_dlg::g_x; }
int32_t CKrnTrigDebugDlg::LayoutStartY() { return krn_trig_debug_dlg::g_startY; }

// Clears values that the static getters read, so a reset through one dialog is seen by every other
// object of the class.
void CKrnTrigDebugDlg::ResetLayout() {
  krn_trig_debug_dlg::g_x = 0;
  krn_trig_debug_dlg::g_startY = 0;
}

// Assigning replaces what an earlier opening left, so the list again holds exactly 13 null
// pointers.
void CKrnTrigDebugDlg::CreateControlList() { controlList_.assign(kControlListEntries, nullptr); }

// The list holds plain pointers, so clearing it destroys no control.
void CKrnTrigDebugDlg::FreeControlList() { controlList_.clear(); }

void CKrnTrigDebugDlg::SetHexEntry() {
  // The cast picks out the number fields; a choice, a label or an item without a control gives
  // null and is skipped. "Reg Num" keeps its own entry mode.
  for (const cDlgOwnedItems::sItem& item : Items().All())
    if (item.id != kRegNumId)
      if (auto* field = dynamic_cast<CScopeContinuous*>(item.control.get()))
        field->SetEntryMode(CScopeContinuous::kEntryHex);
}

// The order matters: hexadecimal entry is set on the controls that Items() holds at that moment,
// so it follows InitControls, and the refresh comes last so that the loaded values meet finished
// fields.
BOOL CKrnTrigDebugDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  CreateControlList();
  InitControls();
  MoveDialog(0, 0);
  SetHexEntry();
  ResetLayout();
  RefreshFromChips(nullptr);
  return TRUE;
}

// Does its work only when called with null, as OnInitDialog does; a call that names a changed
// control returns at once and so cannot start a reload.
void CKrnTrigDebugDlg::RefreshFromChips(CScopeCtrl* changed) {
  if (changed) return;
  // The refresh item may be absent, in which case nothing is pressed and the fields keep what they
  // show.
  if (sControl* refresh = TrigDebugItem(trig_debug::kRefresh)) SetControlValue(nullptr, refresh);
}

// The list is dropped before the base class ends the dialog, and the base's result is passed on.
// EndCancel keeps the same order.
int32_t CKrnTrigDebugDlg::EndOk() {
  FreeControlList();
  return CScopeDlg::EndOk();
}

int32_t CKrnTrigDebugDlg::EndCancel() {
  FreeControlList();
  return CScopeDlg::EndCancel();
}
