// The "Time Scale Calibration" dialog (1506) that the Velmar time-scale step opens: calibrate
// against a 10 MHz reference, keep the calibration factors in use, or load the factory's. Each
// choice shows the time-scale error it leaves; the caller computes the two that depend on dates.
// The pressed button ends the dialog with 1 (Calibrate), 2 (Skip) or 3 (Default); closing it
// otherwise counts as Skip.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_dlg.h"

constexpr int32_t kVelmarCalMsgDialogId = 1506;

class CVelmarCalMsg : public CScopeDlg {
 public:
  static constexpr int32_t kCalibrateText = 12334, kExistingText = 12335, kDefaultText = 12336;
  static constexpr int32_t kExistingError = 12337, kDefaultError = 12338;
  static constexpr int32_t kCalibrateId = 56984, kSkipId = 56985, kDefaultId = 56986;
  enum : int32_t { kCalibrate = 1, kSkip = 2, kDefault = 3 };

  // `existing`: the error with the factors in use; `factory`: with the factory's.
  CVelmarCalMsg(std::string existing, std::string factory, HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // The dialog run modally: its choice, Skip when it was closed without one.
  int32_t Ask(HWND parent);

 private:
  std::string existing_, factory_;
};
