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
// The range measurement: 12 calibrator levels over the range, at most +-2.05 V, and the least
// valid points for its line.
constexpr int32_t kRangeLevels = 12;
constexpr double kWidestStart = -2.05;
constexpr int32_t kLeastRangePoints = 5;
constexpr int32_t kLineOrder = 1;
// The gain sweep: 20 gain DAC codes from the first code to the stage's top, the spans first
// measured at 1.2 and 0.8333 of the nominal range, and the 10-90 % band of the two.
// The sweep starts at 8192 on every board revision: a front end whose gain DAC widens the range
// as its code rises has the 10 mV/div scale's target below the middle of its codes.
constexpr int32_t kGainCodes = 20;
constexpr int32_t kFirstGainCode = 8192;
// A scale serves the ranges of its band, but no wider than these fractions of its nominal range,
// so that every scale keeps the requests between its neighbours.
constexpr double kWidestMaxRange = 1.1, kWidestMinRange = 0.9;
constexpr double kLowGainRange = 1.2, kHighGainRange = 0.8333;
constexpr double kBandHalf = 0.45;
constexpr double kMostShortfall = 1.1;
constexpr int32_t kLeastBandPoints = 4;
constexpr int32_t kRangeRetries = 3;
// The gain span: 36 calibrator levels from -28.5 mV in steps of 1.5833 mV.
constexpr int32_t kSpanLevels = 36;
constexpr double kFirstSpanLevel = -0.0285, kSpanLevelStep = 0.0015833;
constexpr int32_t kLeastSpanPoints = 2;
// The top search over the gain DAC's last codes: the brackets, the first code and step, the
// largest span that counts, and the least top a DAC may have.
constexpr int32_t kLowestTopCode = 15360, kHighestTopCode = 16383;
constexpr int32_t kFirstTopCode = 15871, kFirstTopStep = 256;
constexpr double kLargestValidSpan = 1e9;
constexpr int32_t kLeastReasonableTop = 0x2FFF;
constexpr int32_t kFullDacCode = 16383;

}  // namespace

double g_GainSpanMidLevel = 0;

double cVelmarFtEndDriver::MeasureGainSpan() {
  std::vector<double> levels, codes;
  for (int32_t i = 0; i < kSpanLevels; ++i) {
    const double applied = SetCalibratorLevel(kFirstSpanLevel + i * kSpanLevelStep, false);
    double mean = 0;
    if (MeasureMeanCode(&mean) != kMeasured) continue;
    levels.push_back(applied);
    codes.push_back(mean);
  }
  double line[kLineOrder + 1] = {};
  if (static_cast<int32_t>(levels.size()) < kLeastSpanPoints ||
      !PolyFitLeastSquares(levels.data(), codes.data(), static_cast<int32_t>(levels.size()),
                           kLineOrder, line) ||
      line[1] == 0)
    return 0;
  g_GainSpanMidLevel = ((g_ScreenCodeUpper + g_ScreenCodeLower) / 2 - line[0]) / line[1];
  return (g_ScreenCodeUpper - line[0]) / line[1] - (g_ScreenCodeLower - line[0]) / line[1];
}

int32_t cVelmarFtEndDriver::FindMaxDacCode(int32_t dacChannel, int32_t* out) {
  auto spanAt = [&](int32_t code) {
    if (hw_.dacs) hw_.dacs->WriteCode(dacChannel, code);
    return MeasureGainSpan();
  };
  // A span of 0 is no measurement (too few valid points): it never counts as the least.
  auto valid = [](double span) { return span > 0 && span < kLargestValidSpan; };
  double lower = spanAt(kLowestTopCode), upper = spanAt(kHighestTopCode);
  double best = kLargestValidSpan;
  int32_t bestCode = 0;
  if (valid(lower)) {
    best = lower;
    bestCode = kLowestTopCode;
  }
  if (valid(upper) && upper < best) {
    best = upper;
    bestCode = kHighestTopCode;
  }
  // Towards the bracket with the smaller span; the code measured becomes that side's bracket.
  int32_t code = kFirstTopCode;
  for (int32_t step = kFirstTopStep; step != 0; step /= 2) {
    const double span = spanAt(code);
    if (valid(span) && span < best) {
      best = span;
      bestCode = code;
    }
    if (upper >= lower) {
      upper = span;
      code -= step;
    } else {
      lower = span;
      code += step;
    }
  }
  *out = bestCode;
  if (bestCode > kLeastReasonableTop) return kCalPassed;
  CalLogPrintf("Unreasonable value for GainDAC %d: Value = 0x%x", dacChannel,
               static_cast<unsigned>(bestCode));
  return kCalFailed;
}

int32_t cVelmarFtEndDriver::RunGainLimitsCal() {
  if (!hw_.block) return kCalFailed;
  if (g_pCalibrator) g_pCalibrator->SetMode(0);
  SetCalibratorLevel(0, false);
  const int32_t revision = hw_.dacs ? hw_.dacs->GetBoardRevision() : 0;
  sVelmarGainSetting s;
  GetDefaultSettings(&s, 0, channel_, revision);  // scale 0: the 4 dB stage on
  ApplySettings(s);
  scale_ = 0;
  RearmOverload();
  sVelmarVertChanCal& cal = Cal();
  cal.maxDac1dB = cal.maxDac3dB = cal.maxDac4dB = kFullDacCode;
  int32_t top = 0;
  if (FindMaxDacCode(cVelmarChanDacs::kGain6dB, &top) != kCalPassed) return kCalFailed;
  CalLogPrintf("6dB Max Code = 0x%x", static_cast<unsigned>(top));
  cal.maxDac6dB = top;
  GetDefaultSettings(&s, kTopScale, channel_, revision);  // the 20 dB pad and 15 dB in
  ApplySettings(s);
  scale_ = kTopScale;
  RearmOverload();
  SetCalibratorLevel(0, false);
  return kCalPassed;
}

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

int32_t cVelmarFtEndDriver::MeasureRange(double range, double* span, double* offsetCode) {
  SetCalibratorLevel(0, false);
  if (!offset_ || offset_->FindZeroCode(offsetCode, false)) return kCalFailed;
  double start = -range / 2;
  if (start < -kCalibratorReach) start = kWidestStart;
  const double step = -2 * start / (kRangeLevels - 1);
  std::vector<double> levels, codes;
  for (int32_t i = 0; i < kRangeLevels; ++i) {
    const double applied = SetCalibratorLevel(start + i * step, false);
    double mean = 0;
    if (MeasureMeanCode(&mean) != kMeasured) continue;
    levels.push_back(applied);
    codes.push_back(mean);
  }
  double line[kLineOrder + 1] = {};
  if (static_cast<int32_t>(levels.size()) < kLeastRangePoints ||
      !PolyFitLeastSquares(levels.data(), codes.data(), static_cast<int32_t>(levels.size()),
                           kLineOrder, line) ||
      line[1] == 0) {
    CalLogPrintf("Not enough points to get range, Approx Range = %f", range);
    return kCalFailed;
  }
  *span = (g_ScreenCodeUpper - line[0]) / line[1] - (g_ScreenCodeLower - line[0]) / line[1];
  return kCalPassed;
}

int32_t cVelmarFtEndDriver::RunGainCal(int32_t (*progress)(int32_t)) {
  if (!hw_.block) return kCalFailed;
  if (g_pCalibrator) g_pCalibrator->SetMode(0);
  if (offset_) offset_->SetOffset(0);
  CalLogPrintf("Screen Code Limit = %f - %f", g_ScreenCodeLower, g_ScreenCodeUpper);
  SetCalibratorLevel(0, false);
  for (int32_t d = 0; d < kVelmarScales; ++d) {
    if (progress && progress(0) == kCalCancelled) return kCalCancelled;
    CalLogPrintf("Range %d *********************************", d);
    SelectScale(d);
    sVelmarGainSetting setting = *setting_;
    const int32_t top = Cal().maxDac6dB;
    const int32_t step = (top - kFirstGainCode) / (kGainCodes - 1);
    const double n = GetNominalRange(d);
    double a = 0, b = 0, unused = 0;
    // The span at either end of the codes: over the range it is expected to have there, or, when
    // the gain DAC turns the other way and most levels clip, over a half and a quarter of it.
    auto measureEnd = [&](int32_t code, double expected, double* span) {
      setting.gain6dB = code;
      ApplySettings(setting);
      int32_t r = kCalFailed;
      for (int32_t k = 0; k < kRangeRetries && r != kCalPassed; ++k, expected /= 2)
        r = MeasureRange(expected, span, &unused);
      return r;
    };
    if (const int32_t r = measureEnd(kFirstGainCode, kLowGainRange * n, &a)) return r;
    if (const int32_t r = measureEnd(top, kHighGainRange * n, &b)) return r;
    std::vector<double> gainCodes, spans, offsets;
    // Each code is measured over the span of the code before it, the first over its own (A).
    double previous = a;
    for (int32_t i = 0; i < kGainCodes; ++i) {
      setting.gain6dB = kFirstGainCode + i * step;
      ApplySettings(setting);
      double span = 0, zero = 0;
      if (const int32_t r = MeasureRange(previous, &span, &zero)) return r;
      previous = span;
      gainCodes.push_back(setting.gain6dB);
      spans.push_back(span);
      offsets.push_back(zero);
    }
    // A gain DAC whose top lies past its knee turns the span back over the last codes: the curve
    // ends at the span farthest from the first code's, and the codes past it are left out.
    size_t farthest = 0;
    for (size_t i = 1; i < spans.size(); ++i)
      if (std::fabs(spans[i] - a) > std::fabs(spans[farthest] - a)) farthest = i;
    if (std::fabs(spans[farthest] - a) > std::fabs(b - a)) {
      b = spans[farthest];
      spans.resize(farthest + 1);
      gainCodes.resize(farthest + 1);
      offsets.resize(farthest + 1);
    }
    // The band between 10 % and 90 % of the way from one end's span to the other's, whichever
    // way the gain DAC turns the gain.
    const double mid = (a + b) / 2, half = kBandHalf * std::fabs(a - b);
    const double hi = mid + half, lo = mid - half;
    std::vector<double> bandSpans, bandCodes, bandOffsets;
    for (size_t i = 0; i < spans.size(); ++i) {
      if (spans[i] < lo || spans[i] > hi) continue;
      bandSpans.push_back(spans[i]);
      bandCodes.push_back(gainCodes[i]);
      bandOffsets.push_back(offsets[i]);
    }
    if (bandSpans.size() < kLeastBandPoints) {
      CalLogPrintf("Couldn't find enough points along the 10/90 curve");
      for (size_t i = 0; i < spans.size(); ++i) CalLogPrintf("%f %f", gainCodes[i], spans[i]);
      return kCalFailed;
    }
    const int32_t count = static_cast<int32_t>(bandSpans.size());
    double codeOfSpan[kCubicOrder + 1] = {}, offsetOfCode[kCubicOrder + 1] = {};
    PolyFitLeastSquares(bandSpans.data(), bandCodes.data(), count, kCubicOrder, codeOfSpan);
    PolyFitLeastSquares(bandCodes.data(), bandOffsets.data(), count, kCubicOrder, offsetOfCode);
    const double target = PolyEvalCubic(n, codeOfSpan);
    CalLogPrintf("Target Range = %f", n);
    CalLogPrintf("Range Min = %f, Range Max = %f", lo, hi);
    CalLogPrintf("Min DAC = %f, Max DAC = %f", bandCodes.front(), bandCodes.back());
    CalLogPrintf("Target DAC = %f", target);
    if (n > hi) {
      CalLogPrintf("ERROR!!! Too much Gain for this setting");
      return kCalFailed;
    }
    if (n < lo && lo / n > kMostShortfall) {
      CalLogPrintf("ERROR!!! Not enough gain for this setting");
      return kCalFailed;
    }
    sVelmarScaleCal& cal = Cal().scale[d];
    std::copy(codeOfSpan, codeOfSpan + kCubicOrder + 1, cal.range);
    cal.maxRange = std::min(hi, kWidestMaxRange * n);
    cal.minRange = std::max(lo, kWidestMinRange * n);
    std::copy(offsetOfCode, offsetOfCode + kCubicOrder + 1, cal.offsetValue);
    CalLogPrintf("Target Offset DAC Val = %f", PolyEvalCubic(target, offsetOfCode));
  }
  SelectScale(kTopScale);
  return kCalPassed;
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
