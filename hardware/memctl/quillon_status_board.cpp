#include "hardware/memctl/quillon_status_board.h"

#include "acquisition/acq_if.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "core/user_messages.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/ui/winuser.h"

namespace {
// A chip's acquisition control: 1 starts its acquisition.
constexpr uint8_t kChipStart = 1;
// The critical-error box of a power-on finding: one OK button.
constexpr uint32_t kFindingStyle = MB_OK;
}  // namespace

uint32_t cQuillonStatusBoard::ReadStatus() {
  cAcqStatus* s = Status();
  return s ? s->ReadStatus() : 0;
}

// A run of the memory controllers is done when the board holds a complete record and runs no
// more. The acquisition loop's stop request does not enter: a calibration or raw record that runs
// while the loop is asked to stop (the instrument pausing it for a change of settings) still
// completes.
bool cQuillonStatusBoard::IsDone(uint32_t status) {
  return Status() != nullptr && (status & (kRunning | kComplete)) == kComplete;
}

bool cQuillonStatusBoard::InterpolatorBusy() {
  cAcqStatus* s = Status();
  return s != nullptr && s->IsBusy();
}

// Armed, every installed chip started, and (with the automatic trigger) forced once the board
// runs.
void cQuillonStatusBoard::StartAcquisition(int32_t autoTrigger, int32_t /*triggered*/) {
  cAcqStatus* s = Status();
  if (!s) return;
  s->ClearForceTrigger();
  s->Arm(1);
  if (g_pQuillonMgr)
    for (int32_t slot = 0; slot < kQuillonSlotCount; ++slot)
      if (g_pQuillonMgr->Installed().Test(slot))
        if (cQuillonChip* chip = g_pQuillonMgr->Live(slot)) chip->acqCtl.control->Write(kChipStart);
  for (int32_t polls = 0; polls < kAcqPollLimit && s->IsRunning(); ++polls) {
  }
  if (autoTrigger) s->ForceTrigger();
}

void cQuillonStatusBoard::SetRawRun(bool on) {
  if (cAcqStatus* s = Status()) s->SetControlBit20(on ? 1 : 0);
}

void cQuillonStatusBoard::AbortAcquisition() {
  if (cAcqStatus* s = Status()) s->Abort();
}

void cQuillonStatusBoard::Arm(int32_t wait) {
  if (cAcqStatus* s = Status()) s->Arm(wait);
}

void cQuillonStatusBoard::PulseReset() {
  if (cAcqStatus* s = Status()) s->PulseControlBit1();
}

// The reset of the acquisition logic forces a trigger for a moment.
void cQuillonStatusBoard::SetForceTrigger() {
  if (cAcqStatus* s = Status()) {
    s->ForceTrigger();
    s->ClearForceTrigger();
  }
}

void cQuillonStatusBoard::SetAbortControl() {
  if (cAcqStatus* s = Status()) s->Abort();
}

void cQuillonStatusBoard::SetCalRouting(int32_t mode) {
  if (g_pAcqIF) g_pAcqIF->SetCalSignalMode(mode);
}

void cQuillonStatusBoard::ShowCriticalError(const char* text) {
  ShowFatalError(text ? text : "", kFindingStyle);
}
