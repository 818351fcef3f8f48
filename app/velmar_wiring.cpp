#include "app/velmar_wiring.h"

#include <memory>

#include "app/quillon_board_wiring.h"
#include "calibration/cal_neighbours.h"
#include "families/velmar/velmar_neighbours.h"
#include "families/velmar/velmar_quillon_board.h"
#include "gui/velmar_cal_msg_dlg.h"
#include "hardware/memctl/quillon_board.h"
#include "platform/ui/beep.h"
#include "platform/ui/message_box.h"
#include "remote/remote_support.h"

namespace {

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

}  // namespace

void InstallVelmarContracts() {
  Velmar::InstallVelmarNeighbours(std::make_unique<cAppVelmarNeighbours>());
  InstallQuillonBoardNeighbours(
      std::make_unique<cAppQuillonBoard<Velmar::cVelmarQuillonBoard>>());
}
