/*
 * Times edges of the calibrator signal to derive constants of the secondary trigger chip: two data
 * path skews, an oscillator tuning code and a delay resolution. Each Run fetches the driver and
 * the constants block, sets the instrument up through cKrnCalNeighbours, measures through
 * MeasureEdge and stores new constants only after success. Controls are written first and an
 * UpdatePass must follow before the measurement. A Run that forces the secondary trigger clears
 * the force again before it returns, pass or fail. The saved skews and the attempt counter are
 * shared at file level, so two runs must not overlap.
 */
#include "calibration/krn_edge_cal.h"


#include "acquisition/dac.h"
#include "calibration/trig_cal_if.h"
#include "core/instrument_info.h"
#include "core/signal_set.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_bulk.h"
#include "settings/measure_setup.h"
#include "settings/timebase.h"
#include "trigger/drivers/krn_reg_port.h"
#include "trigger/drivers/krn_secondary.h"
#include "trigger/drivers/vex_krn_trigger.h"
#include "settings/autoscale.h"

namespace krn_edge_cal {

// Trigger settings (group 3) of the set-ups.
constexpr int32_t kTriggerGroup = 3, kHoldoffTime = 4, kGreaterTime = 60;
constexpr int32_t kPatternHigh = 0;
constexpr int32_t kPresentLonger = 2, kPresentShorter = 0, kExitOnEnd = 1;
// Digital settings (group 13).
constexpr int32_t kDigitalGroup = 13, kDigitalProbeSkew = 22, kDigitalDisplaySize = 27;
constexpr int32_t kDigitalSizeMedium = 2;
constexpr int32_t kPodPairOneTwo = 4, kUserThreshold = 6;
constexpr float kPodOffThreshold = -5.0f;
constexpr int32_t kRisingSlope = 1, kSweepTriggered = 0, kSweepAuto = 2;
constexpr int32_t kAllGroups = 44;
// The plain and averaged records.
constexpr int32_t kAutoPoints = 0, kCompletion = 100, kAverages = 64;
constexpr int32_t kNoAveraging = 0, kAveraging = 1;
constexpr float kLowerThreshold = 20, kMiddleThreshold = 50, kUpperThreshold = 80;

// Calibrator output modes.
constexpr int32_t kCalibratorEdge = 1, kCalibratorSkew = 11;

// Digital skew.
constexpr double kCoarseRange = 200e-9, kFineRange = 10e-9;
constexpr double kSkewPatternTime = 20e-9;
constexpr double kDigitalThreshold = 2.5;
constexpr int32_t kKrnPath = 0, kVexPath = 1;

// Second oscillator.
constexpr double kOsc2Range = 500e-9, kOsc2Position = -10e-9;
// The two qualifiers lie exactly 1.01 us - 10 ns = 1 us apart, and that distance is what the
// oscillator is tuned against.
constexpr double kShortQualifier = 10e-9, kLongQualifier = 1.01e-6;
constexpr double kOsc2Holdoff = 10e-6;

// Single edge delay resolution.
constexpr double kSedRange = 200e-9, kSedPosition = -10e-9, kSedQualifier = 5e-9;
constexpr int32_t kSedUnit = 1, kSedMax = 63;

// These scale seconds for the log texts only; the times written to the block stay in seconds.
constexpr double kPicoseconds = 1e12, kNanoseconds = 1e9;

// The channel alone on the calibrator: its input, display, scale and offset, digital channels
// off, an edge trigger on it.
void PrepareChannel(int32_t channel, int32_t sweep) {
  const double input[5] = {1, 0, 1.0, 0, 0};
  SetChannelInput(channel, input);
  SetAllDigitalOff(0, 0);
  sSignalSet only(kAnalogChannelCount);
  only.Add(channel);
  SetChannelsDisplayed(only, 1);
  cTrigCalIF& calIF = TrigCalIF();
  // One offset serves three purposes: it is the channel's offset, the input from which the scale
  // is derived, and the trigger level.
  const float offset = calIF.TuneOffset(0, 0, 0, nullptr);
  SetChannelScaleOffset(channel, 1, calIF.TuneScale(offset), offset);
  SetEdgeTrigger(channel, kRisingSlope, static_cast<double>(offset), sweep, 0);
}

void PlainRecords(int32_t manualRate) {
  // The sample rate is passed as 0 here, whereas AveragedRecords always asks for a manual rate and
  // names TuneSampleRate.
  SetAcquisitionState(kAutoPoints, kNoAveraging, 1, kCompletion, manualRate, 0);
}

void AveragedRecords() {
  SetAcquisitionState(kAutoPoints, kAveraging, kAverages, kCompletion, 1,
                      TrigCalIF().TuneSampleRate());
}

// The timing steps' shared part: the channel, the window, averaged records, thresholds, the
// first pod parked, the pattern trigger on the channel present longer than `greaterTime`.
void PrepareTiming(cKrnCalNeighbours& n, int32_t channel, double range, double position,
                   double greaterTime) {
  PrepareChannel(channel, kSweepTriggered);
  SetTimebaseState(1, range, position);
  AveragedRecords();
  SetMeasureThresholds(kLowerThreshold, kMiddleThreshold, kUpperThreshold);
  SetDigitalPods(kPodPairOneTwo, 0, 0, kPodOffThreshold, kUserThreshold, 0, 0);
  // Comes after PrepareChannel, which sets an edge trigger that would otherwise take the place of
  // this one. There is no UpdatePass here: PrepareOsc2Timing and PrepareSedResolution run it
  // themselves once their last control is written.
  n.SetupPatternTrigger(channel, kPatternHigh, kPresentLonger, greaterTime, kExitOnEnd);
}

// Measures the edge and logs a failure with the step's texts; 0 with the time.
struct sEdgeTexts {
  const char* acquireFailed;
  const char* measureFailed;  // with the state and the raw result
};
int32_t MeasureEdge(int32_t channel, float* seconds, const sEdgeTexts& texts) {
  int32_t state = 0;
  float raw = 0;
  const int32_t r = KrnCalNeighbours().MeasureEdgeTime(channel, seconds, &state, &raw);
  // Result 1 is a failed acquisition and 2 a failed measurement; any other nonzero result is
  // returned without a log line. The measureFailed text is used as a format and must take an
  // integer and then a double, in that order.
  if (r == 1) KrnCalNeighbours().Log(texts.acquireFailed);
  if (r == 2) KrnCalLogf(texts.measureFailed, state, static_cast<double>(raw));
  return r;
}

// ---- digital skew: the saved words and setting of a run.
float g_SavedKrnSkew = 0, g_SavedVexSkew = 0;
double g_SavedProbeSkew = 0;
// False when the instrument has no such control; RestoreDigitalProbeSkew then does nothing.
bool g_HaveProbeSkew = false;

// Saves both words before zeroing them, so that the old corrections cannot enter the new
// measurement and Run can put them back after a failure. The zeroed probe skew gets no UpdatePass
// here; the one in PrepareSkewStage covers it.
void SaveSkewState(sKrnCalConstants& block) {
  g_SavedKrnSkew = block.krnDataSkew;
  g_SavedVexSkew = block.vexDataSkew;
  block.krnDataSkew = block.vexDataSkew = 0;
  g_HaveProbeSkew = KrnCalNeighbours().GetDigitalProbeSkew(&g_SavedProbeSkew);
  if (g_HaveProbeSkew) KrnCalNeighbours().SetDigitalProbeSkew(0);
}

// A saved 0 is set through 1 so that the change reaches the hardware.
void RestoreDigitalProbeSkew() {
  if (!g_HaveProbeSkew) return;
  cKrnCalNeighbours& n = KrnCalNeighbours();
  if (g_SavedProbeSkew == 0) {
    n.SetDigitalProbeSkew(1);
    n.SetDigitalProbeSkew(0);
  } else {
    n.SetDigitalProbeSkew(g_SavedProbeSkew);
  }
  n.UpdatePass();
}

// The path's coarse then fine edge time: 0 with the fine time in *result, 1 failed.
int32_t MeasureSkew(cVexKrnTrigger& driver, int32_t path, int32_t source, bool patternTrigger,
                    float* result) {
  cKrnCalNeighbours& n = KrnCalNeighbours();
  cKrnSecondaryTrigger& chip = driver.GetSecondaryChip();
  // The coarse stage looks at 200 ns around position 0. When a pattern trigger is wanted, this
  // call also forces the secondary trigger, and both stay in place for the fine stage.
  n.PrepareSkewStage(source, kCoarseRange, 0, 1, patternTrigger);
  // Bypass is off for the KRN path and on for the Vexor path. It is chosen after the stage's
  // UpdatePass and takes effect with WriteAllRegisters, so the order of these calls matters.
  chip.SetDelayBypass(0, path != kKrnPath);
  chip.WriteAllRegisters();
  float coarse = 0;
  if (MeasureEdge(source, &coarse,
                  {"Failed Coarse Skew Acquire",
                   "Failed Coarse Skew Measure, Meas State = %d, result = %f"}) != 0) {
    driver.ClearForceSecondary();
    return kCalFailed;
  }
  KrnCalLogf("Coarse Skew is %5.0f ps", coarse * kPicoseconds);
  // The fine window is 10 ns wide and placed at the coarse time: a coarse result of 3 ns gives a
  // window at 3 ns. The false argument only means that the trigger is not set up again, not that
  // the pattern trigger is dropped.
  n.PrepareSkewStage(source, kFineRange, coarse, 0, false);
  chip.SetDelayBypass(0, path != kKrnPath);
  chip.WriteAllRegisters();
  float fine = 0;
  int32_t r = MeasureEdge(source, &fine,
                          {"Failed Fine Skew Acquire",
                           "Failed Fine Skew Measure, Meas State = %d, result = %f"});
  if (r == 0) {
    KrnCalLogf("Fine Skew is %5.0f ps", fine * kPicoseconds);
    *result = fine;
  } else {
    // Acquisition and measurement failures both become kCalFailed, and *result keeps the caller's
    // value.
    r = kCalFailed;
  }
  // Also reached when no pattern trigger was requested and nothing was forced in this call.
  driver.ClearForceSecondary();
  return r;
}

// ---- second oscillator: the measurement attempts of a run.
int32_t g_Osc2Attempts = 0;

// Callback for DacSearch. The channel is ignored because there is a single oscillator DAC, and
// without a DAC the code is dropped.
void SetOsc2Dac(int32_t, int32_t code) {
  if (cDac* dac = KrnCalNeighbours().Osc2Dac()) dac->Write(code);
}

int32_t MeasureOsc2EdgeTime(int32_t channel, float target, float* measured) {
  // Counted before measuring, so the first attempt is logged as 1. Run sets the counter back to 0
  // after the search.
  ++g_Osc2Attempts;
  float t = 0;
  if (KrnCalNeighbours().MeasureEdgeTime(channel, &t, nullptr, nullptr) != 0) {
    cDac* dac = KrnCalNeighbours().Osc2Dac();
    KrnCalLogf("Meas OSC2 failed, attempt %d, hw val is %d", g_Osc2Attempts,
         dac ? dac->GetLastCode() : 0);
    // *measured is left unwritten on this path, so the caller must not take it for a new reading.
    return kDacCompareFailed;
  }
  *measured = t;
  KrnCalLogf("Time of Edge 2 %5.2f ns", t * kNanoseconds);
  // An exact match counts as not above: for a target of -1010 ns, -1005 ns is above, while -1010
  // ns and -1015 ns are not.
  return t > target ? kDacCompareAbove : kDacCompareNotAbove;
}

}  // namespace krn_edge_cal

// ---- neighbours

int32_t cKrnCalNeighbours::MeasureEdgeTime(int32_t channel, float* seconds, int32_t* state,
                                           float* raw) {
  // The leading :: selects the free function; without it the name would find this method and
  // recurse.
  return ::MeasureEdgeTime(channel, seconds, state, raw);
}

void cKrnCalNeighbours::PrepareOsc2Timing(int32_t channel, double range, double position,
                                          double greaterTime, double holdoff) {
  krn_edge_cal::PrepareTiming(*this, channel, range, position, greaterTime);
  // Written before the only UpdatePass, so the holdoff goes through together with the trigger
  // set-up that PrepareTiming left pending.
  SetControlDoubleById(krn_edge_cal::kTriggerGroup, krn_edge_cal::kHoldoffTime, holdoff);
  UpdatePass();
}

// Changes just the window and the qualifier. The pattern source, averaging and holdoff carry over
// from PrepareOsc2Timing, which therefore has to run first.
void cKrnCalNeighbours::MoveGreaterTime(double range, double position, double greaterTime) {
  SetTimebaseState(1, range, position);
  SetControlDoubleById(krn_edge_cal::kTriggerGroup, krn_edge_cal::kGreaterTime, greaterTime);
  UpdatePass();
}

void cKrnCalNeighbours::PrepareSedResolution(int32_t channel, double range, double position,
                                             double greaterTime) {
  krn_edge_cal::PrepareTiming(*this, channel, range, position, greaterTime);
  UpdatePass();
}

bool cKrnCalNeighbours::HasKrnTrigger() { return g_InstrumentInfo.HasKrnTrigger(); }
bool cKrnCalNeighbours::IsMixedSignal() { return g_InstrumentInfo.IsMixedSignal(); }

void cKrnCalNeighbours::PrepareDigitalSkew(int32_t source, bool mixedSignal, double threshold) {
  using namespace krn_edge_cal;
  sSignalSet analog(kAnalogChannelCount);
  for (int32_t k = 0; k < kAnalogChannelCount; ++k) analog.Add(k);
  // With digital channels the source is a digital one: the analog channels go off, the pod pair
  // gets the threshold, and the same threshold is the edge trigger's level. No UpdatePass is run
  // in either branch; PrepareSkewStage does that.
  if (mixedSignal) {
    SetChannelsDisplayed(analog, 0);
    SetDigitalPods(kPodPairOneTwo, 1, 0, static_cast<float>(threshold), kUserThreshold, 0, 0);
    SetEdgeTrigger(source, kRisingSlope, threshold, kSweepTriggered, 0);
    // All digital channels go off before the source is switched on, so it ends up alone; the
    // reverse order would switch it off as well.
    SetAllDigitalOff(0, 0);
    SetDigitalChannel(source, 1, 0, 0);
    SetControlValueById(kDigitalGroup, kDigitalDisplaySize, kDigitalSizeMedium);
    return;
  }
  // Every analog channel off, then the source alone on.
  SetChannelsDisplayed(analog, 0);
  PrepareChannel(source, kSweepAuto);
}

void cKrnCalNeighbours::PrepareSkewStage(int32_t source, double range, double position,
                                         int32_t manualRate, bool patternTrigger) {
  using namespace krn_edge_cal;
  SetTimebaseState(1, range, position);
  PlainRecords(manualRate);
  // Without patternTrigger the trigger is left exactly as the earlier set-up made it, which both
  // the mixed signal case and the fine stage depend on.
  if (patternTrigger) {
    SetupPatternTrigger(source, kPatternHigh, kPresentShorter, kSkewPatternTime, kExitOnEnd);
    if (cVexKrnTrigger* d = KrnCalDriver()) d->SetForceSecondary();
  }
  UpdatePass();
}

bool cKrnCalNeighbours::GetDigitalProbeSkew(double* value) {
  using namespace krn_edge_cal;
  // When the control is missing *value is not touched, so the result must be checked before the
  // value is used.
  if (!FindControl(kDigitalGroup, kDigitalProbeSkew)) return false;
  *value = GetControlDouble(kDigitalGroup, kDigitalProbeSkew);
  return true;
}

// Only writes the control; the caller has to follow with an UpdatePass.
void cKrnCalNeighbours::SetDigitalProbeSkew(double value) {
  SetControlDoubleById(krn_edge_cal::kDigitalGroup, krn_edge_cal::kDigitalProbeSkew, value);
}

void cKrnCalNeighbours::UpdatePass() { UpdateControls(1, krn_edge_cal::kAllGroups); }

// ---- digital skew

int32_t cDigitalSkewCal::Run(int32_t channel) {
  using namespace krn_edge_cal;
  cKrnCalNeighbours& n = KrnCalNeighbours();
  cVexKrnTrigger* driver = KrnCalDriver();
  sKrnCalConstants* block = KrnCalBlock();
  // Stands ahead of every change to calibrator, controls and saved words, and SaveSkewState needs
  // the block to exist.
  if (!n.HasKrnTrigger() || !driver || !block) return kCalPassed;
  const bool mixedSignal = n.IsMixedSignal();
  // A mixed signal instrument measures its first digital channel on an edge trigger, whatever
  // channel was asked for. Others measure the analog channel itself, with the pattern trigger that
  // !mixedSignal requests below.
  const int32_t source = mixedSignal ? kFirstDigitalChannel : channel;
  n.SetCalibratorMode(kCalibratorSkew);
  SaveSkewState(*block);
  n.PrepareDigitalSkew(source, mixedSignal, kDigitalThreshold);
  float krnSkew = 0, vexSkew = 0;
  n.Log("Digital Skew Cal - KRN Data Path");
  bool passed = MeasureSkew(*driver, kKrnPath, source, !mixedSignal, &krnSkew) == 0;
  // The second path is measured only if the first one passed, since both results are needed before
  // either is stored.
  if (passed) {
    n.Log("Digital Skew Cal - Vexor Data Path");
    passed = MeasureSkew(*driver, kVexPath, source, !mixedSignal, &vexSkew) == 0;
  }
  // Both words change together: either two new skews or the two saved ones. The block never keeps
  // the zeros of SaveSkewState or a mix of old and new.
  if (passed) {
    block->vexDataSkew = vexSkew;
    block->krnDataSkew = krnSkew;
  } else {
    block->krnDataSkew = g_SavedKrnSkew;
    block->vexDataSkew = g_SavedVexSkew;
  }
  RestoreDigitalProbeSkew();
  return passed ? kCalPassed : kCalFailed;
}

void cDigitalSkewCal::SetDefaults(int32_t) {
  if (sKrnCalConstants* block = KrnCalBlock()) {
    block->krnDataSkew = KrnCalDefaults().krnDataSkew;
    block->vexDataSkew = KrnCalDefaults().vexDataSkew;
  }
}

// Index first is the KRN path and first + 1 the Vexor path; RecordValues must keep the same order
// or the report pairs names with the wrong numbers.
void cDigitalSkewCal::NameValues(int32_t first) {
  SetValueName(first, "DigSkew-KRN Data Path");
  SetValueName(first + 1, "DigSkew-Vex Data Path");
}

void cDigitalSkewCal::RecordValues(int32_t first) {
  if (sKrnCalConstants* block = KrnCalBlock()) {
    RecordValue(first, block->krnDataSkew);
    RecordValue(first + 1, block->vexDataSkew);
  }
}

// ---- second oscillator

int32_t cKrnOsc2TuneCal::Run(int32_t channel) {
  using namespace krn_edge_cal;
  cTrigCalIF& calIF = TrigCalIF();
  const int32_t low = calIF.Osc2DacLow(), high = calIF.Osc2DacHigh();
  // Half the number of codes, as the search's step: a range of 0 to 4095 would give 4096 / 2 =
  // 2048.
  const int32_t step = (high - low + 1) / 2;
  cVexKrnTrigger* driver = KrnCalDriver();
  sKrnCalConstants* block = KrnCalBlock();
  if (!driver || !block) return kCalPassed;
  cKrnCalNeighbours& n = KrnCalNeighbours();
  n.Log("KRN Osc2 Tune Cal");
  n.SetCalibratorMode(kCalibratorEdge);
  n.PrepareOsc2Timing(channel, kOsc2Range, kOsc2Position, kShortQualifier, kOsc2Holdoff);
  // Set after the set-up's UpdatePass and kept through the search, so the reference edge and every
  // search attempt are taken with the secondary trigger forced.
  driver->SetForceSecondary();
  float t = 0;
  // The short qualifier's edge is the reference. Since only the distance from it counts, a delay
  // common to both qualifiers drops out.
  int32_t result = MeasureEdge(
      channel, &t,
      {"Failed Acquire for    10 ns Edge",
       "Failed    10 ns TEdge Measure, Meas State = %d, result = %f"});
  if (result != 0) {
    driver->ClearForceSecondary();
    return kCalFailed;
  }
  KrnCalLogf("Present > %5.0f ns Edge is at %5.1f ns", kShortQualifier * kNanoseconds,
       t * kNanoseconds);
  // Where the long qualifier's edge falls when the oscillator runs at its nominal rate.
  const double expected = t - (kLongQualifier - kShortQualifier);
  // A longer qualifier triggers later, so the edge lies earlier relative to the trigger: a
  // reference at -10 ns gives -10 - 1000 = -1010 ns. The 500 ns window has to move there, because
  // at its first position it would not contain that edge.
  n.MoveGreaterTime(kOsc2Range, expected, kLongQualifier);
  const sDacRange range{high, low, step};
  float measured = static_cast<float>(expected);
  int32_t code = 0;
  // The search sets codes through SetOsc2Dac and judges them by MeasureOsc2EdgeTime against the
  // expected time. The block receives a code only when the search succeeds; otherwise osc2Tune
  // keeps its former value.
  if (DacSearch(channel, &range, SetOsc2Dac, MeasureOsc2EdgeTime, static_cast<float>(expected),
                &measured, &code)) {
    KrnCalLogf("Present > %5.0f ns Edge is at %5.1f ns", kLongQualifier * kNanoseconds,
         measured * kNanoseconds);
    block->osc2Tune = static_cast<uint32_t>(code);
    KrnCalLogf("Osc2 Tune Cal Factor = %d", code);
    result = kCalPassed;
  } else {
    n.Log("Dac search Failed");
    result = kCalFailed;
  }
  // The attempt number is shared by all runs, so it is reset after success and failure alike. The
  // earlier returns need no reset, as no attempt has been counted by then.
  g_Osc2Attempts = 0;
  driver->ClearForceSecondary();
  return result;
}

void cKrnOsc2TuneCal::SetDefaults(int32_t) {
  if (sKrnCalConstants* block = KrnCalBlock()) block->osc2Tune = KrnCalDefaults().osc2Tune;
}

void cKrnOsc2TuneCal::NameValues(int32_t first) { SetValueName(first, "KrnOsc2TuneCal"); }

void cKrnOsc2TuneCal::RecordValues(int32_t first) {
  if (sKrnCalConstants* block = KrnCalBlock())
    RecordValue(first, static_cast<double>(block->osc2Tune));
}

// ---- single edge delay resolution

int32_t cKrnSEDResCal::Run(int32_t channel) {
  using namespace krn_edge_cal;
  cVexKrnTrigger* driver = KrnCalDriver();
  sKrnCalConstants* block = KrnCalBlock();
  if (!driver || !block) return kCalPassed;
  cKrnCalNeighbours& n = KrnCalNeighbours();
  cKrnSecondaryTrigger& chip = driver->GetSecondaryChip();
  n.Log("Single Edge Delay Resolution Cal");
  n.SetCalibratorMode(kCalibratorEdge);
  n.PrepareSedResolution(channel, kSedRange, kSedPosition, kSedQualifier);
  driver->SetForceSecondary();
  // Delay 0 gives the baseline. The setting is made after the set-up's UpdatePass and sent with
  // WriteAllRegisters before the edge is timed.
  chip.SetSingleEdgeDelay(kSedUnit, 0);
  chip.WriteAllRegisters();
  float t0 = 0;
  if (MeasureEdge(channel, &t0,
                  {"Failed Acquire - SED=0",
                   "Failed TEdge Measure, Meas State = %d, result = %f - SED=0"}) != 0) {
    driver->ClearForceSecondary();
    return kCalFailed;
  }
  KrnCalLogf("Edge is %5.1f ns - SED=0", t0 * kNanoseconds);
  // Nothing but the delay changes between the two measurements, so the difference of the times
  // comes from the 63 delay steps.
  chip.SetSingleEdgeDelay(kSedUnit, kSedMax);
  chip.WriteAllRegisters();
  float tMax = 0;
  // Starts as failed, so a failed second measurement falls through to the shared
  // ClearForceSecondary with sedResolution unchanged.
  int32_t result = kCalFailed;
  if (MeasureEdge(channel, &tMax,
                  {"Failed Acquire - SED=Max",
                   "Failed TEdge Measure, Meas State = %d, result = %f - SED=Max"}) == 0) {
    KrnCalLogf("Edge is %5.1f ns - SED=Max", tMax * kNanoseconds);
    // The longer delay moves the edge earlier, hence t0 - tMax for a positive step: -10 ns and
    // -22.6 ns give 12.6 ns / 63 = 0.2 ns, logged as 200 ps. Widening t0 first makes the
    // subtraction run in double.
    block->sedResolution = (static_cast<double>(t0) - tMax) / kSedMax;
    KrnCalLogf("Single Edge Delay Res = %5.0f ps", block->sedResolution * kPicoseconds);
    result = kCalPassed;
  }
  driver->ClearForceSecondary();
  return result;
}

void cKrnSEDResCal::SetDefaults(int32_t) {
  if (sKrnCalConstants* block = KrnCalBlock())
    block->sedResolution = KrnCalDefaults().sedResolution;
}

void cKrnSEDResCal::NameValues(int32_t first) { SetValueName(first, "KrnSEDRes"); }

// Records whatever the block holds, so after a failed run this is still the previous resolution;
// without a block nothing is recorded.
void cKrnSEDResCal::RecordValues(int32_t first) {
  if (sKrnCalConstants* block = KrnCalBlock()) RecordValue(first, block->sedResolution);
}
