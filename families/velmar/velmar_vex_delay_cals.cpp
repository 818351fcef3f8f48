/*
 * Runs two timing calibrations of the primary trigger chip and puts their results in the
 * calibration block. The steps hold the search and fit logic and reach the instrument through the
 * bench that VexDelayBench() returns, so an installed bench can stand in for the hardware. In the
 * delay step, ClockPass times the clock codes and fits the clock table; DataPass then searches a
 * data code for each of those same points and fits the data table. The points stay in the step
 * object between the passes, so the clock pass has to come first.
 */
#include "families/velmar/velmar_vex_delay_cals.h"

#include <algorithm>
#include <cmath>

#include "acquisition/calibrator.h"
#include "acquisition/dac.h"
#include "acquisition/scope_timer.h"
#include "calibration/cal_neighbours.h"
#include "calibration/numeric/poly_fit.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_trigger.h"
#include "settings/acquisition_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "trigger/model/trig_group.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace Velmar {

namespace velmar_vex_delay_cals {

constexpr int32_t kPulseCalibratorMode = 1;
// The interpolator's timing set-ups: the 60 ns screen, and the 150 ns one of the data pass, each
// of 16 averages.
constexpr int32_t kClockScreenType = 3, kDataScreenType = 0, kTimingAverages = 16;
constexpr int32_t kCalibratorTimer = 5, kThresholdTimer = 0;
constexpr double kClockSettle = 1e-4;
// Bank 3 of the chip: the edge word's low 12 bits take the trigger through timer A; the
// threshold word with its source on bank 1.
constexpr int32_t kEdgeBank = 3, kSourceBank = 1;
constexpr uint32_t kTimerAMask = 0xFFF;
constexpr uint32_t kThresholdWord = 0x6050, kThresholdSource = 8;
// The timers' race of the data pass (the chip's test mode 1).
constexpr int32_t kTimerRaceTestMode = 1;
constexpr int32_t kGlitchMode = 1;
constexpr double kGlitchWidth = 5e-9;
constexpr int32_t kDataPoints = 100000, kDataAveraging = 0, kDataCount = 1, kDataCompletion = 100,
                  kDataSampling = 1;
constexpr double kAutomaticRate = 0;
constexpr int32_t kAllGroups = 44;
// One record of the data pass: a tenth of a second.
constexpr int32_t kDataRecordTenths = 1;
constexpr int32_t kTableEntries = kVelmarTimerTableSize;
constexpr double kNsPerSecond = 1e9;
constexpr int32_t kCubic = 3;

// Zero or a negative value selects kDataPoints; PrepareDataPass makes that choice at each call.
int32_t g_DataPoints = 0;
constexpr int32_t kTriggeredSweep = 0;
// Carries the sweep from PrepareDataPass, which stores it, to EndDataPass, which writes it back.
// The two must alternate: a second prepare would store the triggered sweep in place of the one to
// restore.
int32_t g_HeldSweep = kTriggeredSweep;

// A timer's settling: looked at every millisecond, given up after two seconds.
constexpr int32_t kMostTimerLooks = 2000;
constexpr double kTimerLook = 0.001;

// A timeout is not reported: the caller goes on just as if the timer had expired.
void WaitForTimer(int32_t id) {
  for (int32_t i = 0; i < kMostTimerLooks && !g_ScopeTimerTable.IsExpired(id); ++i)
    g_ScopeTimerTable.Delay(kTimerLook);
}

cVelmarInterp* Interp() { return g_pVelmarHwObj ? g_pVelmarHwObj->Interp() : nullptr; }

void WriteTimer(int32_t chip, int32_t code) {
  if (cAD5532DacChan* dac = g_pVelmarHwObj ? g_pVelmarHwObj->TimerDac(chip) : nullptr)
    dac->Write(code);
}

std::unique_ptr<cVexDelayBench>& InstalledBench() {
  static std::unique_ptr<cVexDelayBench> bench;
  return bench;
}

}  // namespace velmar_vex_delay_cals

namespace vvdc = velmar_vex_delay_cals;

// ---- the instrument's bench

int32_t cVexDelayBench::Progress() { return CalProgress(0); }

void cVexDelayBench::SetCalibratorMode(int32_t mode) {
  if (g_pCalibrator) g_pCalibrator->SetMode(mode);
}

// The channel number serves as the id of the timer waited for.
void cVexDelayBench::WriteClockCode(int32_t channel, int32_t code) {
  vvdc::WriteTimer(cVelmarHwObj::kTimerADacChip, code);
  vvdc::WaitForTimer(channel);
}

void cVexDelayBench::WriteDataCode(int32_t code) {
  vvdc::WriteTimer(cVelmarHwObj::kTimerBDacChip, code);
}

void cVexDelayBench::PrepareClockPoint(int32_t channel) {
  if (cVelmarInterp* interp = vvdc::Interp())
    interp->SetupTimingAcquisition(channel, vvdc::kClockScreenType, vvdc::kTimingAverages);
  uint32_t w[4];
  PrimaryTriggerChip().ReadBanks(w);
  // Read, masked and written back, so banks 0 to 2 go back as they were read and bank 3 loses the
  // bits above its low 12.
  w[vvdc::kEdgeBank] &= vvdc::kTimerAMask;
  PrimaryTriggerChip().WriteBanks(w);
  vvdc::WaitForTimer(vvdc::kCalibratorTimer);
  g_ScopeTimerTable.Delay(vvdc::kClockSettle);
}

int32_t cVexDelayBench::MeasureTriggerTime(int32_t channel, double* seconds) {
  cVelmarInterp* interp = vvdc::Interp();
  // Without an interpolator the measurement counts as failed, which ends the clock pass or the
  // threshold step instead of leaving a time of 0 to be used.
  return interp ? interp->MeasureSkew(channel, seconds) : kCalFailed;
}

void cVexDelayBench::PrepareDataPass(int32_t channel) {
  vvdc::WaitForTimer(vvdc::kCalibratorTimer);
  if (cVelmarInterp* interp = vvdc::Interp())
    interp->SetupTimingAcquisition(channel, vvdc::kDataScreenType, vvdc::kTimingAverages);
  // A record the timers do not trigger must not end by the automatic trigger: the sweep waits
  // for triggers while the pass runs.
  vvdc::g_HeldSweep = GetControlInt(kGroupTrigger, kTrigSweep);
  SetControlValueById(kGroupTrigger, kTrigSweep, vvdc::kTriggeredSweep);
  SetControlValueById(kGroupTrigger, kTrigMode, vvdc::kGlitchMode);
  SetControlDoubleById(kGroupTrigger, kTrigWidth, vvdc::kGlitchWidth);
  SetAcquisitionState(vvdc::g_DataPoints > 0 ? vvdc::g_DataPoints : vvdc::kDataPoints,
                      vvdc::kDataAveraging, vvdc::kDataCount, vvdc::kDataCompletion,
                      vvdc::kDataSampling, vvdc::kAutomaticRate);
  UpdateControls(1, vvdc::kAllGroups);
  cVelmarInterp::SetTrigChipTestMode(vvdc::kTimerRaceTestMode);
  vvdc::WaitForTimer(vvdc::kCalibratorTimer);
}

void cVexDelayBench::EndDataPass() {
  SetControlValueById(kGroupTrigger, kTrigSweep, vvdc::g_HeldSweep);
  UpdateControls(1, vvdc::kAllGroups);
}

// The code of 0 V on the chip's transfer. The front-end DAC step of the main pass nulls the chip's
// own offset with its offset register, which holds the outputs on that transfer: the code is the
// chip's 0 V then (the line the step fits is its node's, which reads against a reference).
int32_t cVexDelayBench::ZeroVoltCode(int32_t channel) {
  // Without the channel's DACs the answer is 0, and the data search then starts at (0 + 13000) / 2
  // = 6500 with a step of 3250.
  cVelmarChanDacs* dacs = g_pVelmarHwObj ? g_pVelmarHwObj->ChanDacs(channel) : nullptr;
  return dacs && dacs->Chip() ? dacs->Chip()->VoltsToCode(0.0) : 0;
}

// A nonzero answer of whatever kind counts as a record that did not complete.
bool cVexDelayBench::Acquire() { return RunAcquisitionAbortable(vvdc::kDataRecordTenths) == 0; }

void cVexDelayBench::PrepareThreshold() {
  constexpr int32_t kFirstInput = 0;
  SetCalibratorMode(vvdc::kPulseCalibratorMode);
  if (cVelmarInterp* interp = vvdc::Interp())
    interp->SetupTimingAcquisition(kFirstInput, vvdc::kClockScreenType, vvdc::kTimingAverages);
  // With no driver, or one of another type, the cast gives null and timer A keeps its setting.
  if (auto* driver = dynamic_cast<cVelmarTrigDriver*>(g_pTrigDriver))
    driver->SetAnalogTimerA(cMainTrigThreshDelayCal::kThresholdTimerA, 0);
  uint32_t w[4];
  PrimaryTriggerChip().ReadBanks(w);
  // These two banks are replaced whole, while the other two are written back as read.
  w[vvdc::kSourceBank] = vvdc::kThresholdSource;
  w[vvdc::kEdgeBank] = vvdc::kThresholdWord;
  PrimaryTriggerChip().WriteBanks(w);
  WriteOscTune(0);
  vvdc::WaitForTimer(vvdc::kCalibratorTimer);
  vvdc::WaitForTimer(vvdc::kThresholdTimer);
}

void cVexDelayBench::WriteOscTune(int32_t code) {
  if (cAD5532DacChan* dac = g_pVelmarHwObj
                                ? g_pVelmarHwObj->NamedDac(cVelmarHwObj::kOscTuneDacChip,
                                                           cVelmarHwObj::kClockDacChannel)
                                : nullptr)
    dac->Write(code);
}

// Null without an interpolator; the steps then still run and can pass, but store nothing.
sVelmarCalBlock* cVexDelayBench::Block() {
  cVelmarInterp* interp = vvdc::Interp();
  return interp ? interp->Block() : nullptr;
}

// The reference is good only until the next InstallVexDelayBench, which destroys the bench
// installed before, so a step must not have its bench replaced while it runs.
cVexDelayBench& VexDelayBench() {
  static cVexDelayBench instrument;
  cVexDelayBench* installed = vvdc::InstalledBench().get();
  return installed ? *installed : instrument;
}

void InstallVexDelayBench(std::unique_ptr<cVexDelayBench> bench) {
  vvdc::InstalledBench() = std::move(bench);
}

void SetVexDelayCalRecords(int32_t dataPoints) { vvdc::g_DataPoints = dataPoints; }

// ---- "Vex Delay"

int32_t cMainTrigDelayCal::Run(int32_t channel) {
  cVexDelayBench& bench = VexDelayBench();
  bench.SetCalibratorMode(vvdc::kPulseCalibratorMode);
  float clock[vvdc::kTableEntries] = {}, data[vvdc::kTableEntries] = {};
  int32_t result = kCalFailed;
  for (int32_t attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) CalLogPrintf("Trying Clock Cal attempt number %d", attempt);
    // Only kCalFailed is tried again; an abort leaves the loop at once and is returned to the
    // caller as it is.
    result = ClockPass(channel, clock);
    if (result != kCalFailed) break;
  }
  if (result != kCalPassed) return result;
  for (int32_t attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) CalLogPrintf("Trying Data Cal attempt number %d", attempt);
    // A repeated data pass searches the same clock points again; the clock pass is not repeated
    // for it.
    result = DataPass(channel, data);
    if (result != kCalFailed) break;
  }
  if (result != kCalPassed) return result;
  // The two tables go together: a pair from different runs would not delay alike.
  if (sVelmarCalBlock* block = bench.Block()) {
    // Reached only when both passes have passed, so a failed or cancelled run leaves the block's
    // earlier tables in place.
    std::copy(std::begin(clock), std::end(clock), block->clockDelayDac);
    std::copy(std::begin(data), std::end(data), block->dataDelayDac);
  }
  return kCalPassed;
}

int32_t cMainTrigDelayCal::ClockPass(int32_t channel, float* table) {
  cVexDelayBench& bench = VexDelayBench();
  // Reset at each attempt, since an earlier one may have stopped early and left a smaller count.
  validPoints_ = kClockCodes;
  for (int32_t i = 0; i < kClockCodes; ++i) {
    if (const int32_t answer = bench.Progress()) return answer;
    bench.WriteClockCode(channel, kClockCodeList[i]);
    bench.PrepareClockPoint(channel);
    double t = 0;
    if (bench.MeasureTriggerTime(channel, &t) != 0) {
      CalLogPrintf("Vexor Clock Delay Failed Acquire on Pt %d", i);
      return kCalFailed;
    }
    // The channel's edge lies before the delayed trigger by the delay.
    time_[i] = static_cast<float>(-t);
    CalLogPrintf("DacValue %d : %e", kClockCodeList[i], time_[i]);
    if (-t > kLongestClockDelay) {
      CalLogPrintf("Stopping Early because we hit 23ns at point %d", i);
      // The point past 23 ns is kept as the last one, so that the table's final entry at 22 ns has
      // a later point to be fitted against. A stop at point 33 gives 34 points, one too few; a
      // stop at 34 gives the 35 required.
      validPoints_ = i + 1;
      break;
    }
  }
  if (validPoints_ < kLeastValidPoints) {
    CalLogPrintf("Failure because NumValid Points is too low.");
    return kCalFailed;
  }
  CalLogPrintf("Final Results for Clk Delay");
  for (int32_t i = 0; i < vvdc::kTableEntries; ++i) {
    // Entry i stands for i half nanoseconds: entry 3 is the code for 1.5 ns.
    table[i] = static_cast<float>(FitClockDelay(i * kTableStep));
    CalLogPrintf("%e : %f", i * kTableStep, table[i]);
  }
  return kCalPassed;
}

int32_t cMainTrigDelayCal::DataPass(int32_t channel, float* table) {
  cVexDelayBench& bench = VexDelayBench();
  bench.PrepareDataPass(channel);
  // The search has several early returns; as a call of its own, it lets EndDataPass restore the
  // sweep after each of them.
  const int32_t result = SearchDataCodes(channel, table);
  bench.EndDataPass();
  return result;
}

int32_t cMainTrigDelayCal::SearchDataCodes(int32_t channel, float* table) {
  cVexDelayBench& bench = VexDelayBench();
  const int32_t zero = bench.ZeroVoltCode(channel);
  CalLogPrintf("Minimum DAC Code = %d", zero);
  for (int32_t i = 0; i < validPoints_; ++i) {
    if (const int32_t answer = bench.Progress()) return answer;
    bench.WriteClockCode(channel, kClockCodeList[i]);
    // The highest data code that still triggers: timer B delays at least as long as timer A.
    int32_t value = (zero + kDataTopCode) / 2;
    // The steps halve from a quarter of the range. With zero at 8200 the search starts at 10600
    // with step 1200, then 600, 300 and so on down to 1, which makes 11 trials.
    int32_t step = (kDataTopCode - value) / 2;
    int32_t found = 0, notFound = 0;
    for (;;) {
      bench.WriteDataCode(value);
      int32_t failed = 0;
      for (int32_t r = 0; r < kDataRecords; ++r)
        if (!bench.Acquire()) ++failed;
      // Two of the three records decide, so a single stray result does not turn the search the
      // wrong way.
      if (failed < 2) {
        value += step;
        ++found;
      } else {
        value -= step;
        ++notFound;
      }
      // Tested after the move, so the trial at step 1 still shifts the code by one before the
      // search ends.
      if (step < 2) break;
      step /= 2;
    }
    // Both outcomes must have been seen. A search that went one way only has run to an end of its
    // range (from 8200, to 12996 or 8204) without finding a boundary.
    if (found > 0 && notFound > 0) {
      dataCode_[i] = static_cast<float>(value);
    } else if (time_[i] > kShortestDataDelay) {
      CalLogPrintf("Binary Search Failed for a valid level of %e", time_[i]);
      CalLogPrintf("Found Trigger = %d, Found No Trigger = %d", found, notFound);
      return kCalFailed;
    } else {
      // A negative code marks the point as left out; FitDataDelay skips such points at the head of
      // the list.
      dataCode_[i] = -1;
    }
    CalLogPrintf("Dac Value %d : %e", static_cast<int32_t>(dataCode_[i]), time_[i]);
  }
  CalLogPrintf("Final Results for Data Delay");
  for (int32_t i = 0; i < vvdc::kTableEntries; ++i) {
    table[i] = static_cast<float>(FitDataDelay(i * kTableStep));
    CalLogPrintf("%e : %f", i * kTableStep, table[i]);
  }
  return kCalPassed;
}

double cMainTrigDelayCal::Fit(double seconds, int32_t first, bool data) const {
  // Looks for the first point later than `seconds`, which relies on the times rising along the
  // list as the clock codes fall.
  int32_t j = first;
  while (j < validPoints_ && !(seconds < time_[j])) ++j;
  if (j >= validPoints_) return kNoDelayCode;
  // Normally two points before the time and three after it. With 40 points from index 0, j = 10
  // takes 8 to 12, j = 1 takes 0 to 4 and j = 39 takes 35 to 39.
  int32_t from = j - 2;
  if (j < first + 2)
    from = first;
  else if (j > validPoints_ - 3)
    from = validPoints_ - kFitPoints;
  // Keeps left-out points out of the fit when few remain: with first = 37 of 40 points and j = 39,
  // 35 is raised to 37 and three points are used.
  from = std::max(from, first);
  const int32_t to = std::min(from + kFitPoints, validPoints_);
  // About the time, in nanoseconds: the cubic's value there is its constant term.
  double x[kFitPoints], y[kFitPoints];
  int32_t n = 0;
  for (int32_t k = from; k < to; ++k, ++n) {
    // Nanoseconds keep the cubic's powers near ordinary size; cubes of times in seconds would be
    // around 1e-27.
    x[n] = (time_[k] - seconds) * vvdc::kNsPerSecond;
    y[n] = data ? dataCode_[k] : kClockCodeList[k];
  }
  double c[vvdc::kCubic + 1] = {};
  // A polynomial needs one point more than its order, so three points get a parabola.
  const int32_t order = std::min(vvdc::kCubic, n - 1);
  // A fit that fails is not reported; its table entry takes the lowest code.
  if (n == 0 || PolyFitLeastSquares(x, y, n, order, c) == 0) return kLowestFitCode;
  return std::clamp(c[0], kLowestFitCode, kNoDelayCode);
}

double cMainTrigDelayCal::FitClockDelay(double seconds) const { return Fit(seconds, 0, false); }

double cMainTrigDelayCal::FitDataDelay(double seconds) const {
  // The points the data timer could not delay as little as lead the list.
  int32_t first = 0;
  while (first < validPoints_ && dataCode_[first] < 0) ++first;
  return Fit(seconds, first, true);
}

void cMainTrigDelayCal::SetPoints(const float* times, const float* dataCodes, int32_t validPoints) {
  validPoints_ = std::clamp(validPoints, 0, kClockCodes);
  for (int32_t i = 0; i < validPoints_; ++i) {
    time_[i] = times[i];
    // Without data codes the points get 0, which is not negative, so FitDataDelay does not skip
    // them.
    dataCode_[i] = dataCodes ? dataCodes[i] : 0.0f;
  }
}

void cMainTrigDelayCal::SetDefaults(int32_t /*channel*/) {
  if (sVelmarCalBlock* block = VexDelayBench().Block()) {
    std::fill(std::begin(block->clockDelayDac), std::end(block->clockDelayDac), 0.0f);
    std::fill(std::begin(block->dataDelayDac), std::end(block->dataDelayDac), 0.0f);
  }
}

// One object serves all channels, so its points are those of the latest pass.
cMainTrigDelayCal& MainTrigDelayCal() {
  static cMainTrigDelayCal step;
  return step;
}

// ---- "Vex. Thresh Delay"

int32_t cMainTrigThreshDelayCal::Run(int32_t channel) {
  // The other channels pass without touching the instrument.
  if (channel != 0) return kCalPassed;
  cVexDelayBench& bench = VexDelayBench();
  bench.PrepareThreshold();
  sVelmarCalBlock* block = bench.Block();
  double t = 0;
  int32_t result = kCalFailed;
  if (bench.MeasureTriggerTime(0, &t) != 0) {
    CalLogPrintf("Failed Calibration");
  } else if (std::fabs(t) > kLongestSkew) {
    CalLogPrintf("Skew greater than min thresh delay");
  } else {
    // Stored without its sign, and only when within 2 ns; otherwise the block keeps its earlier
    // value.
    if (block) block->trigThreshDelay = static_cast<float>(std::fabs(t));
    CalLogPrintf("Thresh Skew is %e", std::fabs(t));
    result = kCalPassed;
  }
  // PrepareThreshold set the oscillator tune DAC to 0; the block's value goes back after a failure
  // as well as a pass.
  if (block) bench.WriteOscTune(block->ltOscTune);
  return result;
}

void cMainTrigThreshDelayCal::SetDefaults(int32_t /*channel*/) {
  if (sVelmarCalBlock* block = VexDelayBench().Block()) block->trigThreshDelay = 0;
}

void cMainTrigThreshDelayCal::RecordValues(int32_t first) {
  if (sVelmarCalBlock* block = VexDelayBench().Block()) RecordValue(first, block->trigThreshDelay);
}

cMainTrigThreshDelayCal& MainTrigThreshDelayCal() {
  static cMainTrigThreshDelayCal step;
  return step;
}

}  // namespace Velmar
