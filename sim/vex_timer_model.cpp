/*
 * Converts the two timers' DAC codes to delays in nanoseconds and back, and sorts the timing-test
 * words of bank 3. Seeded draws one board's curve constants, which the four conversion methods
 * then read. VexTimingTestBanks rewrites a test's banks as a plain edge trigger.
 */
#include "sim/vex_timer_model.h"

#include <algorithm>
#include <cmath>

#include "sim/sim_random.h"

namespace sim {

namespace {

// The draws' keys and spreads.
constexpr uint64_t kClockScaleKey = 0x5645'5841, kClockPoleKey = 0x5645'5842,
                   kDataFloorKey = 0x5645'5843, kDataScaleKey = 0x5645'5844, kSkewKey = 0x5645'5845;
constexpr double kScaleSpread = 0.05, kPoleSpread = 40, kFloorSpreadNs = 0.1;
constexpr double kLeastSkewNs = 0.3, kMostSkewNs = 1.5;
constexpr double kDataCodesPerUnit = 1000;

// Uniform in (-1, 1).
double Signed(uint64_t seed, uint64_t key) { return 2 * UniformOf(KeyOf(seed, key)) - 1; }

}  // namespace

eVexTimingWord VexTimingWord(uint32_t bank3) {
  switch (bank3) {
    case sVexTimers::kClockDelayWord: return eVexTimingWord::kClockDelay;
    case sVexTimers::kThresholdWord: return eVexTimingWord::kThreshold;
    case sVexTimers::kTimerRaceWord: return eVexTimingWord::kTimerRace;
    default: return eVexTimingWord::kNone;
  }
}

// Either slope's code becomes the rising one: 0x800 turns into 0x400. Several selected sources all
// stay selected.
std::array<uint32_t, 4> VexTimingTestBanks(const std::array<uint32_t, 4>& banks) {
  // A bank's two analog sources: any of their select bits, and their rising code.
  constexpr uint32_t kLowSource = 0xCC, kLowRising = 0x4;
  constexpr uint32_t kHighSource = 0xCC00, kHighRising = 0x400;
  constexpr size_t kEdgeBank = 3;
  std::array<uint32_t, 4> edge{};  // bank 2 stays 0: the aux trigger input takes no part
  for (size_t b = 0; b < 2; ++b)
    edge[b] =
        ((banks[b] & kLowSource) ? kLowRising : 0) | ((banks[b] & kHighSource) ? kHighRising : 0);
  edge[kEdgeBank] = sVexTimers::kEdgeWord;
  return edge;
}

sVexTimers sVexTimers::Seeded(uint64_t seed) {
  sVexTimers t;
  t.clockScaleNs = kClockScaleNs * (1 + kScaleSpread * Signed(seed, kClockScaleKey));
  // The pole lies between 8460 and 8540, so the lower clamp limit in ClockDelayNs stays below
  // kNoDelayCode, as std::clamp requires.
  t.clockPole = kClockPole + kPoleSpread * Signed(seed, kClockPoleKey);
  t.dataFloorNs = kDataFloorNs + kFloorSpreadNs * Signed(seed, kDataFloorKey);
  t.dataScaleNs = kDataScaleNs * (1 + kScaleSpread * Signed(seed, kDataScaleKey));
  t.thresholdSkewNs =
      kLeastSkewNs + (kMostSkewNs - kLeastSkewNs) * UniformOf(KeyOf(seed, kSkewKey));
  return t;
}

// The subtracted term makes the delay zero at code 14000. The power-on code 8192 lies below the
// nominal pole, so it is read as 8520: 288.6 - 1.05 gives about 287.5 ns.
double sVexTimers::ClockDelayNs(int32_t code) const {
  const double c = std::clamp(static_cast<double>(code < 0 ? kPowerOnCode : code),
                              clockPole + kClockPoleReach, kNoDelayCode);
  return clockScaleNs / (c - clockPole) - clockScaleNs / (kNoDelayCode - clockPole);
}

// Low codes need no limit, as the cubic has no pole: 8192 gives about 27 ns on the nominal curve.
double sVexTimers::DataDelayNs(int32_t code) const {
  const double c = std::min(static_cast<double>(code < 0 ? kPowerOnCode : code), kNoDelayCode);
  const double u = (kNoDelayCode - c) / kDataCodesPerUnit;
  return dataFloorNs + dataScaleNs * u * u * u;
}

// Codes nearer the pole than kClockPoleReach can come out for long delays; ClockDelayNs would
// clamp them.
double sVexTimers::ClockCodeFor(double ns) const {
  return clockPole + clockScaleNs / (ns + clockScaleNs / (kNoDelayCode - clockPole));
}

// Delays at or below the floor all give kNoDelayCode.
double sVexTimers::DataCodeFor(double ns) const {
  return kNoDelayCode -
         kDataCodesPerUnit * std::cbrt(std::max(ns - dataFloorNs, 0.0) / dataScaleNs);
}

}  // namespace sim
