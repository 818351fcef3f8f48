// The calibration settings of a simulated Ostrel converter, read from the chains its driver
// shifted in over the board's Ostrel bus (sim/ostrel_bus.h):
//
//   SAMPL_CAL (2)    major times at 6k (6 bits, signed; chain entry k holds major 19 - 2k below
//                    10, 38 - 2k from 10 on), per chain position i: minor time 120 + 6i (6 bits,
//                    signed), offset DAC 600 + 4i (4 bits), gain DAC 920 + 5i (5 bits); the four
//                    group gain DACs from 1320, group 3 first (5 bits each)
//   RADIX_COEFS (4)  297 bits per chain position i: the 12-bit mode bit, then the four
//                    coefficient runs at 1, 49, 121, 209 (8 coefficients of 6, 9, 11, 11 bits,
//                    in the weight order 1, 0, 3, 2, 6, 4, 7, 5)
//   ROSTEL_CTL (1)   peak 1 at 36 and peak 0 at 45 (9 bits each, signed), 12 bits later in the 66-bit
//                    form that holds the thermal offsets first
//
//   TEST_MODE (17)   the output test pattern from 29: 2 bits per output bit, port 0's bits 0-7
//                    then port 1's (0 normal, 1 forced to 1, 2 forced to 0)
//
// Chain position i holds slice 79 - (20 (i mod 4) + 2 ((i mod 40) / 4) + i / 40).
#pragma once
#include <cstdint>

#include "sim/ostrel_slice_model.h"

namespace sim {

class cOstrelBus;

// Reads chip `chip`'s settings into `state`. False (the state untouched) while the chip's
// coefficient chain has never been loaded whole: such a chip passes its input straight through.
bool ReadOstrelChipState(const cOstrelBus& bus, int32_t chip, sOstrelChipState* state);

// What a converter's test settings make of the codes of its own dumps: output bits forced by the
// ports' test pattern (a dump's even samples leave by port 0, its odd ones by port 1), and the
// code of a slice whose coefficient table maps every raw pattern to one code.
struct sOstrelTestOutput {
  static constexpr int32_t kPorts = 2;
  uint8_t forceOnes[kPorts] = {};
  uint8_t forceZeros[kPorts] = {};
  int16_t constantCode[sOstrelChipState::kSlices] = {};  // -1: the code follows the input
  sOstrelTestOutput();
  uint8_t Apply(int64_t dumpPosition, uint8_t code) const;
};

// The ports' test pattern from the chip's TEST_MODE chain (none while it was never loaded).
void ReadOstrelTestPorts(const cOstrelBus& bus, int32_t chip, sOstrelTestOutput* out);
// The slices whose coefficient runs are each constant over the raw bits, not all zero (-1 for the
// others).
void ReadOstrelConstantSlices(const cOstrelSliceModel& model, sOstrelTestOutput* out);

// The slice a per-slice chain position holds.
int32_t OstrelSliceAtChainPosition(int32_t position);

}  // namespace sim
