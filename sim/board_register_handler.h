// A register handler: the side effects of a group of registers of the acquisition board, served
// by the board model (sim/acquisition_board.h) for the word offsets the handler was added for.
// The board stores every write in the window first, so a narrower write reaches the handler as
// the whole word it made; what a read answers is the handler's.
//
// Every call but ReadDelayNs comes with the board's lock held, one at a time; a handler that also offers calls
// of its own (tests, other models) guards its state with a lock of its own, taken after the
// board's and never held while calling into the board.
#pragma once
#include <cstdint>

namespace sim {

// What a handler may do to the board during a call.
class cBoardAccess {
 public:
  virtual ~cBoardAccess() = default;
  // A word of the window as stored.
  virtual uint32_t Word(uint32_t offset) const = 0;
  virtual void SetWord(uint32_t offset, uint32_t value) = 0;
};

class cBoardRegisterHandler {
 public:
  virtual ~cBoardRegisterHandler() = default;
  // A read of the word at `offset`; `stored` is the word as last stored.
  virtual uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) = 0;
  // A write: `value` is the word now stored, `old` the word before.
  virtual void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) = 0;
  // Before every access and on every poll of the board: lets the handler catch up with the
  // platform clock and raise what has become due.
  virtual void Poll(cBoardAccess& /*board*/) {}
  // Before a read of the word at `offset`, without the board's lock: how long the read takes
  // before it is made (0: no time), which the board waits outside its lock.
  virtual uint64_t ReadDelayNs(uint32_t /*offset*/) { return 0; }
};

}  // namespace sim
