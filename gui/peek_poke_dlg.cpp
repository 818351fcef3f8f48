/*
 * Builds the dialog from a fixed table of rows and keeps one of two overlapping panels visible.
 * The memory space control in group 40 decides which: ShowPanel reads it when the dialog opens and
 * again whenever that record changes, then shows or hides rows by their tag. Clicks matter here
 * only on the two data fields, whose text goes through the hexadecimal keypad and back into the
 * bound control.
 */
#include "gui/peek_poke_dlg.h"

#include "gui/alpha_pad.h"
#include "platform/ui/controls.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/peek_poke_controls.h"

namespace peek_poke_dlg {

using K = eDlgRowKind;

// The last column of each row is a panel tag: 0 keeps the row visible with either panel, the other
// two values tie it to one panel.
constexpr int32_t kBoth = 0;
constexpr int32_t kHost = CPeekPokeDebugDlg::kHostPanelId;
constexpr int32_t kHardware = CPeekPokeDebugDlg::kHardwarePanelId;
constexpr int32_t kServiceGroup = 40;
// Eight characters and the terminating zero.
constexpr int32_t kDataTextBytes = 9;

// The controls in resource order; items 55000 + n show group 40's control n. The hardware panel
// lies where the host panel does.
const sDlgRow kRows[] = {
    {25213, K::kLabel, "Memory Space", 7, 9, 50, 8, kBoth},
    {55009, K::kChoice, "", 60, 7, 100, 12, kBoth},
    {kHost, K::kFrame, "Host", 7, 26, 170, 86, kHost},
    {55002, K::kRadioLead, "Peek", 14, 38, 50, 10, kHost},
    {25206, K::kRadio, "Poke", 14, 50, 50, 10, kHost},
    {25210, K::kRadio, "Block Poke", 14, 62, 50, 10, kHost},
    {25214, K::kLabel, "Width", 80, 40, 30, 8, kHost},
    {55008, K::kChoice, "", 112, 38, 56, 12, kHost},
    {25215, K::kLabel, "Address", 14, 78, 40, 8, kHost},
    {55004, K::kNumber, "", 60, 76, 70, 14, kHost},
    {25216, K::kLabel, "Data", 14, 96, 40, 8, kHost},
    {55006, K::kData, "", 60, 94, 70, 12, kHost},
    {kHardware, K::kFrame, "Mem Map HW", 7, 26, 170, 86, kHardware},
    {55003, K::kRadioLead, "Peek", 14, 38, 50, 10, kHardware},
    {25207, K::kRadio, "Poke", 14, 50, 50, 10, kHardware},
    {25211, K::kRadio, "Block Poke", 14, 62, 50, 10, kHardware},
    {25217, K::kLabel, "Address", 14, 78, 40, 8, kHardware},
    {55005, K::kNumber, "", 60, 76, 70, 14, kHardware},
    {25218, K::kLabel, "Data", 14, 96, 40, 8, kHardware},
    {55007, K::kData, "", 60, 94, 70, 12, kHardware},
    {25212, K::kLabel, "Block Size", 7, 120, 50, 8, kBoth},
    {55021, K::kNumber, "", 60, 118, 70, 14, kBoth},
    {55010, K::kButton, "Execute", 184, 7, 50, 14, kBoth},
};

// Holds only the Close and Help buttons; the constructor hands kRows to the base class separately.
ui::DialogTemplate PeekPokeTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 242;
  t.cy = 140;
  t.caption = "Peek/Poke Debug";
  t.items.push_back({WC_BUTTON, "Close", IDCANCEL, v | WS_TABSTOP | WS_GROUP, 0, 184, 24, 50, 14});
  t.items.push_back({WC_BUTTON, "Help", IDHELP, v | WS_TABSTOP, 0, 184, 41, 50, 14});
  return t;
}

}  // namespace peek_poke_dlg

CPeekPokeDebugDlg::CPeekPokeDebugDlg()
    : CRowTableDlg(kDialogId, peek_poke_dlg::PeekPokeTemplate(), peek_poke_dlg::kRows) {}

BOOL CPeekPokeDebugDlg::OnInitDialog() {
  CRowTableDlg::OnInitDialog();
  ShowPanel();
  return TRUE;
}

void CPeekPokeDebugDlg::ShowPanel() {
  // Any value above 0 selects the hardware panel; 0 or a negative value selects the host panel.
  hardwareShown_ = GetControlInt(peek_poke_dlg::kServiceGroup, kMemorySpaceControl) > 0;
  const int32_t shown = hardwareShown_ ? kHardwarePanelId : kHostPanelId;
  for (const cDlgOwnedItems::sItem& item : Items().All()) {
    if (item.tag == peek_poke_dlg::kBoth || !item.control) continue;
    item.control->Show(item.tag == shown ? SW_SHOW : SW_HIDE);
  }
}

void CPeekPokeDebugDlg::OnControlRecordChanged(sControl* record) {
  CScopeDlg::OnControlRecordChanged(record);
  if (record && record->group == peek_poke_dlg::kServiceGroup && record->id == kMemorySpaceControl)
    ShowPanel();
}

void CPeekPokeDebugDlg::OnControlClicked(CScopeCtrl* control) {
  const int32_t id = control == Item(BoundItemId(peek_poke_dlg::kServiceGroup, kHostDataControl))
                         ? kHostDataControl
                     : control == Item(BoundItemId(peek_poke_dlg::kServiceGroup, kHardwareDataControl))
                         ? kHardwareDataControl
                         : -1;
  // A click on anything other than the two data fields leaves id at -1 and ends here.
  if (id < 0) return;
  sControl* record = FindControl(peek_poke_dlg::kServiceGroup, id);
  if (!IsText(record)) return;
  char entry[peek_poke_dlg::kDataTextBytes] = "";
  // The keypad edits a local buffer, so any answer but 1 leaves the control's text as it was.
  if (HexAugPadEdit(entry, "Data", sizeof entry, GetTextBuffer(record), DialogId()) != 1) return;
  SetControlPointerById(peek_poke_dlg::kServiceGroup, id, entry);
}
