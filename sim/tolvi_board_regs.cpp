/*
 * Turns changes of the simulated surroundings into register bits and board events. The setters
 * only record the new state and mark it pending; the next Poll compares it with the enables in the
 * control register, then sets the status bits and the board event together. A write of the
 * reference select refreshes the clock status at once, without waiting for a poll.
 */
#include "sim/tolvi_board_regs.h"

#include <bit>

#include "sim/acquisition_board.h"

namespace sim {

namespace {
// The control register's enables of the causes.
constexpr uint32_t kRegControl = 0x0, kRegInterruptStatus = 0x4, kRegBoardStatus = 0x8;
constexpr uint32_t kIrqBoardEvent = 1u << 9;
constexpr uint32_t kEnableOneFan = 1u << 8, kEnableFanFailure = 1u << 9,
                   kEnableClockFault = 1u << 16;
}  // namespace

uint32_t cTolviBoardRegs::Read(uint32_t, uint32_t stored, cBoardAccess&) { return stored; }

void cTolviBoardRegs::Write(uint32_t offset, uint32_t, uint32_t, cBoardAccess& board) {
  if (offset == kRegRefSelect) UpdateClockStatus(board);
}

// Rebuilds both clock bits and keeps the identity word: reference present and selected gives
// 0x200000, present but unselected 0, absent 0x100000. The fault bit also clears when the
// reference returns, not just when the internal one is selected.
void cTolviBoardRegs::UpdateClockStatus(cBoardAccess& board) const {
  const bool selected = (board.Word(kRegRefSelect) & kRefSelectBit) != 0;
  const bool taken = external_ && selected;
  const uint32_t bits = (external_ ? 0u : kClockNoExternal) | (taken ? kClockExternalTaken : 0u);
  board.SetWord(kRegClockStatus, (board.Word(kRegClockStatus) & kIdentityBits) | bits);
  // The clock fault lasts while the lost external reference is still selected.
  if (!selected || external_)
    board.SetWord(kRegBoardStatus, board.Word(kRegBoardStatus) & ~kStatusClockFault);
}

void cTolviBoardRegs::Poll(cBoardAccess& board) {
  uint32_t raise = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const uint32_t control = board.Word(kRegControl);
    // This must come before UpdateClockStatus, which clears the taken bit once the reference is
    // gone; in the other order a loss would never raise the fault. The pending mark is dropped
    // even when the cause is disabled, so enabling it later does not raise an old loss.
    if (lostPending_) {
      lostPending_ = false;
      if ((board.Word(kRegClockStatus) & kClockExternalTaken) && (control & kEnableClockFault))
        raise |= kStatusClockFault;
    }
    UpdateClockStatus(board);
    if (fansPending_) {
      fansPending_ = false;
      // Mask 0b101 counts two fans and raises the failure. Bits clear only when no fan is stopped,
      // so going from one stopped fan to two leaves the one-fan warning set beside the failure.
      const int stopped = std::popcount(fans_);
      if (stopped == 0)
        board.SetWord(kRegBoardStatus,
                      board.Word(kRegBoardStatus) & ~(kStatusOneFan | kStatusFanFailure));
      else if (stopped == 1 && (control & kEnableOneFan))
        raise |= kStatusOneFan;
      else if (stopped > 1 && (control & kEnableFanFailure))
        raise |= kStatusFanFailure;
    }
  }
  // Raised at once, as the board raises its other events: the status bits and the event.
  if (raise != 0) {
    board.SetWord(kRegBoardStatus, board.Word(kRegBoardStatus) | raise);
    board.SetWord(kRegInterruptStatus, board.Word(kRegInterruptStatus) | kIrqBoardEvent);
  }
}

void cTolviBoardRegs::SetExternalReference(bool present) {
  std::lock_guard<std::mutex> hold(lock_);
  // Only the change from present to absent counts as a loss; repeating false adds no event.
  if (external_ && !present) lostPending_ = true;
  external_ = present;
}

bool cTolviBoardRegs::ExternalReference() const {
  std::lock_guard<std::mutex> hold(lock_);
  return external_;
}

void cTolviBoardRegs::SetStoppedFans(uint32_t mask) {
  std::lock_guard<std::mutex> hold(lock_);
  fansPending_ = mask != fans_;
  fans_ = mask;
}

std::shared_ptr<cTolviBoardRegs> cTolviBoardRegs::AddTo(cAcquisitionBoard& board) {
  auto regs = std::make_shared<cTolviBoardRegs>();
  return board.AddHandler(kRegRefSelect, kRegRefSelect, regs) ? regs : nullptr;
}

}  // namespace sim
