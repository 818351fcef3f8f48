/*
 * Turns the raw bits of a chip's serial chains into the values a model of the chip works with.
 * ReadOstrelChipState unpacks calibration, coefficients and peaking into a state, undoing the
 * order in which the chains hold them. The test output is filled in two parts: the forced port
 * bits come from the bus, and the constant slices from a model whose state has already been
 * decoded. Apply then uses both parts on each output code.
 */
#include "sim/ostrel_chain_state.h"

#include "sim/ostrel_bus.h"

namespace sim {
namespace ostrel_chain_state {

constexpr int32_t kRostelCtl = 1, kSamplCal = 2, kRadixCoefs = 4;
constexpr int32_t kTimeBits = 6, kOffsetDacBits = 4, kGainDacBits = 5;
constexpr int32_t kMinorStart = 120, kOffsetDacStart = 600, kGainDacStart = 920;
constexpr int32_t kGroupGainStart = 1320;
constexpr int32_t kMajorsFirstHalf = 10, kMajorsFirstBase = 19, kMajorsSecondBase = 38;
constexpr int32_t kRadixGroupBits = 297;
// The four runs fill a slice's group exactly: bit 0 is a flag, then 8 weights of 6 bits end at 49,
// of 9 bits at 121, and of 11 bits at 209 and 297.
constexpr int32_t kCoefRunStart[4] = {1, 49, 121, 209};
constexpr int32_t kCoefRunWidth[4] = {6, 9, 11, 11};
constexpr int32_t kWeightAtPosition[8] = {1, 0, 3, 2, 6, 4, 7, 5};
constexpr int32_t kCoefficients = 4, kWeights = 8;
constexpr int32_t kPeakBits = 9, kPeak1Start = 36, kPeak0Start = 45;
constexpr int32_t kLongRostelBits = 66, kThermalOffsetBits = 12;
constexpr int32_t kTestMode = 17, kTestPatternStart = 29, kTestPatternBits = 2, kPortBits = 8;
constexpr uint32_t kForcedOne = 1, kForcedZero = 2;

// Reads the low width bits as two's complement; the bits above must be 0. For 6 bits, 63 becomes
// 31 - 32 = -1 and 32 becomes 0 - 32 = -32.
int32_t SignedField(uint32_t value, int32_t width) {
  const uint32_t sign = 1u << (width - 1);
  return static_cast<int32_t>(value ^ sign) - static_cast<int32_t>(sign);
}

}  // namespace ostrel_chain_state

int32_t OstrelSliceAtChainPosition(int32_t i) {
  constexpr int32_t kSlices = sOstrelChipState::kSlices;
  if (i < 0 || i >= kSlices) return -1;
  // The three terms give each i below 80 a different number from 0 to 79. For i = 45 they are 20,
  // 2 and 1, so the slice is kSlices - 24.
  return kSlices - 1 - (20 * (i % 4) + 2 * ((i % 40) / 4) + i / 40);
}

bool ReadOstrelChipState(const cOstrelBus& bus, int32_t chip, sOstrelChipState* state) {
  using namespace ostrel_chain_state;
  const int32_t radixBits = bus.ChainLength(chip, kRadixCoefs);
  // Until a whole chain's worth of coefficient bits has been shifted in, the caller's state is
  // left untouched. Only this chain is tested; the others are read as they stand.
  if (radixBits == 0 || bus.BitsShifted(chip, kRadixCoefs) < static_cast<uint64_t>(radixBits))
    return false;
  sOstrelChipState& st = *state;
  for (int32_t k = 0; k < sOstrelChipState::kMajors; ++k) {
    // The first ten fields fill the odd entries downwards, 19, 17 to 1; from k = 10 the even ones
    // follow, starting at 18.
    const int32_t entry = k < kMajorsFirstHalf ? kMajorsFirstBase - 2 * k
                                               : kMajorsSecondBase - 2 * k;
    st.major[entry] = SignedField(bus.ChainField(chip, kSamplCal, kTimeBits * k, kTimeBits),
                                  kTimeBits);
  }
  for (int32_t i = 0; i < sOstrelChipState::kSlices; ++i) {
    const int32_t s = OstrelSliceAtChainPosition(i);
    st.minor[s] = SignedField(
        bus.ChainField(chip, kSamplCal, kMinorStart + kTimeBits * i, kTimeBits), kTimeBits);
    st.sliceOffsetDac[s] = static_cast<int32_t>(
        bus.ChainField(chip, kSamplCal, kOffsetDacStart + kOffsetDacBits * i, kOffsetDacBits));
    st.sliceGainDac[s] = static_cast<int32_t>(
        bus.ChainField(chip, kSamplCal, kGainDacStart + kGainDacBits * i, kGainDacBits));
    const int32_t group = kRadixGroupBits * i;
    // Each group begins with such a bit, but only slice 0's decides for the chip.
    if (s == 0) st.twelveBit = static_cast<int32_t>(bus.ChainField(chip, kRadixCoefs, group, 1));
    // Weights lie out of order within a run: for c = 1 and k = 4 the 9 bits at group + 49 + 36 are
    // weight 6.
    for (int32_t c = 0; c < kCoefficients; ++c)
      for (int32_t k = 0; k < kWeights; ++k)
        st.coef[s][c][kWeightAtPosition[k]] = bus.ChainField(
            chip, kRadixCoefs, group + kCoefRunStart[c] + k * kCoefRunWidth[c], kCoefRunWidth[c]);
  }
  // Groups are stored last first, so the highest group sits at kGroupGainStart.
  for (int32_t g = 0; g < sOstrelChipState::kGroups; ++g)
    st.groupGainDac[g] = static_cast<int32_t>(bus.ChainField(
        chip, kSamplCal, kGroupGainStart + kGainDacBits * (sOstrelChipState::kGroups - 1 - g),
        kGainDacBits));
  // The long form has 12 bits ahead of the peaking fields, which moves them from 36 and 45 to 48
  // and 57.
  const int32_t first = bus.ChainLength(chip, kRostelCtl) == kLongRostelBits ? kThermalOffsetBits : 0;
  // The peaking DACs are signed (their defaults sit at 0, and the peaking step moves them apart).
  st.peak[1] = SignedField(bus.ChainField(chip, kRostelCtl, first + kPeak1Start, kPeakBits), kPeakBits);
  st.peak[0] = SignedField(bus.ChainField(chip, kRostelCtl, first + kPeak0Start, kPeakBits), kPeakBits);
  return true;
}

sOstrelTestOutput::sOstrelTestOutput() {
  // -1 marks a slice that follows its input, since 0 is itself a valid constant code.
  for (int16_t& c : constantCode) c = -1;
}

uint8_t sOstrelTestOutput::Apply(int64_t dumpPosition, uint8_t code) const {
  if (dumpPosition < 0) return code;
  const int32_t slice = static_cast<int32_t>(dumpPosition % sOstrelChipState::kSlices);
  if (constantCode[slice] >= 0) code = static_cast<uint8_t>(constantCode[slice]);
  const size_t port = static_cast<size_t>(dumpPosition % kPorts);
  // The forced bits apply after a constant code, and a forced zero wins over a forced one: 0x0F
  // with ones 0x80 and zeros 0x01 gives 0x8E.
  return static_cast<uint8_t>((code | forceOnes[port]) & ~forceZeros[port]);
}

void ReadOstrelTestPorts(const cOstrelBus& bus, int32_t chip, sOstrelTestOutput* out) {
  using namespace ostrel_chain_state;
  const int32_t length = bus.ChainLength(chip, kTestMode);
  const bool loaded =
      length > 0 && bus.BitsShifted(chip, kTestMode) >= static_cast<uint64_t>(length);
  for (int32_t port = 0; port < sOstrelTestOutput::kPorts; ++port) {
    uint8_t ones = 0, zeros = 0;
    for (int32_t b = 0; loaded && b < kPortBits; ++b) {
      // Two bits per output bit: port 1, bit 3 is read at 29 + 2 * 11 = 51. Values 0 and 3 leave
      // the bit alone.
      const uint32_t mode = bus.ChainField(
          chip, kTestMode, kTestPatternStart + kTestPatternBits * (port * kPortBits + b),
          kTestPatternBits);
      if (mode == kForcedOne) ones |= static_cast<uint8_t>(1u << b);
      if (mode == kForcedZero) zeros |= static_cast<uint8_t>(1u << b);
    }
    out->forceOnes[port] = ones;
    out->forceZeros[port] = zeros;
  }
}

void ReadOstrelConstantSlices(const cOstrelSliceModel& model, sOstrelTestOutput* out) {
  using namespace ostrel_chain_state;
  for (int32_t s = 0; s < sOstrelChipState::kSlices; ++s) {
    // A table of zeros is one never written: such a slice keeps following its input.
    bool constant = !model.state.twelveBit, written = false;
    for (int32_t c = 0; constant && c < kCoefficients; ++c) {
      // Weight 0 can stand for all eight here, because a slice whose weights differ is dropped by
      // the loop below.
      written = written || model.state.coef[s][c][0] != 0;
      for (int32_t k = 1; constant && k < kWeights; ++k)
        constant = model.state.coef[s][c][k] == model.state.coef[s][c][0];
    }
    // A constant slice has equal weights in every coefficient, so one code, taken at input 0,
    // serves for any input.
    out->constantCode[s] = constant && written ? static_cast<int16_t>(model.OutputCode(s, 0)) : -1;
  }
}

}  // namespace sim
