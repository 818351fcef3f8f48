#include "families/velmar/velmar_quillon_board.h"

#include "acquisition/acq_if.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "calibration/self_cal.h"
#include "core/user_messages.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/ui/winuser.h"

namespace Velmar {

namespace {
// A chip's acquisition control: 1 starts its acquisition.
constexpr uint8_t kChipStart = 1;
// The critical-error box of a power-on finding: one OK button.
constexpr uint32_t kFindingStyle = MB_OK;
}  // namespace

cHSAcqStatus* cVelmarQuillonBoard::Status() const {
  return status_ ? status_ : dynamic_cast<cHSAcqStatus*>(g_pAcqStatus);
}

uint32_t cVelmarQuillonBoard::ReadStatus() {
  cHSAcqStatus* s = Status();
  return s ? s->ReadStatus() : 0;
}

// A run of the memory controllers is done when the board holds a complete record and runs no
// more. The acquisition loop's stop request does not enter: a calibration or raw record that runs
// while the loop is asked to stop (the instrument pausing it for a change of settings) still
// completes.
bool cVelmarQuillonBoard::IsDone(uint32_t status) {
  return Status() != nullptr &&
         (status & (cHSAcqStatus::kRunning | cHSAcqStatus::kComplete)) == cHSAcqStatus::kComplete;
}

// Armed, every installed chip started, and (with the automatic trigger) forced once the board
// runs.
void cVelmarQuillonBoard::StartAcquisition(int32_t autoTrigger, int32_t /*triggered*/) {
  cHSAcqStatus* s = Status();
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

// The converter acquires and dumps the record's samples from the trigger on, at the decimation
// the timebase gave it, as the converters' own raw records do.
bool cVelmarQuillonBoard::PrepareConverterRecord(int32_t source, uint32_t samples) {
  cOstrelChip* adc = g_pOstrelMgr ? g_pOstrelMgr->GetChip(source) : nullptr;
  if (!adc) return true;
  if (!cOstrelQuillonAcquire::WindowHolds(samples)) return false;
  cOstrelQuillonAcquire::ProgramRecordWindow(*adc, static_cast<int32_t>(samples), 0, 0);
  return true;
}

uint32_t cVelmarQuillonBoard::ConverterRecordStart(int32_t source, const cQuillonChip& chip,
                                                   int32_t port, uint32_t points, uint32_t start) {
  if (!g_pOstrelMgr || !g_pOstrelMgr->GetChip(source)) return start;
  const int64_t landed = cOstrelQuillonAcquire::RecordStart(chip, port, points);
  return landed < 0 ? start : static_cast<uint32_t>(landed);
}

void cVelmarQuillonBoard::SetRawRun(bool on) {
  if (cHSAcqStatus* s = Status()) s->SetControlBit20(on ? 1 : 0);
}

void cVelmarQuillonBoard::AbortAcquisition() {
  if (cHSAcqStatus* s = Status()) s->Abort();
}

void cVelmarQuillonBoard::Arm(int32_t wait) {
  if (cHSAcqStatus* s = Status()) s->Arm(wait);
}

void cVelmarQuillonBoard::PulseReset() {
  if (cHSAcqStatus* s = Status()) s->PulseControlBit1();
}

// The reset of the acquisition logic forces a trigger for a moment.
void cVelmarQuillonBoard::SetForceTrigger() {
  if (cHSAcqStatus* s = Status()) {
    s->ForceTrigger();
    s->ClearForceTrigger();
  }
}

void cVelmarQuillonBoard::SetAbortControl() {
  if (cHSAcqStatus* s = Status()) s->Abort();
}

void cVelmarQuillonBoard::SetCalRouting(int32_t mode) {
  if (g_pAcqIF) g_pAcqIF->SetCalSignalMode(mode);
}

void cVelmarQuillonBoard::ShowCriticalError(const char* text) {
  ShowFatalError(text ? text : "", kFindingStyle);
}

std::unique_ptr<cQuillonBoardNeighbours> MakeVelmarQuillonBoard() {
  return std::make_unique<cVelmarQuillonBoard>();
}

int32_t cVelmarQuillonBoard::RunInterpolatorCal(char* text) {
  if (!g_pSelfCal) return cQuillonBoardNeighbours::RunInterpolatorCal(text);
  return g_pSelfCal->RunReport(text);
}

}  // namespace Velmar
