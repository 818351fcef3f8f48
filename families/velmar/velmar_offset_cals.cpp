// The offset driver's zero search (the offset DAC code that centres the converter, found with the
// input's raw records) and the offset calibrations built on it: the input-bias null and every
// scale's offset codes per volt.
#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/calibrator.h"
#include "acquisition/scope_timer.h"
#include "calibration/cal_prompts.h"
#include "calibration/cal_step.h"
#include "calibration/numeric/poly_fit.h"
#include "core/number_format.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_offset.h"

namespace Velmar {

namespace {

constexpr int32_t kCodeDigits = 6;
constexpr int32_t kLongCodePoints = 100000, kShortCodePoints = 20000;
// A mean below 1 or above 254 counts as clipped: near an end code it tells which way to go but not
// how far.
constexpr double kLeastCode = 1, kMostCode = 254;
// Near the middle the mean is averaged over four records.
constexpr double kAverageFrom = 124.5, kAverageTo = 126.5;
constexpr int32_t kAveragedRecords = 4;
constexpr double kMidCode = 127.5;
constexpr int32_t kFirstStep = 4096;
// A measured mean lies between 1 and 254, so its distance from 127.5 is at most 126.5. An error
// still at 1e6 after the search therefore means that no record was in range.
constexpr double kNoError = 1e6, kMostCentreError = 256;
// Two codes are measured on each side of the centre, so a centre of 16380 already reaches 16382.
constexpr int32_t kHighestZero = 16380;
constexpr int32_t kPointsAbout = 2;  // codes either side of the centre
constexpr double kNearEnough = 4;
constexpr int32_t kOffsetLineOrder = 1;
// The INull sweep: 64 codes from 0 in steps of 255, each settled; a line needs 20 of them.
constexpr int32_t kNullSweepLast = 16065, kNullSweepStep = 255;
constexpr double kNullSweepSettleSeconds = 25e-6;
constexpr size_t kLeastNullPoints = 20;
constexpr double kHighestNull = 16382;
constexpr int32_t kNullScale = 0;
constexpr int32_t kPromptShortingCap = 261;
// The offset calibration's levels: 42 across 1.5 times the scale's range, within the calibrator's
// reach; the long records on the two most sensitive scales.
constexpr int32_t kOffsetLevels = 42;
constexpr double kOffsetSpan = 1.5, kOffsetCalReach = 2.4;
constexpr int32_t kLongRecordScales = 2;
constexpr int32_t kOffsetCalDcMode = 0;

// The signal centring: the search's first step, and the codes at the converter's ends.
constexpr int32_t kCentringFirstStep = 4096;
constexpr int32_t kLowestRawCode = 0, kHighestRawCode = 255;
constexpr int32_t kRawCodeSum = 256;

}  // namespace

// Centres a signal by its extremes rather than its mean: each record's minimum and maximum choose
// the direction of a halving step, from 4096 down to 1. A failed record returns 1 with the outputs
// unset and the DAC at the code last written. Either output pointer may be null.
int32_t cVelmarOffsetDriver::CenterSignal(int32_t* span, int32_t* code, int32_t points) {
  int32_t at = kCentreCode;
  WriteOffsetCode(at);
  int32_t low = 0, high = 0;
  for (int32_t step = kCentringFirstStep; step >= 1; step /= 2) {
    if (!hw_.acquireMinMax || !hw_.acquireMinMax(channel_, points, &low, &high))
      return 1;
    const bool topClipped = high == kHighestRawCode;
    // With the bottom in range, the sum of the extremes shows which side of the middle the signal
    // lies on. Extremes of 100 and 200 give 300, at least 256, so the code goes down; 40 and 180
    // give 220, so it goes up. A clipped top goes down whatever the sum.
    if (low > kLowestRawCode) {
      at += topClipped || low + high >= kRawCodeSum ? -step : step;
    } else if (!topClipped) {
      at += step;  // clipped at the bottom only: up
    }
    // A record clipped at both ends gives no direction, so the same code is written again and the
    // next, smaller step decides.
    WriteOffsetCode(at);
    at = code_;  // as the DAC's range left it
  }
  CalLogPrintf("Center Signal Min-Max Results:");
  CalLogPrintf("Min = 0x%x Max = 0x%x", low, high);
  if (span) *span = high - low;
  if (code) *code = code_;
  return 0;
}

// Classes a record as measured, clipped low or clipped high, so that a search can still take a
// direction from a clipped one. The mean is handed out for clipped records too, but not when the
// acquisition fails.
int32_t cVelmarOffsetDriver::MeasureCode(double* out, bool longAcquisition) {
  const int32_t points = longAcquisition ? kLongCodePoints : kShortCodePoints;
  auto one = [&](double* mean) {
    return hw_.acquireMean && hw_.acquireMean(channel_, points, mean);
  };
  double mean = 0;
  if (!one(&mean)) return cVelmarFtEndDriver::kAcqFailed;
  mean = RoundToSignificant(mean, kCodeDigits);
  if (mean > kAverageFrom && mean < kAverageTo) {
    // The first record is one of the four, so three more are taken. One failure among them fails
    // the whole measurement.
    double sum = mean;
    for (int32_t i = 1; i < kAveragedRecords; ++i) {
      double more = 0;
      if (!one(&more)) return cVelmarFtEndDriver::kAcqFailed;
      sum += RoundToSignificant(more, kCodeDigits);
    }
    mean = sum / kAveragedRecords;
  }
  if (out) *out = mean;
  if (mean < kLeastCode) return cVelmarFtEndDriver::kClippedLow;
  if (mean > kMostCode) return cVelmarFtEndDriver::kClippedHigh;
  return cVelmarFtEndDriver::kMeasured;
}

// Relies on the mean rising with the offset code. The best code seen is kept rather than the last
// one tried, because the small final steps can move away from the middle again. On success the DAC
// is left at that code, which the sweeps of RunNullOffsetCal depend on.
int32_t cVelmarOffsetDriver::FindCenterCode(int32_t* out, bool longAcquisition) {
  double best = kNoError;
  int32_t bestCode = kCentreCode;
  int32_t code = kCentreCode;
  // The loop has no end test here: after the step of 1 comes a pass with step 0, which measures
  // the code that last step led to, and then breaks.
  for (int32_t step = kFirstStep;; step /= 2) {
    WriteOffsetCode(code);
    double mean = 0;
    const int32_t status = MeasureCode(&mean, longAcquisition);
    if (status == cVelmarFtEndDriver::kAcqFailed) return 1;
    if (status == cVelmarFtEndDriver::kMeasured) {
      if (std::fabs(mean - kMidCode) < best) {
        best = std::fabs(mean - kMidCode);
        bestCode = code;
      }
      code += mean > kMidCode ? -step : step;
    } else {
      code += status == cVelmarFtEndDriver::kClippedLow ? step : -step;
    }
    code = std::clamp(code, 0, cVelmarChanDacs::kFullCode);
    if (step == 0) break;
  }
  if (best > kMostCentreError) {
    CalLogPrintf("Couldnt' Find Center Point");
    return 1;
  }
  WriteOffsetCode(bestCode);
  if (out) *out = bestCode;
  return 0;
}

// Refines the whole code of FindCenterCode to a fractional one by fitting a line through the codes
// around it. Returns 1 when the search, a record around the centre or the final range check fails.
int32_t cVelmarOffsetDriver::FindZeroCode(double* out, bool longAcquisition) {
  int32_t centre = 0;
  if (FindCenterCode(&centre, longAcquisition)) return 1;
  if (centre > kHighestZero) return 1;
  std::vector<double> means, codes;
  auto measureAbout = [&](int32_t about) {
    for (int32_t code = about - kPointsAbout; code <= about + kPointsAbout; ++code) {
      WriteOffsetCode(code);
      double mean = 0;
      if (MeasureCode(&mean, longAcquisition) != cVelmarFtEndDriver::kMeasured) {
        CalLogPrintf("Couldn't Acquire known good point");
        return false;
      }
      means.push_back(mean);
      codes.push_back(code);
    }
    return true;
  };
  // The fit takes the mean as x and the code as y, so its value at 127.5 is the wanted code with
  // no inversion. Codes 8190 to 8194 with means 126.6, 127.0, 127.4, 127.8 and 128.2 give 8192.25.
  // A failed fit gives -1, which is no valid code.
  auto zero = [&] {
    double line[kOffsetLineOrder + 1] = {};
    if (!PolyFitLeastSquares(means.data(), codes.data(), static_cast<int32_t>(means.size()),
                             kOffsetLineOrder, line))
      return -1.0;
    return PolyEvalLinear(kMidCode, line);
  };
  if (!measureAbout(centre)) return 1;
  double z = zero();
  // A zero more than 4 codes from the centre is an extrapolation beyond the measured points, so
  // five codes around it are measured as well. They join the first five, and the second fit runs
  // over all ten.
  if (std::fabs(z - centre) > kNearEnough) {
    if (!measureAbout(static_cast<int32_t>(std::floor(z)))) return 1;
    z = zero();
    if (!(z >= 0 && z <= kHighestZero)) return 1;
  }
  if (out) *out = z;
  return 0;
}

double cVelmarOffsetDriver::SetCalLevel(double volts) {
  return g_pCalibrator ? g_pCalibrator->SetLevel(volts) : 0.0;
}

namespace {

// The mean codes of the INull sweep (INull code, mean code) where the measurement is valid.
void SweepNull(cVelmarOffsetDriver& driver, const sVelmarChannelHw& hw, std::vector<double>* x,
               std::vector<double>* y) {
  for (int32_t code = 0; code <= kNullSweepLast; code += kNullSweepStep) {
    if (hw.dacs) hw.dacs->SetNullOffset(code);
    g_ScopeTimerTable.Delay(kNullSweepSettleSeconds);
    double mean = 0;
    // A clipped or failed record drops its point from both vectors, which keeps them paired; the
    // caller checks how many are left.
    if (driver.MeasureCode(&mean, false) != cVelmarFtEndDriver::kMeasured) continue;
    x->push_back(code);
    y->push_back(mean);
  }
}

}  // namespace

// Finds the INull code at which the input reads the same open and shorted. Each sweep gives a line
// of mean against INull code, and the null is where the two lines cross.
int32_t cVelmarOffsetDriver::RunNullOffsetCal() {
  if (!hw_.block || !gain_) return kCalFailed;
  // Aux Out rests at 0 V DC: an input left on its cable (a calibration fixture's splitter) sees
  // no pulses an earlier step left running (the hesitation step's mode 10) in its centre search
  // and its sweeps.
  if (g_pCalibrator) g_pCalibrator->SetMode(kOffsetCalDcMode);
  SetCalLevel(0);
  gain_->SelectScale(kNullScale);
  // Both sweeps run at the offset code found here. Changing it between them would shift one line
  // against the other and move the crossing.
  if (FindCenterCode(nullptr, false)) return kCalFailed;
  std::vector<double> openX, openY, shortX, shortY;
  // Whatever the outcome, the DAC goes back to the input's null.
  auto restore = [&](int32_t result) {
    if (hw_.dacs) hw_.dacs->SetNullOffset(hw_.block->vert[channel_ & 3].offsetNull);
    return result;
  };
  SweepNull(*this, hw_, &openX, &openY);
  if (openX.size() < kLeastNullPoints) {
    CalLogPrintf("Couldn't Acquire Enough Pts");
    return restore(kCalFailed);
  }
  if (CalPrompt(kPromptShortingCap, channel_, 1) != kCalPassed) return restore(kCalAborted);
  SweepNull(*this, hw_, &shortX, &shortY);
  if (shortX.size() < kLeastNullPoints) {
    CalLogPrintf("Couldn't Acquire Enough Pts");
    return restore(kCalFailed);
  }
  double open[kOffsetLineOrder + 1] = {}, shorted[kOffsetLineOrder + 1] = {};
  if (!PolyFitLeastSquares(openX.data(), openY.data(), static_cast<int32_t>(openX.size()),
                           kOffsetLineOrder, open) ||
      !PolyFitLeastSquares(shortX.data(), shortY.data(), static_cast<int32_t>(shortX.size()),
                           kOffsetLineOrder, shorted))
    return restore(kCalFailed);
  const double d = shorted[1] - open[1];
  if (d == 0) {
    CalLogPrintf("No Difference in Gain Equations");
    return restore(kCalFailed);
  }
  // Equating the two lines gives the crossing. An open line of 100 + 0.004n and a shorted one of
  // 120 + 0.0015n give -20 / -0.0025 = 8000, where both read 132.
  const double n = std::fabs((open[0] - shorted[0]) / d);
  // Written as a negated comparison so that a result that is not a number fails too.
  if (!(n <= kHighestNull)) {
    CalLogPrintf("Error in Calculating Null Offset DAC");
    return restore(kCalFailed);
  }
  const int32_t code = static_cast<int32_t>(std::floor(n + 0.5));
  // Stored before restore runs, so that restore loads the new null into the DAC; on the failure
  // paths it loads the previous one.
  hw_.block->vert[channel_ & 3].offsetNull = code;
  CalLogPrintf("Channel %d Null Offset DAC Code = 0x%x", (channel_ & 3) + 1, code);
  return restore(kCalPassed);
}

// Fits the zero code against the applied voltage over the scale's span and stores the slope. The
// caller must have selected the scale. A non-zero answer from progress is returned as the result,
// before anything is set.
int32_t cVelmarOffsetDriver::OffsetCalRange(int32_t scale, int32_t (*progress)(int32_t)) {
  if (progress)
    if (const int32_t r = progress(0); r != 0) return r;
  if (!hw_.block || scale < 0 || scale >= kVelmarScales) return kCalFailed;
  const double x =
      std::min(kOffsetSpan * cVelmarFtEndDriver::GetNominalRange(scale), kOffsetCalReach);
  std::vector<double> levels, zeros;
  for (int32_t i = 0; i < kOffsetLevels; ++i) {
    // The levels run evenly from -x to x, both ends included. A nominal range of 1 gives x = 1.5
    // and steps of 3 / 41, about 0.073; a range of 2 would give 3 and is held to 2.4. The fit uses
    // the level SetCalLevel returns, not the one asked for.
    const double applied = SetCalLevel(-x + i * (2 * x / (kOffsetLevels - 1)));
    double z = 0;
    // A level without a zero is left out, and the line is fitted through the rest.
    if (FindZeroCode(&z, scale < kLongRecordScales)) continue;
    levels.push_back(applied);
    zeros.push_back(z);
  }
  double line[kOffsetLineOrder + 1] = {};
  if (levels.size() <= kOffsetLineOrder ||
      !PolyFitLeastSquares(levels.data(), zeros.data(), static_cast<int32_t>(levels.size()),
                           kOffsetLineOrder, line) ||
      !std::isfinite(line[1]) || line[1] == 0) {
    CalLogPrintf("Offset Cal Range %d : no line", scale);
    return kCalFailed;
  }
  hw_.block->vert[channel_ & 3].scale[scale].offsetScale = line[1];
  CalLogPrintf("Offset Cal Range %d : Offset %f, Scale %f", scale, line[0], line[1]);
  return kCalPassed;
}

int32_t cVelmarOffsetDriver::RunOffsetCal(int32_t (*progress)(int32_t)) {
  if (!gain_) return kCalFailed;
  if (g_pCalibrator) g_pCalibrator->SetMode(kOffsetCalDcMode);
  int32_t result = kCalPassed;
  for (int32_t s = 0; s < kVelmarScales && result == kCalPassed; ++s) {
    // The last scale ended at its highest level, so the input goes back to 0 V before the gain
    // changes.
    SetCalLevel(0);
    gain_->SetNominalRange(s);
    result = OffsetCalRange(s, progress);
  }
  SetCalLevel(0);
  return result;
}

}  // namespace Velmar
