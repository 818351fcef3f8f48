// The Tolvi converters' debug dialog ("Ostrel", 1506), the board's converter debug dialog of the
// Debug dialog: items 55117-55140 show group 40's controls 117-140 of a Tolvi instrument (the
// chip, the register group, the self test, the decimation, the raw, stream and dump records and
// their file, the clocks' reset and the chip's test).
#pragma once
#include <cstdint>

#include "gui/dlg_rows.h"

class CTolviOstrelDebugDlg : public CRowTableDlg {
 public:
  static constexpr int32_t kDialogId = 1506;
  static constexpr int32_t kSelectId = 55117, kNdecId = 55128, kDelayId = 55129;
  static constexpr int32_t kFileNameId = 55121, kAcqFileNameId = 55135;
  static constexpr int32_t kDoBistId = 55125, kDoAcqId = 55136;
  static constexpr int32_t kItemBase = 55000;

  CTolviOstrelDebugDlg();
  // A file-name field opens the text keypad; its entry goes to the field's setting.
  void OnControlClicked(CScopeCtrl* control) override;
};
