// The logic trigger chip's logic over its registers (sim/hs_serial_devices.h holds the registers
// and their serial access): the terms, the counters, the two outputs and the status registers.
// The chip looks at its registers as they now hold, after each change; the inputs' comparators
// are sampled then and when a register is read.
//
// Terms. Registers 33-48 are eight pairs (33/34, 35/36, ..., 47/48). A pair's four slots each
// have a two-bit field (slot 0 bits 0-1 and slot 1 bits 4-5 of the first register, slot 2 bits
// 4-5 and slot 3 bits 0-1 of the second) that takes the slot's input as it is (0), inverted (1)
// or leaves it out (2, 3); the term is the AND of the slots taken, false when none is. A slot's
// input is the path-0 trigger comparator of input kSlotInput[m], or, while bit 7 of the pair's
// second register is set (test drive), the pair's own test bits: bit 2 of the first register for
// slot 0, its bit 3 for slot 1, bit 3 of the second for slot 2 and its bit 2 for slot 3. Bit 6 of
// a pair's first register is the pair's clock line. Bit 7 of a pair's first register reads the
// term; in test drive it reads the pattern compare instead: the term equal to bit 0 of register
// 49, always 0 while bit 4 of register 9 is set.
//
// Counters. Their codes (bit 7 aside) count 1 (4), 2 (5, 9), 3 (33), 4 (65), 5 (97, 101),
// 6 (114, 118) or 6 + the counter's three count bytes, low first (98, 102); any other code never
// completes.
//   event (code 4, bytes 6-8): the falls of pair 41's clock while the chip runs (register 0 bit 0;
//     clearing it clears every running count and the event);
//   delay (code 16, bytes 18-20): the falls of pair 39's clock while bit 7 of register 17 is set
//     (clearing it clears the count);
//   second (code 11, bytes 13-15): the falls of pair 37's clock while bit 7 of register 12 is set;
//   qualifier A (code 23, bytes 25-27) and B (code 28, bytes 30-32): the falls of register 2's
//     bit 0 (the qualifier clock line) while the chip runs and the first term (33/34) is true.
//
// Outputs. The first output by register 10: 0 follows pair 43's clock inverted; 4 is the
// qualifier (register 23 0: B has completed; with bit 7: A has not completed; else both); 8 is
// the event: once the event count is complete, the second term (35/36) turning true sets it (with
// bit 1 of register 9 it is the first term itself); 14 is the delay count complete; any other
// value is false. Modes 4 and 8 are false while the chip does not run. The second output is the
// second count one fall short of complete. While bit 0 of register 49 is set and the qualifier
// term (47/48) is true, both outputs read inverted. Registers 50 and 51 read the outputs at bit 2,
// register 52 the qualifier at bit 0.
//
// Register 63 reads the test counter: five counters count the test line's pulses down from the
// bytes loaded into them (the count bytes 2 and 3 of the event, delay, duration, second-output
// and time-out counters: registers 7, 31, 26, 14 and 19 and the ones above them), sixteen bits
// wide when bit 2 of the counter's control (register 5, 29, 24, 12 or 17) is set, else eight;
// counter k at 0 sets bit 3 + k. Writing 0 to register 0 stops them: the pulses count afresh.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

namespace sim {

class cLogicTriggerLogic {
 public:
  static constexpr int32_t kRegisters = 64;
  using Registers = std::array<uint8_t, kRegisters>;
  static constexpr int32_t kSlots = 4;
  static constexpr std::array<int32_t, kSlots> kSlotInput = {2, 3, 0, 1};
  static constexpr int32_t kFirstOutput = 50, kSecondOutput = 51, kQualifierStatus = 52,
                           kTestCounter = 63;
  // The output of input n's comparator (high: the signal past the level in the direction of the
  // edge the comparator is set for).
  using Comparators = std::function<bool(int32_t input)>;

  // Without comparators every slot reads low.
  void SetComparators(Comparators comparators) { comparators_ = std::move(comparators); }
  // The registers after register `index` was written.
  void Written(const Registers& regs, int32_t index);
  // The registers after any other change (a stuck bit).
  void Changed(const Registers& regs);
  // One pulse of the test line.
  void PulseTestCounter() { ++testPulses_; }
  // Bit 7 of a pair's first register (33, 35, ..., 47) as it reads now.
  bool Readout(const Registers& regs, int32_t firstOfPair) const;
  // Registers 50-52 and 63 as they read now.
  uint8_t Status(const Registers& regs, int32_t index) const;
  // Whether a register reads through Status.
  static bool IsStatus(int32_t index);
  static bool IsPairFirst(int32_t index);

 private:
  bool Term(const Registers& regs, int32_t firstOfPair) const;
  bool FirstOutput(const Registers& regs) const;
  bool SecondOutput(const Registers& regs) const;
  bool Qualifier(const Registers& regs) const;
  bool Qualified(const Registers& regs) const;
  uint8_t TestCounter(const Registers& regs) const;

  Comparators comparators_;
  bool seen_ = false;  // the registers have been looked at once
  bool run_ = false, clock37_ = false, clock39_ = false, clock41_ = false, qualClock_ = false,
       secondTerm_ = false;
  uint32_t event_ = 0, delay_ = 0, second_ = 0, qualA_ = 0, qualB_ = 0;
  bool eventSet_ = false;
  uint32_t testPulses_ = 0;  // since the chip last stopped
};

}  // namespace sim
