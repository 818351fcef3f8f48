// The Velmar board's interface to one Ostrel chip (chip n serves input n): the calibrator as the
// stimulus of the chip's calibration steps (through a straight-line equation from volts at the
// converter to the calibrator's level), the routing of the DC level, the timing signal or the
// slice test's front end to the converter, the raw acquisitions through the memory controller
// behind the chip, and the board's measurement ADC on the chip's test lines.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/ostrel_if.h"

namespace Velmar {

class cVelmarCalibrator;

class cVelmarOstrelIF : public cOstrelIF {
 public:
  // The calibrator modes of the inputs: the DC level, the timing signal, the slice test.
  static constexpr int32_t kDcMode = 0;
  static constexpr int32_t kTimingMode = 9;
  static constexpr int32_t kSliceTestMode = 1;
  // The front-end scales of the calibration and of the slice test.
  static constexpr int32_t kCalScale = 4;
  static constexpr int32_t kSliceTestScale = 1;
  static constexpr int32_t kCalibratorTimer = 5;
  // The calibrator's rise-time and amplitude DACs while it sends the timing signal.
  static constexpr int32_t kTimingPulseDac = 0x3FFF;
  static constexpr int32_t kPerSliceMeanPoints = 20000;
  static constexpr int32_t kRampPoints = 12800;
  static constexpr int32_t kMostRawTries = 20;
  static constexpr double kRawSpacing = 5e-11;
  static constexpr int32_t kSavedOffsetStart = 8192;

  explicit cVelmarOstrelIF(int32_t chip) : cOstrelIF(chip) {}

  void SetStimulus(double volts, double* applied) override;
  double SetCalibratorLevel(double value) override;
  void SelectInput(int32_t kind) override;
  int32_t AcquireSliceSweep(cOstrelAcqRec& rec, double start, double step,
                            int32_t interleaved) override;
  int32_t AcquireSteps(cOstrelAcqRec& rec, int32_t points, double rate, double start,
                       double step, int32_t interleaved) override;
  int32_t AcquireSliceTable(sOstrelRamp& ramp, double start, double step,
                            int32_t interleaved) override;
  int32_t AcquireRaw(cOstrelAcqRec& rec, int32_t interleaved) override;
  void SelectChip() override;
  int32_t FindCenter() override;
  void RestoreOffset() override;
  void PrepareCenter() override;
  void SettleScale() override;
  double MeasureInput(int32_t selector) override;

  // The measurement ADC's input that a selector reads: 6 (1), 8 (2), 9 (3), else 1.
  static int32_t MeasureInputOf(int32_t selector);
  // The 12-bit pattern of slice `slice`, sample `i` of a ramp record of `slices` slices (80, or
  // 160 on an interleaved pair): the high and low halves lie a row of `slices` samples apart.
  static int32_t RampPattern(const int16_t* codes, int32_t slice, int32_t i, int32_t slices = 80);

  int32_t GetPhaseFlag() const { return phase_; }
  void SetPhaseFlag(int32_t flag) { phase_ = flag != 0 ? 1 : 0; }
  int32_t GetSavedOffset() const { return savedOffset_; }

 protected:
  // One raw record of `points` codes of the chip through the memory controller, or of its pair
  // merged when `interleaved` (null on failure; *count the codes it holds), and bit 0 of the
  // interpolator's fine count.
  virtual const int16_t* AcquireCodes(int32_t points, int32_t* count, int32_t interleaved);
  virtual int32_t ReadFineBit();
  // The board's calibrator (null: none).
  virtual cVelmarCalibrator* Calibrator() const;
  // Waits (bounded) until software timer `id` is no longer running.
  static void WaitForTimer(int32_t id);

 private:

  int32_t phase_ = 0;
  int32_t savedOffset_ = kSavedOffsetStart;
};

// The chip the Ostrel debug controls and tests last selected.
extern int32_t g_VelmarSelectedOstrel;

}  // namespace Velmar
