/*
 * Links the calibration engine to the user interface and to remote control. During a run the
 * engine calls cAppCalNeighbours, which shows cells and progress in the Calibration dialog, keeps
 * the screen alive and turns a press in the cancel box or a remote device clear into a cancelled
 * progress clock. The clock is shared through CalProgressClock(), so both ways of cancelling meet
 * in CalProgress. RunRemoteCalibration starts a run by pressing the same control as the user and
 * translates its outcome into a remote result code.
 */
#include "app/calibration_wiring.h"
#include "app/selftest_wiring.h"

#include <memory>
#include <string>

#include "calibration/cal_commands.h"
#include "calibration/cal_log_file.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_progress.h"
#include "calibration/cal_prompts.h"
#include "calibration/cal_step.h"
#include "acquisition/hs/hs_smpl_rate.h"
#include "acquisition/hs/hs_window_template.h"
#include "gui/cal_debug_dlg.h"
#include "gui/cal_dlg.h"
#include "gui/scope_view.h"
#include "probes/probe_chip.h"
#include "probes/probe_globals.h"
#include "settings/control_db.h"
#include "gui/cancel_dialogs.h"
#include "gui/dlg_mgr.h"
#include "gui/screen_pump.h"
#include "platform/os/clock.h"
#include "platform/ui/beep.h"
#include "platform/ui/paint.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "remote/device_clear.h"
#include "remote/remote_support.h"
#include "settings/cal_controls.h"
#include "settings/control_kinds.h"
#include "settings/cal_group.h"

namespace {

constexpr int32_t kRemoteCalPassed = 0, kRemoteCalFailed = 1, kRemoteCalRefused = 2,
                  kRemoteCalCancelled = 3;
constexpr DWORD kEndBeepHz = 500, kEndBeepMs = 500;
constexpr uint32_t kMsPerSecond = 1000;
constexpr int32_t kGroupRunControls = 43, kClearDisplayControl = 4;
constexpr int32_t kAllControlGroups = 44;
constexpr int32_t kDefaultPlace = -1;
constexpr const char* kCancelQuestion = "Are you sure you want to Cancel Calibration?";
constexpr const char* kCancelTitle = "Cancel Calibration";

// The open "Calibration" dialog, or null.
CCalDlg* OpenCalDialog() {
  return g_pDlgMgr ? dynamic_cast<CCalDlg*>(g_pDlgMgr->GetOpenDialog(kCalDialogId)) : nullptr;
}

// The calibration dialog, the cancel box, the progress clock's cancel flag and a remote device
// clear.
class cAppCalNeighbours : public cCalNeighbours {
 public:
  HWND CalDialogWindow() override {
    CCalDlg* dlg = OpenCalDialog();
    return dlg ? dlg->Hwnd() : HWND();
  }
  void ShowCell(eCalCell cell, int32_t channel, eCalCellState state) override {
    if (CCalDlg* dlg = OpenCalDialog()) dlg->ShowCell(cell, channel, state);
  }
  void SetProgressPercent(int32_t percent) override {
    if (CCalDlg* dlg = OpenCalDialog()) dlg->ShowProgress(true, percent);
    // Pumped even when no dialog is open, so the rest of the screen is still served.
    PumpScreenMessages();
  }
  void RefreshCalDialogStatus() override {
    if (CCalDlg* dlg = OpenCalDialog()) {
      dlg->ShowProgress(false, 0);
      dlg->RefreshStatus();
    }
  }
  void RepaintCalDialogs() override {
    if (CCalDlg* dlg = OpenCalDialog()) ui::UpdateWindow(dlg->Hwnd());
  }
  // The engine's regular progress call. With n = 0 it first handles a waiting cancel request;
  // then, for any n, it steps the clock and returns the clock's result, which is how a cancel
  // reaches the engine.
  int32_t CalProgress(int32_t n) override {
    cCalProgressClock& clock = CalProgressClock();
    // A clock already cancelled, by a device clear for example, skips the question.
    if (n == 0 && !clock.Cancelled() && IsCancelRequested()) {
      // The cancel box is taken down while the question is open and put back after either answer.
      HideCancelDlg(nullptr);
      if (ui::MessageBox(CalDialogWindow(), kCancelQuestion, kCancelTitle, MB_YESNO) == IDYES)
        clock.Cancel();
      else
        ClearCancelRequest();
      ShowCancelDlg(kDefaultPlace, kDefaultPlace);
    }
    int32_t percent = 0;
    cCalProgressClock::eBar bar = cCalProgressClock::eBar::kNone;
    const int32_t result =
        clock.Step(n, static_cast<int64_t>(plat::GetTickCount() / kMsPerSecond), &percent, &bar);
    // With kNone the step leaves the bar as it is, and neither the dialog nor the message pump is
    // touched.
    if (bar != cCalProgressClock::eBar::kNone) {
      if (CCalDlg* dlg = OpenCalDialog())
        dlg->ShowProgress(bar != cCalProgressClock::eBar::kHide, percent);
      // Every move of the bar lets the screen live: the run holds the GUI thread for minutes.
      PumpScreenMessages();
    }
    return result;
  }
  void ResetProgressExclusion() override { CalProgressClock().ResetExclusion(); }
  void AddProgressExclusion(int32_t seconds) override {
    CalProgressClock().AddExclusion(seconds);
  }
  void SaveTextLog(const char* name) override { SaveCalTextLog(name); }
  void HideCancelBox() override { HideCancelDlg(nullptr); }
  void ShowCancelBox() override { ShowCancelDlg(kDefaultPlace, kDefaultPlace); }
  void Beep() override { ui::Beep(kEndBeepHz, kEndBeepMs); }
  // The end of a run: the display starts afresh from the restored settings.
  void ClearDisplayAndUpdate() override {
    // The display is cleared before the controls are updated.
    PressControlById(kGroupRunControls, kClearDisplayControl);
    UpdateControls(0, kAllControlGroups);
  }
  // Opened at its default place, or brought to the front when open.
  void ActivateCalDialog() override {
    ViewNeighbours().OpenDialog(kCalDialogId, cDlgMgr::kModeless);
  }
  bool DebugDialogShown() override {
    return g_pDlgMgr && g_pDlgMgr->IsDialogOpen(kCalDebugDialogId);
  }
  void ShowDebugIteration(int32_t i) override {
    if (auto* dlg = g_pDlgMgr ? dynamic_cast<CCalDebugDlg*>(g_pDlgMgr->GetOpenDialog(kCalDebugDialogId)) : nullptr)
      dlg->ShowCurrentRun(i);
  }
  void SetSampleRateCalState(int32_t on) override { SetSampleRateCalibrationState(on); }
  void EnableProbeEvents() override {
    if (g_pProbeInterface) g_pProbeInterface->EnableProbeEvents();
  }
  void RegisterCancel() override {
    // A second call while registered does nothing, so there is at most one callback to release.
    // The callback cancels the clock directly, without the question the cancel box leads to.
    // PrepareForClose runs the device-clear callbacks too, so closing the program also ends a run.
    if (!clearHandle_)
      clearHandle_ = RegisterDeviceClearCallback(
          [](void*) { CalProgressClock().Cancel(); }, nullptr);
  }
  void UnregisterCancel() override {
    if (clearHandle_) UnregisterDeviceClearCallback(clearHandle_);
    // Resetting the handle lets the next run register again and makes a repeated call harmless.
    clearHandle_ = nullptr;
  }

 private:
  void* clearHandle_ = nullptr;
};

// The calibration controls, whose "details" refresh the open Calibration dialog.
class cAppCalControlsOwner final : public cCalControlsOwner {
 public:
  void DetailsChanged() override {
    if (CCalDlg* dlg = OpenCalDialog()) dlg->ShowDetails();
  }
};

}  // namespace

// Sets the full-rate override on the sample rate object of the window template's kind 0. Nothing
// happens while the template or that object does not exist.
void SetSampleRateCalibrationState(int32_t on) {
  cHSAcqSmplRate* rate = g_pHSWindowTemplate ? g_pHSWindowTemplate->st.kind[0].rate : nullptr;
  if (rate) rate->SetFullRateOverride(on);
}

void InstallCalibrationContracts() {
  InstallCalNeighbours(std::make_unique<cAppCalNeighbours>());
  InstallCalGroupNeighbours(std::make_unique<cAppCalControlsOwner>());
}

// Returns false when the press started no run; result and message are then left unchanged. The
// outcome is read straight after the press, so this relies on the run being finished when
// PressControlById returns.
bool RunRemoteCalibration(int32_t* result, std::string* message) {
  const int32_t before = CalibrationRunCount();
  // Memory protection is switched off before the button is pressed; a run that still ends as
  // protected is reported as refused, 2.
  SetControlValueById(kGroupCalibration, kCalMemProtect, 0);
  PressControlById(kGroupCalibration, kCalCalibrate);
  // The run counter tells a new run from an old one: without this test, a press that had no effect
  // would report the result of the previous calibration.
  if (CalibrationRunCount() == before) return false;
  switch (LastCalibrationResult()) {
    case kCalPassed: *result = kRemoteCalPassed; break;
    case kCalProtected: *result = kRemoteCalRefused; break;
    case kCalAborted: *result = kRemoteCalCancelled; break;
    // Any outcome other than passed, protected or aborted counts as a failure, 1.
    default: *result = kRemoteCalFailed; break;
  }
  *message = LastCalibrationMessage();
  return true;
}

void RegisterCalibrationPrompts() { RegisterCalPrompts(); }
