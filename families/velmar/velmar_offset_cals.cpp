// The offset driver's zero search: the offset DAC code that centres the converter, found with the
// input's raw records.
#include <algorithm>
#include <cmath>
#include <vector>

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
constexpr double kLeastCode = 1, kMostCode = 254;
// Near the middle the mean is averaged over four records.
constexpr double kAverageFrom = 124.5, kAverageTo = 126.5;
constexpr int32_t kAveragedRecords = 4;
constexpr double kMidCode = 127.5;
constexpr int32_t kFirstStep = 4096;
constexpr double kNoError = 1e6, kMostCentreError = 256;
constexpr int32_t kHighestZero = 16380;
constexpr int32_t kPointsAbout = 2;  // codes either side of the centre
constexpr double kNearEnough = 4;
constexpr int32_t kLineOrder = 1;

}  // namespace

int32_t cVelmarOffsetDriver::MeasureCode(double* out, bool longAcquisition) {
  const int32_t points = longAcquisition ? kLongCodePoints : kShortCodePoints;
  auto one = [&](double* mean) {
    return hw_.acquireMean && hw_.acquireMean(channel_, points, mean);
  };
  double mean = 0;
  if (!one(&mean)) return cVelmarFtEndDriver::kAcqFailed;
  mean = RoundToSignificant(mean, kCodeDigits);
  if (mean > kAverageFrom && mean < kAverageTo) {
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

int32_t cVelmarOffsetDriver::FindCenterCode(int32_t* out, bool longAcquisition) {
  double best = kNoError;
  int32_t bestCode = kCentreCode;
  int32_t code = kCentreCode;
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
  auto zero = [&] {
    double line[kLineOrder + 1] = {};
    if (!PolyFitLeastSquares(means.data(), codes.data(), static_cast<int32_t>(means.size()),
                             kLineOrder, line))
      return -1.0;
    return PolyEvalLinear(kMidCode, line);
  };
  if (!measureAbout(centre)) return 1;
  double z = zero();
  if (std::fabs(z - centre) > kNearEnough) {
    if (!measureAbout(static_cast<int32_t>(std::floor(z)))) return 1;
    z = zero();
    if (!(z >= 0 && z <= kHighestZero)) return 1;
  }
  if (out) *out = z;
  return 0;
}

}  // namespace Velmar
