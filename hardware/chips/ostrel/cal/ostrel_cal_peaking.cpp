/*
 * Balances the even and odd slices by moving the two peaking DACs in opposite directions about
 * their mean. Each round measures the slices, reduces them to one signed difference, remembers the
 * smallest magnitude so far and picks the next DAC pair from the sign. SliceDifference reads
 * stored amplitudes, so MeasureSliceTimes has to run before it.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_peaking.h"

#include <cmath>

#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "hardware/chips/ostrel/ostrel_if.h"

namespace ostrel_cal_peaking {
// The order matters: GetAmplitude's index 0 is the fundamental and 1 the 11th harmonic.
constexpr uint32_t kHarmonics[] = {1, 11};
constexpr double kNoBest = 1e9;
}  // namespace ostrel_cal_peaking

cOstrelPeakingCalStep::cOstrelPeakingCalStep(const sOstrelStepSetup& setup)
    : cOstrelTimingCalStep(setup) {
  using namespace ostrel_cal_peaking;
  SetHarmonics({std::begin(kHarmonics), std::end(kHarmonics)});
}

double cOstrelPeakingCalStep::SliceDifference() const {
  double even = 0.0, odd = 0.0;
  for (int32_t s = 0; s < kOstrelCalSlices; ++s) {
    const double fundamental = GetAmplitude(s, 0);
    const double r = fundamental != 0.0 ? GetAmplitude(s, 1) / fundamental : 0.0;
    (s % 2 ? odd : even) += r;
  }
  return (even - odd) * kSliceScale;
}

int32_t cOstrelPeakingCalStep::Run() {
  using namespace ostrel_cal_peaking;
  CalLogPrintf("*** Ostrel Peaking ***");
  Prepare();
  SetInputMode(cOstrelIF::kInputTiming);
  ApplyCalData();
  RouteTimingSignal();
  const int32_t centre = (block_->peakingDacA + block_->peakingDacB) / 2;
  block_->peakingDacA = block_->peakingDacB = centre;
  ApplyCalData();
  int32_t diff = 0, step = kFirstStep, best = 0;
  double bestValue = kNoBest;
  for (;;) {
    if (const int32_t cancel = CalProgress(0)) return cancel;
    if (const int32_t r = MeasureSliceTimes(nullptr)) return r;
    const double value = SliceDifference();
    if (std::fabs(value) < bestValue) {
      bestValue = std::fabs(value);
      best = diff;
    }
    CalLogPrintf("Slice Difference = %e DiffDAC = %d", value, diff);
    // Steps 64, 32 down to 1 and then 0 make eight measurements; the round with 0 only judges the
    // last move. Values of sign +, -, + lead from 0 to -64, -32 and -48.
    diff = NextDiff(diff, value, step);
    block_->peakingDacA = centre - diff;
    block_->peakingDacB = centre + diff;
    ApplyCalData();
    if (step == 0) break;
    step /= 2;
  }
  CalLogPrintf("Final Results: Dac Diff : %d  Peaking Diff : %e", best, bestValue);
  // The best difference measured need not be the last one tried.
  block_->peakingDacA = centre - best;
  block_->peakingDacB = centre + best;
  return kOstrelStepPassed;
}
