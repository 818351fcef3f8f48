// The controls a dialog built from a table of rows makes and owns, found by their item ids. They
// go last made first when the dialog goes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/dlg_interface.h"

class CScopeCtrl;

class cDlgOwnedItems {
 public:
  struct sItem {
    int32_t id;
    int32_t tag;  // the dialog's own mark (a panel, say); 0 when it keeps none
    std::unique_ptr<CScopeCtrl> control;
  };

  cDlgOwnedItems();
  ~cDlgOwnedItems();
  cDlgOwnedItems(const cDlgOwnedItems&) = delete;
  cDlgOwnedItems& operator=(const cDlgOwnedItems&) = delete;

  // Keeps `control` (which may be null) under item `id`; answers its entry for the control table,
  // whose flags say whether the control takes input.
  sDlgCtrlEntry Add(int32_t id, std::unique_ptr<CScopeCtrl> control, bool interactive,
                    int32_t tag = 0);
  // The control of item `id`, or null.
  CScopeCtrl* Find(int32_t id) const;
  const std::vector<sItem>& All() const { return items_; }

 private:
  std::vector<sItem> items_;
};
