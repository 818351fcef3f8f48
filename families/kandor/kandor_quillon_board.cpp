/*
 * Connects the memory-controller code to the board's status register, control latch and
 * acquisition interface switches. Going into simulation or back switches the status and the latch
 * together, so that the controllers do not work on a mix of real and simulated registers.
 */
#include "families/kandor/kandor_quillon_board.h"

#include "acquisition/acq_if.h"
#include "families/kandor/kandor_acq_status.h"
#include "families/kandor/kandor_regs.h"

namespace Kandor {

namespace kandor_quillon_board {
// The three control switches of the acquisition interface, in the order the memory-controller
// code counts them.
constexpr int32_t kSwitchA = 0, kSwitchB = 1, kSwitchC = 2;
}  // namespace kandor_quillon_board

cKandorAcqStatus* cKandorQuillonBoard::KandorStatus() const {
  // The family's status is looked up at each call, so a board made without its own follows one
  // that is created or replaced later.
  return status_ ? status_ : g_pKandorAcqStatus;
}

cAcqStatus* cKandorQuillonBoard::Status() const { return KandorStatus(); }

void cKandorQuillonBoard::SelectSimulatedStatus(bool simulated) {
  if (cKandorAcqStatus* s = KandorStatus()) {
    if (simulated) {
      s->UseSimulatedRegister();
    } else {
      s->UseHardwareRegister();
    }
  }
  if (cSwitchedLatch* latch = g_pKandorMemCtlLatch) {
    if (simulated) {
      latch->UseSimulator();
    } else {
      latch->UseHardware();
    }
  }
}

bool cKandorQuillonBoard::HasSimulatedStatus() {
  const cKandorAcqStatus* s = KandorStatus();
  return s != nullptr && s->HasSimulatedRegister();
}

void cKandorQuillonBoard::SetIcalLatch(int32_t value) {
  if (g_pKandorMemCtlLatch) g_pKandorMemCtlLatch->Write(static_cast<unsigned int>(value));
}

void cKandorQuillonBoard::SetControl(int32_t which, int32_t on) {
  using namespace kandor_quillon_board;
  cAcqIF* acq = g_pAcqIF;
  // With no acquisition interface the request is dropped, as is a switch number other than 0 to 2.
  if (!acq) return;
  if (which == kSwitchA) acq->SetLatchA(on);
  if (which == kSwitchB) acq->SetLatchB(on);
  if (which == kSwitchC) acq->SetLatchC(on);
}

void CreateMemCtlLatch(uint8_t* base, bool hwPresent, cQuillonSimClient* simClient) {
  DeleteMemCtlLatch();
  if (!g_pControlFields) return;
  // The latch works over the shadow inside the control fields, so those must exist first and
  // outlive it. A null base gives a null address and turns the hardware flag off even when
  // hwPresent is set.
  g_pKandorMemCtlLatch =
      new cSwitchedLatch(kRegControlFields, base ? base + kRegControlFields : nullptr,
                         &g_pControlFields->shadow, kFieldMemCtl, hwPresent && base ? 1 : 0,
                         simClient);
}

void DeleteMemCtlLatch() {
  delete g_pKandorMemCtlLatch;
  g_pKandorMemCtlLatch = nullptr;
}

}  // namespace Kandor
