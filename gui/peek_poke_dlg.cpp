#include "gui/peek_poke_dlg.h"

#include <string>

#include "gui/alpha_pad.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "platform/ui/controls.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/peek_poke_controls.h"

namespace peek_poke_dlg {

enum eKind { kFrame, kLabel, kNumber, kChoice, kRadioLead, kRadio, kData, kButton };

constexpr int32_t kBoth = 0;
constexpr int32_t kHost = CPeekPokeDebugDlg::kHostPanelId;
constexpr int32_t kHardware = CPeekPokeDebugDlg::kHardwarePanelId;
constexpr int32_t kServiceGroup = 40;
constexpr int32_t kDataTextBytes = 9;

struct sRow {
  int32_t id;
  eKind kind;
  int32_t panel;
  const char* text;
  int16_t x, y, cx, cy;
};

// The controls in resource order; items 55000 + n show group 40's control n. The hardware panel
// lies where the host panel does.
const sRow kRows[] = {
    {25213, kLabel, kBoth, "Memory Space", 7, 9, 50, 8},
    {55009, kChoice, kBoth, "", 60, 7, 100, 80},
    {kHost, kFrame, kHost, "Host", 7, 26, 170, 86},
    {55002, kRadioLead, kHost, "Peek", 14, 38, 50, 10},
    {25206, kRadio, kHost, "Poke", 14, 50, 50, 10},
    {25210, kRadio, kHost, "Block Poke", 14, 62, 50, 10},
    {25214, kLabel, kHost, "Width", 80, 40, 30, 8},
    {55008, kChoice, kHost, "", 112, 38, 56, 60},
    {25215, kLabel, kHost, "Address", 14, 78, 40, 8},
    {55004, kNumber, kHost, "", 60, 76, 70, 14},
    {25216, kLabel, kHost, "Data", 14, 96, 40, 8},
    {55006, kData, kHost, "", 60, 94, 70, 12},
    {kHardware, kFrame, kHardware, "Mem Map HW", 7, 26, 170, 86},
    {55003, kRadioLead, kHardware, "Peek", 14, 38, 50, 10},
    {25207, kRadio, kHardware, "Poke", 14, 50, 50, 10},
    {25211, kRadio, kHardware, "Block Poke", 14, 62, 50, 10},
    {25217, kLabel, kHardware, "Address", 14, 78, 40, 8},
    {55005, kNumber, kHardware, "", 60, 76, 70, 14},
    {25218, kLabel, kHardware, "Data", 14, 96, 40, 8},
    {55007, kData, kHardware, "", 60, 94, 70, 12},
    {25212, kLabel, kBoth, "Block Size", 7, 120, 50, 8},
    {55021, kNumber, kBoth, "", 60, 118, 70, 14},
    {55010, kButton, kBoth, "Execute", 184, 7, 50, 14},
};

ui::DialogTemplate PeekPokeTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 242;
  t.cy = 140;
  t.caption = "Peek/Poke Debug";
  for (const sRow& r : kRows) {
    std::string cls = WC_BUTTON;
    DWORD style = v;
    switch (r.kind) {
      case kFrame: style |= BS_GROUPBOX | WS_GROUP; break;
      case kLabel: cls = WC_STATIC; style |= WS_GROUP; break;
      case kNumber: cls = WC_EDIT; style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP; break;
      case kChoice: cls = WC_COMBOBOX; style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_GROUP; break;
      case kRadioLead: style |= BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP; break;
      case kRadio: style |= BS_AUTORADIOBUTTON; break;
      case kData: cls = WC_STATIC; style |= WS_BORDER | SS_NOTIFY | WS_TABSTOP | WS_GROUP; break;
      case kButton: style |= BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP; break;
    }
    t.items.push_back({cls, r.text, r.id, style, 0, r.x, r.y, r.cx, r.cy});
  }
  t.items.push_back({WC_BUTTON, "Close", IDCANCEL, v | WS_TABSTOP | WS_GROUP, 0, 184, 24, 50, 14});
  t.items.push_back({WC_BUTTON, "Help", IDHELP, v | WS_TABSTOP, 0, 184, 41, 50, 14});
  return t;
}

}  // namespace peek_poke_dlg

CPeekPokeDebugDlg::CPeekPokeDebugDlg() : CScopeDlg(kDialogId, HWND()) {
  using namespace peek_poke_dlg;
  SetTemplate(PeekPokeTemplate());
  std::vector<sDlgCtrlEntry> rows;
  for (const sRow& r : kRows) {
    if (r.kind == kRadio) continue;  // a radio group's leader holds its buttons
    std::unique_ptr<CScopeCtrl> control;
    switch (r.kind) {
      case kFrame: control = std::make_unique<CScopeGroupTitle>(); break;
      case kLabel: control = std::make_unique<CScopeTitle>(); break;
      case kNumber: control = std::make_unique<CScopeContinuous>(); break;
      case kChoice: control = std::make_unique<CScopeComboBox>(); break;
      case kRadioLead: control = std::make_unique<CScopeRadio>(1); break;
      case kRadio: break;
      case kData: control = std::make_unique<CScopeTitle>(1); break;
      case kButton: control = std::make_unique<CScopeButton>(); break;
    }
    const bool interactive = r.kind != kFrame && r.kind != kLabel;
    rows.push_back(items_.Add(r.id, std::move(control), interactive, r.panel));
  }
  rows.push_back({});
  SetControlTable(rows.data());
}

CPeekPokeDebugDlg::~CPeekPokeDebugDlg() = default;

CScopeCtrl* CPeekPokeDebugDlg::Item(int32_t id) const { return items_.Find(id); }

BOOL CPeekPokeDebugDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  ShowPanel();
  return TRUE;
}

void CPeekPokeDebugDlg::ShowPanel() {
  hardwareShown_ = GetControlInt(peek_poke_dlg::kServiceGroup, kMemorySpaceControl) > 0;
  const int32_t shown = hardwareShown_ ? kHardwarePanelId : kHostPanelId;
  for (const cDlgOwnedItems::sItem& item : items_.All()) {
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
  if (id < 0) return;
  sControl* record = FindControl(peek_poke_dlg::kServiceGroup, id);
  if (!IsText(record)) return;
  char entry[peek_poke_dlg::kDataTextBytes] = "";
  if (HexAugPadEdit(entry, "Data", sizeof entry, GetTextBuffer(record), DialogId()) != 1) return;
  SetControlPointerById(peek_poke_dlg::kServiceGroup, id, entry);
}
