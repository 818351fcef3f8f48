// The two steps that prepare a chip's analog side: the init step centres the input, fits the
// equation between the calibrator and the voltage that really reaches the converter and checks
// that the front end spans full scale; the DAC step sets the group, chip and slice gain DACs and
// the slice offset DACs so that every slice has the same gain and offset.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"

class cOstrelAcqRec;

class cOstrelInitCalStep : public cOstrelCalStep {
 public:
  // The span of +-0.25 V at the converter that a working front end gives.
  static constexpr float kMinSpan = 0.4f;
  static constexpr float kMaxSpan = 0.8f;

  explicit cOstrelInitCalStep(const sOstrelStepSetup& setup) : cOstrelCalStep(setup) {}
  int32_t Run() override;
  // The volts at the converter's input, read on its analog test outputs (the mean over both
  // chips of a pair).
  virtual double MeasureDc();

  int32_t pass = 1;

  // One chip's reading: both test outputs in turn, each side's difference, averaged (0 without
  // the chip). The front end's offset search reads the converter's input so too.
  static double MeasureChipDc(int32_t chip);
};

class cOstrelDacCalStep : public cOstrelCalStep {
 public:
  static constexpr int32_t kStartDac = 6;
  static constexpr int32_t kMaxGroupDac = 31;
  static constexpr int32_t kMaxSliceGainDac = 32;
  static constexpr int32_t kMaxSliceOffsetDac = 16;
  // The slice gain the DACs aim at, codes per volt.
  static constexpr double kTargetGain = 512.0;
  static constexpr double kGainDacPerCode = 0.08;
  static constexpr int32_t kIterations = 4;
  static constexpr int32_t kLevels = 7;

  explicit cOstrelDacCalStep(const sOstrelStepSetup& setup);
  int32_t Run() override;

  // One measurement: every slice's gain and mean code over the seven levels.
  int32_t Measure(cOstrelAcqRec& rec);
  // One correction of the slice gain (or offset) DACs from the last measurement: 0 passed.
  int32_t GainIteration();
  int32_t OffsetIteration();
  // The group gain search from kStartDac on: answers the number of measurements it took, or -1
  // when a measurement failed.
  int32_t SearchGroupGain(cOstrelAcqRec& rec);

  double gain[kOstrelPairSlices] = {};    // codes per volt
  double offset[kOstrelPairSlices] = {};  // mean code
};
