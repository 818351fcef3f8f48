/*
 * Converts a requested offset into codes for the Pellow chip's main and compensating DACs, and
 * searches for the codes that centre a signal or null the input. Normal setting goes through
 * SetMainOffsetCode, which makes the compensating DAC follow the main one; the input null instead
 * writes the two codes separately. The searches halve their step on each pass, steer by the sign
 * of the last measurement, and leave the DACs at the last code written, so a failed search does
 * not restore the earlier setting.
 */
#include "families/tolvi/tolvi_offset_driver.h"

#include <cmath>

#include "acquisition/dac.h"
#include "calibration/cal_step.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "hardware/chips/pellow/pellow_chip.h"

namespace Tolvi {

namespace {
// Larger than any real distance from mid-scale, so the first valid measurement becomes the best so
// far.
constexpr double kNoDistance = 1e20;
constexpr int32_t kStatusMeasured = 0, kStatusHigh = 2, kStatusFailed = 3;
}  // namespace

cTolviOffsetDriver::cTolviOffsetDriver(int32_t channel, const sTolviChannelHw& hw,
                                       cTolviFtEndDriver* gain)
    : channel_(channel), hw_(hw), gain_(gain) {}

// The code is turned into volts, put through the 10P line and turned back into a code, so the line
// relates voltages and not codes.
int32_t cTolviOffsetDriver::CompensatingCode(int32_t mainCode) const {
  if (!hw_.dac) return kMidCode;
  const sTolviVertCal* v = gain_ ? gain_->Cal() : nullptr;
  const double volts = hw_.dac->CodeToVolts(mainCode);
  return hw_.dac->VoltsToCode(v ? EvalLine(v->offset10P, volts) : kDefault10PSlope * volts);
}

void cTolviOffsetDriver::SetOffset(double volts) {
  const int32_t a = gain_ ? gain_->GetAttenuatorStep() : 0;
  const double shift = gain_ ? gain_->GetOffsetShift() : 0.0;
  const sTolviVertCal* v = gain_ ? gain_->Cal() : nullptr;
  const double c0 = v ? static_cast<double>(v->offset[a][0]) : kMidCode;
  const double c1 = v ? static_cast<double>(v->offset[a][1]) : kDefaultSlope[a];
  // Adding 0.5 before the cast rounds a positive code to the nearest integer. On the default line
  // of step 4, 0.5 V with no shift gives 8192 - 820 x 0.5 = 7782.
  SetMainOffsetCode(static_cast<int32_t>(c0 + c1 * (volts - shift) + 0.5));
}

void cTolviOffsetDriver::SetMainOffsetCode(int32_t code) {
  // Recorded even without a chip, so GetMainCode reports the last code requested.
  mainCode_ = code;
  if (!hw_.pellow) return;
  hw_.pellow->SetOffset10M(code);
  hw_.pellow->SetOffset10P(CompensatingCode(code));
}

// Changes the calibration block but not the DACs; the new lines take effect at the next SetOffset.
void cTolviOffsetDriver::SetOffsetDefaults() {
  sTolviVertCal* v = gain_ ? gain_->Cal() : nullptr;
  if (!v) return;
  for (int32_t i = 0; i < kTolviAttenSteps; ++i) {
    v->offset[i][0] = kMidCode;
    v->offset[i][1] = kDefaultSlope[i];
  }
}

void cTolviOffsetDriver::Set10PDefault() {
  sTolviVertCal* v = gain_ ? gain_->Cal() : nullptr;
  if (!v) return;
  v->offset10P[0] = 0.0;
  v->offset10P[1] = kDefault10PSlope;
}

// A higher main code raises the signal, so one that sits too high gets a negative step. Unclipped
// extremes are judged by their sum: 100 and 200 add up to more than 255 and step down, 20 and 100
// step up. A record clipped at both ends gives no direction and returns 0.
int32_t cTolviOffsetDriver::CentreStep(int32_t low, int32_t high, int32_t step) {
  if (low > kLowestCode && high == kHighestCode) return -step;
  if (low > kLowestCode) return low + high <= kHighestCode ? step : -step;
  if (high < kHighestCode) return step;
  return 0;
}

bool cTolviOffsetDriver::CentreSearch(bool stopWhenClipped, int32_t* low, int32_t* high,
                                      int32_t* code) {
  int32_t d = kMidCode;
  SetMainOffsetCode(d);
  // The steps 4096 down to 1 add up to 8191, so from 8192 the code stays within 1 to 16383.
  for (int32_t g = kFirstStep; g >= 1; g /= 2) {
    *low = kHighestCode;
    *high = kLowestCode;
    if (hw_.acquireMinMax) hw_.acquireMinMax(channel_, kCentrePoints, low, high);
    if (stopWhenClipped && *low == kLowestCode && *high == kHighestCode) return false;
    // The extremes handed back come from the record taken before this move, so after the last pass
    // they belong to a code at most one count away from the final one.
    d += CentreStep(*low, *high, g);
    SetMainOffsetCode(d);
  }
  *code = d;
  return true;
}

int32_t cTolviOffsetDriver::CentreSignal() {
  int32_t low = 0, high = 0, d = 0;
  CentreSearch(false, &low, &high, &d);
  CalLogPrintf("Center Signal Min-Max Results:");
  CalLogPrintf("Min = 0x%x Max = 0x%x", low, high);
  return 0;
}

int32_t cTolviOffsetDriver::CentreSignalChecked(int32_t* span, int32_t* code) {
  int32_t low = 0, high = 0, d = 0;
  // On failure span and code are left untouched.
  if (!CentreSearch(true, &low, &high, &d)) {
    CalLogPrintf("The signal is so large that it clips both ends of the screen");
    CalLogPrintf("This can be caused by noise, or the wrong signal being injected");
    return 1;
  }
  if (span) *span = high - low;
  if (code) *code = d;
  CalLogPrintf("Center Signal Min-Max Results:");
  CalLogPrintf("Offset10M DAC = 0x%x", d);
  CalLogPrintf("Min = 0x%x Max = 0x%x", low, high);
  return 0;
}

int32_t cTolviOffsetDriver::MeasureLevel(double* mean) {
  return gain_ ? gain_->MeasureMeanLevel(mean) : kStatusFailed;
}

int32_t cTolviOffsetDriver::FindMidScaleOffset(double* volts) {
  int32_t d = kMidCode;
  double best = kNoDistance;
  int32_t bestCode = 0;
  for (int32_t g = kFirstStep;; g /= 2) {
    SetMainOffsetCode(d);
    double mean = 0;
    const int32_t status = MeasureLevel(&mean);
    if (status == kStatusFailed) return 1;
    // Only a valid mean can become the best code; an out-of-range status just steers the search,
    // with any status other than high taken as too low.
    if (status == kStatusMeasured) {
      if (std::fabs(mean - kMidLevel) < best) {
        best = std::fabs(mean - kMidLevel);
        bestCode = d;
      }
      d = mean >= kMidLevel ? d - g : d + g;
    } else {
      d = status == kStatusHigh ? d - g : d + g;
    }
    if (g == 1) break;
  }
  const sTolviVertCal* v = gain_ ? gain_->Cal() : nullptr;
  const int32_t a = gain_ ? gain_->GetAttenuatorStep() : 0;
  const double c0 = v ? static_cast<double>(v->offset[a][0]) : kMidCode;
  const double c1 = v ? static_cast<double>(v->offset[a][1]) : kDefaultSlope[a];
  // This is the offset line solved for volts with the sign reversed, and without the gain driver's
  // shift: on the default line of step 4, code 7782 gives (8192 - 7782) / -820 = -0.5.
  if (volts) *volts = (c0 - bestCode) / c1;
  SetMainOffsetCode(bestCode);
  return 0;
}

// Ignores the calibrated 10P line, so the null search does not depend on an earlier calibration.
int32_t cTolviOffsetDriver::DefaultCompensatingCode(int32_t mainCode) const {
  return hw_.dac ? hw_.dac->VoltsToCode(hw_.dac->CodeToVolts(mainCode) * kDefault10PSlope)
                 : kMidCode;
}

void cTolviOffsetDriver::WriteCodes(int32_t mainCode, int32_t compensatingCode) {
  mainCode_ = mainCode;
  if (!hw_.pellow) return;
  hw_.pellow->SetOffset10M(mainCode);
  hw_.pellow->SetOffset10P(compensatingCode);
}

int32_t cTolviOffsetDriver::MeasureAdcInputOffset(double* volts) {
  if (!volts) return 1;
  *volts = 0;
  return hw_.adcInputOffset && hw_.adcInputOffset(channel_, volts) ? 0 : 1;
}

int32_t cTolviOffsetDriver::NullInput(int32_t* mainCode, int32_t* compensatingCode) {
  constexpr double kNoneYet = 1e9;
  double v = 0;
  if (!hw_.readDmm || !hw_.readDmm(&v)) CalLogPrintf("Error reading DC Voltage from DVM");
  // Which way the converter's input moves with the main code.
  double x1 = 0, x2 = 0;
  WriteCodes(kNullProbeLow, DefaultCompensatingCode(kNullProbeLow));
  MeasureAdcInputOffset(&x1);
  WriteCodes(kNullProbeHigh, DefaultCompensatingCode(kNullProbeHigh));
  MeasureAdcInputOffset(&x2);
  // The probe codes lie 64 either side of mid-code. If the reading falls as the code rises, the
  // sign flips so that the steps below still move towards zero.
  const int32_t direction = x2 < x1 ? -1 : 1;
  // Coarse: the main code (with the default compensation) that centres the converter's input.
  int32_t d = kMidCode, bestMain = d, bestCompensating = DefaultCompensatingCode(d);
  double best = kNoneYet;
  bool above = false, below = false;
  // Steps run 64, 32 and so on to 1, then a last pass with step 0 measures the code reached by the
  // final move. The search can move at most 127 counts from mid-code.
  for (int32_t step = kCoarseStep;; step /= 2) {
    const int32_t c = DefaultCompensatingCode(d);
    WriteCodes(d, c);
    double x = 0;
    MeasureAdcInputOffset(&x);
    if (std::fabs(x) < best) {
      best = std::fabs(x);
      bestMain = d;
      bestCompensating = c;
    }
    if (x > 0) {
      above = true;
      d -= step * direction;
    } else {
      below = true;
      d += step * direction;
    }
    if (step == 0) break;
  }
  // Readings on one side only mean that zero was never bracketed, so the best code is just the
  // nearest one tried. A reading of exactly 0 counts as below.
  if (!above || !below) {
    CalLogPrintf("Binary Search of the Offset 10M DAC to try to center the");
    CalLogPrintf("Signal on screen failed.  This could be caused by an incorrect");
    CalLogPrintf("Signal being put into the input of the BNC, or something wrong");
    CalLogPrintf("with Ostrel's atestout port and corresponding signal lines");
    CalLogPrintf("which are routed through the mux & test ADC system");
    return 1;
  }
  CalLogPrintf("Center Screen Val = %f, Dac = 0x%x", best, bestMain);
  if (mainCode) *mainCode = bestMain;
  // The main code stays fixed from here on; the fine search moves the compensating DAC alone.
  WriteCodes(bestMain, bestCompensating);
  // Fine: the compensating code that brings the BNC to 0 V on the multimeter.
  int32_t l = bestCompensating, bestLevel = l;
  best = kNoneYet;
  above = below = false;
  for (int32_t step = kFineStep;; step /= 2) {
    if (hw_.pellow) hw_.pellow->SetOffset10P(l);
    if (!hw_.readDmm || !hw_.readDmm(&v)) {
      CalLogPrintf("Error reading DC Voltage from DVM");
      return 1;
    }
    if (std::fabs(v) < best) {
      best = std::fabs(v);
      bestLevel = l;
    }
    if (v > 0) {
      above = true;
      // A positive voltage raises the code, the opposite of the usual direction above, because the
      // compensating DAC is taken to lower the BNC voltage as its code rises.
      l += step;
    } else {
      below = true;
      l -= step;
    }
    if (step == 0) break;
  }
  if (!above || !below) {
    CalLogPrintf("Binary search trying to achieve 0.0V at input BNC failed");
    return 1;
  }
  if (compensatingCode) *compensatingCode = bestLevel;
  // The last code tried need not be the best one, so the best is written again.
  if (hw_.pellow) hw_.pellow->SetOffset10P(bestLevel);
  return 0;
}

}  // namespace Tolvi
