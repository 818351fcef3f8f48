#include "families/velmar/velmar_pulse_cals.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "acquisition/calibrator.h"
#include "core/signal_set.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_duty_search.h"
#include "families/velmar/velmar_front_end.h"
#include "measure/measure_engine_if.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/timebase.h"

namespace Velmar {

namespace velmar_pulse_cals {

constexpr int32_t kAllGroups = 44;
constexpr int32_t kMiddleReference = 1;
constexpr int32_t kRecordPoints = 131072;
constexpr double kSampleRate = 2e10;
constexpr int32_t kAveragingOn = 1, kCompletion = 100, kFixedRate = 1;
constexpr int32_t kAcquireTenths = 300;
// The input set-up of the steps: DC coupling, 50 ohm, no probe, no skew.
constexpr double kInputDefaults[5] = {1, 0, 1.0, 0, 0};
constexpr int32_t kMeasVpp = 34, kMeasFallTime = 29, kMeasDutyCycle = 53, kMeasVAvg = 54;

// The rise-time step: 2 ns/div, 0.1 V/div about -0.225 V, falling edges at -0.225 V.
constexpr double kRiseTimebase = 2e-8, kRiseFullScale = 0.8, kRiseOffset = -0.225;
constexpr int32_t kRiseAverages = 16;
// Both searches halve a step of 4096 from code 8192 down to a step of 1.
constexpr int32_t kSearchStart = 8192, kSearchFirstStep = 4096;
constexpr int32_t kMaxDacCode = 0x3FFF;
constexpr double kTargetAmplitude = 0.5;    // volts peak to peak
// How far the pulses at the code found may read from the target: the search ends on a step of one
// code (0.05 mV), the records' noise peaks add about 1.5 %.
constexpr double kAmplitudeTolerance = 0.05;  // share of the target
constexpr double kTargetFallTime = 8.8e-11;  // seconds, 20-80 %
constexpr int32_t kAmplitudeMode = 1, kEdgeMode = 9;
constexpr int32_t kDefaultRiseTime = 8192, kDefaultAmplitude = 0x2C00;

// The duty-cycle step: 6 ns/div, 0.2 V/div about -0.25 V; the low and high duty codes whose
// average levels place the trigger.
constexpr double kDutyTimebase = 6e-8, kDutyFullScale = 1.6, kDutyOffset = -0.25;
constexpr int32_t kDutyAverages = 8;
constexpr int32_t kLowDutyCode = 441, kHighDutyCode = 1209;
constexpr double kHysteresisShare = 1.0 / 16;
constexpr double kDutyTolerance = 10.0;  // percent either side of 50 %
constexpr double kTargetDuty = 50.0;

int32_t g_Points = 0, g_Averages = 0;

int32_t Averages(int32_t own) { return g_Averages > 0 ? g_Averages : own; }
int32_t Points() { return g_Points > 0 ? g_Points : kRecordPoints; }

sVelmarCalBlock* Block(int32_t channel) {
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  return fe ? fe->Hw().block : nullptr;
}

cVelmarCalibrator* Calibrator() { return dynamic_cast<cVelmarCalibrator*>(g_pCalibrator); }

// Only `channel` shown, at the input defaults, on the given screen, triggered on its own edge, with
// averaged records of 131072 points at 20 GSa/s.
void SetUpChannel(int32_t channel, double timebase, double fullScale, double offset, int32_t slope,
                  double level, int32_t averages) {
  sSignalSet only(4);
  only.Add(channel);
  SetChannelsDisplayed(only, 1);
  SetChannelInput(channel, kInputDefaults);
  SetTimebaseState(kMiddleReference, timebase, 0);
  SetChannelScaleOffset(channel, kMiddleReference, fullScale, offset);
  SetEdgeTrigger(channel, slope, level);
  SetAcquisitionState(Points(), kAveragingOn, Averages(averages), kCompletion, kFixedRate,
                      kSampleRate);
  // The vertical steps before these in a pass take raw records, which leave the memory
  // controllers, the input and its converter set up for themselves: the averaged records read the
  // pulses offset and out of shape (the amplitude search saw flat or clipped records by turns)
  // until the controllers are as the pass found them and the settings go to the hardware whole.
  ApplySettingsAfterRawRecords(channel);
}

enum class eMeasured { kOk, kAcquireFailed, kMeasureFailed };

// One averaged record of the channel and one measurement on it.
eMeasured AcquireAndMeasure(int32_t channel, int32_t measurement, double* value, int32_t* status) {
  if (RunWholeDigitize(kAcquireTenths) != 0) return eMeasured::kAcquireFailed;
  return MeasureOnce(measurement, channel, value, status) == 0 ? eMeasured::kOk
                                                               : eMeasured::kMeasureFailed;
}

// A search by halving steps: the setting goes up while the measurement says so (`up`), down
// otherwise, from 8192 by 4096 down to a step of 1. False when an acquisition or a measurement
// failed (logged with `what`).
bool HalvingSearch(int32_t channel, int32_t measurement, const char* what, const char* logLine,
                   const std::function<void(int32_t)>& apply,
                   const std::function<bool(double)>& up, int32_t* setting) {
  int32_t code = kSearchStart;
  for (int32_t step = kSearchFirstStep;; step /= 2) {
    apply(code);
    double value = 0;
    int32_t status = 0;
    const eMeasured m = AcquireAndMeasure(channel, measurement, &value, &status);
    if (m == eMeasured::kAcquireFailed) {
      CalLogPrintf("%s Acquire Failed", what);
      return false;
    }
    if (m == eMeasured::kMeasureFailed) {
      CalLogPrintf("%s Measure failed, status %d", what, status);
      return false;
    }
    CalLogPrintf(logLine, static_cast<unsigned>(code), value);
    code = std::clamp(up(value) ? code + step : code - step, 0, kMaxDacCode);
    if (step <= 1) break;
  }
  apply(code);
  *setting = code;
  return true;
}

}  // namespace velmar_pulse_cals

namespace vpc = velmar_pulse_cals;

void SetPulseCalRecords(int32_t points, int32_t averages) {
  vpc::g_Points = points;
  vpc::g_Averages = averages;
}

int32_t cVelmarCalRisetimeCal::Run(int32_t channel) {
  sVelmarCalBlock* block = vpc::Block(channel);
  cVelmarCalibrator* calibrator = vpc::Calibrator();
  if (!block || !calibrator) return kCalFailed;
  vpc::SetUpChannel(channel, vpc::kRiseTimebase, vpc::kRiseFullScale, vpc::kRiseOffset,
                    kCalFallingSlope, vpc::kRiseOffset, vpc::kRiseAverages);
  const int32_t thresholds = GetControlInt(kGroupMeasureSetup, kMeasCtlThresholdDefinition);
  const auto applyAmplitude = [&](int32_t code) {
    block->calibratorAmplitude = code;
    calibrator->SetMode(vpc::kAmplitudeMode);
  };
  // A search led astray by records that do not show the pulses (untriggered, clipped) ends on a
  // code whose pulses are not the target's: the pulses at the code found are measured again.
  const auto amplitude = [&](const char* logLine) {
    const int32_t held = block->calibratorAmplitude;
    if (!vpc::HalvingSearch(
            channel, vpc::kMeasVpp, "Measpk-pk", logLine, applyAmplitude,
            [](double vpp) { return !(vpp > vpc::kTargetAmplitude); }, &block->calibratorAmplitude))
      return false;
    double vpp = 0;
    int32_t status = 0;
    const bool measured =
        vpc::AcquireAndMeasure(channel, vpc::kMeasVpp, &vpp, &status) == vpc::eMeasured::kOk;
    CalLogPrintf("Test Amplitude Ctrl Setting = 0x%x Amplitude = %e",
                 static_cast<unsigned>(block->calibratorAmplitude), vpp);
    if (measured && std::fabs(vpp - vpc::kTargetAmplitude) <=
                        vpc::kAmplitudeTolerance * vpc::kTargetAmplitude)
      return true;
    CalLogPrintf("Amplitude not within %.0f%% of %e", vpc::kAmplitudeTolerance * 100,
                 vpc::kTargetAmplitude);
    applyAmplitude(held);
    return false;
  };
  const auto riseTime = [&] {
    SetControlIntById(kGroupMeasureSetup, kMeasCtlThresholdDefinition, kThreshold205080);
    UpdateControls(0, vpc::kAllGroups);
    const bool ok = vpc::HalvingSearch(
        channel, vpc::kMeasFallTime, "MeasRise", "Risetime Ctrl Setting = 0x%x RiseTime = %e",
        [&](int32_t code) {
          block->calibratorRiseTime = code;
          calibrator->SetMode(vpc::kEdgeMode);
        },
        [](double fall) { return fall > vpc::kTargetFallTime; }, &block->calibratorRiseTime);
    SetControlIntById(kGroupMeasureSetup, kMeasCtlThresholdDefinition, thresholds);
    UpdateControls(0, vpc::kAllGroups);
    return ok;
  };
  // The edge speed changes the pulses' height a little: both are found twice.
  const bool ok = amplitude("Amplitude Ctrl Setting = 0x%x Amplitude = %e") && riseTime() &&
                  amplitude("NewAmplitude Ctrl Setting = 0x%x Amplitude = %e") && riseTime();
  return ok ? kCalPassed : kCalFailed;
}

void cVelmarCalRisetimeCal::SetDefaults(int32_t channel) {
  if (sVelmarCalBlock* block = vpc::Block(channel < 0 ? 0 : channel)) {
    block->calibratorRiseTime = vpc::kDefaultRiseTime;
    block->calibratorAmplitude = vpc::kDefaultAmplitude;
  }
}

void cVelmarCalRisetimeCal::RecordValues(int32_t first) {
  if (sVelmarCalBlock* block = vpc::Block(0)) RecordValue(first, block->calibratorRiseTime);
}

int32_t cVelmarCalDutyCycle::Run(int32_t channel) {
  sVelmarCalBlock* block = vpc::Block(channel);
  cVelmarCalibrator* calibrator = vpc::Calibrator();
  if (!block || !calibrator) return kCalFailed;
  const int32_t group = ChannelGroup(channel);
  const double savedLevel = GetControlDouble(group, kChLevel);
  const double savedSecond = GetControlDouble(group, kChSupplLevel);
  const auto finish = [&](int32_t result) {
    SetControlDoubleById(group, kChLevel, savedLevel);
    SetControlDoubleById(group, kChSupplLevel, savedSecond);
    UpdateControls(0, vpc::kAllGroups);
    return result;
  };
  vpc::SetUpChannel(channel, vpc::kDutyTimebase, vpc::kDutyFullScale, vpc::kDutyOffset,
                    kCalRisingSlope, vpc::kDutyOffset, vpc::kDutyAverages);
  // The average levels of a short and a long pulse place the trigger between them.
  const int32_t heldDuty = block->calibratorDutyCycle;
  double averages[2] = {0, 0};
  const int32_t codes[2] = {vpc::kLowDutyCode, vpc::kHighDutyCode};
  const char* const failures[2] = {"Meas Low Avg Failed, status %d",
                                   "Meas High Avg Failed, status %d"};
  for (int32_t i = 0; i < 2; ++i) {
    block->calibratorDutyCycle = codes[i];
    calibrator->SetMode(vpc::kEdgeMode);
    int32_t status = 0;
    const vpc::eMeasured m = vpc::AcquireAndMeasure(channel, vpc::kMeasVAvg, &averages[i], &status);
    if (m != vpc::eMeasured::kOk) {
      block->calibratorDutyCycle = heldDuty;
      if (m == vpc::eMeasured::kAcquireFailed)
        CalLogPrintf("Couldn't do acquisition");
      else
        CalLogPrintf(failures[i], status);
      return finish(kCalFailed);
    }
  }
  const double low = averages[0], high = averages[1];
  const double mid = (high + low) / 2, h = (high - low) * vpc::kHysteresisShare;
  CalLogPrintf("High = %f Low = %f Mid = %f Hst = %f", high, low, mid, h);
  SetEdgeTrigger(channel, kCalRisingSlope, mid);
  SetControlDoubleById(group, kChSupplLevel, mid + h);
  UpdateControls(0, vpc::kAllGroups);

  // The duty at a code: a failed measurement counts as 0 % or 100 % by the average's side of mid.
  const auto measure = [&](int32_t code) {
    block->calibratorDutyCycle = code;
    calibrator->SetMode(vpc::kEdgeMode);
    sDutyReading r;
    double value = 0;
    const vpc::eMeasured m = vpc::AcquireAndMeasure(channel, vpc::kMeasDutyCycle, &value, &r.status);
    if (m == vpc::eMeasured::kOk) {
      r.duty = value;
    } else if (m == vpc::eMeasured::kMeasureFailed) {
      // No edges to measure: the record's average tells which side of mid the output stays on.
      double average = 0;
      if (MeasureOnce(vpc::kMeasVAvg, channel, &average, &r.status) == 0)
        r.duty = average < mid ? 0.0 : 100.0;
      else if (r.status == 0)
        r.status = 1;
    } else {
      r.status = 1;
    }
    return r;
  };
  const auto searchAndTest = [&](const char* testLine) {
    const sDutySearchResult found = cVelmarDutySearch::Run(measure);
    if (found.outcome != eDutySearch::kFound) return false;
    block->calibratorDutyCycle = found.code;
    calibrator->SetMode(vpc::kEdgeMode);
    double duty = 0;
    int32_t status = 0;
    if (vpc::AcquireAndMeasure(channel, vpc::kMeasDutyCycle, &duty, &status) != vpc::eMeasured::kOk)
      return false;
    CalLogPrintf(testLine, duty);
    return std::fabs(duty - vpc::kTargetDuty) <= vpc::kDutyTolerance;
  };
  if (searchAndTest("Test Duty Cycle = %f%%")) return finish(kCalPassed);
  CalLogPrintf("Failed first Iteration trying again....");
  if (searchAndTest("Test 2nd Duty Cycle = %f%%")) return finish(kCalPassed);
  block->calibratorDutyCycle = heldDuty;
  return finish(kCalFailed);
}

void cVelmarCalDutyCycle::SetDefaults(int32_t channel) {
  if (sVelmarCalBlock* block = vpc::Block(channel < 0 ? 0 : channel))
    block->calibratorDutyCycle = cVelmarDutySearch::kStartCode;
}

void cVelmarCalDutyCycle::RecordValues(int32_t first) {
  if (sVelmarCalBlock* block = vpc::Block(0)) RecordValue(first, block->calibratorDutyCycle);
}

cVelmarCalRisetimeCal& VelmarCalRisetimeCal() {
  static cVelmarCalRisetimeCal step;
  return step;
}

cVelmarCalDutyCycle& VelmarCalDutyCycle() {
  static cVelmarCalDutyCycle step;
  return step;
}

}  // namespace Velmar
