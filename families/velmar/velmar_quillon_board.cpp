#include "families/velmar/velmar_quillon_board.h"

#include "acquisition/acq_if.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "core/user_messages.h"
#include "platform/ui/winuser.h"

namespace Velmar {

namespace {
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

bool cVelmarQuillonBoard::IsDone(uint32_t status) {
  cHSAcqStatus* s = Status();
  return s && s->IsAcqDone(status);
}

void cVelmarQuillonBoard::StartAcquisition(int32_t autoTrigger, int32_t triggered) {
  cHSAcqStatus* s = Status();
  if (!s) return;
  if (triggered) {
    StartTriggeredAcquisition(nullptr);
    return;
  }
  s->ClearForceTrigger();
  StartAcquisitionBoards();
  if (autoTrigger) s->ForceTrigger();
}

void cVelmarQuillonBoard::SetRawRun(bool on) {
  if (cHSAcqStatus* s = Status()) s->SetControlBit20(on ? 1 : 0);
}

void cVelmarQuillonBoard::AbortAcquisition() { ::AbortAcquisition(); }

void cVelmarQuillonBoard::Arm(int32_t wait) {
  if (cHSAcqStatus* s = Status()) s->Arm(wait);
}

void cVelmarQuillonBoard::PulseReset() {
  if (cHSAcqStatus* s = Status()) s->PulseControlBit1();
}

void cVelmarQuillonBoard::SetForceTrigger() {
  if (cHSAcqStatus* s = Status()) s->ForceTrigger();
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

}  // namespace Velmar
