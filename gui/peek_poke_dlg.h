// The "Peek/Poke Debug" service dialog (208): a "Host" panel and a "Mem Map HW" panel, each with
// its operation, address and data field, over group 40's peek/poke controls; the memory space
// chooses which panel shows (both sit at the same place), and Execute runs the request. A click
// on a data field edits it on the hexadecimal keypad.
#pragma once
#include <cstdint>

#include "gui/dlg_rows.h"

class CPeekPokeDebugDlg : public CRowTableDlg {
 public:
  static constexpr int32_t kDialogId = 208;
  static constexpr int32_t kHostPanelId = 55001;
  static constexpr int32_t kHardwarePanelId = 25208;

  CPeekPokeDebugDlg();
  BOOL OnInitDialog() override;
  void OnControlRecordChanged(sControl* record) override;
  void OnControlClicked(CScopeCtrl* control) override;
  // Whether the hardware panel is the one shown.
  bool ShowsHardware() const { return hardwareShown_; }

 private:
  void ShowPanel();

  bool hardwareShown_ = false;
};
