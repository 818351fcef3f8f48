// The primary trigger chip's trigger latch on the Velmar board, which the trigger-level
// calibrations and the external autoscale poll: bit 18 of the acquisition status (0x1000), cleared
// by a pulse of board switch 0x2 (0x1160). It sets when the comparator the chip's banks route to
// it switches on:
//
//   bank 1 (inputs 1 and 2) and bank 0 (inputs 3 and 4): 0x4 the input's path-0 comparator, 0x1
//          its path-1 comparator, 0x8 and 0x2 the same through the chip's inverting select; the
//          second input of a bank shifted 8
//   bank 2 0x800: the aux trigger input, falling with 0x10, rising without
//
// An input's comparator switches at its level and hysteresis (sim/velmar_input_model.h) for the
// edge its slope control takes; the aux trigger input, which sees Aux Out when the cable reaches
// it, switches without hysteresis at (code - 8192) / 810 V of its level DAC (chip 2, channel 31),
// plus the seeded offset. The model looks at the comparator when the latch is cleared and at each
// read of the status: a DC stimulus moved in between trips it as it would trip the chip, and a
// signal that moves by itself trips it when it crosses the switching level in between.
//
// Pattern words of bank 3 make the latch watch a pattern instead: the inputs the banks select
// (each input's bits as above: as-is or inverted, path 0 or 1) must all be on, an input being on
// while it lies above its comparator's level (past the band's top, off below its bottom; a pattern
// has no slope, so the comparator's slope control does not turn it), and the latch sets
// when the pattern is entered (0xA090), exited (0xA050 with a pattern input of bank 2, 0xF, and
// the logic trigger not counting), or exited after holding longer (0x8041, 0x2081) or shorter
// (0x9041) than the chip's analog timer. The analog timer's times lie below the counted range
// (20 ns), shorter than any hold the model sees: a longer-than pattern sets the latch at every
// exit, a shorter-than one never. Longer times are counted by the logic trigger (0xA050 or 0xE081
// with its mode flag, register 49, at 1): register 22 at 4 the shorter-than bound from counter A
// (code register 23, counts 25-27), else the longer-than bound from counter B (28, 30-32), the
// code's count n (codes 4, 4, 9, 33, 65, 101, 118; 102 = 6 + the three count bytes) giving
// (n + 1) x 10 ns - 5 ns; each input it selects is on as-is when its bank-2 pattern bit (0x4, 0x8,
// 0x1, 0x2 for inputs 1-4) is set, inverted when not. The model looks at the pattern when the
// latch is cleared, at each read of the status and at each command of the inputs' DACs, which is
// how the inputs' levels change; the hold runs from the look that saw the pattern enter.
//
// The state words of bank 3 make the latch watch a clock: the input whose bank bits hold 0x40
// (its path-0 comparator's rising edge) or 0x80 (its falling edge, through the inverting select)
// clocks the pattern of the inputs the banks select (0x4/0x8, 0x1/0x2 as above, each only while
// its bank-2 pattern bit is set), and the latch sets on a clock edge that finds the pattern on
// (0xA101) or off (0xA102). Without pattern inputs every clock edge sets it (0xA110) or none
// does (0xA100). A state trigger's inputs, its clock too, are levels sampled against the
// comparators' levels as they are: the comparators' slope controls do not turn them; the latch
// looks at them when it is cleared, at each read of the status and at each command of the
// inputs' DACs.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct sLatchRoute {
  bool routed = false;
  bool aux = false;
  int32_t input = 0;
  int32_t path = 0;
  bool inverted = false;
};

// The comparator the banks route to the latch: the first one a bank selects, inputs before the
// aux input.
sLatchRoute DecodeLatchRoute(const std::array<uint32_t, 4>& banks);

// The routed comparator as it stands: its band and the edge on which it switches on, and the
// volts it sees now.
struct sLatchComparator {
  double centre = 0;
  double width = 0;
  bool falling = false;
  double volts = 0;
  // The first time after the last look at which a signal that moves by itself crosses the
  // switching level on that edge (none for a constant).
  std::optional<long double> crossing;

  double SwitchLevel() const { return falling ? centre - width / 2 : centre + width / 2; }
};

enum class ePatternQualifier { kNone, kEntered, kExited, kLongerThan, kShorterThan, kState };

struct sPatternMember {
  int32_t input = 0;
  int32_t path = 0;
  bool inverted = false;
};

struct sLatchPattern {
  ePatternQualifier qualifier = ePatternQualifier::kNone;
  std::vector<sPatternMember> members;
  double boundSeconds = 0;  // the hold's bound; 0: the analog timer's
  // kState: the clock (inverted: its falling edge) and whether the pattern must be off.
  sPatternMember clock;
  bool stateOff = false;
};

inline constexpr int32_t kLogicTriggerRegisters = 64;
using LogicTriggerRegisters = std::array<uint32_t, kLogicTriggerRegisters>;

// The pattern the banks and the logic trigger's registers set the latch to watch (kNone: an edge).
sLatchPattern DecodeLatchPattern(const std::array<uint32_t, 4>& banks,
                                 const LogicTriggerRegisters& logic);

class cVelmarTriggerLatch {
 public:
  static constexpr uint32_t kLatchedBit = 1u << 18;
  static constexpr uint32_t kResetSwitch = 0x2;
  static constexpr int32_t kAuxLevelChip = 2, kAuxLevelChannel = 31;
  static constexpr double kAuxLevelCentreCode = 8192, kAuxLevelCodesPerVolt = 810;

  // Clears the latch with the comparator seen at `t`.
  void Clear(const sLatchComparator& c, long double t);
  // Looks at the comparator at `t`: true once it switched on since the latch was cleared.
  bool See(const sLatchComparator& c, long double t);
  // Where the next look's crossing search starts.
  long double LastLook() const { return lastLook_; }
  // The same for a pattern, given whether it holds at `t`.
  void ClearPattern(bool holds, long double t);
  bool SeePattern(const sLatchPattern& p, bool holds, long double t);
  // The same for a state trigger, given the clock's output (after its select) at `t`.
  void ClearState(bool clockOn, long double t);
  bool SeeState(const sLatchPattern& p, bool holds, bool clockOn, long double t);

 private:
  bool patternHeld_ = false;
  bool clockOn_ = false;
  long double heldSince_ = 0;
  bool latched_ = false;
  bool output_ = false;
  long double lastLook_ = 0;
};

}  // namespace sim
