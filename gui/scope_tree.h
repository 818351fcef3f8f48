// The dialogs' tree view (the self-test tree of groups and tests): its dialog fills it item by
// item and reads the selected item's text; it binds no setting. A notification its dialog listed
// (CDlgInterface::AddNotification) is recorded here before the dialog's OnControlChanged runs
// with the tree.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_hooked_ctrl.h"
#include "platform/ui/controls.h"

class CScopeTree : public CScopeHookedCtrl {
 public:
  // Text colour 0, background and brush 19, highlighting on.
  static constexpr int32_t kTextColour = 0, kBackColour = 19;
  CScopeTree();

  // The text as the last item at the root when there is no parent or `underParent` is 0, else as
  // the parent's last child. Null when the tree has no window or refuses.
  HTREEITEM InsertItem(const std::string& text, HTREEITEM parent, int32_t underParent);
  // The selected item's text; empty without a selection.
  std::string GetSelectedText() const;

  int32_t LastNotification() const { return lastNotification_; }
  void SetLastNotification(int32_t code) { lastNotification_ = code; }

 private:
  int32_t lastNotification_ = 0;
};
