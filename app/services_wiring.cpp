#include "app/services_wiring.h"

#include <memory>

#include "acquisition/acq_status.h"
#include "gui/screen_capture.h"
#include "services/email_service.h"
#include "services/gif_writer.h"

namespace {

class cAppEmailNeighbours final : public cEmailNeighbours {
 public:
  // The screen as the user sees it, waveforms included, the whole main window.
  bool SaveScreenImage(const std::string& path) override {
    sCaptureContext context;
    if (!CaptureScreenWithWaveforms(context, 0, 0)) return false;
    return WriteGifFile(path, context.width, context.height, context.pixels);
  }
  // The acquisition status's stop request: the acquisition ends at its next check (the call may
  // come from the acquisition thread's end-of-cycle step, which must not wait for itself).
  void StopAcquisition() override {
    if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
  }
};

}  // namespace

void InstallServicesContracts() {
  InstallEmailNeighbours(std::make_unique<cAppEmailNeighbours>());
}
