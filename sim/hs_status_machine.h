// The acquisition status and control pair of the Velmar acquisition board, 0x1000 and 0x1004.
// The two words are one register pair: a read of either gives the status word, a write to either
// is the control word. The status word is the shared acquisition's (sim/sim_acquisition.h):
//   0          idle, armed and quiet, or after an abort (the abort bit 0x4 reads back)
//   0x200      running, once a chip got a run code after the arm
//   +0x20      the pre-trigger samples are in
//   +0x10000   triggered, with 0x10 busy for about 1 us
//   0x10080    complete (0x200 and 0x20 cleared)
// and the bits whoever adds to the status gives (the trigger latch's bit 18), with the control
// bits 0x1, 0x2, 0x4, 0x8, 0x4000, 0x8000 and 0x100000 read back (the register
// test of the instrument's status object writes and reads back each of 0x4000, 0x8000, 0x8, 0x4,
// 0x2 and 0x1).
//
// A read of the status that would find the word the last read gave, while its next change is
// known to lie well ahead (a trigger the input gives, the record's end), takes time: the board
// waits until shortly before the change, so that a poll in a tight loop does not spin through the
// whole record. When no change is known ahead (a trigger that only the latch or a forced trigger
// can give), a poll that keeps finding the same word is answered after a short pause once it has
// read it kQuietReadsBeforePause times in a row, as a board's bus would cost it.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "sim/acquisition_board.h"
#include "sim/sim_acquisition.h"

namespace sim {

class cHsStatusMachine final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegStatus = 0x1000;
  static constexpr uint32_t kRegControl = 0x1004;

  // A read of an unchanged word waits when the next change lies at least kLeastWaitNs +
  // kWakeEarlyNs ahead, until kWakeEarlyNs before it and never longer than kLongestWaitNs.
  static constexpr uint64_t kLeastWaitNs = 100'000;
  static constexpr uint64_t kWakeEarlyNs = 250'000;
  static constexpr uint64_t kLongestWaitNs = 500'000;
  static constexpr uint32_t kQuietReadsBeforePause = 100;
  static constexpr uint64_t kQuietReadPauseNs = 50'000;

  // More status bits, worked out at each read outside the acquisition's lock.
  using ExtraStatus = std::function<uint32_t()>;

  // How a write's arm bit arms: on its rise from the last write (the Velmar board, whose arm is
  // a pulse), or at every write that carries it (the Kandor board, whose arm is a strobe).
  enum class eArm { kOnRise, kEveryWrite };

  // `inverted`: the status bits this board reads in the opposite sense (the Kandor board's 0x10
  // says the interpolator is ready where the Velmar board's says it is busy).
  explicit cHsStatusMachine(cSimAcquisition& acq, ExtraStatus extra = {}, uint32_t inverted = 0,
                            eArm arm = eArm::kOnRise)
      : acq_(acq), extra_(std::move(extra)), inverted_(inverted), arm_(arm) {}

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  uint64_t ReadDelayNs(uint32_t offset) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;

 private:
  cSimAcquisition& acq_;
  ExtraStatus extra_;
  uint32_t inverted_;
  eArm arm_;
  uint32_t lastStatus_ = 0;  // the word the last read gave (the acquisition's lock guards it)
  uint32_t quietReads_ = 0;  // reads in a row of that word with no change known ahead (likewise)
};

}  // namespace sim
