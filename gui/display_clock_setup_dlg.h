// The display clock's setup (dialog 867, "Serial Decode Setup"): the source of the displayed
// recovered clock, a list bound to the first source of internal function 1, control (26, 1).
#pragma once
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kDisplayClockSetupDialogId = 867;

class CDisplayClockSetupDlg : public CScopeDlg {
 public:
  static constexpr int32_t kCaptionId = 26612;
  static constexpr int32_t kSourceId = 49401;  // (26, 1)

  explicit CDisplayClockSetupDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;

  CScopeComboBox& Source() { return source_; }

 private:
  CScopeTitle caption_;
  CScopeComboBox source_;
};
