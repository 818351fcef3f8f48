#include "sim/front_end_dac_node.h"

#include "sim/ad5532_ports.h"

namespace sim {
namespace {

constexpr double kNodeChipOffsetVolts = -10.0, kNodeChipVoltsPerCode = 0.0012816;
// The volts the chip's outputs move down per offset code.
constexpr double kNodeOffsetVoltsPerCode = 0.0009175;
constexpr int32_t kNodeMidCode = 8192;
// The node reads the test DAC less this: -0.5 V at mid-code on the nominal transfer.
constexpr double kNodeTargetVolts = -0.5;
constexpr double kNodeReferenceVolts =
    kNodeChipOffsetVolts + kNodeChipVoltsPerCode * kNodeMidCode - kNodeTargetVolts;
// The multiplexer's input 0: select code (n << 3) | 5; the converter reads (volts + 10) / 6.
constexpr uint32_t kNodeMuxCode = 5;
constexpr int32_t kNodeChannelShift = 3;
constexpr double kNodeAdcOffset = 10.0, kNodeAdcDivider = 6.0;
// The Tolvi node's reference, and the revision from which its test DAC is channel 29.
constexpr double kTolviNodeReferenceVolts = 0.5;
constexpr int32_t kTolviSecondTestDacRevision = 2, kTolviSecondTestDac = 29;

}  // namespace

sFrontEndNodeKind VelmarFrontEndNode() { return {kFrontEndTestDac, kNodeReferenceVolts}; }

sFrontEndNodeKind TolviFrontEndNode(int32_t boardRevision) {
  return {boardRevision < kTolviSecondTestDacRevision ? kFrontEndTestDac : kTolviSecondTestDac,
          kTolviNodeReferenceVolts};
}

uint32_t FrontEndNodeSelect(int32_t input) {
  return (static_cast<uint32_t>(input) << kNodeChannelShift) | kNodeMuxCode;
}

double FrontEndChipVolts(const cAd5532Ports& dacs, int32_t chip, int32_t code,
                         const sFrontEndError& error) {
  int32_t offset = dacs.OffsetCode(chip);
  if (offset == cAd5532Ports::kNoCode) offset = kFrontEndNominalOffsetCode;
  return kNodeChipOffsetVolts + error.dacOffsetVolts +
         kNodeChipVoltsPerCode * (1 + error.dacGain) * code -
         kNodeOffsetVoltsPerCode * (offset - kFrontEndNominalOffsetCode);
}

double FrontEndNodeVolts(const cAd5532Ports& dacs, int32_t chip, const sFrontEndError& error,
                         const sFrontEndNodeKind& kind) {
  int32_t code = dacs.Code(chip, kind.testDac);
  if (code == cAd5532Ports::kNoCode) code = kNodeMidCode;
  if (error.testDacStuckCode >= 0) code = error.testDacStuckCode;
  const double bend = code > kNodeMidCode ? error.testDacBendVolts : 0.0;
  return FrontEndChipVolts(dacs, chip, code, error) - bend - kind.referenceVolts;
}

std::optional<double> FrontEndNodeAdcVolts(const cAd5532Ports& dacs, uint32_t select,
                                           const std::array<sFrontEndError, kSimInputs>& errors,
                                           const sFrontEndNodeKind& kind) {
  for (int32_t n = 0; n < kSimInputs; ++n)
    if (select == FrontEndNodeSelect(n))
      return (FrontEndNodeVolts(dacs, n, errors[static_cast<size_t>(n)], kind) + kNodeAdcOffset) / kNodeAdcDivider;
  return std::nullopt;
}

}  // namespace sim
