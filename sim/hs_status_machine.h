// The acquisition status and control pair of the Velmar acquisition board, 0x1000 and 0x1004.
// The two words are one register pair: a read of either gives the status word, a write to either
// is the control word. The status word is the shared acquisition's (sim/sim_acquisition.h):
//   0          idle, armed and quiet, or after an abort (the abort bit 0x4 reads back)
//   0x200      running, once a chip got a run code after the arm
//   +0x20      the pre-trigger samples are in
//   +0x10000   triggered, with 0x10 busy for about 1 us
//   0x10080    complete (0x200 and 0x20 cleared)
// with the control bits 0x1, 0x2, 0x4, 0x8, 0x4000, 0x8000 and 0x100000 read back (the register
// test of the instrument's status object writes and reads back each of 0x4000, 0x8000, 0x8, 0x4,
// 0x2 and 0x1).
#pragma once
#include <cstdint>

#include "sim/acquisition_board.h"
#include "sim/sim_acquisition.h"

namespace sim {

class cHsStatusMachine final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegStatus = 0x1000;
  static constexpr uint32_t kRegControl = 0x1004;

  explicit cHsStatusMachine(cSimAcquisition& acq) : acq_(acq) {}

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

 private:
  cSimAcquisition& acq_;
};

}  // namespace sim
