// The "Automask" dialog (25609): the automask's source and tolerances (in divisions or in the
// source's units), the create action that builds a mask around the waveform on screen, the save
// of that mask and its clearing. Save and Clear wait for a mask.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CAutoMaskDlg : public CScopeDlg {
 public:
  // Items bound by id.
  static constexpr int32_t kSourceId = 48216, kUnitsId = 48217, kCreateId = 48222, kClearId = 48255;
  // Plain items: the second units button, the tolerance fields, the save button and the titles.
  static constexpr int32_t kUnitsTimeId = 25264, kHorizontalId = 56875, kVerticalId = 56876,
                           kSaveId = 56899;
  static constexpr int32_t kSourceTitleId = 25642, kToleranceGroupId = 25643, kUnitsTitleId = 25262,
                           kHorizontalTitleId = 25644, kVerticalTitleId = 25645;

  CAutoMaskDlg();
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // The setup dialog hears of the new mask, then this dialog closes.
  int32_t EndOk() override;
  // Save and Clear live while a mask is loaded.
  void UpdateMaskButtons();

  CScopeButton& Create() { return create_; }
  CScopeButton& Save() { return save_; }
  CScopeButton& ClearMask() { return clear_; }
  CScopeContinuous& Horizontal() { return horizontal_; }
  CScopeContinuous& Vertical() { return vertical_; }

 private:
  CScopeTitle sourceTitle_, unitsTitle_, horizontalTitle_, verticalTitle_;
  CScopeGroupTitle toleranceGroup_;
  CScopeComboBox source_;
  CScopeRadio units_;
  CScopeContinuous horizontal_, vertical_;
  CScopeButton create_, save_, clear_;
};
