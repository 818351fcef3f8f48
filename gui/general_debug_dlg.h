// The "General" service dialog (734): the "Trace Controls" switch and the test function with its
// "Execute Test" button, bound to group 40's controls 27, 29 and 30 by item id.
#pragma once
#include <cstdint>

#include "gui/dlg_rows.h"

class CGeneralDebugDlg : public CRowTableDlg {
 public:
  static constexpr int32_t kDialogId = 734;
  static constexpr int32_t kTraceControlsId = 55027, kTestFunctionId = 55029;
  static constexpr int32_t kExecuteTestId = 55030;

  CGeneralDebugDlg();
};
