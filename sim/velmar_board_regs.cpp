/*
 * Serves the probe interface's registers and turns board events into status bits and an interrupt.
 * Accesses go straight to the probe model, while events wait: RaiseBoardEvent gathers their bits
 * under the lock and Poll later moves them into the board's words. AddVelmarBoardRegisters creates
 * the models and hooks them to their register ranges.
 */
#include "sim/velmar_board_regs.h"

#include "sim/acquisition_board.h"

namespace sim {

uint32_t cVelmarBoardRegs::Read(uint32_t offset, uint32_t stored, cBoardAccess&) {
  if (offset == kRegProbeRead) return probes_.ReadBit() ? kProbeReadBit : 0;
  return stored;
}

void cVelmarBoardRegs::Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) {
  // Puts the earlier word back, since the written one must not stay.
  if (offset == kRegProbeRead) board.SetWord(offset, old);  // read only
  if (offset == kRegProbeLatches) probes_.OnLatchWord(value);
}

void cVelmarBoardRegs::Poll(cBoardAccess& board) {
  std::lock_guard<std::mutex> hold(lock_);
  const bool probeEvent = probes_.EventLatched() &&
                          (board.Word(kRegInterruptEnable) & kProbeEventEnables) == kProbeEventEnables;
  // Only the rise is queued; a level that stays high would otherwise set the interrupt again at
  // every poll after its acknowledgement.
  if (probeEvent && !probeEventShown_) pendingStatus_ |= kStatusProbeEvent;
  // On the fall only the status bit goes; the interrupt status keeps its event bit until
  // acknowledged.
  if (!probeEvent && probeEventShown_)
    board.SetWord(kRegBoardStatus, board.Word(kRegBoardStatus) & ~kStatusProbeEvent);
  probeEventShown_ = probeEvent;
  if (pendingStatus_ != 0) {
    board.SetWord(kRegBoardStatus, board.Word(kRegBoardStatus) | pendingStatus_);
    board.SetWord(kRegInterruptStatus, board.Word(kRegInterruptStatus) | kIrqBoardEvent);
    pendingStatus_ = 0;
  }
}

void cVelmarBoardRegs::RaiseBoardEvent(uint32_t statusBits) {
  std::lock_guard<std::mutex> hold(lock_);
  // Bits accumulate: 0x10 and then 0x100 before a poll give 0x110 and a single interrupt.
  pendingStatus_ |= statusBits;
}

sVelmarBoardModels AddVelmarBoardRegisters(cAcquisitionBoard& board, sOstrelChainShape shape) {
  sVelmarBoardModels m{std::make_shared<cAd5532Ports>(), std::make_shared<cOstrelBus>(shape),
                       std::make_shared<cHsSerialBus>(), std::make_shared<cVelmarBoardRegs>(),
                       std::make_shared<cAuxOut>()};
  // The chain stops at the first refusal, so later ranges are not tried.
  const bool added =
      board.AddHandler(cAuxOut::kRegLevel, cAuxOut::kRegLevel, m.auxOut) &&
      board.AddHandler(cAuxOut::kRegMode, cAuxOut::kRegMode, m.auxOut) &&
      board.AddHandler(cAd5532Ports::kRegData, cAd5532Ports::kRegStatus, m.dacs) &&
      board.AddHandler(cOstrelBus::kFirstRegister, cOstrelBus::kLastRegister, m.ostrel) &&
      board.AddHandler(cHsSerialBus::kRegMeasAdc, cHsSerialBus::kRegMeasAdc, m.serial) &&
      board.AddHandler(cHsSerialBus::kRegSelect, cHsSerialBus::kRegClockData, m.serial) &&
      board.AddHandler(cHsSerialBus::kRegLogicLines, cHsSerialBus::kRegLogicLines, m.serial) &&
      board.AddHandler(cVelmarBoardRegs::kRegProbeLatches, cVelmarBoardRegs::kRegProbeRead,
                       m.board) &&
      board.AddHandler(cVelmarBoardRegs::kRegLatches, cVelmarBoardRegs::kRegLatches, m.board);
  return added ? m : sVelmarBoardModels{};
}

}  // namespace sim
