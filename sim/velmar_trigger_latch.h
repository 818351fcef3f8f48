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
#pragma once
#include <array>
#include <cstdint>
#include <optional>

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

 private:
  bool latched_ = false;
  bool output_ = false;
  long double lastLook_ = 0;
};

}  // namespace sim
