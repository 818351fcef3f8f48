/*
 * Brings a chip's analog side into a known state in two steps. The init step loads defaults,
 * centres 0 V, sweeps the calibrator against the voltage read at the test outputs, installs the
 * fitted line and then checks it at five levels. The DAC step repeatedly measures gain and mean
 * code per slice, first to bring down the overall gain with the group DACs, then to trim slice
 * gains and last slice offsets. The DAC values live in shared calibration data, and ApplyCalData
 * has to follow a change before the next measurement.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "acquisition/scope_timer.h"
#include "calibration/cal_step.h"
#include "calibration/numeric/xy_data.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace ostrel_cal_init {
constexpr float kSweepStep = 0.10526316f;  // 2/19
constexpr int32_t kSweepPoints = 20;
constexpr double kSettleSeconds = 0.01;
constexpr int32_t kSideA = 2;
constexpr int32_t kSideB = 3;
constexpr double kLevelStart = -0.2;
constexpr double kLevelStep = 1.0 / 15.0;
constexpr double kOffsetCodes = 255.0;
constexpr double kOffsetDacPerCodeSpan = 80.0;

struct sCheckPoint {
  double level;
  const char* text;
};
constexpr sCheckPoint kCheckPoints[] = {{0.0, "Input 0.0V Ouput = %fV"},
                                        {0.125, "Input 125mV Ouput = %fV"},
                                        {-0.125, "Input -125mV Ouput = %fV"},
                                        {0.25, "Input 250mV Ouput = %fV"},
                                        {-0.25, "Input -250mV Ouput = %fV"}};
// Rows of kCheckPoints; they have to follow any reordering of that table.
constexpr int32_t kPlusQuarter = 3, kMinusQuarter = 4;

// The block's smallest and largest of one column of the slice DAC pairs, compared unsigned.
void LogDacRange(const char* format, int32_t (*pairs)[2], int32_t slices, int32_t column) {
  // 100 is above both slice DAC limits, 32 and 16, so an in-range value replaces it. A negative
  // entry wraps to a huge number and is therefore reported as the maximum.
  uint32_t lo = 100, hi = 0;
  for (int32_t s = 0; s < slices; ++s) {
    const uint32_t v = static_cast<uint32_t>(pairs[s][column]);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  CalLogPrintf(format, static_cast<int32_t>(lo), static_cast<int32_t>(hi));
}
}  // namespace ostrel_cal_init

// ---- init step

double cOstrelInitCalStep::MeasureChipDc(int32_t chip) {
  using namespace ostrel_cal_init;
  cOstrelChip* c = g_pOstrelMgr ? g_pOstrelMgr->GetChip(chip) : nullptr;
  cOstrelIF* i = g_pOstrelMgr ? g_pOstrelMgr->GetInterface(chip) : nullptr;
  if (!c || !i) return 0.0;
  // One test output is on at a time, and each gets its own WriteTestMode and 10 ms of settling
  // before the two sides are read.
  c->SetField(eOstrelField::kATestOut0, 1);
  c->WriteTestMode();
  g_ScopeTimerTable.Delay(kSettleSeconds);
  const double a = i->MeasureInput(kSideA) - i->MeasureInput(kSideB);
  c->SetField(eOstrelField::kATestOut0, 0);
  c->SetField(eOstrelField::kATestOut1, 1);
  c->WriteTestMode();
  g_ScopeTimerTable.Delay(kSettleSeconds);
  const double b = i->MeasureInput(kSideA) - i->MeasureInput(kSideB);
  c->SetField(eOstrelField::kATestOut1, 0);
  c->WriteTestMode();
  return (a + b) / 2.0;
}

double cOstrelInitCalStep::MeasureDc() {
  if (!interleaved_) return MeasureChipDc(chip_);
  // Flipping the lowest bit gives the other chip of the pair: 2 goes with 3 and 3 with 2.
  return (MeasureChipDc(chip_) + MeasureChipDc(chip_ ^ 1)) / 2.0;
}

int32_t cOstrelInitCalStep::Run() {
  using namespace ostrel_cal_init;
  CalLogPrintf("*** Ostrel Init Cal %d ***", pass);
  SetCalDefaults(pass);
  ApplyCalData();
  ResetCalEquation();
  SetCalFrontEnd();
  SetInputMode(cOstrelIF::kInputDc);
  SetCalibratorRaw(0.0);
  if (CenterOffset() != 0) {
    CalLogPrintf("Couldn't Center 0.0V DC Signal using the Offset DAC.");
    CalLogPrintf("This could be a problem with Ostrel or the Front End");
    return kOstrelStepFailed;
  }
  cXYData sweep;
  for (int32_t i = 0; i < kSweepPoints; ++i) {
    // Point 0 is -1 V and point 19 is 19 x 2/19 - 1 = +1 V, so both ends are included.
    const float v = static_cast<float>(i) * kSweepStep - 1.0f;
    const double actual = SetCalibratorRaw(v);
    // Measured volts are x and calibrator volts y, so the line tells which calibrator setting
    // gives a wanted converter voltage. If half of the calibrator's volts arrived, the gain would
    // be 2.
    sweep.AddPoint(MeasureDc(), actual);
  }
  double line[2] = {0.0, 0.0};
  sweep.PolyFit(line, 1);
  SetCalGain(static_cast<float>(line[1]));
  SetCalOffset(static_cast<float>(line[0]));
  CalLogPrintf("Calibrator DAC Equation for Ostrel Cals: Gain = %f, Offset = %f", line[1],
               line[0]);
  float out[std::size(kCheckPoints)] = {};
  for (size_t k = 0; k < std::size(kCheckPoints); ++k) {
    SetInputLevel(kCheckPoints[k].level, nullptr);
    out[k] = static_cast<float>(MeasureDc());
    CalLogPrintf(kCheckPoints[k].text, out[k]);
  }
  const float span = out[kPlusQuarter] - out[kMinusQuarter];
  // Only the two quarter-volt readings decide; the other three are just logged. Readings of 0.25
  // and -0.25 give a span of 0.5, which passes, and a span that is not a number fails.
  if (span >= kMinSpan && span <= kMaxSpan) return kOstrelStepPassed;
  CalLogPrintf("Full Screen Range not reached");
  CalLogPrintf("This is usually caused by something in the front end or Ostrel");
  CalLogPrintf("Which drastically changes the nominal gain at 200mV/Div");
  return kOstrelStepFailed;
}

// ---- DAC step

cOstrelDacCalStep::cOstrelDacCalStep(const sOstrelStepSetup& setup) : cOstrelCalStep(setup) {}

int32_t cOstrelDacCalStep::Measure(cOstrelAcqRec& rec) {
  using namespace ostrel_cal_init;
  // Seven levels from -0.2 V in steps of 1/15 V end at +0.2 V.
  if (Acquire(rec, kLevelStart, kLevelStep) != 0) return kOstrelStepFailed;
  for (int32_t s = 0; s < slices_; ++s) {
    cXYData points;
    for (int32_t r = 0; r < rec.Records(); ++r)
      if (const sOstrelLevelPair* p = rec.Pair(r, s)) points.AddPoint(p->volts, p->meanCode);
    double line[2] = {0.0, 0.0};
    points.PolyFit(line, 1);
    gain[s] = line[1];
    // The levels are symmetric about 0 V, so with no level missing the mean code is also the
    // fitted code at zero input.
    offset[s] = points.MeanY();
  }
  return kOstrelStepPassed;
}

int32_t cOstrelDacCalStep::SearchGroupGain(cOstrelAcqRec& rec) {
  int32_t measurements = 0;
  int32_t* groups = GroupGains();
  // From 6 to 31 this measures at most 26 times, the last with the DACs at 31. Ending there with
  // the gain still at or above the target is not a failure; the slice DACs are trimmed from that
  // point.
  for (int32_t k = kStartDac; k <= kMaxGroupDac; ++k) {
    if (Measure(rec) != 0) return -1;
    ++measurements;
    double mean = 0.0;
    for (int32_t s = 0; s < slices_; ++s) mean += gain[s];
    mean /= slices_;
    const bool reached = mean < kTargetGain;
    // groups[0] stands for all groups, since Run gives them one start value and they move
    // together. Once the mean gain is below 512 they stay where they were measured.
    if (!reached && groups[0] < kMaxGroupDac)
      for (int32_t g = 0; g < groups_; ++g) ++groups[g];
    ApplyCalData();
    if (reached) break;
  }
  return measurements;
}

int32_t cOstrelDacCalStep::GainIteration() {
  int32_t(*pairs)[2] = SlicePairs();
  int32_t sum = 0;
  for (int32_t s = 0; s < slices_; ++s) {
    // A slice above the target gets a lower DAC: a gain of 537 gives 25 x 0.08 = 2, so 6 becomes
    // 4.
    const int32_t a = OstrelRoundStep((gain[s] - kTargetGain) * kGainDacPerCode);
    pairs[s][0] -= a;
    // As unsigned, a negative DAC becomes huge, so one comparison covers both ends of 0 to 32. The
    // rejected value stays in place and appears in Run's failure dump.
    if (static_cast<uint32_t>(pairs[s][0]) > static_cast<uint32_t>(kMaxSliceGainDac)) {
      CalLogPrintf("Gain Dac %d out of Range", s);
      return kOstrelStepFailed;
    }
    sum += std::abs(a);
  }
  CalLogPrintf("Gain Dac Iteration # Adj = %d", sum);
  return kOstrelStepPassed;
}

int32_t cOstrelDacCalStep::OffsetIteration() {
  using namespace ostrel_cal_init;
  int32_t(*pairs)[2] = SlicePairs();
  double hi = -1e9, lo = 1e9;
  for (int32_t s = 0; s < slices_; ++s) {
    hi = std::max(hi, offset[s]);
    lo = std::min(lo, offset[s]);
  }
  // Slices are drawn to the midpoint of the extremes, not to a fixed code. Extremes of 121.625 and
  // 134.375 give 128 and corrections of -2 and +2 (6.375 / 255 x 80).
  const double mid = (hi + lo) / 2.0;
  int32_t sum = 0;
  for (int32_t s = 0; s < slices_; ++s) {
    const int32_t h = OstrelRoundStep((offset[s] - mid) / kOffsetCodes * kOffsetDacPerCodeSpan);
    // In an inverted pair the even slices take the correction with its sign reversed: h = 2 raises
    // their DAC by 2 instead of lowering it.
    const bool flip = interleaved_ && inverted_ && s % 2 == 0;
    pairs[s][1] -= flip ? -h : h;
    sum += std::abs(h);
    if (static_cast<uint32_t>(pairs[s][1]) > static_cast<uint32_t>(kMaxSliceOffsetDac)) {
      CalLogPrintf("Offset Dac %d out of Range", s);
      return kOstrelStepFailed;
    }
  }
  CalLogPrintf("Ofst Dac Iteration # Adj = %d", sum);
  return kOstrelStepPassed;
}

int32_t cOstrelDacCalStep::Run() {
  using namespace ostrel_cal_init;
  CalLogPrintf("*** Ostrel Dac Cal ***");
  SetCalFrontEnd();
  SetInputLevel(0.0, nullptr);
  ApplyCalData();
  constexpr int32_t kUnusedPoints = 160000;
  cOstrelAcqRec rec(kLevels, interleaved_ ? kUnusedPoints / 2 : kUnusedPoints, 0, 1, slices_);
  int32_t(*pairs)[2] = SlicePairs();
  std::fill(GroupGains(), GroupGains() + groups_, kStartDac);
  std::fill(ChipGains(), ChipGains() + chips_, kStartDac);
  // Only the gain column restarts; the offset column goes on from the values already there.
  for (int32_t s = 0; s < slices_; ++s) pairs[s][0] = kStartDac;
  ApplyCalData();
  if (SearchGroupGain(rec) < 0) return kOstrelStepFailed;
  CalLogPrintf("Adjusted GlobalGainDacs = %d", GroupGains()[0]);
  for (int32_t it = 0; it < kIterations; ++it) {
    // A failed measurement skips the correction, so the DACs are not moved on stale gains.
    const bool ok = Measure(rec) == 0 && GainIteration() == 0;
    ApplyCalData();
    if (!ok) {
      CalLogPrintf("Dac Cal Failed: GainDacSet Error");
      CalLogPrintf("Failure Dump:");
      CalLogPrintf("Avg Gain Dac = %d", ChipGains()[0]);
      for (int32_t s = 0; s < slices_; ++s)
        CalLogPrintf("Slice %d: GainDac = %d  Gain = %f", s, pairs[s][0], gain[s]);
      CalLogPrintf("If there is significant differences between the odd slices and even");
      CalLogPrintf("slices, this is usually caused by a problem in the rostel chip");
      return kOstrelStepFailed;
    }
  }
  LogDacRange("Gain Dacs: Min = %d Max = %d", pairs, slices_, 0);
  // Offsets come second so that they are measured with the final gain DACs, which this loop leaves
  // alone.
  for (int32_t it = 0; it < kIterations; ++it) {
    const bool ok = Measure(rec) == 0 && OffsetIteration() == 0;
    ApplyCalData();
    if (!ok) {
      CalLogPrintf("Dac Cal Failed: OffsetDacSet Error");
      CalLogPrintf("Failure Dump:");
      for (int32_t s = 0; s < slices_; ++s)
        CalLogPrintf("Slice %d: OffsetDac = %d  Offset = %f", s, pairs[s][1], offset[s]);
      return kOstrelStepFailed;
    }
  }
  LogDacRange("Offset Dacs: Min = %d Max = %d", pairs, slices_, 1);
  return kOstrelStepPassed;
}
