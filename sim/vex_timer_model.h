// The primary trigger chip's two analog timers and its threshold path, as the Velmar board's
// trigger timing tests see them. Timer A (the clock delay, channel 30 of DAC chip 1) and timer B
// (the data delay, channel 30 of DAC chip 0) delay the trigger by a time that falls as the code
// rises; each board has its own curves, drawn from its serial number:
//
//   clock  A(c) = a / (c - p) - a / (14000 - p)            a about 5772 ns, p about 8500
//   data   B(c) = f + k x ((14000 - c) / 1000)^3           f about 1 ns, k about 0.133 ns
//
// (codes below the clock's pole, or above 14000, read as the nearest code the curve has), and the
// threshold path switches a seeded 0.3 to 1.5 ns after the source's edge.
//
// Bank 3 says which of them the trigger goes through:
//
//   0xA050  the plain edge trigger (sim/velmar_trigger_model.h): no timer
//   0x0050  the same edge through timer A: the trigger comes A(code) late
//   0x6050  the threshold path: the source's rising edge, the threshold skew late
//   0x0081  the timers' race: the source's rising edge triggers only while timer B delays at least
//           as long as timer A (the trigger then comes A(code) late); otherwise nothing triggers
//
// Every other word is no timing test.
#pragma once
#include <array>
#include <cstdint>

namespace sim {

enum class eVexTimingWord { kNone, kClockDelay, kThreshold, kTimerRace };

// What bank 3 asks of the timers.
eVexTimingWord VexTimingWord(uint32_t bank3);

// The banks of a timing test as the plain edge trigger on the analog sources they select, each
// on its rising code.
std::array<uint32_t, 4> VexTimingTestBanks(const std::array<uint32_t, 4>& banks);

struct sVexTimers {
  static constexpr uint32_t kEdgeWord = 0xA050;
  static constexpr uint32_t kClockDelayWord = 0x0050;
  static constexpr uint32_t kThresholdWord = 0x6050;
  static constexpr uint32_t kTimerRaceWord = 0x0081;
  // The DAC channels of the two timers.
  static constexpr int32_t kTimerAChip = 1, kTimerBChip = 0, kTimerChannel = 30;
  // A timer never written holds the chips' power-on code.
  static constexpr int32_t kPowerOnCode = 8192;
  static constexpr double kNoDelayCode = 14000;
  // The nominal curves.
  static constexpr double kClockScaleNs = 5772, kClockPole = 8500;
  static constexpr double kDataFloorNs = 1.0, kDataScaleNs = 0.1327;
  // The clock curve is read no nearer its pole than this.
  static constexpr double kClockPoleReach = 20;
  static constexpr double kNominalThresholdSkewNs = 0.9;

  double clockScaleNs = kClockScaleNs;
  double clockPole = kClockPole;
  double dataFloorNs = kDataFloorNs;
  double dataScaleNs = kDataScaleNs;
  double thresholdSkewNs = kNominalThresholdSkewNs;

  // A board's curves, drawn from its seed: the clock's scale within 5 %, its pole within 40
  // codes, the data curve's floor within 0.1 ns and its scale within 5 %, the skew 0.3-1.5 ns.
  static sVexTimers Seeded(uint64_t seed);

  // Nanoseconds of delay at a code (a code never written: the power-on code).
  double ClockDelayNs(int32_t code) const;
  double DataDelayNs(int32_t code) const;
  // The code whose delay is `ns` (inverse of the curves, for tests), as a real number.
  double ClockCodeFor(double ns) const;
  double DataCodeFor(double ns) const;
};

}  // namespace sim
