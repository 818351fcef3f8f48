// The "Debug Display" service dialog (712): the display strategies' tuning controls of group 40
// (the dim-peaks strategy with its threshold and slope, the digital strategy, the two-colour
// option and the display size). Its controls are bound to the records by item id and change
// them directly; the signal displays pick the values up when they next check their strategies.
#pragma once
#include <cstdint>

#include "gui/dlg_rows.h"

class CDisplayDebugDlg : public CRowTableDlg {
 public:
  static constexpr int32_t kDialogId = 712;

  CDisplayDebugDlg();
};
