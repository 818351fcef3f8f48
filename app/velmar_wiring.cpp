#include "app/velmar_wiring.h"

#include <memory>

#include "calibration/cal_neighbours.h"
#include "families/velmar/velmar_neighbours.h"
#include "families/velmar/velmar_quillon_board.h"
#include "gui/cancel_dialogs.h"
#include "gui/velmar_cal_msg_dlg.h"
#include "hardware/memctl/quillon_board.h"
#include "platform/ui/message_box.h"
#include "remote/remote_support.h"

namespace {

// The instrument has no beeper of its own here: the beep is not sounded.
class cAppVelmarNeighbours final : public Velmar::cVelmarNeighbours {
 public:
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
};

}  // namespace

void InstallVelmarContracts() {
  Velmar::InstallVelmarNeighbours(std::make_unique<cAppVelmarNeighbours>());
  InstallQuillonBoardNeighbours(std::make_unique<cAppQuillonBoard>());
}
