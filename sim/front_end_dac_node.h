// The front-end node of each Velmar input that the board's measurement ADC reads (input 0 of the
// input's multiplexer, select code 8n + 5): the output of the test DAC (channel 28) of the input's
// AD5532 chip, taken against the test point's reference, so that a chip on its nominal transfer
// with its default offset code (9557) reads -0.5 V at mid-code.
//
// A chip's outputs are -10 V + 0.0012816 V x code nominally; the profile may seed each chip's own
// offset (volts) and volts-per-code error (sFrontEndError), and the chip's offset register moves
// them 0.0009175 V down per code above 9557. The instrument's front-end DAC calibration finds the
// offset code that puts the node back at -0.5 V and the line of the test DAC's volts. A planted
// fault bends the test DAC's line or holds its output (sFrontEndError).
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "sim/signals_conf.h"
#include "sim/velmar_input_model.h"

namespace sim {

class cAd5532Ports;

constexpr int32_t kFrontEndTestDac = 28;
constexpr int32_t kFrontEndNominalOffsetCode = 9557;

// Where a board's node sits: its test DAC's channel and the reference the node reads against.
// The Velmar node reads -0.5 V at mid-code; the Tolvi node is the test DAC's output less 0.5 V
// (-10.5 V + 0.0012816 V x code, about 0 V at mid-code), on channel 28, or 29 from board
// revision 2 on.
struct sFrontEndNodeKind {
  int32_t testDac = kFrontEndTestDac;
  double referenceVolts;
};
sFrontEndNodeKind VelmarFrontEndNode();
sFrontEndNodeKind TolviFrontEndNode(int32_t boardRevision);

// The measurement ADC's select code of input n's node.
uint32_t FrontEndNodeSelect(int32_t input);
// The chip's output volts at a channel code, with the chip's offset register and its errors.
double FrontEndChipVolts(const cAd5532Ports& dacs, int32_t chip, int32_t code,
                         const sFrontEndError& error);
// The node's volts now.
double FrontEndNodeVolts(const cAd5532Ports& dacs, int32_t chip, const sFrontEndError& error,
                         const sFrontEndNodeKind& kind = VelmarFrontEndNode());
// What the measurement ADC sees of the select code: the node's volts scaled to its 0-4 V input,
// or nothing for the other select codes.
std::optional<double> FrontEndNodeAdcVolts(const cAd5532Ports& dacs, uint32_t select,
                                           const std::array<sFrontEndError, kSimInputs>& errors,
                                           const sFrontEndNodeKind& kind = VelmarFrontEndNode());

}  // namespace sim
