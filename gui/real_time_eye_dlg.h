// The "Real Time Eye" dialog (852): the number of unit intervals the real-time eye's mask test
// failed, and the button that positions the display onto the first failure (the failure
// navigation's start), live only while the acquisition rests with failures to show.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CRealTimeEyeDlg : public CScopeDlg {
 public:
  static constexpr int32_t kExplanationId = 26669, kCountId = 26670, kHintId = 26668;
  static constexpr int32_t kPositionId = 48286;  // (23, 86): the failure navigation's start

  CRealTimeEyeDlg();
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  // The run and stop keys and the failure index refresh the button.
  CScopeCtrl* GetControlForRecord(sControl* record) override;

  CScopeTitle& Count() { return count_; }
  CScopeTitle& Hint() { return hint_; }
  CScopeButton& Position() { return position_; }

 private:
  CScopeTitle explanation_, count_, hint_;
  CScopeButton position_;
};

// The "Real Time Eye Setup" dialog (865): which PCI Express bits the real-time eye folds.
class CRealTimeEyeSetupDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 865;
  static constexpr int32_t kTitleId = 26671, kBitsId = 48282;  // (23, 82)

  CRealTimeEyeSetupDlg();
  BOOL OnInitDialog() override;

  CScopeRadio& Bits() { return bits_; }

 private:
  CScopeTitle title_;
  CScopeRadio bits_;
};

// "Number of failed UI: " and the count.
std::string FailedUnitIntervalsText(int32_t count);
