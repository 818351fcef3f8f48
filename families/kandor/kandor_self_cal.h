// The Kandor board's periodic self-calibration: the trigger time interpolator's gain, offset and
// slope, measured from the memory controller's interval acquisitions (mode 1, the long interval,
// and mode 0, the short one). The acquisition thread runs the step every 4 s between
// acquisitions; it measures on the first run and then on every tenth (every 40 s). A check
// measures and reports without changing the constants.
//
// A measurement that fails (an acquisition that does not complete, a negative discriminant, a
// gain outside 0.9 to 1.1 times the default) keeps the previous gain, offset and slope.
#pragma once
#include <cmath>
#include <cstdint>

#include "calibration/self_cal.h"

namespace Kandor {

// The interpolator's span and its default constants.
constexpr double kInterpSpan = 8e-9;
constexpr double kInterpCodesPerSpan = 2000.0;
inline double InterpDefaultGain() { return std::sqrt(kInterpCodesPerSpan); }
constexpr double kInterpDefaultOffset = -2 * kInterpSpan;
constexpr double kInterpDefaultSlope = kInterpSpan / kInterpCodesPerSpan;
constexpr double kInterpGainLow = 0.9, kInterpGainHigh = 1.1;

// The user messages of a failed periodic measurement.
constexpr int32_t kMsgInterpHandshake = 256;  // "Fine interpolator handshake failed: ..."
constexpr int32_t kMsgInterpGain = 255;       // "Fine interpolator gain cal failed: ..."

// The memory controller's interval acquisition: mode 1 or 0, the two 16-bit results, a text of at
// least kQuillonTextSize bytes for the reason of a failure; true when it completed. The default
// runs the memory-controller utility's (tests give readings of their own).
class cInterpReader {
 public:
  virtual ~cInterpReader() = default;
  virtual bool Read(int32_t mode, int16_t* x, int16_t* y, char* text);
};

struct sInterpConstants {
  double gain, offset, slope;
};

class cKandorSelfCal : public cSelfCal {
 public:
  static constexpr double kStepPeriod = 4.0;
  static constexpr double kMeasurePeriod = 40.0;
  static constexpr int32_t kPeriodicReadings = 64;
  static constexpr int32_t kCheckReadings = 10;
  // Room the report texts need.
  static constexpr size_t kTextBytes = 128;

  // reader: null for the memory-controller utility's.
  explicit cKandorSelfCal(cInterpReader* reader = nullptr);
  ~cKandorSelfCal() override;

  // Measures `n` times; the text (null: the user messages instead) gets the reason of a failure.
  // 1 success, 0 failure; on failure gain, offset and slope are those of before.
  int32_t ComputeInterpCal(int32_t n, char* text);
  // The check: measures 10 times, writes "Passed: Gain = ..., Offset = ... nS" and keeps the
  // constants as they were; on failure the reason.
  int32_t RunReport(char* text) override;
  // Restarts the ADC clocks; measures 64 times on the first run, when forced and on every tenth
  // run after a measurement. 1 when nothing was due or the measurement succeeded.
  int32_t RunStep(int32_t force) override;
  double RepeatPeriod() override { return kStepPeriod; }

  sInterpConstants Constants() const { return {gain_, offset_, slope_}; }
  void SetConstants(const sInterpConstants& c) {
    gain_ = c.gain;
    offset_ = c.offset;
    slope_ = c.slope;
  }
  int32_t Counter() const { return counter_; }
  static int32_t LiveCount();

 private:
  cInterpReader* reader_;
  cInterpReader ownReader_;
  double gain_ = InterpDefaultGain();
  double offset_ = kInterpDefaultOffset;
  double slope_ = kInterpDefaultSlope;
  int32_t counter_ = 0;
  bool firstRun_ = true;
};

// The interpolator constants the loops read: the live self-calibration's, the defaults without.
sInterpConstants InterpConstants();
extern cKandorSelfCal* gKandorSelfCal;

}  // namespace Kandor
