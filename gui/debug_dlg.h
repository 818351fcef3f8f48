// The service engineer's "Debug" dialog (169): one button per debug dialog, each opening its
// dialog; "Trigger", "Acquisition" and "Sarrow" open the board family's own trigger, acquisition
// and converter debug dialogs. A button whose dialog this instrument does not have (the family
// gives none, or it is not registered) stays greyed.
#pragma once
#include <array>
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kDebugDialogId = 169;

class CDebugDlg : public CScopeDlg {
 public:
  static constexpr int32_t kGeneralId = 56663, kAnalyzerId = 56662, kTriggerId = 56664;
  static constexpr int32_t kAcquisitionId = 56665, kCalibrationId = 56661, kQuillonId = 56794;
  static constexpr int32_t kDisplayId = 56795, kSarrowId = 56796, kPeekPokeId = 56933;
  static constexpr int32_t kButtons = 9;

  explicit CDebugDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;

  // Whether the button with item id `id` opens a dialog (false while the dialog is closed).
  bool ButtonEnabled(int32_t id) const;

 private:
  std::array<CScopeButton, kButtons> buttons_;
};
