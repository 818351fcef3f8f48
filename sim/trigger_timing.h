// Where the trigger of a record lies, as the board's timebase interpolator and the memory
// controllers' coarse registers tell it. The instrument reads back
//
//   fine time    F = ((board coarse + 3) mod 8) x 1 ns + (14-bit signed fine count) x gain
//   coarse time  C = (coarse register of the master chip) x 8 ns
//   trigger time T = C - F + (coarse register of the source's chip - 1) x 0.5 ns
//
// and takes the sample at the trigger address to lie at T minus the source's path delay, which,
// uncalibrated on the memory-controller path, is -7.569 ns. The model knows where the crossing
// truly falls and chooses the values so that an uncalibrated instrument (gain 3.2e-13 s per
// count) places it at 0.
//
// On the converters' path the chips' coarse registers do not enter: the instrument takes C - F
// as the time from the crossing to the converter's trigger, less the path's fixed delay
// (75.07 ns uncalibrated).
//
// The board's interpolator may count more or fewer seconds per fine count than the default
// (a seeded gain, `sim.interp.gain_error`): the values then place the crossing at 0 for an
// instrument whose calibrated gain is the board's own, and an uncalibrated one is off by the
// fine count times the difference.
//
// The board's coarse phases and its fine count overlap (the count reaches 2.6 ns either side, the
// phases step 1 ns): a crossing reads as any of several splits of coarse steps and fine count that
// place it alike. Which one a record reads depends on where the interpolator's ramp stood, drawn
// for each record; the samples stay where the crossing puts them whatever the split.
#pragma once
#include <cstdint>

namespace sim {

struct sTriggerTiming {
  static constexpr double kClockNs = 8.0;         // memory-controller clock period
  static constexpr double kCoarsePeriodNs = 0.5;  // one step of a chip's coarse register
  static constexpr double kPhaseNs = 1.0;         // one step of the board coarse register
  static constexpr double kFineGainNs = 3.2e-4;   // default interpolator gain
  static constexpr double kPathOffsetNs = 7.569;  // the memory-controller path's fixed delay
  static constexpr double kConverterPathOffsetNs = 75.07;  // the converters' path's
  static constexpr int32_t kFineLimit = 8191;     // 14-bit signed
  static constexpr uint32_t kChipCoarseMax = 15;  // the chips' coarse register has 4 bits
  // How early the trigger sample may lie before the crossing and still be placed exactly.
  static constexpr double kEarliestNs = -2.5;

  uint8_t boardCoarse = 5;  // phase (5 + 3) mod 8 = 0
  int16_t fine = 0;
  uint8_t masterCoarse = 1;
  double fineGainNs = kFineGainNs;  // the board's own ns per fine count
  // One step of the master chip's coarse register: the period of the converter samples it takes
  // (kCoarsePeriodNs; 1 ns on a Kandor controller whose two ports share its converter clock).
  double coarseStepNs = kCoarsePeriodNs;

  // The fine register's word: the 14-bit count, busy bit 15 clear.
  uint32_t FineWord() const { return static_cast<uint16_t>(fine) & 0x3FFFu; }
  // T - path delay, in ns, as the instrument computes it for a chip with coarse register `cc`
  // (of the master's step, or of `stepNs`).
  double PlacedNs(uint32_t cc) const { return PlacedNs(cc, coarseStepNs); }
  double PlacedNs(uint32_t cc, double stepNs) const;
  // Values that place the master's trigger sample `sampleNs` from the crossing (the sample lies
  // before it: sampleNs <= 0, not earlier than kEarliestNs) on a board of the given gain: the
  // split `draw` (0 to 1) picks, or without one (negative) the split of the smallest fine count.
  static sTriggerTiming For(double sampleNs, double fineGainNs = kFineGainNs, double draw = -1,
                            double coarseStepNs = kCoarsePeriodNs);
  // C - F in ns, as the instrument computes it.
  double IntervalNs() const;
  // Values whose C - F is `ns` (0 <= ns <= 100), for the converters' path; the split as above.
  static sTriggerTiming ForInterval(double ns, double fineGainNs = kFineGainNs, double draw = -1);
  // The coarse register of another chip whose trigger sample lies `sampleNs` from the crossing:
  // the nearest its steps of `stepNs` reach.
  uint8_t ChipCoarseFor(double sampleNs, double stepNs = kCoarsePeriodNs) const;
};

// The Kandor board has no timebase interpolator of its own: its memory controllers' time
// interpolator reports a start and a stop count (registers 88 and 90 of the master chip), which
// the instrument turns into ((start x gain - stop) x scale - offset) with the gain, offset and
// scale its self-calibration measured from the interpolator's short and long calibration
// readings (the same registers during a calibration run: the short reading 59 and the long one
// 105 of every chip, sim/memctl_chip.h). The instrument's trigger time is then
//   interpolator + C + (coarse register of the source's chip - 1) x the chip's step
// (sTriggerTiming::coarseStepNs: 1 ns on a controller that stores a channel pair)
// and the Kandor window takes the sample at the trigger address to lie at that time minus the
// analog path delay of kKandorPathNs. The counts are chosen so that it places the crossing where
// the Velmar formulas of sTriggerTiming would.
struct sKandorInterp {
  static constexpr double kSpanNs = 8.0;
  static constexpr double kPathNs = 34.0;
  static constexpr uint16_t kStart = 400;  // keeps the stop count well inside 0 .. 32767
  // The constants the instrument's self-calibration computes from readings x0 (short, mode 0),
  // x1 (long, mode 1) in register 88 and y (register 90, both modes).
  static double Gain(uint16_t x0, uint16_t x1);
  static double OffsetNs(uint16_t x0, uint16_t x1);
  static double ScaleNs(uint16_t x0, uint16_t x1);
  // The stop count for the record timing `t`, with the start kStart.
  static uint16_t StopFor(const sTriggerTiming& t, uint16_t x0, uint16_t x1);
};

}  // namespace sim
