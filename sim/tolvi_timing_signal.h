// The converters' timing signal of the simulated Tolvi board: the calibrator's 456.35 MHz square
// wave as the board's path passes it, its odd harmonics up to the 15th. The Tolvi converters'
// timing fit reads the slices' instants from the 13th and 15th harmonics, and aligns the two
// chips of an interleaved pair on the 1st and 3rd: the one signal carries them all. It spans
// mid-scale +-kLevelCodes on the converters' calibrated line (with the Gibbs overshoot of the cut
// series about 9 % more), so that the slices' seeded gain and offset errors keep it clear of both
// ends at the default gain DACs.
#pragma once

namespace sim {

class cTolviTimingSignal {
 public:
  static constexpr double kFrequency = 456.35e6;
  static constexpr int kTopHarmonic = 15;
  static constexpr double kLevelCodes = 80.0;  // the square's level, codes on the calibrated line

  // The signal at the converter's input, in volts, at `seconds` on the board's clock.
  static double Volts(long double seconds);
  // The amplitude of harmonic k (odd, up to kTopHarmonic; else 0) as a share of the square's
  // level.
  static double HarmonicShare(int k);
};

}  // namespace sim
