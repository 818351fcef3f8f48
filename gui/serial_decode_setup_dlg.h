// "Serial Decode Setup" (dialog 866): the number format of the protocol decode words, a radio
// group bound to the word-format control (35, 142): "Hexadeicmal" 0, "Decimal" 3, "Binary" 4.
#pragma once
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kSerialDecodeSetupDialogId = 866;

class CSerialDecodeSetupDlg : public CScopeDlg {
 public:
  static constexpr int32_t kFormatGroupId = 26748;
  static constexpr int32_t kFormatRadioId = 53142;  // (35, 142)
  static constexpr int32_t kDecimalId = 26680;
  static constexpr int32_t kBinaryId = 26681;

  explicit CSerialDecodeSetupDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;

  CScopeRadio& FormatRadio() { return format_; }

 private:
  CScopeGroupTitle group_;
  CScopeRadio format_;
};
