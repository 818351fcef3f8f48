// The "Velmar" service dialog (1501): every control edits or presses one of the board's
// acquisition debug controls of the service group (items 55000 + n show control (40, n)), whose
// change routines drive the hardware (families/velmar/velmar_acq_debug.h). Opening it chooses the
// current channel again, which fills every field; the number fields take hexadecimal entry. The
// layout is measured from the top row (the operation and channel choices); hiding everything
// leaves that row's operation choice and "&Hex" in a dialog of the top row's height.
#pragma once
#include <cstdint>

#include "gui/dlg_owned_items.h"
#include "gui/scope_dlg.h"

class CScopeCtrl;

class CVelmarAcqDebugDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 1501;
  static constexpr int32_t kOperationId = 55070, kChannelId = 55071, kHexId = 55073;
  static constexpr int32_t kChannelTitleId = 12171;
  // Below the top row's first choice before the next row.
  static constexpr int32_t kTopRowMargin = 3;
  static constexpr int32_t kJitterFreeId = 40619;
  // The read-back fields that take colour index 0: TempSense and ADC values, interpolator and
  // oscillator counts.
  static constexpr int32_t kReadBackIds[] = {55136, 55142, 55124, 55125};
  static constexpr int32_t kReadBackColour = 0;
  // The two read-back fields that show measured values (TempSense and ADC): decimal always.
  static constexpr int32_t kMeasuredIds[] = {55136, 55142};

  CVelmarAcqDebugDlg();
  ~CVelmarAcqDebugDlg() override;
  BOOL OnInitDialog() override;
  // Hexadecimal (1) or decimal (0) entry on the number fields (the measured values keep
  // decimal).
  void SetNumberEntryMode(int32_t mode);
  // Measures the top row (the bottom of the operation choice + kTopRowMargin is its height, the
  // distance from that choice to the "Channel" caption the column step) and sizes the dialog to
  // hold every row.
  void MeasureLayout();
  // Hides every control but the operation choice and "&Hex"; the dialog takes the top row's
  // height.
  void HideAllControls();
  // Client pixels (0 before the layout is measured).
  int32_t TopRowHeight() const { return topRowHeight_; }
  int32_t ColumnStep() const { return columnStep_; }

  CScopeCtrl* Item(int32_t id) const { return items_.Find(id); }
  const cDlgOwnedItems& Items() const { return items_; }

 private:
  // The client rectangle of item `id`; false without its window.
  bool ItemRect(int32_t id, RECT* rect) const;
  // Sets the client area's height (the width kept).
  void SetClientHeight(int32_t height);

  cDlgOwnedItems items_;
  int32_t topRowHeight_ = 0, columnStep_ = 0;
};
