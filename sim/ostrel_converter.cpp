/*
 * Turns the chains of one converter into a settings struct and derives from it when the chip stops
 * and where its dump ends. ReadConverter takes the decimation factor and the channel mode before
 * it calls SubMode, which needs both to walk the slice bits. StopNs and DumpEndBeforeStop then
 * work on the filled struct alone, without the bus.
 */
#include "sim/ostrel_converter.h"

#include "calibration/numeric/prbs_gen.h"
#include "sim/ostrel_bus.h"

namespace sim {
namespace {

constexpr int32_t kDecCtl = 5, kMemCtl = 6, kAcqCtl = 7;
constexpr int32_t kTwoChannelsBit = 8, kShiftUpBit = 10, kSlices = 80;
constexpr int32_t kNdecBit = 14, kNdecWidth = 7;
constexpr int32_t kPostLowBit = 0, kPostHighBit = 32;
constexpr int32_t kReadoutStartBit = 40, kReadoutNumBit = 54, kReadoutWidth = 14;
constexpr int32_t kStreamOnlyBit = 68, kNoAcqBit = 72;

// The slice kept first: the driver clears the shiftUp bit of every Ndec-th slice from slice 79
// down (every Ndec-th odd slice with two channels), starting sub-mode slices in.
int32_t SubMode(const cOstrelBus& bus, int32_t chip, int32_t ndec, bool two) {
  if (ndec <= 1) return 0;
  const int32_t step = two ? 2 : 1;
  // The result counts steps, not slices: with one channel and slice 77 the first clear bit, d runs
  // 79, 78, 77 and k = 2 comes back.
  for (int32_t d = kSlices - 1, k = 0; d >= 0; d -= step, ++k)
    if (bus.ChainField(chip, kDecCtl, kShiftUpBit + d, 1) == 0) return k;
  return 0;
}

}  // namespace

// For postCount 1000, ndec 4, subMode 1 and one channel: 996 x 4 - 0.05 x 3 = 3983.85 ns.
double sConverterSettings::StopNs() const {
  return (static_cast<double>(postCount) - ndec) * kCounterNs - PeriodNs() * (ndec - subMode);
}

int64_t sConverterSettings::DumpEndBeforeStop() const {
  return (static_cast<int64_t>(readoutStart) - readoutNum + 1) * kWordSamples;
}

sConverterSettings ReadConverter(const cOstrelBus& bus, int32_t chip) {
  sConverterSettings c;
  // The defaults have streamOnly set, so Acquires() is false for a chip whose chain is empty.
  if (bus.ChainLength(chip, kAcqCtl) == 0) return c;
  c.streamOnly = bus.ChainField(chip, kAcqCtl, kStreamOnlyBit, 1) != 0;
  c.noAcq = bus.ChainField(chip, kAcqCtl, kNoAcqBit, 1) != 0;
  const uint32_t low = PrbsPatternUnmapWord(bus.ChainField(chip, kAcqCtl, kPostLowBit, 32));
  // Only the lowest byte was read; the mask drops whatever the three empty bytes unmap to.
  const uint32_t high = PrbsPatternUnmapWord(bus.ChainField(chip, kAcqCtl, kPostHighBit, 8)) & 0xFF;
  c.postCount = (uint64_t{high} << 32) | low;
  c.readoutStart = bus.ChainField(chip, kAcqCtl, kReadoutStartBit, kReadoutWidth);
  c.readoutNum = bus.ChainField(chip, kAcqCtl, kReadoutNumBit, kReadoutWidth);
  const int32_t ndec = static_cast<int32_t>(bus.ChainField(chip, kMemCtl, kNdecBit, kNdecWidth));
  c.ndec = ndec > 0 ? ndec : 1;
  c.twoChannel = bus.ChainField(chip, kDecCtl, kTwoChannelsBit, 2) != 0;
  c.subMode = SubMode(bus, chip, c.ndec, c.twoChannel);
  return c;
}

}  // namespace sim
