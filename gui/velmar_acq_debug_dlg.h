// The "Velmar" service dialog (1501): every control edits or presses one of the board's
// acquisition debug controls of the service group (items 55000 + n show control (40, n)), whose
// change routines drive the hardware (families/velmar/velmar_acq_debug.h). Opening it chooses the
// current channel again, which fills every field; the number fields take hexadecimal entry.
#pragma once
#include <cstdint>

#include "gui/dlg_owned_items.h"
#include "gui/scope_dlg.h"

class CScopeCtrl;

class CVelmarAcqDebugDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 1501;
  static constexpr int32_t kOperationId = 55070, kChannelId = 55071, kHexId = 55073;
  static constexpr int32_t kJitterFreeId = 40619;
  // The read-back fields that take colour index 0: TempSense and ADC values, interpolator and
  // oscillator counts.
  static constexpr int32_t kReadBackIds[] = {55136, 55142, 55124, 55125};
  static constexpr int32_t kReadBackColour = 0;

  CVelmarAcqDebugDlg();
  ~CVelmarAcqDebugDlg() override;
  BOOL OnInitDialog() override;
  // Hexadecimal (1) or decimal (0) entry on every number field.
  void SetNumberEntryMode(int32_t mode);

  CScopeCtrl* Item(int32_t id) const { return items_.Find(id); }
  const cDlgOwnedItems& Items() const { return items_; }

 private:
  cDlgOwnedItems items_;
};
