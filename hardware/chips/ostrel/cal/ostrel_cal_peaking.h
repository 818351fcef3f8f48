// The peaking step of a chip: keeps the sum of its two peaking DACs and searches, by halving
// steps, the difference at which the even and odd slices show the same ratio of the timing
// signal's 11th harmonic to its fundamental. Works on the one-chip block.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"

class cOstrelPeakingCalStep : public cOstrelTimingCalStep {
 public:
  static constexpr int32_t kFirstStep = 64;
  static constexpr double kSliceScale = 0.0125;

  explicit cOstrelPeakingCalStep(const sOstrelStepSetup& setup);
  int32_t Run() override;

  // The next difference: down by `step` when the even slices show more of the harmonic, else up.
  static int32_t NextDiff(int32_t diff, double value, int32_t step) {
    return value > 0.0 ? diff - step : diff + step;
  }
  // (sum of the even slices' harmonic ratios - sum of the odd ones') x 0.0125.
  double SliceDifference() const;
};
