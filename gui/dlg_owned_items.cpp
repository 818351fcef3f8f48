/*
 * Keeps a dialog's controls in the order they were added; when an id repeats, lookup answers the
 * first one.
 */
#include "gui/dlg_owned_items.h"

#include <utility>

#include "gui/scope_ctrl.h"

cDlgOwnedItems::cDlgOwnedItems() = default;

// Popping from the back fixes the order, which a vector's own destruction leaves unspecified.
cDlgOwnedItems::~cDlgOwnedItems() {
  while (!items_.empty()) items_.pop_back();
}

sDlgCtrlEntry cDlgOwnedItems::Add(int32_t id, std::unique_ptr<CScopeCtrl> control,
                                  bool interactive, int32_t tag) {
  const sDlgCtrlEntry entry{control.get(), id, interactive ? 1 : 0};
  items_.push_back({id, tag, std::move(control)});
  return entry;
}

CScopeCtrl* cDlgOwnedItems::Find(int32_t id) const {
  for (const sItem& item : items_)
    if (item.id == id) return item.control.get();
  return nullptr;
}
