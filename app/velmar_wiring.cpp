#include "app/velmar_wiring.h"

#include <memory>

#include "calibration/cal_neighbours.h"
#include "families/velmar/velmar_neighbours.h"
#include "families/velmar/velmar_quillon_board.h"
#include "gui/cancel_dialogs.h"
#include "gui/labels.h"
#include "gui/velmar_cal_msg_dlg.h"
#include "hardware/memctl/quillon_board.h"
#include "platform/ui/beep.h"
#include "platform/ui/message_box.h"
#include "remote/remote_support.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"

namespace {

constexpr int32_t kRisingSlope = 1;

class cAppVelmarNeighbours final : public Velmar::cVelmarNeighbours {
 public:
  // The overload and time-scale beeps: the platform's tone, which never waits.
  void Beep(int32_t hertz, int32_t milliseconds) override {
    if (hertz > 0 && milliseconds > 0)
      ui::Beep(static_cast<DWORD>(hertz), static_cast<DWORD>(milliseconds));
  }
  void ReportAcquisitionEvent(int32_t channel) override { ::ReportAcquisitionEvent(channel); }
  int32_t AskTimeScaleCalibration(const std::string& existing,
                                  const std::string& factory) override {
    // A run for someone not in front of the screen (a remote client's) has nobody to choose: the
    // factors in use stay, as when the dialog is closed without a button.
    if (ui::UnattendedMessageBoxes::Current()) return kTimeScaleSkip;
    CVelmarCalMsg dialog(existing, factory);
    return dialog.Ask(CalNeighbours().CalDialogWindow());
  }
};

// The memory controller's cancelable tests show the instrument's cancel box and stop when the
// user pressed its Cancel.
class cAppQuillonBoard final : public Velmar::cVelmarQuillonBoard {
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
};

}  // namespace

void InstallVelmarContracts() {
  Velmar::InstallVelmarNeighbours(std::make_unique<cAppVelmarNeighbours>());
  InstallQuillonBoardNeighbours(std::make_unique<cAppQuillonBoard>());
}
