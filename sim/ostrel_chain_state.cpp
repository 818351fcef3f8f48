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
constexpr int32_t kCoefRunStart[4] = {1, 49, 121, 209};
constexpr int32_t kCoefRunWidth[4] = {6, 9, 11, 11};
constexpr int32_t kWeightAtPosition[8] = {1, 0, 3, 2, 6, 4, 7, 5};
constexpr int32_t kCoefficients = 4, kWeights = 8;
constexpr int32_t kPeakBits = 9, kPeak1Start = 36, kPeak0Start = 45;
constexpr int32_t kLongRostelBits = 66, kThermalOffsetBits = 12;

int32_t SignedField(uint32_t value, int32_t width) {
  const uint32_t sign = 1u << (width - 1);
  return static_cast<int32_t>(value ^ sign) - static_cast<int32_t>(sign);
}

}  // namespace ostrel_chain_state

int32_t OstrelSliceAtChainPosition(int32_t i) {
  constexpr int32_t kSlices = sOstrelChipState::kSlices;
  if (i < 0 || i >= kSlices) return -1;
  return kSlices - 1 - (20 * (i % 4) + 2 * ((i % 40) / 4) + i / 40);
}

bool ReadOstrelChipState(const cOstrelBus& bus, int32_t chip, sOstrelChipState* state) {
  using namespace ostrel_chain_state;
  const int32_t radixBits = bus.ChainLength(chip, kRadixCoefs);
  if (radixBits == 0 || bus.BitsShifted(chip, kRadixCoefs) < static_cast<uint64_t>(radixBits))
    return false;
  sOstrelChipState& st = *state;
  for (int32_t k = 0; k < sOstrelChipState::kMajors; ++k) {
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
    if (s == 0) st.twelveBit = static_cast<int32_t>(bus.ChainField(chip, kRadixCoefs, group, 1));
    for (int32_t c = 0; c < kCoefficients; ++c)
      for (int32_t k = 0; k < kWeights; ++k)
        st.coef[s][c][kWeightAtPosition[k]] = bus.ChainField(
            chip, kRadixCoefs, group + kCoefRunStart[c] + k * kCoefRunWidth[c], kCoefRunWidth[c]);
  }
  for (int32_t g = 0; g < sOstrelChipState::kGroups; ++g)
    st.groupGainDac[g] = static_cast<int32_t>(bus.ChainField(
        chip, kSamplCal, kGroupGainStart + kGainDacBits * (sOstrelChipState::kGroups - 1 - g),
        kGainDacBits));
  const int32_t first = bus.ChainLength(chip, kRostelCtl) == kLongRostelBits ? kThermalOffsetBits : 0;
  st.peak[1] = static_cast<int32_t>(bus.ChainField(chip, kRostelCtl, first + kPeak1Start, kPeakBits));
  st.peak[0] = static_cast<int32_t>(bus.ChainField(chip, kRostelCtl, first + kPeak0Start, kPeakBits));
  return true;
}

}  // namespace sim
