// The trigger-level calibrations of one Velmar input: the threshold cubics of both comparators
// per scale, hysteresis mode and slope ("TrigLvl"), the hysteresis codes ("Hyst") and the aux
// trigger's level lines ("Aux Trig"). Each measures where a comparator trips while a stimulus
// (the offset driver, or the calibrator on Aux Out) moves from one voltage to another.
#include <algorithm>
#include <cmath>
#include <limits>

#include "acquisition/calibrator.h"
#include "acquisition/dac.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "calibration/numeric/xy_data.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_offset.h"
#include "families/velmar/velmar_trig_level.h"
#include "families/velmar/velmar_trig_level_cal_steps.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"

namespace Velmar {

namespace velmar_trig_level_cals {

constexpr int32_t kAllGroups = 44;
constexpr int32_t kMiddleReference = 1;
constexpr double kDivisions = 8;
// Limits the calibrator swing to 2.4 V on either side of zero.
constexpr double kMaxStimulus = 2.4;
// A sweep wider than the calibrator reaches moves the offset driver instead.
constexpr double kOffsetStimulusSpan = 4.9;
// Far beyond any real number of halvings: a zero step size must not make a search endless.
constexpr int32_t kMaxHalvings = 64;
// The level sweep: 20 steps over the range, then a fine pass of 20 steps of 30 codes from 250
// codes below the code nearest 0 V.
constexpr int32_t kSweepSteps = 20;
// One coarse step is this share of the code range, cut to a whole code: 0x1500 to 0x2C00 is 5888
// codes, so 294 a step.
constexpr double kSweepStepShare = 0.05;
constexpr int32_t kFineBack = 250, kFineStep = 30;
constexpr int32_t kNoPointCode = 8192;
constexpr double kNarrowDivisions = 2, kPointLimitDivisions = 4;
constexpr int32_t kLevelFirst = 0x1500, kLevelLast = 0x2C00;
constexpr int32_t kTopScaleFirst = 0x1C00, kTopScaleLast = 0x2500;
constexpr int32_t kTopScale = 6;
constexpr int32_t kCubicTerms = 4;
// The hysteresis search: at 1.6 V full scale (scale 4), from code 0x2000 by halving steps.
constexpr int32_t kHystScale = 4;
constexpr int32_t kHystStart = 0x2000, kHystFirstStep = 0x1000;
constexpr int32_t kTripTries = 2;
constexpr double kHystTargets[3] = {0.15, 0.18, 0.21};  // divisions: >20 mV, 20 mV, 10 mV
// The aux trigger: 20 level codes from 6656 in steps of 4096 / 21; the calibrator from +-2.4 V.
constexpr int32_t kAuxPoints = 20, kAuxFirstCode = 6656, kAuxMinPoints = 3;
// Code i is 6656 + i * 195.05 cut to a whole number: 6656, 6851 and so on up to 10361 for the
// twentieth.
constexpr double kAuxCodeStep = 4096.0 / 21.0;
constexpr int32_t kAuxLevelDacChannel = 31;
constexpr int32_t kAuxTriggerSource = 36;
constexpr int32_t kCalibratorMidCode = 0x2000;

}  // namespace velmar_trig_level_cals

namespace tlc = velmar_trig_level_cals;

// Marks the offset path as in use without moving it, so the first calibrator stimulus afterwards
// also puts the offset driver to 0 V.
void cVelmarTrigLvlDriver::PrepareStimulus() {
  if (g_pCalibrator) {
    g_pCalibrator->SetMode(0);
    g_pCalibrator->SetLevel(0.0);
  }
  offsetStimulus_ = 1;
}

// The two paths add up at the comparator, so the one being left is zeroed, but only on a change of
// path; repeated calls on the same path write just the one value. offsetStimulus_ remembers which
// path was used last.
void cVelmarTrigLvlDriver::SetStimulus(double volts, bool useOffset) {
  if (useOffset) {
    if (offsetStimulus_ == 0 && g_pCalibrator) g_pCalibrator->SetLevel(0.0);
    if (offset_) offset_->SetOffset(-volts);
    offsetStimulus_ = 1;
    return;
  }
  if (offsetStimulus_ == 1 && offset_) offset_->SetOffset(0.0);
  if (g_pCalibrator) g_pCalibrator->SetLevel(volts);
  offsetStimulus_ = 0;
}

double cVelmarTrigLvlDriver::GetOffsetStep() const {
  return offset_ ? offset_->GetVoltsPerCode() : 0.0;
}

// Sets the range through the channel's controls and runs the update pass before returning, so a
// search may start straight after it. It changes the user's scale and offset and does not put them
// back.
double cVelmarTrigLvlDriver::SetCalRange(int32_t scale) {
  const double fullScale = cVelmarFtEndDriver::GetNominalRange(scale);
  SetChannelScaleOffset(channel_, tlc::kMiddleReference, fullScale, 0.0);
  UpdateControls(0, tlc::kAllGroups);
  return fullScale;
}

// May be of either sign, so the caller takes its magnitude. With no calibrator it is 0, and the
// search then runs to kMaxHalvings.
double cVelmarTrigLvlDriver::CalibratorStep() const {
  if (!g_pCalibrator) return 0.0;
  return g_pCalibrator->CodeToVolts(tlc::kCalibratorMidCode + 1) -
         g_pCalibrator->CodeToVolts(tlc::kCalibratorMidCode);
}

bool cVelmarTrigLvlDriver::TriggerVote(double v1, double v2, bool useOffset) {
  int32_t seen = 0;
  for (int32_t i = 0; i < kVoteTrials; ++i) {
    SetStimulus(v1, useOffset);
    // The reset comes after the move to v1, so a trip caused by getting there is not counted; only
    // the swing from v1 to v2 may set the latch.
    ResetTrigger();
    SetStimulus(v2, useOffset);
    if (TriggerSeen()) ++seen;
  }
  return seen >= kVotesNeeded;
}

// Bisects for the point where a swing starting at v1 just reaches the threshold. Every vote starts
// again from v1, so hysteresis acts alike on each trial. `search` is a copy, and *level is written
// only on success.
int32_t cVelmarTrigLvlDriver::FindTripLevel(double* level, sTripSearch search, bool useOffset) {
  // A falling stimulus (v1 above v2) takes slope bit 1, the same bit SetComparatorLevel gives
  // slope index 0.
  search.record.slopeBit = search.v1 > search.v2 ? 1 : 0;
  search.record.mainBit = 0;
  ProgramComparator(search.record, search.comparator);
  SelectComparator(search.comparator);
  // Half an offset-DAC step ends the search, also when the calibrator supplies the stimulus.
  // Without an offset driver this is 0 and the loop runs its 64 halvings.
  const double stop = std::fabs(GetOffsetStep()) / 2;
  // If even the full swing does not trip, there is nothing to bisect.
  if (!TriggerVote(search.v1, search.v2, useOffset)) return kCalFailed;
  const double towardV2 = search.v2 > search.v1 ? 1.0 : -1.0;
  double mid = (search.v1 + search.v2) / 2;
  double step = std::fabs(search.v1 - search.v2) / 4;
  bool found = false;
  for (int32_t i = 0; i < tlc::kMaxHalvings; ++i) {
    // A trip puts the threshold between v1 and mid, so mid goes back toward v1; otherwise it goes
    // on toward v2. From -1.6 to 1.6 V with a threshold at 0.3 V, mid runs 0, 0.8, 0.4, 0.2, 0.3.
    if (TriggerVote(search.v1, mid, useOffset)) {
      found = true;
      mid -= towardV2 * step;
    } else {
      mid += towardV2 * step;
    }
    step /= 2;
    if (step <= stop) break;
  }
  // No shortened swing tripped, so the threshold was never bracketed from the far side and mid has
  // merely run up against v2.
  if (!found) return kCalFailed;
  *level = mid;
  return kCalPassed;
}

// The same bisection over the calibrator's whole reach, from +2.4 V downward for slope index 0 and
// from -2.4 V upward for 1. It programs no comparator: the caller must have set the trigger
// source, slope and level code. There is no full-swing vote first, so a threshold out of reach
// shows up as no trip at all.
int32_t cVelmarTrigLvlDriver::FindCalibratorTrip(double* level, int32_t slopeIndex) {
  const double stop = std::fabs(CalibratorStep()) / 2;
  const double v1 = slopeIndex == 0 ? tlc::kMaxStimulus : -tlc::kMaxStimulus;
  const double towardV1 = v1 > 0 ? 1.0 : -1.0;
  double mid = 0, step = tlc::kMaxStimulus / 2;
  bool found = false;
  for (int32_t i = 0; i < tlc::kMaxHalvings; ++i) {
    if (TriggerVote(v1, mid, false)) {
      found = true;
      mid += towardV1 * step;
    } else {
      mid -= towardV1 * step;
    }
    step /= 2;
    if (step <= stop) break;
  }
  if (!found) return kCalFailed;
  *level = mid;
  return kCalPassed;
}

// Tries 13 codes, halving the step from 0x1000 to 1, and measures the hysteresis of each as the
// distance between the rising and the falling trip point. Starting at 0x2000, the codes measured
// stay within 2 to 0x3FFE. On failure *code is left as it was.
int32_t cVelmarTrigLvlDriver::FindHystDac(int32_t comparator, double target, int32_t* code) {
  if (!hw_.block) return kCalFailed;
  const double fs = SetCalRange(tlc::kHystScale);
  sTripSearch search;
  search.comparator = comparator & 1;
  search.record.on = 1;
  search.record.hystBit = 1;
  // The level at 0 V: the calibrated equation of the scale with hysteresis, rising.
  const sPackedF64* zero = hw_.block->trigLvl[channel_ & 3].thresholdEq[comparator & 1][tlc::kHystScale][1][0];
  // Depends on the level cubic held in the block at this moment, calibrated or default; the
  // default puts 0 V at code 8192.
  search.record.levelCode = std::clamp(static_cast<int32_t>(Cubic(zero, 0.0) + 0.5), 0, kOffLevelCode);
  search.division = fs / tlc::kDivisions;
  int32_t trial = tlc::kHystStart, step = tlc::kHystFirstStep;
  double bestError = 1e9;
  int32_t best = 0;
  bool wentUp = false, wentDown = false;
  while (step >= 1) {
    search.record.hystCode = trial;
    double trips[2] = {};
    for (int32_t edge = 0; edge < 2; ++edge) {
      // Edge 0 rises from -fs to fs and edge 1 falls back; FindTripLevel sets the slope bit from
      // that direction.
      search.v1 = edge == 0 ? -fs : fs;
      search.v2 = -search.v1;
      int32_t r = kCalFailed;
      // A failed search is repeated once; a second failure ends the whole hysteresis search, since
      // one trip point alone gives no width.
      for (int32_t t = 0; t < tlc::kTripTries && r != kCalPassed; ++t)
        r = FindTripLevel(&trips[edge], search, false);
      if (r != kCalPassed) {
        CalLogPrintf("Find Trig Point Failed");
        return kCalFailed;
      }
    }
    const double hyst = std::fabs(trips[0] - trips[1]);
    const double error = std::fabs(hyst - target);
    // The last code tried need not be the nearest one, so the best is kept apart. On equal errors
    // the earlier code stays.
    if (error < bestError) {
      bestError = error;
      best = trial;
    }
    // A higher code means less hysteresis, so too wide a result moves the code up.
    if (hyst >= target) {
      trial += step;
      wentUp = true;
    } else {
      trial -= step;
      wentDown = true;
    }
    step /= 2;
  }
  // Moves in one direction only mean the target was never bracketed. That is logged, and the
  // closest code is still used and passes.
  if (!(wentUp && wentDown)) CalLogPrintf("Couldn't Bracket Hyst. Setting Using closest value");
  CalLogPrintf("Best Answer = %f, Best DAC = 0x%x", bestError, best);
  *code = best;
  return kCalPassed;
}

// Measures one code, starting close to the previous trip when there is one. It overwrites the
// volts in `search`, which is why the caller keeps the full-swing pair separately.
bool cVelmarTrigLvlDriver::SweepPoint(sTripSearch& search, double keptV1, double keptV2,
                                      bool useOffset, int32_t code, bool* lastGood,
                                      double* lastTrip) {
  search.record.levelCode = code;
  const bool narrowed = *lastGood;
  if (narrowed) {
    // Starts two divisions from the last trip, on v1's side: with 0.2 V divisions, a swing from
    // 1.6 to -1.6 V and a last trip at 0.3 V, the start is 0.7 V.
    search.v1 = keptV1 > keptV2 ? *lastTrip + tlc::kNarrowDivisions * search.division
                                : *lastTrip - tlc::kNarrowDivisions * search.division;
    search.v2 = keptV2;
  } else {
    search.v1 = keptV1;
    search.v2 = keptV2;
  }
  double trip = 0;
  bool good = FindTripLevel(&trip, search, useOffset) == kCalPassed;
  // The threshold may have moved past the narrowed start, so the full swing is tried before the
  // point is given up.
  if (!good && narrowed) {
    search.v1 = keptV1;
    search.v2 = keptV2;
    good = FindTripLevel(&trip, search, useOffset) == kCalPassed;
  }
  *lastGood = good;
  // A failed point leaves the last trip alone, but clears *lastGood, so the next code begins with
  // the full swing.
  if (good) *lastTrip = trip;
  return good;
}

// Gathers (trip volts, code) points in a coarse pass over the range and a fine pass around 0 V,
// then fits code as a function of volts, the direction in which SetComparatorLevel evaluates it.
int32_t cVelmarTrigLvlDriver::SweepLevelDac(sTripSearch search, sPackedF64* cubic, int32_t start,
                                            int32_t end) {
  const double keptV1 = search.v1, keptV2 = search.v2;
  const int32_t step = static_cast<int32_t>(std::abs(end - start) * tlc::kSweepStepShare);
  const bool useOffset = std::fabs(keptV2 - keptV1) > tlc::kOffsetStimulusSpan;
  // Four of the eight divisions, thus half of full scale: trips at or beyond that distance from 0
  // V stay out of the fit.
  const double limit = tlc::kPointLimitDivisions * search.division;
  cXYData points;
  bool lastGood = false;
  double lastTrip = 0;
  auto measure = [&](int32_t code) {
    if (SweepPoint(search, keptV1, keptV2, useOffset, code, &lastGood, &lastTrip) &&
        std::fabs(lastTrip) < limit)
      points.AddPoint(lastTrip, code);
  };
  // The start code is measured here and again as step 0. This first run gives the next one a trip
  // to narrow from, and both count in the fit when they are good.
  measure(start);
  for (int32_t i = 0; i < tlc::kSweepSteps; ++i) measure(start + i * step);
  // With no usable coarse point the fine pass is centred on this default code.
  int32_t nearest = tlc::kNoPointCode;
  double smallest = std::numeric_limits<double>::max();
  for (int32_t i = 0; i < points.GetCount(); ++i) {
    double x = 0, y = 0;
    points.GetPoint(i, &x, &y);
    if (std::fabs(x) < smallest) {
      smallest = std::fabs(x);
      nearest = static_cast<int32_t>(y);
    }
  }
  // The fine pass reaches from 250 codes below the nearest code to 320 above it: 7950 to 8520 for
  // 8200.
  const int32_t fine = nearest - tlc::kFineBack;
  measure(fine);
  for (int32_t i = 0; i < tlc::kSweepSteps; ++i) measure(fine + i * tlc::kFineStep);
  // Fewer than four points cannot determine a cubic: the earlier one stays.
  if (points.GetCount() >= tlc::kCubicTerms) {
    // Fitted into a scratch array, so a failed fit cannot leave the block's cubic half changed.
    double fitted[tlc::kCubicTerms] = {};
    if (points.FitCubic(fitted))
      for (int32_t k = 0; k < tlc::kCubicTerms; ++k) cubic[k] = fitted[k];
  }
  return kCalPassed;
}

int32_t cVelmarTrigLvlDriver::CalLevelRange(int32_t comparator, int32_t scale) {
  // A nonzero answer ends the work with that result, before the channel's range is touched.
  if (const int32_t r = CalProgress(0)) return r;
  const double fs = SetCalRange(scale);
  // A wider full scale is cut to 2.4 V, so the swing is at most 4.8 V. That is under
  // kOffsetStimulusSpan, and SweepLevelDac therefore uses the calibrator for these sweeps.
  const double s = std::min(fs, tlc::kMaxStimulus);
  const int32_t first = scale == tlc::kTopScale ? tlc::kTopScaleFirst : tlc::kLevelFirst;
  const int32_t last = scale == tlc::kTopScale ? tlc::kTopScaleLast : tlc::kLevelLast;
  if (!hw_.block) return kCalFailed;
  sVelmarTrigLvlChanCal& t = hw_.block->trigLvl[channel_ & 3];
  for (int32_t mode = 0; mode < 2; ++mode) {
    for (int32_t slope = 0; slope < 2; ++slope) {
      sTripSearch search;
      search.comparator = comparator & 1;
      search.record.on = 1;
      search.record.hystBit = mode;
      // The choice of hysteresis code must match the one in SetComparatorLevel: a cubic measured
      // with one code would be applied with another. New hysteresis codes therefore call for a new
      // level calibration.
      const int32_t* pair = scale == 0 ? t.hyst10mV : scale == 1 ? t.hyst20mV : t.hyst;
      search.record.hystCode = mode == 0 ? kNoHystCode : pair[comparator & 1];
      search.v1 = slope == 0 ? s : -s;
      search.v2 = -search.v1;
      search.division = fs / tlc::kDivisions;
      // Trip volts are measured against a zero offset, whatever the earlier sweep left behind.
      if (offset_) offset_->SetOffset(0.0);
      // Filled in place by the same indices that SetComparatorLevel reads: comparator, scale,
      // mode, slope.
      sPackedF64* cubic = t.thresholdEq[comparator & 1][scale][mode][slope];
      if (const int32_t r = SweepLevelDac(search, cubic, first, last)) return r;
      CalLogPrintf("Slope = %d Hyst = %d, LowDAC = 0x%x HighDAC = 0x%x", slope, mode,
                   static_cast<int32_t>(Cubic(cubic, -s / 2)),
                   static_cast<int32_t>(Cubic(cubic, s / 2)));
    }
  }
  return kCalPassed;
}

// Stops at the first scale that does not pass and returns its result; scales already done keep
// their new cubics.
int32_t cVelmarTrigLvlDriver::CalLevelComparator(int32_t comparator) {
  int32_t r = kCalPassed;
  for (int32_t scale = 0; scale < kVelmarScales; ++scale) {
    CalLogPrintf("Calibrating Trigger Chip = %d Scale = %d", comparator, scale);
    r = CalLevelRange(comparator, scale);
    if (r != kCalPassed) {
      CalLogPrintf("Trig Lvl Failed Chip = %d Scale = %d", comparator, scale);
      break;
    }
  }
  return r;
}

// PrepareStimulus runs once for both comparators, and comparator 1 is calibrated only if
// comparator 0 passed.
int32_t cVelmarTrigLvlDriver::CalLevels() {
  PrepareStimulus();
  const int32_t r = CalLevelComparator(0);
  return r != kCalPassed ? r : CalLevelComparator(1);
}

// Finds the codes of all three bands at the one scale kHystScale. The targets are shares of its
// division: 1.6 V / 8 = 0.2 V, so 0.15, 0.18 and 0.21 divisions are 30, 36 and 42 mV.
int32_t cVelmarTrigLvlDriver::CalHysteresis() {
  if (!hw_.block) return kCalFailed;
  PrepareStimulus();
  SetEdgeTrigger(channel_, 1, 0.0);
  UpdateControls(1, tlc::kAllGroups);
  const double division = SetCalRange(tlc::kHystScale) / tlc::kDivisions;
  sVelmarTrigLvlChanCal& t = hw_.block->trigLvl[channel_ & 3];
  static const char* const kHeads[3] = {"Calibration Hysteresus Chip %d >20mV",
                                        "Calibration Hysteresus Chip %d @ 20mV",
                                        "Calibration Hysteresus Chip %d @ 10mV"};
  for (int32_t c = 0; c < kVelmarComparators; ++c) {
    // These point into the block, so each code takes effect as it is found, and a later failure
    // leaves the earlier ones changed. The order matches kHeads and kHystTargets.
    int32_t* pairs[3] = {&t.hyst[c], &t.hyst20mV[c], &t.hyst10mV[c]};
    for (int32_t k = 0; k < 3; ++k) {
      CalLogPrintf(kHeads[k], c);
      if (const int32_t r = FindHystDac(c, tlc::kHystTargets[k] * division, pairs[k])) return r;
    }
  }
  return kCalPassed;
}

// For each slope, writes a row of level codes to the aux trigger DAC, finds the calibrator volts
// at which each one trips, and fits code = offset + gain * volts. Codes whose search fails are
// left out.
int32_t cVelmarTrigLvlDriver::CalAuxTrigger() {
  if (!hw_.block) return kCalFailed;
  for (int32_t slope = 0; slope < 2; ++slope) {
    CalLogPrintf("Slope = %d", slope);
    SetEdgeTrigger(tlc::kAuxTriggerSource, slope, 0.0);
    UpdateControls(1, tlc::kAllGroups);
    if (g_pCalibrator) g_pCalibrator->SetMode(0);
    cXYData points;
    for (int32_t i = 0; i < tlc::kAuxPoints; ++i) {
      const int32_t code = static_cast<int32_t>(i * tlc::kAuxCodeStep + tlc::kAuxFirstCode);
      if (hw_.auxTrigDac) hw_.auxTrigDac->WriteChannel(tlc::kAuxLevelDacChannel, code);
      double trip = 0;
      if (FindCalibratorTrip(&trip, slope) == kCalPassed) points.AddPoint(trip, code);
    }
    // Too few points fail the step. If this happens at the second slope, the first slope's new
    // line is already in the block.
    if (points.GetCount() < tlc::kAuxMinPoints) {
      CalLogPrintf("Couldn't Acquire Enough Pts");
      return kCalFailed;
    }
    // The line the front end applies for the slope (sim and driver: Pos for slope index 0).
    sPackedF64* line = slope == 0 ? hw_.block->auxTrigLvlPos : hw_.block->auxTrigLvlNeg;
    // Seeded with the present line and copied back only after a good fit, so a failed fit keeps
    // the old constants.
    double fitted[2] = {line[0], line[1]};
    if (points.FitLinear(fitted)) {
      line[0] = fitted[0];
      line[1] = fitted[1];
    }
    CalLogPrintf("Aux Trig Gain = %f", static_cast<double>(line[1]));
    CalLogPrintf("Aux Trig Offset = %f", static_cast<double>(line[0]));
  }
  return kCalPassed;
}

// ---- the steps

namespace velmar_trig_level_cals {

// Answers null when the channel has no front end; Run turns that into a failed step.
cVelmarTrigLvlDriver* LevelDriver(int32_t channel) {
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  return fe ? fe->GetTrigLvlDriver() : nullptr;
}

// A channel number outside the inputs falls back to input 0, which keeps the block's per-channel
// arrays in bounds.
int32_t StepChannel(int32_t channel) { return channel >= 0 && channel < kVelmarChannels ? channel : 0; }

}  // namespace velmar_trig_level_cals

namespace velmar_trig_level_cals {

int32_t RunLevels(cVelmarTrigLvlDriver& d) { return d.CalLevels(); }
int32_t RunHysteresis(cVelmarTrigLvlDriver& d) { return d.CalHysteresis(); }
int32_t RunAux(cVelmarTrigLvlDriver& d) { return d.CalAuxTrigger(); }
void AuxDefaults(sVelmarCalBlock& block, int32_t /*channel*/) {
  cVelmarTrigLvlDriver::SetAuxDefaults(block);
}

constexpr const char* kHystNames[] = {"Hyst. Chan A", "Hyst. Chan B"};
// Records just the pair for the scales above 20 mV; the 20 mV and 10 mV codes are kept in the
// block but not listed.
void HystValues(const sVelmarCalBlock& b, int32_t channel, double* out) {
  out[0] = b.trigLvl[channel].hyst[0];
  out[1] = b.trigLvl[channel].hyst[1];
}

constexpr const char* kAuxNames[] = {"AuxPos Gain", "AuxPos Ofst", "AuxNeg Gain", "AuxNeg Ofst"};
// The lines by the names' order: the slope the block keeps as Neg first (its gain, then its
// offset), then the one it keeps as Pos.
void AuxValues(const sVelmarCalBlock& b, int32_t /*channel*/, double* out) {
  out[0] = b.auxTrigLvlNeg[1];
  out[1] = b.auxTrigLvlNeg[0];
  out[2] = b.auxTrigLvlPos[1];
  out[3] = b.auxTrigLvlPos[0];
}

// Without names and a values function, this step's NameValues and RecordValues return at once,
// though it declares 8 constants.
constexpr sVelmarTrigLevelStepShape kLevelShape = {
    "TrigLvl", 8, false, RunLevels, cVelmarTrigLvlDriver::SetLevelDefaults, nullptr, nullptr};
constexpr sVelmarTrigLevelStepShape kHystShape = {
    "Hyst", 2, false, RunHysteresis, cVelmarTrigLvlDriver::SetHystDefaults, kHystNames, HystValues};
constexpr sVelmarTrigLevelStepShape kAuxShape = {
    "Aux Trig", 4, true, RunAux, AuxDefaults, kAuxNames, AuxValues};

}  // namespace velmar_trig_level_cals

// Remembers the channel it ran on, because RecordValues gets no channel and reads the block for
// this one. Until the first run that is input 0.
int32_t cVelmarTrigLevelStep::Run(int32_t channel) {
  channel_ = shape_.firstInput ? 0 : tlc::StepChannel(channel);
  cVelmarTrigLvlDriver* d = tlc::LevelDriver(channel_);
  return d ? shape_.run(*d) : kCalFailed;
}

// Works on the block alone, so it needs no front end, and it leaves the channel remembered by Run
// unchanged.
void cVelmarTrigLevelStep::SetDefaults(int32_t channel) {
  shape_.defaults(VelmarCalBlock(), tlc::StepChannel(channel));
}

void cVelmarTrigLevelStep::NameValues(int32_t first) {
  if (!shape_.valueNames) return;
  for (int32_t i = 0; i < shape_.constants; ++i) SetValueName(first + i, shape_.valueNames[i]);
}

void cVelmarTrigLevelStep::RecordValues(int32_t first) {
  if (!shape_.values) return;
  // A shape that records values may declare at most kMostValues constants, since the loop reads
  // that many entries of this array.
  double values[kMostValues] = {};
  shape_.values(VelmarCalBlock(), channel_, values);
  for (int32_t i = 0; i < shape_.constants; ++i) RecordValue(first + i, values[i]);
}

// Built on the first call and shared by later ones. The step holds its shape by reference, so the
// shape has to be an object that lives as long as the program, as these constants do.
cVelmarTrigLevelStep& VelmarTrigLvlCal() {
  static cVelmarTrigLevelStep step(tlc::kLevelShape);
  return step;
}

cVelmarTrigLevelStep& VelmarHystCal() {
  static cVelmarTrigLevelStep step(tlc::kHystShape);
  return step;
}

cVelmarTrigLevelStep& VelmarAuxTrigCal() {
  static cVelmarTrigLevelStep step(tlc::kAuxShape);
  return step;
}

}  // namespace Velmar
