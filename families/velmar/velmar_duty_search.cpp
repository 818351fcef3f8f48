/*
 * Looks for the DAC code with a duty cycle nearest 50 % by moving the code up after a low reading
 * and down after any other good one, while the step halves from 2048 to 0. The best code is
 * returned only if readings fell on both sides of the target.
 */
#include "families/velmar/velmar_duty_search.h"

#include <cmath>

#include "calibration/cal_step.h"

namespace Velmar {

namespace {
constexpr double kTargetDuty = 50.0;
// Farther from the target than any reading can be.
constexpr double kNoDutyYet = 100.0;
}  // namespace

sDutySearchResult cVelmarDutySearch::Run(const Measure& measure) {
  double best = kNoDutyYet;
  int32_t bestCode = kStartCode;
  int32_t step = kFirstStep;
  int32_t code = kStartCode;
  bool below = false, above = false;
  int32_t failures = 0;
  for (;;) {
    const sDutyReading r = measure(code);
    CalLogPrintf("DAC = 0x%x, Result = %d CurDuty = %f", static_cast<unsigned>(code), r.status,
                 r.duty);
    if (r.status != 0) {
      if (code == kStartCode) {
        CalLogPrintf("First Point Failed\n");
        return {eDutySearch::kFirstPointFailed, 0};
      }
      // Readings that keep failing end the search: at the last step the code no longer moves.
      if (++failures >= kMaxFailuresInARow) {
        CalLogPrintf("Couldn't Bracket Duty Cycle");
        return {eDutySearch::kNotBracketed, 0};
      }
      // Moves back toward the start code without halving the step: 9672 failing at step 1024 leads
      // to 8648.
      code = code > kStartCode ? code - step : code + step;
      continue;
    }
    failures = 0;
    if (std::fabs(r.duty - kTargetDuty) < best) {
      best = std::fabs(r.duty - kTargetDuty);
      bestCode = code;
    }
    if (r.duty < kTargetDuty) {
      below = true;
      code += step;
    } else {
      above = true;
      code -= step;
    }
    // Tested before the halving, so the code reached by the step of 1 is still measured.
    if (step == 0) break;
    step /= 2;
  }
  if (below && above) {
    CalLogPrintf("Duty Cycle DAC = 0x%x", static_cast<unsigned>(bestCode));
    return {eDutySearch::kFound, bestCode};
  }
  CalLogPrintf("Couldn't Bracket Duty Cycle");
  return {eDutySearch::kNotBracketed, 0};
}

}  // namespace Velmar
