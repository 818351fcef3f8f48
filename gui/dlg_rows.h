// The rows of a service dialog built from a table: each row is one item of the dialog's template
// (its kind chooses the window class and style) and, unless it is a plain frame or a radio button
// after its group's leader, one control the dialog owns under the row's item id.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/dlg_interface.h"
#include "gui/dlg_owned_items.h"
#include "gui/scope_dlg.h"
#include "platform/ui/dialog_template.h"

enum class eDlgRowKind {
  kFrame,       // a group frame with a title control
  kPlainFrame,  // a group frame drawn by the template alone
  kLabel,       // static text
  kNumber,      // a value field
  kChoice,      // a drop-down list
  kCheck,       // a check box
  kRadioLead,   // the first radio button of a group: its control holds the group
  kRadio,       // a later radio button of the group
  kData,        // a framed text field that reports clicks
  kButton,      // a push button
  kFixedButton, // a push button that keeps the row's caption rather than its control's name
};

struct sDlgRow {
  int32_t id;
  eDlgRowKind kind;
  const char* text;
  int16_t x, y, cx, cy;
  int32_t tag = 0;  // the dialog's own mark (a panel, say)
};

// Appends the rows' items to the template, in row order.
void AddDlgRowItems(ui::DialogTemplate& t, const sDlgRow* rows, size_t count);

// Makes the rows' controls into `items` and answers the dialog's control table, terminated by an
// empty entry.
std::vector<sDlgCtrlEntry> MakeDlgRowControls(cDlgOwnedItems& items, const sDlgRow* rows,
                                              size_t count);

template <size_t N>
void AddDlgRowItems(ui::DialogTemplate& t, const sDlgRow (&rows)[N]) {
  AddDlgRowItems(t, rows, N);
}
template <size_t N>
std::vector<sDlgCtrlEntry> MakeDlgRowControls(cDlgOwnedItems& items, const sDlgRow (&rows)[N]) {
  return MakeDlgRowControls(items, rows, N);
}

// A dialog made from a table of rows: the rows' items come first in its template, then the
// template's own (its buttons, say); it owns the rows' controls and binds them when it opens.
class CRowTableDlg : public CScopeDlg {
 public:
  ~CRowTableDlg() override;
  BOOL OnInitDialog() override;
  // The control of item `id`, or null.
  CScopeCtrl* Item(int32_t id) const { return items_.Find(id); }

 protected:
  CRowTableDlg(int32_t dialogId, const ui::DialogTemplate& tpl, const sDlgRow* rows, size_t count);
  template <size_t N>
  CRowTableDlg(int32_t dialogId, const ui::DialogTemplate& tpl, const sDlgRow (&rows)[N])
      : CRowTableDlg(dialogId, tpl, rows, N) {}
  const cDlgOwnedItems& Items() const { return items_; }

 private:
  cDlgOwnedItems items_;
};
