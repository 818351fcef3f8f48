// What the memory-controller code asks of the instrument above any board family's view of the
// board: the instrument's cancel box for its cancelable tests, its message box for an operator's
// message, the trigger the acquisition stress loop sets as a user would, and the interpolator
// calibration, which is the family's self calibration's report. Each family's board
// gets them by being wrapped here.
#pragma once
#include <cstdint>

#include "calibration/self_cal.h"
#include "gui/cancel_dialogs.h"
#include "gui/labels.h"
#include "platform/ui/message_box.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"

template <class Board>
class cAppQuillonBoard final : public Board {
 public:
  void ShowCancelBox(bool show) override {
    if (show) {
      ShowCancelDlg(-1, -1);
    } else {
      HideCancelDlg(HWND());
    }
  }
  bool CancelRequested() override { return IsCancelRequested() != 0; }
  void ShowMessage(const char* text) override { LabelMessageBox(text, "Quillon Debug", MB_OK); }
  // The sweep and sensitivity stay as they are.
  void SetEdgeTrigger(int32_t channel, double volts) override {
    ::SetEdgeTrigger(channel, kRisingSlope, static_cast<float>(volts),
                     GetControlInt(kGroupTrigger, kTrigSweep),
                     GetControlInt(kGroupTrigger, kTrigSensitivity));
  }
  void SetTriggerLevel(int32_t channel, double volts) override {
    SetTriggerLevelControl(channel, static_cast<float>(volts), 1);
  }
  // Without a self calibration the memory-controller code's own answer stands.
  int32_t RunInterpolatorCal(char* text) override {
    if (!g_pSelfCal) return Board::RunInterpolatorCal(text);
    return g_pSelfCal->RunReport(text);
  }

 private:
  static constexpr int32_t kRisingSlope = 1;
};
