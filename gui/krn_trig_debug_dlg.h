// The "Trigger" service dialog (1600) of the instruments with the secondary trigger chip: every
// item of the trigger register debug screen (group 40): the secondary chip's registers, bit
// fields, configuration, pattern words, counters and delays, and the primary chip's banks. The
// controls are bound to the items, whose notify routines do all chip access; the dialog sets the
// number fields to hexadecimal entry (all but "Reg Num") and presses "Refresh" when it opens.
#pragma once
#include <cstdint>
#include <vector>

#include "gui/dlg_rows.h"

class CKrnTrigDebugDlg : public CRowTableDlg {
 public:
  static constexpr int32_t kDialogId = 1600;
  static constexpr int32_t kRegNumId = 55037;
  static constexpr int32_t kControlListEntries = 13;

  CKrnTrigDebugDlg();
  ~CKrnTrigDebugDlg() override;
  BOOL OnInitDialog() override;
  int32_t EndOk() override;
  int32_t EndCancel() override;
  // With no control: presses "Refresh", which reloads the items from the chips.
  virtual void RefreshFromChips(CScopeCtrl* changed);

  // Layout values shared by every object of the class.
  virtual void ResetLayout();
  virtual void CreateControlList();
  // Hexadecimal entry on every number field but "Reg Num".
  virtual void SetHexEntry();

  const std::vector<CScopeCtrl*>& ControlList() const { return controlList_; }
  static int32_t LayoutX();
  static int32_t LayoutStartY();

 private:
  void FreeControlList();
  std::vector<CScopeCtrl*> controlList_;
};
