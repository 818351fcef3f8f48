// The pipeline steps of a chip: a slow DC ramp into the converter, the raw 12-bit decisions of
// every slice captured, and each slice's bit weights (with an offset, and for the full variant a
// cubic term of the input) fitted by linear least squares so that the weighted bits give the
// ideal code of the input. Then the weights are checked, offset and gain are normalised over all
// slices, and the chip's coefficient registers are checked to hold the result.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"

struct sOstrelRamp;

// The normal equations of one slice: `n` coefficients in n rows of n + 1 columns.
struct sOstrelNormalEquations {
  static constexpr int32_t kMaxCoefficients = 14;
  int32_t n = 0;
  double a[kMaxCoefficients][kMaxCoefficients + 1] = {};
};

class cOstrelPipelineCalStep : public cOstrelCalStep {
 public:
  static constexpr double kCodesPerVolt = 548.3870967741935;
  static constexpr double kMidCode = 127.5;
  static constexpr double kRampStart = -0.2;
  static constexpr double kRampSpan = 0.4;
  // In eighths of a code with an offset of 1024: the largest offset and the smallest full scale
  // leave three codes at either end of the 8-bit range.
  static constexpr double kMostOffset = 1000.0;
  static constexpr double kLeastFullScale = 3088.0;

  explicit cOstrelPipelineCalStep(const sOstrelStepSetup& setup) : cOstrelCalStep(setup) {}
  int32_t Run() override;
  virtual int32_t Solve(const sOstrelRamp& ramp);

  // The fitted quantity of an input of `volts`: the ideal code in eighths, offset by 1024
  // (255 - code on an inverted slice).
  static double Target(double volts, bool invertedSlice);
  // Accumulates one slice's normal equations over the whole ramp (with the cubic term or not).
  static void Accumulate(const sOstrelRamp& ramp, int32_t slice, bool cubic, bool invertedSlice,
                         sOstrelNormalEquations& eq);
  // Gaussian elimination without pivoting; false at a zero pivot.
  static bool SolveInPlace(sOstrelNormalEquations& eq, double* x);
  // The checks after the solve: negative weights, normalisation and scaling.
  int32_t CheckWeights();
  void Normalise();
  int32_t CheckScaling();

 protected:
  int32_t SolveSlices(const sOstrelRamp& ramp, bool cubic);
  virtual bool InvertedSlice(int32_t /*slice*/) const { return false; }
  void LoadFlatWeights();
};

class cOstrelPipeFlatCalStep : public cOstrelPipelineCalStep {
 public:
  explicit cOstrelPipeFlatCalStep(const sOstrelStepSetup& setup)
      : cOstrelPipelineCalStep(setup) {}
  int32_t Solve(const sOstrelRamp& ramp) override;

 protected:
  bool InvertedSlice(int32_t slice) const override {
    return interleaved_ && inverted_ && slice % 2 == 0;
  }
};
