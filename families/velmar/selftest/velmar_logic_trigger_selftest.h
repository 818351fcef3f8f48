// The trigger group's "Logic Trigger" test: the logic trigger chip register by register, then its
// pattern compare, counters, timers and qualifier, judged by its status registers (50 and 51: the
// two outputs, true with bit 2; 52; 63: the test counter, 0xF8 in its high bits at a full count).
//
// The sub-tests run in groups: A (the register test, the pattern compare, the counter trigger),
// B (delay, event count), C (duration, delay and time-out counts, the second output, the test
// counter) and D (the qualifier). Within a group a failing sub-test skips the later ones; the test
// passes when every group passes. The trigger group's tree does not bind it.
#pragma once
#include <cstdint>

namespace Velmar {

// What the logic trigger test drives and reads on the board.
class cVelmarLogicTestBoard {
 public:
  virtual ~cVelmarLogicTestBoard() = default;
  // A register 0-49 written; a write of the value the register already holds sends nothing.
  virtual void WriteReg(int32_t reg, uint32_t value) = 0;
  // A register 0-63 read from the chip.
  virtual uint32_t ReadReg(int32_t reg) = 0;
  // The value last written to a register (what setting and clearing bits start from).
  virtual uint32_t Cached(int32_t reg) = 0;
  // One count pulse into the test counter.
  virtual void SetTestFlag() = 0;
  virtual void StepProgress() = 0;
  // A cancel or an abort asked the run to end.
  virtual bool Stopped() = 0;
};

// The board the routine uses (the hardware's unless a test sets its own).
cVelmarLogicTestBoard& VelmarLogicTestBoard();
void SetVelmarLogicTestBoard(cVelmarLogicTestBoard* board);  // null: the hardware's

class cVelmarLogicTriggerSelfTest {
 public:
  static constexpr int32_t kTestedRegisters = 50;
  static constexpr int32_t kCountRows = 7;
  // The bits of each register 0-49 that hold what was written.
  static const uint8_t kMasks[kTestedRegisters];

  // "Logic Trigger": 1 passed (or cancelled), 0 failed.
  static int32_t LogicTriggerTest();

  // The sub-tests, each true when it passed.
  static bool RegisterTest();
  static bool PatternCompareTest();
  static bool CounterTriggerTest();
  static bool DelayTest();
  static bool EventCountTest();
  static bool DurationCountTest();
  static bool DelayCountTest();
  static bool TimeOutCountTest();
  static bool SecondOutputTest();
  static bool TestCounterTest();
  static bool QualifierTest();
};

}  // namespace Velmar
