#include "app/probe_wiring.h"

#include <memory>

#include "acquisition/acq_status.h"
#include "app/calibration_wiring.h"
#include "display/text_win.h"
#include "gui/cancel_dialogs.h"
#include "gui/control_support.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/probe_cal_dlg.h"
#include "gui/scope_view.h"
#include "probes/probe_cal.h"
#include "probes/probe_controls.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/control_db.h"
#include "settings/settings_bracket.h"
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
  void SetSampleRateCalMode(int32_t on) override { SetSampleRateCalibrationState(on); }
  void RefreshTextPanels() override { RefreshAllTextWins(); }
  // The bottom bar shows its active tab's panel again after the run's recall.
  void ReselectBottomBarTab() override {
    auto* bar = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                          : nullptr;
    if (bar) bar->SelectTabByKey(bar->GetActiveTab());
  }
  // Only the calibration's own control bit is the run's to clear.
  void ClearAcqStatusBit(uint32_t bit) override {
    if (g_pAcqStatus && (bit & cHSAcqStatus::kControlBit20) != 0) g_pAcqStatus->SetControlBit20(0);
  }

 private:
  void* clearHandle_ = nullptr;
};

// A user-probe toggle applies the input's probe control as the user's own change would, and a
// probe event shows the wait cursor while it identifies the probes.
class cAppProbeManagerNeighbours final : public cProbeManagerNeighbours {
 public:
  void ProbeControlFromUi(int32_t n) override {
    if (n < 0 || n >= kProbeInputs) return;
    if (sControl* control = FindControl(kGroupFirstProbe + n, kPcReinit)) UiSetControl(control);
  }
  void BeginWait() override {
    if (!wait_) wait_ = std::make_unique<cWaitCursor>();
  }
  void EndWait() override { wait_.reset(); }

 private:
  std::unique_ptr<cWaitCursor> wait_;
};

}  // namespace

void InstallProbeContracts() {
  InstallProbeCalNeighbours(std::make_unique<cAppProbeCalNeighbours>());
  InstallProbeDlgIF(std::make_unique<cProbeDlgV01IF>());
  InstallProbeManagerNeighbours(std::make_unique<cAppProbeManagerNeighbours>());
}
