#include "app/probe_wiring.h"

#include <memory>

#include "gui/cancel_dialogs.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/probe_cal_dlg.h"
#include "gui/scope_view.h"
#include "probes/probe_cal.h"
#include "probes/probe_controls.h"
#include "remote/device_clear.h"

namespace {

constexpr int32_t kProbeCancelBoxPlace = -1;

class cAppProbeCalNeighbours : public cProbeCalNeighbours {
 public:
  void HideCancelBox() override { HideCancelDlg(nullptr); }
  void ShowCancelBox() override { ShowCancelDlg(kProbeCancelBoxPlace, kProbeCancelBoxPlace); }
  bool IsCancelRequested() override { return ::IsCancelRequested() != 0; }
  // The open calibration sheet owns the messages.
  int32_t MessageOwner() override {
    return g_pDlgMgr && g_pDlgMgr->IsDialogOpen(kProbeCalDialogId) ? kProbeCalDialogId : 0;
  }
  // The board's keys rest during a run; afterwards they come back as the frame has them (only a
  // maximised frame owns them).
  void FrontPanel(bool on) override {
    if (!g_pScopeView) return;
    if (!on)
      g_pScopeView->FrontPanelDisable();
    else if (!g_pMainFrame || g_pMainFrame->IsMaximized())
      g_pScopeView->FrontPanelEnable();
  }
  // A device clear during a probe calibration does nothing: the run ends by its own prompts.
  void RegisterDeviceClear() override {
    if (!clearHandle_) clearHandle_ = RegisterDeviceClearCallback([](void*) {}, nullptr);
  }
  void UnregisterDeviceClear() override {
    if (clearHandle_) UnregisterDeviceClearCallback(clearHandle_);
    clearHandle_ = nullptr;
  }

 private:
  void* clearHandle_ = nullptr;
};

}  // namespace

void InstallProbeContracts() {
  InstallProbeCalNeighbours(std::make_unique<cAppProbeCalNeighbours>());
  InstallProbeDlgIF(std::make_unique<cProbeDlgV01IF>());
}
