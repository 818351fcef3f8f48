// The gain driver's measurements for the calibration steps, and the linearity calibration: the
// built-in calibrator drives the input with known DC levels and raw records of the input's
// converter give the mean codes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/calibrator.h"
#include "calibration/cal_step.h"
#include "calibration/numeric/poly_fit.h"
#include "core/number_format.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_offset.h"

namespace Velmar {

namespace {

constexpr int32_t kMeanDigits = 5;
// Raw record lengths: the two most sensitive scales average ten times as many samples.
constexpr int32_t kLongPoints = 400000, kShortPoints = 40000, kLastLongScale = 1;
constexpr double kLowestMean = 2, kHighestMean = 253;
constexpr double kCalibratorReach = 2.4;
// Beyond the calibrator's reach the input's offset carries this much of the level.
constexpr double kAssistOffset = 2.0;
// The signal check: scale 5, the calibrator at either end of its reach, clipped codes counted
// at the converter's ends, and the least difference that shows a signal.
constexpr int32_t kCheckScale = 5;
constexpr double kClippedLowCode = 0, kClippedHighCode = 256;
constexpr double kLeastSignalCodes = 100;
// The linearity points: 30 levels across the range, then 30 each at 0 and +-0.475 of it.
constexpr int32_t kRampLevels = 30, kRampDivisions = 31, kRepeatLevels = 30;
constexpr double kEndFraction = 0.475;
constexpr int32_t kLeastLinearityPoints = 26;
constexpr int32_t kCubicOrder = 3;
constexpr double kLinearityCentre = 127.5;
// The scales whose least range may exceed their nominal one (software expansion).
constexpr int32_t kExpansionScales[] = {0, 2};
constexpr int32_t kCalCancelled = 3;

}  // namespace

int32_t cVelmarFtEndDriver::MeasureMeanCode(double* out) {
  const int32_t points = scale_ <= kLastLongScale ? kLongPoints : kShortPoints;
  double mean = 0;
  if (!hw_.acquireMean || !hw_.acquireMean(channel_, points, &mean)) return kAcqFailed;
  mean = RoundToSignificant(mean, kMeanDigits);
  if (out) *out = mean;
  if (mean < kLowestMean) return kClippedLow;
  if (mean > kHighestMean) return kClippedHigh;
  return kMeasured;
}

double cVelmarFtEndDriver::SetCalibratorLevel(double volts, bool assisted) {
  double offsetShare = 0;
  if (assisted && volts > kCalibratorReach) offsetShare = kAssistOffset;
  if (assisted && volts < -kCalibratorReach) offsetShare = -kAssistOffset;
  if (assisted && offset_) offset_->SetOffset(-offsetShare);
  const double level = g_pCalibrator ? g_pCalibrator->SetLevel(volts - offsetShare) : 0.0;
  return level + offsetShare;
}

int32_t cVelmarFtEndDriver::CheckCalSignal() {
  SelectScale(kCheckScale);
  if (offset_) offset_->SetOffset(0);
  if (g_pCalibrator) g_pCalibrator->SetMode(0);
  double codes[2] = {};
  const double levels[2] = {-kCalibratorReach, kCalibratorReach};
  for (int32_t i = 0; i < 2; ++i) {
    SetCalibratorLevel(levels[i], false);
    const int32_t status = MeasureMeanCode(&codes[i]);
    if (status == kAcqFailed) return 1;
    if (status == kClippedLow) codes[i] = kClippedLowCode;
    if (status == kClippedHigh) codes[i] = kClippedHighCode;
  }
  if (codes[1] - codes[0] < kLeastSignalCodes) {
    CalLogPrintf("Result2 = %f Result1 = %f", codes[1], codes[0]);
    return 1;
  }
  return 0;
}

int32_t cVelmarFtEndDriver::RunLinearityCal(int32_t (*progress)(int32_t)) {
  if (!hw_.block) return kCalFailed;
  if (g_pCalibrator) g_pCalibrator->SetMode(0);
  for (int32_t b = 0; b < kVelmarScales; ++b) {
    if (progress && progress(0) == kCalCancelled) return kCalCancelled;
    SetNominalRange(b);
    if (offset_) offset_->SetOffset(0);
    sVelmarScaleCal& cal = Cal().scale[b];
    double r = GetNominalRange(b);
    if (std::find(std::begin(kExpansionScales), std::end(kExpansionScales), b) !=
            std::end(kExpansionScales) &&
        cal.minRange > r) {
      r = cal.minRange;
      CalLogPrintf("SW Expansion at scale %d, %f", b, r);
    }
    CalLogPrintf("*******************************************");
    std::vector<double> levels;
    for (int32_t i = 0; i < kRampLevels; ++i) levels.push_back(-r / 2 + i * r / kRampDivisions);
    for (double at : {0.0, kEndFraction * r, -kEndFraction * r})
      levels.insert(levels.end(), kRepeatLevels, at);
    std::vector<double> codes, applied;
    for (double level : levels) {
      const double volts = SetCalibratorLevel(level, true);
      double mean = 0;
      const int32_t status = MeasureMeanCode(&mean);
      if (status == kAcqFailed) {
        CalLogPrintf("Acquisition Failed");
        return kCalFailed;
      }
      if (status != kMeasured) continue;
      codes.push_back(mean - kLinearityCentre);
      applied.push_back(volts);
    }
    SetCalibratorLevel(0, true);
    const int32_t count = static_cast<int32_t>(codes.size());
    if (count < kLeastLinearityPoints) {
      CalLogPrintf("Not Enough Data Points = %d", count);
      return kCalFailed;
    }
    double c[kCubicOrder + 1] = {};
    if (!PolyFitLeastSquares(codes.data(), applied.data(), count, kCubicOrder, c)) {
      CalLogPrintf("Not Enough Data Points = %d", count);
      return kCalFailed;
    }
    const double lo = PolyEvalCubic(-kLinearityCentre, c), hi = PolyEvalCubic(kLinearityCentre, c);
    CalLogPrintf("Linearity Range : %f (%d)", r, b);
    for (int32_t k = 0; k <= kCubicOrder; ++k) CalLogPrintf("Equation ^%d : %e", k, c[k]);
    CalLogPrintf("Min %f : Max %f", lo, hi);
    if (lo > -r / 2) {
      CalLogPrintf("Not Enough Gain, Min Error");
      return kCalFailed;
    }
    if (hi < r / 2) {
      CalLogPrintf("Not Enough Gain, Max Error");
      return kCalFailed;
    }
    std::copy(c, c + kCubicOrder + 1, cal.linearity);
  }
  return kCalPassed;
}

}  // namespace Velmar
