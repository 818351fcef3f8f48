/*
 * Turns one table of rows into two things tied together by item id: the template items that become
 * windows, and the control objects that drive them. The CRowTableDlg constructor builds both
 * before any window exists, and OnInitDialog joins them once the windows are up. A new row kind
 * needs a case in both RowItem and RowControl.
 */
#include "gui/dlg_rows.h"

#include <memory>
#include <string>
#include <utility>

#include "gui/dlg_owned_items.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "platform/ui/controls.h"

namespace dlg_rows {

// A title that reports clicks (the data fields).
constexpr int32_t kClickableTitle = 1;
// A radio leader whose captions are the template's.
constexpr int32_t kTemplateCaptions = 1;

// Starts from a visible button; the cases for text, edit and list rows replace the class, the
// others only add style bits.
ui::DialogItemTemplate RowItem(const sDlgRow& r) {
  std::string cls = WC_BUTTON;
  DWORD style = WS_VISIBLE;
  switch (r.kind) {
    case eDlgRowKind::kFrame:
    case eDlgRowKind::kPlainFrame: style |= BS_GROUPBOX | WS_GROUP; break;
    case eDlgRowKind::kLabel: cls = WC_STATIC; style |= WS_GROUP; break;
    case eDlgRowKind::kNumber:
      cls = WC_EDIT;
      style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP;
      break;
    case eDlgRowKind::kChoice: cls = WC_COMBOBOX; style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_GROUP; break;
    case eDlgRowKind::kCheck: style |= BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP; break;
    case eDlgRowKind::kRadioLead: style |= BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP; break;
    // The one kind without WS_GROUP: a group runs from one WS_GROUP item to the next, so later
    // buttons must follow their leader directly. Leader, radio, radio, label gives one group of
    // three.
    case eDlgRowKind::kRadio: style |= BS_AUTORADIOBUTTON; break;
    case eDlgRowKind::kData: cls = WC_STATIC; style |= WS_BORDER | SS_NOTIFY | WS_TABSTOP | WS_GROUP; break;
    case eDlgRowKind::kButton:
    case eDlgRowKind::kFixedButton: style |= BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP; break;
  }
  return {cls, r.text, r.id, style, 0, r.x, r.y, r.cx, r.cy};
}

std::unique_ptr<CScopeCtrl> RowControl(eDlgRowKind kind) {
  switch (kind) {
    case eDlgRowKind::kFrame: return std::make_unique<CScopeGroupTitle>();
    case eDlgRowKind::kLabel: return std::make_unique<CScopeTitle>();
    case eDlgRowKind::kNumber: return std::make_unique<CScopeContinuous>();
    case eDlgRowKind::kChoice: return std::make_unique<CScopeComboBox>();
    case eDlgRowKind::kCheck: return std::make_unique<CScopeCheck>();
    case eDlgRowKind::kRadioLead: return std::make_unique<CScopeRadio>(kTemplateCaptions);
    case eDlgRowKind::kData: return std::make_unique<CScopeTitle>(kClickableTitle);
    case eDlgRowKind::kButton: return std::make_unique<CScopeButton>();
    case eDlgRowKind::kFixedButton:
      return std::make_unique<CScopeButton>(CScopeButton::kCaptionFixed);
    // These kinds answer null; MakeDlgRowControls skips them before asking.
    case eDlgRowKind::kPlainFrame:
    case eDlgRowKind::kRadio: break;
  }
  return nullptr;
}

}  // namespace dlg_rows

void AddDlgRowItems(ui::DialogTemplate& t, const sDlgRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) t.items.push_back(dlg_rows::RowItem(rows[i]));
}

std::vector<sDlgCtrlEntry> MakeDlgRowControls(cDlgOwnedItems& items, const sDlgRow* rows,
                                              size_t count) {
  // The table can be shorter than the rows: a frame, a radio leader, a radio and a button give
  // three entries and the terminator.
  std::vector<sDlgCtrlEntry> table;
  for (size_t i = 0; i < count; ++i) {
    const sDlgRow& r = rows[i];
    // A plain frame has no control; a radio group's leader holds its later buttons.
    if (r.kind == eDlgRowKind::kPlainFrame || r.kind == eDlgRowKind::kRadio) continue;
    // A data field is static text by class but counts as interactive, since it reports clicks.
    const bool interactive = r.kind != eDlgRowKind::kFrame && r.kind != eDlgRowKind::kLabel;
    table.push_back(items.Add(r.id, dlg_rows::RowControl(r.kind), interactive, r.tag));
  }
  table.push_back({});
  return table;
}

CRowTableDlg::CRowTableDlg(int32_t dialogId, const ui::DialogTemplate& tpl, const sDlgRow* rows,
                           size_t count)
    : CScopeDlg(dialogId, HWND()) {
  // The copy keeps the size, caption and other settings of `tpl`; only its items are taken out and
  // put back behind the rows, because item order is also the tab order.
  ui::DialogTemplate full = tpl;
  full.items.clear();
  AddDlgRowItems(full, rows, count);
  full.items.insert(full.items.end(), tpl.items.begin(), tpl.items.end());
  SetTemplate(std::move(full));
  std::vector<sDlgCtrlEntry> table = MakeDlgRowControls(items_, rows, count);
  SetControlTable(table.data());
}

// Members go before the base part, so the owned controls are already deleted when the CScopeDlg
// destructor runs.
CRowTableDlg::~CRowTableDlg() = default;

BOOL CRowTableDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  return TRUE;
}
