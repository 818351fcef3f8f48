// The memory-controller code's view of the Kandor board: the acquisition status over the board's
// one status and control register (0xA11040) and its arm field, which a raw run sets; the
// register and the memory-controller control latch (field 0x4 of 0xA15900, the interpolator's
// calibration select) follow the controllers into simulation and back; the reset of the
// acquisition logic drives the three control switches of the acquisition interface. The board has
// no converters in front of its controllers and no latches 4 and 5. The application installs it
// when the board is a Kandor board.
#pragma once
#include <memory>

#include "hardware/memctl/quillon_sim_regs.h"
#include "hardware/memctl/quillon_status_board.h"

class cQuillonSimClient;

namespace Kandor {

class cKandorAcqStatus;

class cKandorQuillonBoard : public cQuillonStatusBoard {
 public:
  // The status the board's acquisitions are read through; without one (null) the family's
  // status is taken at each call.
  explicit cKandorQuillonBoard(cKandorAcqStatus* status = nullptr) : status_(status) {}

  void SelectSimulatedStatus(bool simulated) override;
  bool HasSimulatedStatus() override;
  void SetIcalLatch(int32_t value) override;
  void SetControl(int32_t which, int32_t on) override;

 protected:
  cAcqStatus* Status() const override;

 private:
  cKandorAcqStatus* KandorStatus() const;
  cKandorAcqStatus* status_;
};

// The memory-controller control latch, made at bring-up after the acquisition status: on the
// register over the control fields' shadow with the hardware present, else on a word of its own;
// its simulated twin through the controllers' simulator client.
inline cSwitchedLatch* g_pKandorMemCtlLatch = nullptr;
void CreateMemCtlLatch(uint8_t* base, bool hwPresent, cQuillonSimClient* simClient);
void DeleteMemCtlLatch();

}  // namespace Kandor
