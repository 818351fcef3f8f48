#include "families/velmar/velmar_ltrig_cals.h"

#include "acquisition/calibrator.h"
#include "acquisition/dac.h"
#include "acquisition/scope_timer.h"
#include "calibration/cal_neighbours.h"
#include "calibration/trig_cal_if.h"
#include "core/signal_set.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_hw_obj.h"
#include "platform/os/clock.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/measure_setup.h"
#include "settings/timebase.h"
#include "trigger/trig_driver.h"

namespace Velmar {

namespace velmar_ltrig_cals {

// The oscillator on the screen: 250 periods of 10 ns at 2 GSa/s, about the calibrator's pulse
// levels (0 V and -0.5 V), triggered in the middle.
constexpr double kFullScale = 0.8, kMiddleVolts = -0.25;
constexpr int32_t kMiddleReference = 1, kSlope = 1, kEdgeMode = 2, kNoSecondSource = 0;
constexpr double kTimeRange = 3.75e-6, kTimePosition = 0;
constexpr int32_t kPoints = 73000, kNoAveraging = 0, kOneAcquisition = 1, kCompletion = 100,
                  kFixedRate = 1;
constexpr double kSampleRate = 2e9;
constexpr float kLowerThreshold = 20, kMiddleThreshold = 50, kUpperThreshold = 80;
constexpr int32_t kForceUpdate = 1, kAllGroups = 44;
constexpr double kHoldoffSeconds = 9.903e-6;
constexpr int32_t kApplyMode = 0, kApplyAll = -1;
constexpr int32_t kOscillatorMode = 8;
constexpr int32_t kCycles = 250;
constexpr double kChannelInput[5] = {1, 0, 1.0, 0, 0};
constexpr int32_t kSettleTimer = 5;
constexpr uint64_t kTimerWaitLimitMs = 5000;
constexpr double kTimerPollSeconds = 1e-4;

cAD5532DacChan* TuneDac() {
  return g_pVelmarHwObj ? g_pVelmarHwObj->NamedDac(cVelmarHwObj::kOscTuneDacChip,
                                                   cVelmarHwObj::kClockDacChannel)
                        : nullptr;
}

void WaitSettled() {
  const uint64_t limit = plat::clock::Now() + kTimerWaitLimitMs;
  while (!g_ScopeTimerTable.IsExpired(kSettleTimer) && plat::clock::Now() < limit)
    g_ScopeTimerTable.Delay(kTimerPollSeconds);
}

void ShowOscillator(int32_t channel) {
  sSignalSet only(4);
  only.Add(channel);
  SetChannelsDisplayed(only, 1);
  SetChannelInput(channel, kChannelInput);
  SetChannelScaleOffset(channel, kMiddleReference, kFullScale, kMiddleVolts);
  SetTimebaseState(kMiddleReference, kTimeRange, kTimePosition);
  SetEdgeTrigger(channel, kSlope, kMiddleVolts, kEdgeMode, kNoSecondSource);
  SetAcquisitionState(kPoints, kNoAveraging, kOneAcquisition, kCompletion, kFixedRate,
                      kSampleRate);
  SetMeasureThresholds(kLowerThreshold, kMiddleThreshold, kUpperThreshold);
  UpdateControls(kForceUpdate, kAllGroups);
  if (g_pTrigDriver) {
    g_pTrigDriver->SetHoldoffTime(kHoldoffSeconds);
    g_pTrigDriver->Apply(kApplyMode, kApplyAll);
  }
  if (g_pCalibrator) g_pCalibrator->SetMode(kOscillatorMode);
  WaitSettled();
}

}  // namespace velmar_ltrig_cals

int32_t c100MHzOscCal::Run(int32_t channel) {
  namespace vlc = velmar_ltrig_cals;
  cVelmarCalMgr* mgr = g_pVelmarCalMgr;
  cAD5532DacChan* dac = vlc::TuneDac();
  if (!mgr || !dac) return kCalFailed;
  vlc::ShowOscillator(channel);
  SetOscCompareCycles(vlc::kCycles);
  int32_t code = kStartCode;
  bool lowered = false, raised = false;
  float hz = 0;
  for (int32_t step = kFirstStep; step >= 1; step /= 2) {
    if (CalProgress(0) == kCalAborted) {
      dac->Write(mgr->Block().ltOscTune);
      return kCalAborted;
    }
    dac->Write(code);
    const int32_t compared = CompareOscFrequency(channel, static_cast<float>(kTargetHz), &hz);
    if (compared == kDacCompareFailed) {
      dac->Write(mgr->Block().ltOscTune);
      return kCalFailed;
    }
    if (compared == kDacCompareAbove) {
      code -= step;
      lowered = true;
    } else {
      code += step;
      raised = true;
    }
  }
  if (!lowered || !raised) {
    CalLogPrintf("Couldn't Bracket 100Mhz Osc.");
    dac->Write(mgr->Block().ltOscTune);
    return kCalFailed;
  }
  CalLogPrintf("100Mhz Freq = %e, DacVal = 0x%x", static_cast<double>(hz), code);
  mgr->Block().ltOscTune = code;
  dac->Write(code);
  return kCalPassed;
}

void c100MHzOscCal::SetDefaults(int32_t /*channel*/) {
  if (g_pVelmarCalMgr) g_pVelmarCalMgr->Block().ltOscTune = kDefaultCode;
}

void c100MHzOscCal::RecordValues(int32_t first) {
  if (g_pVelmarCalMgr) RecordValue(first, g_pVelmarCalMgr->Block().ltOscTune);
}

c100MHzOscCal& LogicOscCal() {
  static c100MHzOscCal step;
  return step;
}

}  // namespace Velmar
