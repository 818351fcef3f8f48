#include "families/tolvi/tolvi_offset_driver.h"

#include <cmath>

#include "acquisition/dac.h"
#include "calibration/cal_step.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "hardware/chips/pellow/pellow_chip.h"

namespace Tolvi {

namespace {
constexpr double kNoDistance = 1e20;
constexpr int32_t kStatusMeasured = 0, kStatusHigh = 2, kStatusFailed = 3;
}  // namespace

cTolviOffsetDriver::cTolviOffsetDriver(int32_t channel, const sTolviChannelHw& hw,
                                       cTolviFtEndDriver* gain)
    : channel_(channel), hw_(hw), gain_(gain) {}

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
  SetMainOffsetCode(static_cast<int32_t>(c0 + c1 * (volts - shift) + 0.5));
}

void cTolviOffsetDriver::SetMainOffsetCode(int32_t code) {
  mainCode_ = code;
  if (!hw_.pellow) return;
  hw_.pellow->SetOffset10M(code);
  hw_.pellow->SetOffset10P(CompensatingCode(code));
}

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
  for (int32_t g = kFirstStep; g >= 1; g /= 2) {
    *low = kHighestCode;
    *high = kLowestCode;
    if (hw_.acquireMinMax) hw_.acquireMinMax(channel_, kCentrePoints, low, high);
    if (stopWhenClipped && *low == kLowestCode && *high == kHighestCode) return false;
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
  if (volts) *volts = (c0 - bestCode) / c1;
  SetMainOffsetCode(bestCode);
  return 0;
}

}  // namespace Tolvi
