/*
 * Drives the calibrator, the front end and the memory controller for one converter chip and sorts
 * the codes that come back by slice. A level step passes through the straight-line equation to the
 * calibrator, and the level kept with the results is the one the calibrator reports, not the one
 * asked for. The board's objects are looked up on each call and may be absent: input routing skips
 * a missing driver, while a record that cannot be taken gives status 1. PrepareCenter has to run
 * before RestoreOffset, which writes back the offset code it saved.
 */
#include "families/velmar/velmar_ostrel_if.h"

#include <algorithm>
#include <vector>

#include "acquisition/meas_adc.h"
#include "acquisition/scope_timer.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_offset.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"

namespace Velmar {

int32_t g_VelmarSelectedOstrel = 0;

namespace velmar_ostrel_if {
constexpr int32_t kSlices = 80;
// Two chips of 80 slices each; this also sizes the buffer of means in AcquireSliceSweep, so it
// must cover the interleaved case.
constexpr int32_t kMaxMeanSlices = 160;
constexpr int32_t kHighShift = 4;
constexpr int32_t kByte = 0xFF;
// A settling wait gives up after this many 1 ms looks (a board whose timer never ticks).
constexpr int32_t kMostTimerLooks = 2000;
// In seconds: with 2000 looks a wait ends after about 2 s at the latest.
constexpr double kTimerLook = 0.001;

cVelmarFtEndDriver* GainDriver(int32_t n) {
  cVelmarFrontEnd* fe = CalFrontEnd(n);
  return fe ? fe->GetGainDriver() : nullptr;
}
cVelmarOffsetDriver* OffsetDriver(int32_t n) {
  cVelmarFrontEnd* fe = CalFrontEnd(n);
  return fe ? fe->GetOffsetDriver() : nullptr;
}
// The slices of a record: the chip's, or its pair's interleaved.
int32_t SlicesOf(int32_t interleaved) { return interleaved ? kMaxMeanSlices : kSlices; }
// Null means no controller, a refused setup or a failed run, and *count is then left untouched, so
// callers start it at 0.
const int16_t* AcquireChipCodes(int32_t n, int32_t points, int32_t* count, int32_t interleaved) {
  if (!g_pOstrelAcquire) return nullptr;
  sOstrelAcqRequest request;
  request.channel = n;
  request.points = points;
  request.resetDecimation = 1;  // every sample the converter takes, whatever the timebase left
  request.interleaved = interleaved;
  if (g_pOstrelAcquire->Setup(request) == 0) return nullptr;
  int16_t* samples = nullptr;
  if (g_pOstrelAcquire->Acquire(&samples, 0) == 0 || !samples) return nullptr;
  // An interleaved record holds each chip's points, merged.
  *count = std::min(points, g_pOstrelAcquire->Points() * (interleaved ? 2 : 1));
  return samples;
}
}  // namespace velmar_ostrel_if

const int16_t* cVelmarOstrelIF::AcquireCodes(int32_t points, int32_t* count,
                                             int32_t interleaved) {
  return velmar_ostrel_if::AcquireChipCodes(GetChipIndex(), points, count, interleaved);
}

cVelmarCalibrator* cVelmarOstrelIF::Calibrator() const {
  return g_pVelmarHwObj ? g_pVelmarHwObj->Calibrator() : nullptr;
}

// Without an interpolator the answer is -1, which matches neither phase, so AcquireRaw then uses
// up its tries.
int32_t cVelmarOstrelIF::ReadFineBit() {
  cVelmarInterp* interp = g_pVelmarHwObj ? g_pVelmarHwObj->Interp() : nullptr;
  return interp ? static_cast<int32_t>(interp->ReadFineCount() & 1u) : -1;
}

// Running out of looks is not reported: the caller carries on as if the timer had expired.
void cVelmarOstrelIF::WaitForTimer(int32_t id) {
  using namespace velmar_ostrel_if;
  for (int32_t i = 0; i < kMostTimerLooks && !g_ScopeTimerTable.IsExpired(id); ++i)
    g_ScopeTimerTable.Delay(kTimerLook);
}

// The equation is applied forwards for the calibrator and backwards for the caller. With scale 2
// and offset 0.1, 0.25 V asks for level 0.6; if the calibrator answers 0.598, *applied becomes
// 0.249 V. A zero scale cannot be inverted and gives 0.
void cVelmarOstrelIF::SetStimulus(double volts, double* applied) {
  const double level = SetCalibratorLevel(volts * scale_ + offset_);
  if (applied) *applied = scale_ != 0.0f ? (level - offset_) / scale_ : 0.0;
}

// With no calibrator the requested value comes back as if it had been reached.
double cVelmarOstrelIF::SetCalibratorLevel(double value) {
  cVelmarCalibrator* cal = Calibrator();
  return cal ? cal->SetLevel(value) : value;
}

void cVelmarOstrelIF::SelectInput(int32_t kind) {
  using namespace velmar_ostrel_if;
  const int32_t n = GetChipIndex();
  cVelmarCalibrator* cal = Calibrator();
  if (kind == kInputDc) {
    if (cal) {
      cal->SetMode(kDcMode);
      cal->SetLevel(0.0);
    }
  } else if (kind == kInputTiming) {
    if (cal) {
      // The DC level goes to zero before the mode changes, and the two DACs are written once the
      // timing mode is set.
      cal->SetLevel(0.0);
      cal->SetMode(kTimingMode);
      cal->WriteRiseTimeDac(kTimingPulseDac);
      cal->WriteAmplitudeDac(kTimingPulseDac);
    }
  } else if (kind == kInputSliceTest) {
    if (cal) cal->SetMode(kSliceTestMode);
    if (cVelmarFtEndDriver* gain = GainDriver(n)) gain->SelectScale(kSliceTestScale);
    if (cVelmarOffsetDriver* offset = OffsetDriver(n))
      offset->WriteOffsetCode(cVelmarOffsetDriver::kCentreCode);
  }
  // Every kind waits here, so the caller acquires only after the calibrator's timer has run out or
  // the wait has given up.
  WaitForTimer(kCalibratorTimer);
}

int32_t cVelmarOstrelIF::AcquireSliceSweep(cOstrelAcqRec& rec, double start, double step,
                                           int32_t interleaved) {
  using namespace velmar_ostrel_if;
  cOstrelQuillonAcquireAvgAdcSlices* avg = g_pOstrelAcquireAvgAdcSlices;
  if (!avg || !rec.IsLevelMode()) return 1;
  float means[kMaxMeanSlices];
  for (int32_t r = 0; r < rec.Records(); ++r, start += step) {
    double applied = 0.0;
    SetStimulus(start, &applied);
    sOstrelAcqRequest request;
    request.channel = GetChipIndex();
    request.points = kPerSliceMeanPoints;
    request.resetDecimation = 1;
    request.interleaved = interleaved;
    if (avg->Setup(request) == 0 || avg->AcquireSliceMeans(means, 0) == 0) return 1;
    // The modulo repeats the measured slices when the record has more of them: without
    // interleaving, slice 100 takes mean 20.
    for (int32_t s = 0; s < rec.Slices(); ++s)
      if (sOstrelLevelPair* p = rec.Pair(r, s)) *p = {applied, means[s % SlicesOf(interleaved)]};
  }
  return 0;
}

int32_t cVelmarOstrelIF::AcquireSteps(cOstrelAcqRec& rec, int32_t points, double rate,
                                      double start, double step, int32_t interleaved) {
  using namespace velmar_ostrel_if;
  if (rec.IsLevelMode() || rate <= 0.0) return 1;
  // A single record is taken at whatever stimulus is already there; only several records step the
  // level, and only they return it to 0 at the end.
  const bool levels = rec.Records() > 1;
  for (int32_t r = 0; r < rec.Records(); ++r, start += step) {
    double applied = 0.0;
    if (levels) SetStimulus(start, &applied);
    int32_t count = 0;
    const int16_t* codes = AcquireCodes(points, &count, interleaved);
    if (!codes) return 1;
    sOstrelSampleRec* out = rec.Samples(r);
    // Bounded by both the codes received and the room in the record; entries beyond that keep
    // their old contents.
    for (int32_t j = 0; out && j < count && j < out->count; ++j)
      out->entries[j] = {j / rate, codes[j], 0.0};
    if (rec.IsPerSlice())
      for (int32_t s = 0; s < rec.Slices(); ++s) {
        sOstrelSampleRec* slice = rec.SliceSamples(r, s);
        for (int32_t j = 0; slice && j < slice->count; ++j) {
          // Slices take turns in the record, so slice 3's sample 2 of an 80-slice record is code
          // 163, stamped 163 / rate. The time is thus the sample's place in the whole record, not
          // in its slice.
          const int32_t i = s + SlicesOf(interleaved) * j;
          if (i >= count) break;
          slice->entries[j] = {i / rate, codes[i], applied};
        }
      }
  }
  if (levels) SetStimulus(0.0, nullptr);
  return 0;
}

int32_t cVelmarOstrelIF::RampPattern(const int16_t* codes, int32_t slice, int32_t i,
                                     int32_t slices) {
  using namespace velmar_ostrel_if;
  // For slice 5 and i = 1 at 80 slices the halves are codes 165 and 245. Bytes 0xAB and 0xCD give
  // 0xAB0 | 0xC = 0xABC: the low byte's bottom four bits are dropped. The mask also removes the
  // sign extension of a negative code.
  const int32_t high = codes[(2 * i) * slices + slice] & kByte;
  const int32_t low = codes[(2 * i + 1) * slices + slice] & kByte;
  return high << kHighShift | low >> kHighShift;
}

int32_t cVelmarOstrelIF::AcquireSliceTable(sOstrelRamp& ramp, double start, double step,
                                           int32_t interleaved) {
  using namespace velmar_ostrel_if;
  // 160 rows of one sample per slice: twice the points on an interleaved pair.
  const int32_t slices = SlicesOf(interleaved), points = kRampPoints * slices / kSlices;
  for (int32_t l = 0; l < sOstrelRamp::kLevels; ++l, start += step) {
    double applied = 0.0;
    SetStimulus(start, &applied);
    ramp.levels[l] = applied;
    int32_t count = 0;
    const int16_t* codes = AcquireCodes(points, &count, interleaved);
    // A short record is refused because RampPattern indexes the codes without a bounds check.
    // Levels already filled stay in the ramp.
    if (!codes || count < points) return 1;
    for (int32_t s = 0; s < slices; ++s) {
      int32_t* p = ramp.Patterns(s, l);
      for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i)
        p[i] = RampPattern(codes, s, i, slices);
    }
  }
  return 0;
}

int32_t cVelmarOstrelIF::AcquireRaw(cOstrelAcqRec& rec, int32_t interleaved) {
  sOstrelSampleRec* out = rec.Samples(0);
  if (!out) return 1;
  const int16_t* codes = nullptr;
  int32_t count = 0;
  // The record must start on the phase the flag names: acquire again (at most kMostRawTries
  // times) until the fine count's bit 0 matches the flipped flag.
  for (int32_t tries = 0; tries < kMostRawTries; ++tries) {
    codes = AcquireCodes(rec.Points(), &count, interleaved);
    if (!codes) return 1;
    // The flag flips on each try and persists between calls, so the wanted phase alternates:
    // starting from 0, the first try wants bit 1 and the second bit 0. When the tries run out, the
    // last record is kept and the status is still 0.
    phase_ ^= 1;
    if (ReadFineBit() == phase_) break;
  }
  // The pair samples twice as densely: 25 ps apart instead of 50 ps.
  const double spacing = interleaved ? kRawSpacing / 2 : kRawSpacing;
  out->count = std::min<int32_t>(count, static_cast<int32_t>(out->entries.size()));
  for (int32_t j = 0; j < out->count; ++j) out->entries[j] = {j * spacing, codes[j], 0.0};
  return 0;
}

void cVelmarOstrelIF::SelectChip() { g_VelmarSelectedOstrel = GetChipIndex(); }

// The offset DAC gets the new code only when the search succeeds; otherwise the driver's status is
// passed on and no code is written here.
int32_t cVelmarOstrelIF::FindCenter() {
  cVelmarOffsetDriver* offset = velmar_ostrel_if::OffsetDriver(GetChipIndex());
  if (!offset) return 1;
  int32_t code = 0;
  const int32_t status = offset->FindCenterCode(&code, false);
  if (status == 0) offset->WriteOffsetCode(code);
  return status;
}

// Saves the present offset code for RestoreOffset. Without an offset driver the saved code keeps
// its earlier value, 8192 at first.
void cVelmarOstrelIF::PrepareCenter() {
  const int32_t n = GetChipIndex();
  if (cVelmarFtEndDriver* gain = velmar_ostrel_if::GainDriver(n)) gain->SelectScale(kCalScale);
  if (cVelmarOffsetDriver* offset = velmar_ostrel_if::OffsetDriver(n))
    savedOffset_ = offset->GetOffsetCode();
}

// The scale is selected and given time to settle before the saved offset code is written.
void cVelmarOstrelIF::RestoreOffset() {
  SettleScale();
  if (cVelmarOffsetDriver* offset = velmar_ostrel_if::OffsetDriver(GetChipIndex()))
    offset->WriteOffsetCode(savedOffset_);
}

void cVelmarOstrelIF::SettleScale() {
  const int32_t n = GetChipIndex();
  if (cVelmarFtEndDriver* gain = velmar_ostrel_if::GainDriver(n)) gain->SelectScale(kCalScale);
  // The chip's index doubles as the number of the software timer to wait for.
  WaitForTimer(n);
}

int32_t cVelmarOstrelIF::MeasureInputOf(int32_t selector) {
  constexpr int32_t kInputs[] = {1, 6, 8, 9};
  return selector >= 1 && selector <= 3 ? kInputs[selector] : kInputs[0];
}

// A board without a measurement ADC reads 0.0, which a caller cannot tell from a true zero.
double cVelmarOstrelIF::MeasureInput(int32_t selector) {
  cHSMeasAdc* adc = g_pVelmarHwObj ? g_pVelmarHwObj->MeasAdc() : nullptr;
  return adc ? adc->MeasureAvg(MeasureInputOf(selector), static_cast<uint32_t>(GetChipIndex()))
             : 0.0;
}

}  // namespace Velmar
