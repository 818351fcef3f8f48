// The timebase interpolator's calibration steps.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "acquisition/acq_cycles.h"
#include "acquisition/calibrator.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "calibration/numeric/xy_data.h"
#include "core/busy_notice.h"
#include "core/signal_set.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "measure/measure_engine_if.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/measure_setup.h"
#include "settings/timebase.h"
#include "trigger/model/trig_group.h"

namespace Velmar {

namespace velmar_interp_cals {

constexpr int32_t kHesitationCodes = 256;
constexpr int32_t kCoarseCaptures = 20;
constexpr int32_t kFinePasses = 8;
constexpr int32_t kFineReach = 15;
constexpr int32_t kFineCaptures = 200;
// A fine pass that finds no negative mean answers this code.
constexpr int32_t kNoFineCode = 4095;
// The hesitation set-up: the auxiliary trigger input, rising, at 0 V; the calibrator's pulse.
constexpr int32_t kAuxTriggerInput = 36;
constexpr int32_t kHesitationCalibratorMode = 10;
constexpr int32_t kAllGroups = 44;
constexpr int32_t kAcquisitionCalPress = 43;

// The timing set-ups: 0.8 V full scale about -0.25 V, rising edges at -0.25 V, the calibrator's
// pulses, 131072 points at 20 GSa/s; the screen by set-up type.
constexpr int32_t kMiddleReference = 1;
constexpr double kTimingFullScale = 0.8, kTimingOffset = -0.25, kTimingLevel = -0.25;
constexpr int32_t kTimingCalibratorMode = 1;
constexpr int32_t kRecordPoints = 131072;
constexpr double kSampleRate = 2e10;
constexpr int32_t kCompletion = 100, kFixedRate = 1;
constexpr double kScreenByType[] = {1.5e-7, 2e-8, 1e-10, 6e-8};
constexpr int32_t kLastScreenType = 3;
// The input set-up of the steps: DC coupling, 50 ohm, no probe, no skew.
constexpr double kInputDefaults[5] = {1, 0, 1.0, 0, 0};
constexpr int32_t kSettleTenths = 300;

int32_t g_Points = 0, g_Averages = 0, g_GainPoints = 0;
// The frequency measurement: above 100 MSa/s 1 us of 131072 points averaged 8 times, else 2 s at
// the automatic depth.
constexpr double kFastFrequencyRate = 1e8;
constexpr double kFastFrequencyScreen = 1e-6, kSlowFrequencyScreen = 2.0;
constexpr int32_t kFrequencyAverages = 8, kAutomaticDepth = 0;
constexpr int32_t kMeasDefFrequency = 31;

// The points and averages of a timing record (the tests' shorter runs where they set them).
int32_t RecordPoints() { return g_Points > 0 ? g_Points : kRecordPoints; }
int32_t CappedAverages(int32_t averages) {
  return g_Averages > 0 ? std::min(averages, g_Averages) : averages;
}
// The skews' refinement: set-up types and averages of its three passes.
constexpr int32_t kRefineTypes[3] = {0, 1, 2};
constexpr int32_t kRefineAverages[3] = {16, 16, 512};
constexpr int32_t kAuxRouteCleared = 0, kAuxRouteSet = 1;
// The trigger couplings of the trigger path's two hysteresis indexes: LF reject (off), DC (on).
constexpr int32_t kCouplingByHystIndex[2] = {3, 0};
constexpr int32_t kFirstMeasuredScale = 3, kTopScale = 6;

// The code of the most negative mean of `captures` fine counts over [first, last]; false when a
// capture failed. `*best` keeps `none` when no mean is negative.
bool MostNegativeMean(const std::function<bool(int32_t, int32_t*)>& acquire, int32_t first,
                      int32_t last, int32_t captures, int32_t none, int32_t* best) {
  double lowest = 0.0;
  *best = none;
  for (int32_t code = first; code <= last; ++code) {
    double sum = 0.0;
    for (int32_t i = 0; i < captures; ++i) {
      int32_t fine = 0;
      if (!acquire(code, &fine)) return false;
      sum += fine;
    }
    const double mean = sum / captures;
    if (mean < lowest) {
      lowest = mean;
      *best = code;
    }
  }
  return true;
}

cVelmarInterp* Interp() { return g_pVelmarHwObj ? g_pVelmarHwObj->Interp() : nullptr; }

// Every setting back to its default after the scan but the preferences, the display and the
// calibration's own controls; the analyzer starts afresh.
void ResetSettingsAfterScan() {
  ClearAnalysisSetup(0);
  PressControlById(kGroupAcquisition, kAcquisitionCalPress);
  {
    sBusyNotice busy;
    for (int32_t g = 0; g < kAllGroups; ++g)
      if (g != kGroupPreferences && g != kGroupDisplay && g != kGroupCalibration)
        ResetGroupDefaults(g, 0);
  }
  UpdateControls(0, kAllGroups);
  ResetAnalyzer(true);
}

// True once the user has cancelled the run (the progress callback polled).
bool Cancelled() { return CalProgress(0) == kCalAborted; }

// The gain step's measurements: with the fine count left out of the placement, the channel is
// first aligned to its trigger, then each record's edge time goes with the record's fine count.
// kCalPassed with the slope of the line, kCalFailed (logged) when a measurement failed or the
// points do not lie on a line, kCalAborted when the run was cancelled.
int32_t MeasureGain(cVelmarInterp& interp, int32_t channel, double* gain) {
  if (Cancelled()) return kCalAborted;
  interp.SetupTimingAcquisition(channel, 0, 0);
  double aligned = 0;
  if (interp.MeasureSkew(channel, &aligned) != 0) return kCalFailed;
  interp.OverrideTimeOffset(channel, aligned);
  interp.SetupTimingAcquisition(channel, 1, 0);
  const int32_t count = g_GainPoints > 0 ? g_GainPoints : cTimebaseGainCal::kPoints;
  cXYData points;
  for (int32_t i = 0; i < count; ++i) {
    if (Cancelled()) return kCalAborted;
    double t = 0;
    if (interp.MeasureSkew(channel, &t) != 0) return kCalFailed;
    points.AddPoint(interp.FineCount(), t);
  }
  double line[2] = {};
  const double r2 = points.FitLinear(line) ? points.RSquared() : 0.0;
  CalLogPrintf("RSquared = %f", r2);
  if (r2 < cTimebaseGainCal::kMinRSquared) {
    CalLogPrintf("Failed! Interpolator doesn't appear linear");
    return kCalFailed;
  }
  *gain = line[1];
  CalLogPrintf("Interploator Gain = %g", *gain);
  return kCalPassed;
}

}  // namespace velmar_interp_cals

void SetTimingCalRecords(int32_t points, int32_t averages, int32_t gainPoints) {
  velmar_interp_cals::g_Points = points;
  velmar_interp_cals::g_Averages = averages;
  velmar_interp_cals::g_GainPoints = gainPoints;
}

void cVelmarInterp::SetupTimingAcquisition(int32_t channel, int32_t type, int32_t averages) {
  SetupChannelTiming(channel, type, velmar_interp_cals::kTimingFullScale, averages, channel);
}

void cVelmarInterp::SetupSkewAcquisition(int32_t channel, int32_t type, double range,
                                         int32_t averages) {
  SetAuxRoute(velmar_interp_cals::kAuxRouteCleared);
  SetupChannelTiming(channel, type, range, averages, velmar_interp_cals::kAuxTriggerInput);
}

void cVelmarInterp::ApplyTimeOffsets(int32_t channel) {
  // The first update pass takes the press, the second the time offsets it passes on.
  PressControlById(ChannelGroup(channel), kChApplySkews);
  UpdateControls(0, velmar_interp_cals::kAllGroups);
  UpdateControls(0, velmar_interp_cals::kAllGroups);
}

void cVelmarInterp::OverrideTimeOffset(int32_t channel, double seconds) {
  SetTimeOffsetOverride(true, seconds);
  ApplyTimeOffsets(channel);
}

void cVelmarInterp::EndTimeOffsetOverride(int32_t channel) {
  SetTimeOffsetOverride(false, 0);
  ApplyTimeOffsets(channel);
}

int32_t cVelmarInterp::MeasureRefinedSkew(
    int32_t channel, const std::function<void(int32_t type, int32_t averages)>& setup,
    double* seconds) {
  namespace vic = velmar_interp_cals;
  double aligned = 0;
  for (int32_t pass = 0; pass < 3; ++pass) {
    if (vic::Cancelled()) {
      SetTimeOffsetOverride(true, 0);
      return kCalAborted;
    }
    OverrideTimeOffset(channel, aligned);
    setup(vic::kRefineTypes[pass], vic::kRefineAverages[pass]);
    double t = 0;
    if (MeasureSkew(channel, &t) != 0) {
      SetTimeOffsetOverride(true, 0);
      return 1;
    }
    aligned += t;
  }
  SetTimeOffsetOverride(true, 0);
  *seconds = aligned;
  return 0;
}

void cVelmarInterp::SetupChannelTiming(int32_t channel, int32_t type, double range,
                                       int32_t averages, int32_t triggerSource) {
  namespace vic = velmar_interp_cals;
  averages = vic::CappedAverages(averages);
  sSignalSet only(kVelmarChannels);
  only.Add(channel);
  SetChannelsDisplayed(only, 1);
  SetChannelInput(channel, vic::kInputDefaults);
  const int32_t screen = type >= 1 && type <= vic::kLastScreenType ? type : 0;
  SetTimebaseState(vic::kMiddleReference, vic::kScreenByType[screen], 0);
  SetChannelScaleOffset(channel, vic::kMiddleReference, range, vic::kTimingOffset);
  SetEdgeTrigger(triggerSource, kCalRisingSlope, vic::kTimingLevel);
  SetControlValueById(kGroupTrigger, kTrigEdgeCoupling, trigCoupling_);
  if (g_pCalibrator) g_pCalibrator->SetMode(vic::kTimingCalibratorMode);
  SetAcquisitionState(vic::RecordPoints(), averages > 0 ? 1 : 0,
                      std::max(averages, 1), vic::kCompletion, vic::kFixedRate, vic::kSampleRate);
  // The vertical steps' raw records before these left the input, its converter and the memory
  // controllers set up for themselves (their records would read flat or clipped, or never end).
  ApplySettingsAfterRawRecords(channel);
}

int32_t cVelmarInterp::MeasureSkew(int32_t channel, double* seconds) {
  if (RunWholeDigitize(velmar_interp_cals::kSettleTenths) != 0) {
    CalLogPrintf("Couldn't do acquisition");
    return 1;
  }
  // The first edge of the screen at its middle threshold: the calibrator's rising edge at the
  // -0.25 V the set-ups trigger on (the screens hold no other edge of its 5 MHz pulses).
  const sMeasureEvalSettings first;
  const sMeasurementResult r = EvaluateMeasurement(kMeasDefTEdge, channel, &first);
  if (!IsMeasurementValid(r.status)) {
    CalLogPrintf("MeasSkew Measure failed, status %d", r.status);
    return 1;
  }
  *seconds = r.value;
  return 0;
}

int32_t cVelmarInterp::MeasureFrequency(int32_t channel, double range, double offset, double rate,
                                        double* hz) {
  namespace vic = velmar_interp_cals;
  sSignalSet only(kVelmarChannels);
  only.Add(channel);
  SetChannelsDisplayed(only, 1);
  SetChannelInput(channel, vic::kInputDefaults);
  const bool fast = rate > vic::kFastFrequencyRate;
  SetTimebaseState(vic::kMiddleReference, fast ? vic::kFastFrequencyScreen : vic::kSlowFrequencyScreen,
                   0);
  SetChannelScaleOffset(channel, vic::kMiddleReference, range, offset);
  SetEdgeTrigger(channel, kCalRisingSlope, offset);
  SetAcquisitionState(fast ? vic::RecordPoints() : vic::kAutomaticDepth, fast ? 1 : 0,
                      fast ? vic::CappedAverages(vic::kFrequencyAverages) : 1, vic::kCompletion,
                      vic::kFixedRate, rate);
  UpdateControls(0, vic::kAllGroups);
  if (RunWholeDigitize(vic::kSettleTenths) != 0) {
    CalLogPrintf("Couldn't do acquisition");
    return 1;
  }
  const sMeasureEvalSettings settings;
  const sMeasurementResult r = EvaluateMeasurement(vic::kMeasDefFrequency, channel, &settings);
  *hz = IsMeasurementValid(r.status) ? r.value : 0.0;
  return 0;
}

int32_t ScanHesitation(const std::function<bool(int32_t code, int32_t* fine)>& acquire,
                       int32_t* code) {
  int32_t coarse = -1;
  if (!velmar_interp_cals::MostNegativeMean(acquire, 0, velmar_interp_cals::kHesitationCodes - 1, velmar_interp_cals::kCoarseCaptures, -1, &coarse)) {
    CalLogPrintf("Couldn't do a single acquisition");
    return kCalFailed;
  }
  if (coarse < 0) {
    CalLogPrintf("Didn't find a good Acq Point");
    return kCalFailed;
  }
  int32_t sum = 0;
  for (int32_t pass = 0; pass < velmar_interp_cals::kFinePasses; ++pass) {
    int32_t best = velmar_interp_cals::kNoFineCode;
    // The register takes codes 0-255 only.
    if (!velmar_interp_cals::MostNegativeMean(acquire, std::max(coarse - velmar_interp_cals::kFineReach, 0),
                          std::min(coarse + velmar_interp_cals::kFineReach, velmar_interp_cals::kHesitationCodes - 1), velmar_interp_cals::kFineCaptures,
                          velmar_interp_cals::kNoFineCode, &best)) {
      CalLogPrintf("Couldn't do a single acquisition");
      return kCalFailed;
    }
    sum += best;
  }
  *code = static_cast<int32_t>(std::lround(static_cast<double>(sum) / velmar_interp_cals::kFinePasses));
  CalLogPrintf("Hesitation Value : %d", *code);
  return kCalPassed;
}

int32_t cTimeBaseHesitationCal::Run(int32_t /*channel*/) {
  cVelmarInterp* interp = velmar_interp_cals::Interp();
  if (!interp) return kCalFailed;
  SetEdgeTrigger(velmar_interp_cals::kAuxTriggerInput, kCalRisingSlope, 0.0);
  UpdateControls(0, velmar_interp_cals::kAllGroups);
  if (g_pCalibrator) g_pCalibrator->SetMode(velmar_interp_cals::kHesitationCalibratorMode);
  interp->SetAuxRoute(0);
  int32_t code = 0;
  const int32_t result = ScanHesitation(
      [interp](int32_t c, int32_t* fine) {
        if (interp->GetHesitation() != c) interp->SetHesitation(c);
        return interp->CaptureFineCount(fine);
      },
      &code);
  if (result == kCalPassed) {
    if (sVelmarCalBlock* block = interp->Block()) block->hesitation = code;
    interp->SetHesitation(code);
  } else {
    interp->ApplyHesitation();  // the stored code again
  }
  interp->SetAuxRoute(1);
  interp->ClearCaptureBits();
  if (result == kCalPassed) velmar_interp_cals::ResetSettingsAfterScan();
  return result;
}

void cTimeBaseHesitationCal::SetDefaults(int32_t /*channel*/) {
  if (cVelmarInterp* interp = velmar_interp_cals::Interp(); interp && interp->Block())
    interp->Block()->hesitation = cVelmarInterp::kDefaultHesitation;
}

void cTimeBaseHesitationCal::RecordValues(int32_t first) {
  if (cVelmarInterp* interp = velmar_interp_cals::Interp(); interp && interp->Block())
    RecordValue(first, interp->Block()->hesitation);
}

cTimeBaseHesitationCal& TimeBaseHesitationCal() {
  static cTimeBaseHesitationCal step;
  return step;
}

int32_t cTimebaseGainCal::Run(int32_t channel) {
  cVelmarInterp* interp = velmar_interp_cals::Interp();
  sVelmarCalBlock* block = interp ? interp->Block() : nullptr;
  if (!block) return kCalFailed;
  interp->SetCoarseOnly(true);
  interp->SetTimeOffsetOverride(true, 0);
  block->interpGain = 0;
  double gain = 0;
  const int32_t result = velmar_interp_cals::MeasureGain(*interp, channel, &gain);
  // A failed run never leaves the block without a gain.
  block->interpGain = result == kCalPassed ? gain : cVelmarInterp::kDefaultGain;
  interp->SetCoarseOnly(false);
  interp->EndTimeOffsetOverride(channel);
  return result;
}

void cTimebaseGainCal::SetDefaults(int32_t /*channel*/) {
  if (cVelmarInterp* interp = velmar_interp_cals::Interp(); interp && interp->Block())
    interp->Block()->interpGain = cVelmarInterp::kDefaultGain;
}

void cTimebaseGainCal::RecordValues(int32_t first) {
  constexpr double kFemto = 1e15;
  if (cVelmarInterp* interp = velmar_interp_cals::Interp(); interp && interp->Block())
    RecordValue(first, (interp->Block()->interpGain - cVelmarInterp::kDefaultGain) * kFemto);
}

cTimebaseGainCal& TimebaseGainCal() {
  static cTimebaseGainCal step;
  return step;
}

int32_t cTrigPathSkewCal::Run(int32_t channel) {
  namespace vic = velmar_interp_cals;
  cVelmarInterp* interp = vic::Interp();
  sVelmarCalBlock* block = interp ? interp->Block() : nullptr;
  if (!block || channel < 0 || channel >= kVelmarChannels) return kCalFailed;
  channel_ = channel;
  int32_t result = kCalPassed;
  for (int32_t index = 0; index < 2 && result == kCalPassed; ++index) {
    interp->SetTrigCouplingMode(vic::kCouplingByHystIndex[index]);
    double skew = 0;
    const int32_t measured = interp->MeasureRefinedSkew(
        channel,
        [interp, channel](int32_t type, int32_t averages) {
          interp->SetupTimingAcquisition(channel, type, averages);
        },
        &skew);
    if (measured == kCalAborted)
      result = kCalAborted;
    else if (measured != 0)
      result = kCalFailed;
    else
      block->trigPathSkew[channel][index] = skew;
  }
  interp->SetTrigCouplingMode(0);
  interp->EndTimeOffsetOverride(channel);
  return result;
}

void cTrigPathSkewCal::SetDefaults(int32_t channel) {
  cVelmarInterp* interp = velmar_interp_cals::Interp();
  if (interp && interp->Block() && channel >= 0 && channel < kVelmarChannels)
    for (sPackedF64& skew : interp->Block()->trigPathSkew[channel]) skew = 0.0;
}

void cTrigPathSkewCal::NameValues(int32_t first) {
  SetValueName(first, "TrigSkewHyst0");
  SetValueName(first + 1, "TrigSkewHyst1");
}

void cTrigPathSkewCal::RecordValues(int32_t first) {
  if (cVelmarInterp* interp = velmar_interp_cals::Interp(); interp && interp->Block())
    for (int32_t h = 0; h < 2; ++h) RecordValue(first + h, interp->Block()->trigPathSkew[channel_][h]);
}

cTrigPathSkewCal& TrigPathSkewCal() {
  static cTrigPathSkewCal step;
  return step;
}

void ExtrapolateAnalogSkews(double skew[7]) {
  const double d = skew[6] - skew[3];
  skew[2] = skew[5] - d;
  skew[1] = skew[4] - d;
  skew[0] = skew[4] - d - cAnalogPathSkewCal::kLowestScaleSkew;
}

int32_t cAnalogPathSkewCal::Run(int32_t channel) {
  namespace vic = velmar_interp_cals;
  cVelmarInterp* interp = vic::Interp();
  sVelmarCalBlock* block = interp ? interp->Block() : nullptr;
  if (!block || channel < 0 || channel >= kVelmarChannels) return kCalFailed;
  double skew[kVelmarScales] = {};
  int32_t result = kCalPassed;
  for (int32_t scale = vic::kFirstMeasuredScale; scale <= vic::kTopScale && result == kCalPassed;
       ++scale) {
    const double range = cVelmarFtEndDriver::GetNominalRange(scale);
    const int32_t measured = interp->MeasureRefinedSkew(
        channel,
        [interp, channel, range](int32_t type, int32_t averages) {
          interp->SetupSkewAcquisition(channel, type, range, averages);
        },
        &skew[scale]);
    if (measured == kCalAborted)
      result = kCalAborted;
    else if (measured != 0)
      result = kCalFailed;
  }
  interp->SetAuxRoute(vic::kAuxRouteSet);
  if (result == kCalPassed) {
    ExtrapolateAnalogSkews(skew);
    std::copy(std::begin(skew), std::end(skew), std::begin(block->analogPathSkew[channel]));
  } else if (result == kCalFailed) {
    CalLogPrintf("Bad Skew Cal");
  }
  interp->EndTimeOffsetOverride(channel);
  return result;
}

void cAnalogPathSkewCal::SetDefaults(int32_t channel) {
  cVelmarInterp* interp = velmar_interp_cals::Interp();
  if (interp && interp->Block() && channel >= 0 && channel < kVelmarChannels)
    for (sPackedF64& skew : interp->Block()->analogPathSkew[channel]) skew = 0.0;
}

cAnalogPathSkewCal& AnalogPathSkewCal() {
  static cAnalogPathSkewCal step;
  return step;
}

}  // namespace Velmar
