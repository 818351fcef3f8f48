// The trigger the Velmar board's primary trigger chip was set up for, read back from its four
// bank words (the frames of sim/hs_serial_devices.h) and the source input's threshold DAC:
//
//   bank 3    0xA050: one source's edge (the edge and single-source words); anything else is a
//             mode not simulated
//   bank 1    source 0 (input 1): 0x4 (or 0x8, the falling code of the first select table);
//             source 1: 0x400 (0x800)
//   bank 0    sources 2 and 3 the same
//   level     the source input's path-0 threshold (sim/velmar_input_model.h), at the far edge of
//             its hysteresis band for the edge it takes
//   slope     falling when the select code is the falling one or the source input's path-0
//             comparator takes the falling edge (the second select table has one code for both
//             slopes, and the family keeps the slope in the comparator); either when the path-1
//             comparator is on as well, at the same level (their bands' centres no further apart
//             than the bands' half widths and a code), for the other edge
//
//   bank 2    the aux trigger input: 0x800 rising, 0x810 falling (no analog source selected)
//
// The Kandor board's chip takes the same bank and mode words with its own select codes (0x2 the
// rising, 0x1 the falling edge of sources 0 and 2; sources 1 and 3 shifted 8); its trigger level
// is its inputs' front ends', which this board does not simulate: the trigger decodes its source
// and slope and fires at the source's mid level.
//
// Exactly one analog source with exactly one slope bit, or the aux trigger input alone, decodes;
// anything else (another mode, the line source, no source or several) does not, and the trigger
// then falls back to the first rising edge at mid level of the one source the banks select (input
// 1 when they select none or several), saying why.
//
// The aux trigger input triggers on the calibrator's pulses while Aux Out pulses: their edges
// reach it from the calibrator itself (at the pulses' mid level, whatever the input's level), so
// that an input on the Aux Out cable sees each edge when the trigger does, plus what delays it on
// its way (a probe). Otherwise the input sees no edge, and only a forced trigger ends a record.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "sim/velmar_input_model.h"

namespace sim {

class cInputSignal;

enum class eTriggerFamily { kVelmar, kKandor };

struct sVelmarTrigger {
  bool decoded = false;
  bool midLevel = false;  // decoded, at the source's mid level (the level is not simulated)
  std::string why;  // why not
  int32_t source = 0;
  bool rising = true;
  bool either = false;  // both edges
  bool aux = false;     // the aux trigger input
  double level = 0;  // volts at the source input; unused when not decoded
};

sVelmarTrigger DecodeVelmarTrigger(const std::array<uint32_t, 4>& banks,
                                   const std::array<sVelmarInput, 4>& inputs,
                                   eTriggerFamily family = eTriggerFamily::kVelmar);

// The output of an input's path-0 trigger comparator at time `t`: high while the signal lies past
// the comparator's level in the direction of the edge it is set for (above the level for the
// rising edge, below it for the falling one), seen without noise as the trigger sees it.
bool VelmarComparatorHigh(const sVelmarInput& input, const cInputSignal& signal, long double t);

}  // namespace sim
