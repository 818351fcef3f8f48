/*
 * Calibrates the logic trigger: it tunes the 100 MHz oscillator's DAC and finds the delay selects
 * of the delay, duration and timeout triggers. Each Run puts one channel on the screen, sets up
 * trigger and calibrator, waits on the settle timer, searches, and writes to the shared
 * calibration block only when the search passed. The delay and duration searches reach the
 * instrument through a cLogicDelayPort alone, and call ProgramDelaySelect before every trial or
 * probe. The live port here ties them to the trigger, acquisition and calibrator globals. The two
 * duration steps are one class told apart by its kind.
 */
#include "families/velmar/velmar_ltrig_cals.h"

#include <atomic>

#include "acquisition/calibrator.h"
#include "acquisition/dac.h"
#include "acquisition/scope_timer.h"
#include "calibration/cal_neighbours.h"
#include "calibration/trig_cal_if.h"
#include "core/signal_set.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_hw_obj.h"
#include "measure/measure_engine_if.h"
#include "platform/os/clock.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/measure_setup.h"
#include "settings/single_shot.h"
#include "settings/timebase.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/model/trig_group.h"
#include "trigger/trig_driver.h"

namespace Velmar {

namespace velmar_ltrig_cals {

// The oscillator on the screen: 250 periods of 10 ns at 2 GSa/s, about the calibrator's pulse
// levels (0 V and -0.5 V), triggered in the middle.
constexpr double kFullScale = 0.8, kMiddleVolts = -0.25;
constexpr int32_t kMiddleReference = 1, kSlope = 1, kEdgeMode = 2, kNoSecondSource = 0;
// The 250 periods to compare take 2.5 us, so they fit this 3.75 us screen; a larger kCycles needs
// a longer range.
constexpr double kTimeRange = 3.75e-6, kTimePosition = 0;
// At 2 GSa/s the 73000 points last 36.5 us, nearly ten screens, and a 10 ns period gets 20
// samples.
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

// Null without a hardware object; Run then fails before it changes any setting.
cAD5532DacChan* TuneDac() {
  return g_pVelmarHwObj ? g_pVelmarHwObj->NamedDac(cVelmarHwObj::kOscTuneDacChip,
                                                   cVelmarHwObj::kClockDacChannel)
                        : nullptr;
}

// Called right after the calibrator's mode is switched. It returns once timer 5 has expired, or
// after 5000 ms at the latest, and does not tell the caller which of the two happened.
void WaitSettled() {
  const uint64_t limit = plat::clock::Now() + kTimerWaitLimitMs;
  while (!g_ScopeTimerTable.IsExpired(kSettleTimer) && plat::clock::Now() < limit)
    g_ScopeTimerTable.Delay(kTimerPollSeconds);
}

// The control settings are collected first and passed on by one UpdateControls. The holdoff goes
// to the trigger driver itself and so needs its own Apply. The calibrator is switched to the
// oscillator last, directly before the wait.
void ShowOscillator(int32_t channel) {
  sSignalSet only(4);
  only.Add(channel);
  SetChannelsDisplayed(only, 1);
  SetChannelInput(channel, kChannelInput);
  SetChannelScaleOffset(channel, kMiddleReference, kFullScale, kMiddleVolts);
  SetTimebaseState(kMiddleReference, kTimeRange, kTimePosition);
  SetEdgeTrigger(channel, kSlope, kMiddleVolts, kEdgeMode, kNoSecondSource);
  SetAcquisitionState(kPoints, kNoAveraging, kOneAcquisition, kCompletion, kFixedRate, kSampleRate);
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

// Binary search on the DAC code: write a code, compare the oscillator with the target, move by the
// step, halve the step down to 1. The block keeps its old code until the search has passed, which
// is what lets the early exits put that code back.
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
    // This exit and the two failure exits below write the stored code to the DAC again, so that
    // the hardware agrees with the block instead of staying at a trial code.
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
    // A higher code is taken to mean a higher frequency: too fast lowers the code, and every
    // answer other than above or failed raises it.
    if (compared == kDacCompareAbove) {
      code -= step;
      lowered = true;
    } else {
      code += step;
      raised = true;
    }
  }
  // A search that moved one way only has run to the end of its reach, so the target was never seen
  // to lie between two codes and the last code proves nothing.
  if (!lowered || !raised) {
    CalLogPrintf("Couldn't Bracket 100Mhz Osc.");
    dac->Write(mgr->Block().ltOscTune);
    return kCalFailed;
  }
  // The frequency logged is that of the last trial, taken before the final move of one code; the
  // code beside it is therefore one above or below the code measured.
  CalLogPrintf("100Mhz Freq = %e, DacVal = 0x%x", static_cast<double>(hz), code);
  mgr->Block().ltOscTune = code;
  dac->Write(code);
  return kCalPassed;
}

// Changes the block only; the DAC keeps its code until something writes it.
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

// ---- the delay selects

namespace velmar_ltrig_cals {

// Read when a step starts its search. The scans run at level 3 exactly, not at higher levels.
std::atomic<int32_t> g_DebugLevel{0};
constexpr int32_t kScanDebugLevel = 3;

// The logic trigger's registers the steps program.
constexpr int32_t kRegRun = 0, kRegClockSelect = 2, kRegDelaySelect = 3;
constexpr uint32_t kStopped = 0, kLoaded = 1, kRunning = 3;

// The delay step's binary search: its start and first step, halved down to 1. Both ways of the
// first step land on the same select (63 + 32 and 63 - 32 are 31 modulo 64), so the first trial
// is at that select.
constexpr int32_t kDelayStart = 63, kDelayFirstStep = 32, kSelects = 64;
constexpr int32_t kDelayClockSelect = 1;

// The duration steps' longest and shortest delays, and the scan's holdoff times.
constexpr int32_t kMaxClockSelect = 0, kMinClockSelect = 1;
constexpr double kQualifierHoldoff = 4e-8;
constexpr int32_t kScanFirstTime = 2, kScanLastTime = 10;
constexpr double kScanTimeUnit = 1e-8;

bool Cancelled(cLogicDelayPort& port) { return port.Cancelled(); }

}  // namespace velmar_ltrig_cals

void SetLogicCalDebugLevel(int32_t level) { velmar_ltrig_cals::g_DebugLevel = level; }
int32_t LogicCalDebugLevel() { return velmar_ltrig_cals::g_DebugLevel; }

// The run register goes to stopped before the selects change and then through loaded to running,
// so the order of these writes matters. The select must be the physical one: callers swap, and for
// the delay step complement, the logical value first.
void ProgramDelaySelect(cLogicDelayPort& port, int32_t clockSel, int32_t physical) {
  namespace vlc = velmar_ltrig_cals;
  port.WriteReg(vlc::kRegRun, vlc::kStopped);
  port.WriteReg(vlc::kRegClockSelect, static_cast<uint32_t>(clockSel));
  port.WriteReg(vlc::kRegDelaySelect, static_cast<uint32_t>(physical));
  port.WriteReg(vlc::kRegRun, vlc::kLoaded);
  port.WriteReg(vlc::kRegRun, vlc::kRunning);
}

// Looks for the select at which the pulse just enters or leaves the screen. `found` is filled in
// only on a pass, and the trigger is then left programmed with it; a failed or cancelled search
// leaves `found` untouched.
int32_t SearchLogicDelay(cLogicDelayPort& port, bool scan, sDelaySelect* found) {
  namespace vlc = velmar_ltrig_cals;
  // The delay step writes the complement of the swapped select: the larger the value, the
  // shorter the delay.
  auto physical = [](int32_t value) { return kLargestDelaySelect - SwapDelaySelect(value); };
  if (scan) {
    // The scan only logs: a failed trial shows as its status and does not end the step, and the
    // search below does not use the readings. It still costs a trial for each value on both clock
    // selects, with a cancel check before each.
    for (int32_t clock = 0; clock <= 1; ++clock)
      for (int32_t value = 0; value < kLargestDelaySelect; ++value) {
        if (vlc::Cancelled(port)) return kCalAborted;
        ProgramDelaySelect(port, clock, physical(value));
        int32_t late = 0;
        const int32_t status = port.Trial(&late);
        CalLogPrintf("Clk Sel %1d, Dac %3d, %d, %d", clock, value, status, late);
      }
  }
  // Starts at 95 modulo 64 = 31, the select that either way of the first step would reach, so the
  // loop begins with a step of 16.
  int32_t value = (vlc::kDelayStart + vlc::kDelayFirstStep) % vlc::kSelects;
  bool raised = false, lowered = false;
  for (int32_t step = vlc::kDelayFirstStep / 2; step >= 1; step /= 2) {
    if (vlc::Cancelled(port)) return kCalAborted;
    ProgramDelaySelect(port, vlc::kDelayClockSelect, physical(value % vlc::kSelects));
    int32_t late = 0;
    if (port.Trial(&late) != cLogicDelayPort::kTrialOk) return kCalFailed;
    // Late means the delay is too long, so the value goes up to shorten it. With the answers late,
    // not late, late, late, late the trials run at 31, 47, 39, 43 and 45, and the result is 46.
    if (late) {
      value += step;
      raised = true;
    } else {
      value -= step;
      lowered = true;
    }
  }
  // The steps 16 to 1 add up to 31, so moves all one way end at 0 or 62 without having crossed the
  // edge; these are refused. Accepted results lie from 2 to 60, where the modulo changes nothing.
  if (!raised || !lowered) {
    CalLogPrintf("Couldn't Find a Value with binary search");
    return kCalFailed;
  }
  found->clockSel = vlc::kDelayClockSelect;
  found->logical = value % vlc::kSelects;
  found->physical = physical(found->logical);
  ProgramDelaySelect(port, found->clockSel, found->physical);
  CalLogPrintf("Clock Select = %1d", found->clockSel);
  CalLogPrintf("Delay Select Logical = %d", found->logical);
  CalLogPrintf("Delay Select = %d", found->physical);
  CalLogPrintf("");
  return kCalPassed;
}

// Checks first that the longest delay does not trigger and the shortest does, because the walk
// after it has meaning only between those two. It then climbs the logical selects to the last one
// that still triggers. `found` is written on a pass only.
int32_t SearchLogicDuration(cLogicDelayPort& port, bool scan, sDelaySelect* found) {
  namespace vlc = velmar_ltrig_cals;
  auto failed = []() {
    CalLogPrintf("Logic Trigger Duration FAILED");
    CalLogPrintf("");
    return kCalFailed;
  };
  // The longest delay: no pulse lasts that long (one more try after the set-up again).
  ProgramDelaySelect(port, vlc::kMaxClockSelect, SwapDelaySelect(kLargestDelaySelect));
  // A trigger here may be left over from the set-up, so one restart is allowed; a second trigger
  // fails the step.
  if (port.Probe()) {
    port.Restart(vlc::kQualifierHoldoff);
    ProgramDelaySelect(port, vlc::kMaxClockSelect, SwapDelaySelect(kLargestDelaySelect));
    if (port.Probe()) return failed();
  }
  CalLogPrintf("Correctly didn't trigger on MAX Delay");
  if (scan) {
    // Tries 20 ns to 100 ns in steps of 10 ns, with the shortest and then the longest delay at
    // each, and only logs what triggered.
    for (int32_t i = vlc::kScanFirstTime; i <= vlc::kScanLastTime; ++i) {
      if (vlc::Cancelled(port)) return kCalAborted;
      const double holdoff = i * vlc::kScanTimeUnit;
      CalLogPrintf("Trying time %e\n", holdoff);
      port.Restart(holdoff);
      ProgramDelaySelect(port, vlc::kMinClockSelect, SwapDelaySelect(0));
      CalLogPrintf("Min Delay, %d trigs", port.Probe() ? 1 : 0);
      ProgramDelaySelect(port, vlc::kMaxClockSelect, SwapDelaySelect(kLargestDelaySelect));
      CalLogPrintf("Max Delay %d trigs", port.Probe() ? 1 : 0);
    }
    // The scan ended at 100 ns; the walk below needs the 40 ns qualifier time back.
    port.Restart(vlc::kQualifierHoldoff);
  }
  // The shortest delay: every pulse outlasts it.
  if (vlc::Cancelled(port)) return kCalAborted;
  ProgramDelaySelect(port, vlc::kMinClockSelect, SwapDelaySelect(0));
  if (!port.Probe()) return failed();
  CalLogPrintf("Correctly triggered on MIN Delay");
  // The clock select that still triggers at the shortest select, then the longest select that
  // does on it.
  ProgramDelaySelect(port, vlc::kMaxClockSelect, SwapDelaySelect(0));
  const int32_t clock = port.Probe() ? vlc::kMaxClockSelect : vlc::kMinClockSelect;
  // Select 0 is already known to trigger on the chosen clock, so it is a valid answer even when
  // select 1 does not. The walk stops at the first miss: with triggers at 1 to 5 and none at 6,
  // the result is 5.
  int32_t last = 0;
  for (int32_t s = 1; s < kLargestDelaySelect; ++s) {
    if (vlc::Cancelled(port)) return kCalAborted;
    ProgramDelaySelect(port, clock, SwapDelaySelect(s));
    if (!port.Probe()) break;
    last = s;
  }
  found->clockSel = clock;
  found->logical = last;
  found->physical = SwapDelaySelect(last);
  // The walk usually ends on the select that missed, so the good one has to be programmed again.
  ProgramDelaySelect(port, found->clockSel, found->physical);
  // The selects are printed in hexadecimal here, in decimal by the delay step: logical 12 appears
  // as c.
  CalLogPrintf("Logical Delay Select = %x", found->logical);
  CalLogPrintf("Physical Delay Select = %x", found->physical);
  CalLogPrintf("Clock Select = %d", found->clockSel);
  CalLogPrintf("Logic Trigger Duration passed");
  return kCalPassed;
}

namespace velmar_ltrig_cals {

// The delay steps' screen: the channel at 0.8 V full scale about the pulse's middle.
constexpr double kPulseMiddle = -0.25;
constexpr int32_t kFirstLevel = 1;
constexpr int32_t kTriggerPathPulseMode = 6, kPulseMode = 1;
// The delay step: records of 64 points, the trigger delayed by four qualifier periods, the screen
// of 10 ns three and a half periods before the trigger.
constexpr double kSetUpRange = 1e-6;
constexpr int32_t kShortRecord = 64, kAutoRate = 0;
// The delay is 4 x 40 ns = 160 ns, and the screen is centred 3.5 x 40 ns = 140 ns before the
// trigger.
constexpr double kDelayPeriod = 4e-8, kDelayPeriods = 4, kScreenRange = 1e-8,
                 kScreenPeriodsBefore = 3.5;
constexpr int32_t kArmSlope = 1, kDelaySlope = 0, kDelayByTime = 0;
constexpr int32_t kAdvancedMode = 2, kDelaySubMode = 2, kPatternSubMode = 0;
constexpr int32_t kVMax = 33;
constexpr int32_t kTrialAcquireTenths = 100;
// The duration steps' driver set-up.
constexpr int32_t kFrameQualDelay = 1, kFrameQualDuration = 4, kOneDelayEvent = 1;
constexpr int32_t kCountedPatternLogic = 2, kLeftOut = 2, kTakenAsIs = 0;
constexpr int32_t kUpperBound = 0, kSingleBound = 1;
constexpr int32_t kQualifierSource = 3;
constexpr int32_t kSources = 4;
constexpr int32_t kResetRun = 1;

// Only fills in the settings and does not update the controls; both callers add their trigger
// settings and then call UpdateControls. The trigger level equals the middle of the screen, and
// Trial compares against the same -0.25 V.
void SetUpChannel(int32_t channel) {
  sSignalSet only(4);
  only.Add(channel);
  SetChannelsDisplayed(only, 1);
  SetChannelInput(channel, kChannelInput);
  SetTimebaseState(kMiddleReference, kSetUpRange, kTimePosition);
  if (g_pCalibrator) g_pCalibrator->SetMode(kPulseMode);
  SetTriggerLevelControl(channel, kPulseMiddle, kFirstLevel);
  SetChannelScaleOffset(channel, kMiddleReference, kFullScale, kPulseMiddle);
}

// The started instrument as the delay-select steps use it.
class cLiveLogicDelayPort final : public cLogicDelayPort {
 public:
  explicit cLiveLogicDelayPort(int32_t channel) : channel_(channel) {}
  void WriteReg(int32_t reg, uint32_t value) override {
    LogicTrigger().GetIF()->WriteReg(reg, value);
  }
  // One record whose maximum reaches -0.25 V is enough for "not late", and ends the trial. "Late"
  // needs all kDelayTrials records to stay below it, so a single missed pulse does not turn the
  // search. `late` is not set when an acquisition or measurement fails.
  int32_t Trial(int32_t* late) override {
    for (int32_t i = 0; i < cLogicDlyCal::kDelayTrials; ++i) {
      if (RunAcquisitionAbortable(kTrialAcquireTenths) != 0) return kTrialFailed;
      double top = 0;
      int32_t status = 0;
      MeasureOnce(kVMax, channel_, &top, &status);
      if (status != 0) return kTrialFailed;
      if (top >= kPulseMiddle) {
        *late = 0;
        return kTrialOk;
      }
    }
    *late = 1;
    return kTrialOk;
  }
  // A non-zero answer of the wait counts as a trigger.
  bool Probe() override { return WaitAcquisitionIdle() != 0; }
  // Applies the pattern submode, so it suits the duration search only; the delay search does not
  // call it.
  void Restart(double holdoffSeconds) override {
    if (g_pTrigDriver) {
      g_pTrigDriver->SetQualifierTime(kUpperBound, kSingleBound, holdoffSeconds);
      g_pTrigDriver->Apply(kAdvancedMode, kPatternSubMode);
    }
    if (g_pCalibrator) {
      // Going through the plain pulse mode and back makes a real mode change, as the calibrator is
      // already in the trigger path mode.
      g_pCalibrator->SetMode(kPulseMode);
      g_pCalibrator->SetMode(kTriggerPathPulseMode);
    }
    WaitSettled();
  }
  bool Cancelled() override { return CalProgress(0) == kCalAborted; }

 private:
  int32_t channel_;
};

}  // namespace velmar_ltrig_cals

// Order matters: the controls are updated first, then the driver gets the settings made on it
// directly, and the calibrator's pulses are switched to the trigger path last, before the wait and
// the search.
int32_t cLogicDlyCal::Run(int32_t channel) {
  namespace vlc = velmar_ltrig_cals;
  cVelmarCalMgr* mgr = g_pVelmarCalMgr;
  if (!mgr) return kCalFailed;
  // The trials read volts off the records: the memory controllers as the pass holds them, not
  // as an earlier step's raw records left them.
  RestoreHeldChipStates();
  vlc::SetUpChannel(channel);
  SetAcquisitionState(vlc::kShortRecord, vlc::kNoAveraging, vlc::kOneAcquisition, vlc::kCompletion,
                      vlc::kFixedRate, vlc::kAutoRate);
  SetControlValueById(kGroupTrigger, kTrigArmSlope, vlc::kArmSlope);
  SetControlValueById(kGroupTrigger, kTrigDelaySlope, vlc::kDelaySlope);
  SetControlValueById(kGroupTrigger, kTrigArmSource, channel);
  SetControlValueById(kGroupTrigger, kTrigDelaySource, channel);
  SetControlDoubleById(kGroupTrigger, kTrigDelayTime, vlc::kDelayPeriods * vlc::kDelayPeriod);
  SetControlValueById(kGroupTrigger, kTrigDelayBy, vlc::kDelayByTime);
  SetControlValueById(kGroupTrigger, kTrigAdvMode, vlc::kDelaySubMode);
  SetControlValueById(kGroupTrigger, kTrigMode, vlc::kAdvancedMode);
  SetTimebaseState(vlc::kMiddleReference, vlc::kScreenRange,
                   -vlc::kScreenPeriodsBefore * vlc::kDelayPeriod);
  UpdateControls(vlc::kForceUpdate, vlc::kAllGroups);
  UpdateControls(vlc::kForceUpdate, vlc::kAllGroups);
  if (g_pTrigDriver) {
    g_pTrigDriver->SetFrameHoldoffQual(channel, vlc::kFrameQualDelay);
    g_pTrigDriver->SetDelayEvents(vlc::kOneDelayEvent);
    g_pTrigDriver->Apply(vlc::kAdvancedMode, vlc::kDelaySubMode);
  }
  if (g_pCalibrator) g_pCalibrator->SetMode(vlc::kTriggerPathPulseMode);
  vlc::WaitSettled();
  vlc::cLiveLogicDelayPort port(channel);
  sDelaySelect found;
  const int32_t result =
      SearchLogicDelay(port, LogicCalDebugLevel() == vlc::kScanDebugLevel, &found);
  if (result != kCalPassed) return result;
  // The three fields describe one setting and are written together after a pass; otherwise the
  // block keeps its earlier set.
  sVelmarCalBlock& b = mgr->Block();
  b.ltTimDlyClkSel = found.clockSel;
  b.ltTimDlyDlyLogical = found.logical;
  b.ltTimDlyDlySel = found.physical;
  ResetGroup(kGroupTrigger, vlc::kResetRun);
  return kCalPassed;
}

// Clock select 0 comes from these defaults; a passing run stores 1.
void cLogicDlyCal::SetDefaults(int32_t /*channel*/) {
  if (!g_pVelmarCalMgr) return;
  // The step's defaults: clock select, physical and logical delay select.
  constexpr int32_t kClockSel = 0, kPhysical = 28, kLogical = 28;
  sVelmarCalBlock& b = g_pVelmarCalMgr->Block();
  b.ltTimDlyClkSel = kClockSel;
  b.ltTimDlyDlySel = kPhysical;
  b.ltTimDlyDlyLogical = kLogical;
}

void cLogicDlyCal::NameValues(int32_t first) {
  SetValueName(first, "Delay Clock polarity");
  SetValueName(first + 1, "Delay Delay count");
  SetValueName(first + 2, "Delay count Logical");
}

// The order is clock, physical, logical and has to match NameValues, or the values appear under
// the wrong names.
void cLogicDlyCal::RecordValues(int32_t first) {
  if (!g_pVelmarCalMgr) return;
  const sVelmarCalBlock& b = g_pVelmarCalMgr->Block();
  RecordValue(first, b.ltTimDlyClkSel);
  RecordValue(first + 1, b.ltTimDlyDlySel);
  RecordValue(first + 2, b.ltTimDlyDlyLogical);
}

cLogicDlyCal& LogicDlyCal() {
  static cLogicDlyCal step;
  return step;
}

namespace velmar_ltrig_cals {

// The block's three fields of a duration step.
struct sDurationFields {
  int32_t *clockSel, *physical, *logical;
};
// Returns pointers into the given block, in the order of sDurationFields, so they are good only as
// long as the block is. A kind other than kTimeout gets the pattern duration's fields.
sDurationFields FieldsOf(sVelmarCalBlock& b, cLogicDurationCal::eKind kind) {
  if (kind == cLogicDurationCal::kTimeout)
    return {&b.ltTimeoutPatDurClkSel, &b.ltTimeoutPatDurDlySel, &b.ltTimeoutPatDurDlyLogical};
  return {&b.ltPatDurClkSel, &b.ltPatDurDlySel, &b.ltPatDurDlyLogical};
}

}  // namespace velmar_ltrig_cals

// Builds a pattern trigger from the one channel, qualified by time, and lets SearchLogicDuration
// find the delay select. The kind decides the time qualifier and which fields of the block are
// written.
int32_t cLogicDurationCal::Run(int32_t channel) {
  namespace vlc = velmar_ltrig_cals;
  cVelmarCalMgr* mgr = g_pVelmarCalMgr;
  if (!mgr) return kCalFailed;
  vlc::SetUpChannel(channel);
  SetControlValueById(kGroupTrigger, kTrigMode, vlc::kAdvancedMode);
  SetControlValueById(kGroupTrigger, kTrigAdvMode, vlc::kPatternSubMode);
  UpdateControls(vlc::kForceUpdate, vlc::kAllGroups);
  if (g_pTrigDriver) {
    cTrigDriver& d = *g_pTrigDriver;
    d.SetFrameHoldoffQual(channel, vlc::kFrameQualDuration);
    d.SetDelayEvents(vlc::kOneDelayEvent);
    d.SetMode(vlc::kAdvancedMode, vlc::kPatternSubMode, 0);
    d.SetPatternLogic(vlc::kCountedPatternLogic);
    // The kind's number goes to the driver as the qualifier and also picks the row of defaults in
    // SetDefaults, so the enum cannot be renumbered freely.
    d.SetPatternTimeQual(kind_);
    // All four sources are left out first and the channel is taken in afterwards; the other way
    // round the loop would drop the channel too.
    for (int32_t source = 0; source < vlc::kSources; ++source) {
      d.SetPatternSource(source, vlc::kLeftOut);
      d.SetLogicInput(source, vlc::kLeftOut);
    }
    d.SetPatternSource(channel, vlc::kTakenAsIs);
    d.SetLogicInput(channel, vlc::kTakenAsIs);
    d.SetQualifierTime(vlc::kUpperBound, vlc::kSingleBound, vlc::kQualifierHoldoff);
    d.SetQualInput(vlc::kQualifierSource, vlc::kTakenAsIs);
    d.Apply(vlc::kAdvancedMode, vlc::kPatternSubMode);
  }
  if (g_pCalibrator) g_pCalibrator->SetMode(vlc::kTriggerPathPulseMode);
  vlc::WaitSettled();
  vlc::cLiveLogicDelayPort port(channel);
  sDelaySelect found;
  const int32_t result =
      SearchLogicDuration(port, LogicCalDebugLevel() == vlc::kScanDebugLevel, &found);
  // Done before the result is looked at, so the trigger group is reset after a failed or cancelled
  // search as well.
  ResetGroup(kGroupTrigger, vlc::kResetRun);
  if (result != kCalPassed) return result;
  const vlc::sDurationFields f = vlc::FieldsOf(mgr->Block(), kind_);
  *f.clockSel = found.clockSel;
  *f.physical = found.physical;
  *f.logical = found.logical;
  return kCalPassed;
}

// The kind indexes a table of two rows, so it must be 0 or 1.
void cLogicDurationCal::SetDefaults(int32_t /*channel*/) {
  if (!g_pVelmarCalMgr) return;
  const velmar_ltrig_cals::sDurationFields f =
      velmar_ltrig_cals::FieldsOf(g_pVelmarCalMgr->Block(), kind_);
  // A duration step's defaults: clock select, physical and logical delay select.
  constexpr int32_t kDefaults[2][3] = {{0, 24, 3}, {0, 18, 6}};
  *f.clockSel = kDefaults[kind_][0];
  *f.physical = kDefaults[kind_][1];
  *f.logical = kDefaults[kind_][2];
}

void cLogicDurationCal::NameValues(int32_t first) {
  if (kind_ == kTimeout) {
    SetValueName(first, "TimeoutDur Clk polarity");
    SetValueName(first + 1, "TimeoutDur Delay Phys");
    SetValueName(first + 2, "TimeoutDur Logical Delay");
    return;
  }
  SetValueName(first, "Duration Clock polarity");
  SetValueName(first + 1, "Duration Delay");
  SetValueName(first + 2, "Duration Logical Delay");
}

// Clock, physical, logical, in the order NameValues uses for both kinds.
void cLogicDurationCal::RecordValues(int32_t first) {
  if (!g_pVelmarCalMgr) return;
  const velmar_ltrig_cals::sDurationFields f =
      velmar_ltrig_cals::FieldsOf(g_pVelmarCalMgr->Block(), kind_);
  RecordValue(first, *f.clockSel);
  RecordValue(first + 1, *f.physical);
  RecordValue(first + 2, *f.logical);
}

// Created at the first call and kept for the whole run of the program, as is the timeout step
// below; the two differ only in kind and name.
cLogicDurationCal& LogicDurCal() {
  static cLogicDurationCal step(cLogicDurationCal::kDuration, "LTrig Duration");
  return step;
}

cLogicDurationCal& TimeoutDurCal() {
  static cLogicDurationCal step(cLogicDurationCal::kTimeout, "Timeout Duration");
  return step;
}

}  // namespace Velmar
