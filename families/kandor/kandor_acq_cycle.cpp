/*
 * Supplies the steps that differ between real-time and equivalent-time acquisition when a window
 * is set up. Both classes read the settings and state in the shared template t_ and write rates,
 * lengths, intervals, spans and chip entries back to it, with kind 0 for the analog side and kind
 * 1 for the digital one. The steps depend on one another through that state: decimation types and
 * divisors come before depth limits, and the output interval must be set before it is stored or
 * used to place the record. Signal manager, timing and rate objects are skipped when absent.
 */
#include "families/kandor/kandor_acq_cycle.h"

#include <algorithm>
#include <cmath>

#include "acquisition/hs/hs_acq_cycle.h"
#include "acquisition/hs/hs_chip.h"
#include "core/number_format.h"
#include "families/kandor/kandor_acq_if.h"
#include "families/kandor/kandor_window_template.h"
#include "signals/sample_rate_ladder.h"
#include "signals/signal_mgr.h"

namespace Kandor {

namespace {

constexpr double kCycleRefScale = 0.025;
constexpr double kCycleEtRefDivisor = 65536 * 3.4641;
// Half of one 1/65536 step. Added before the step is cut down to whole 65536ths, it turns the cut
// into rounding to the nearest one.
constexpr double kCycleStepRounding = 1.0 / 131072;  // 2^-17
constexpr double kCycleStepUnit = 65536;
constexpr int32_t kCycleFixedPointsPerDivision = 200;
constexpr int32_t kCycleSmoothing = 8;

// Decimation types.
constexpr int32_t kTypeFull = 1, kTypeDecimate = 7, kTypeAverage = 5, kTypeDigital = 10,
                  kTypeDigitalTop = 9, kTypeEtMode3 = 8;

// The rate table depends on the decimation type, so it is rebuilt along with it; rate indices
// found in the old table should not be carried over. A kind without a table just records the type.
void ChooseType(cKandorWindowTemplate* t, int32_t k, int32_t type) {
  t->kind[k].decimationType = type;
  if (t->kind[k].rate) t->kind[k].rate->Rebuild(kPickMaxRateCode, type);
}

// Only the decade exponent of the value is passed on, and the same exponent goes into both
// parameters.
void WriteReference(cKandorWindowTemplate* t, double value) {
  if (!g_pSignalMgr) return;
  const int32_t e = GetDecadeExponent(value);
  g_pSignalMgr->SetRefIntParam1(e, t->in.window);
  g_pSignalMgr->SetRefIntParam2(e, t->in.window);
}

void MarkSourceSignals(cKandorWindowTemplate* t, bool realTime) {
  MarkAcquiredSignals(t->AcqSources(), t->in.window, realTime, t->in.averaging ? 0 : 1);
}

// Places the window by the reference: left keeps the start, right the end, centre the middle.
void PlaceByReference(cKandorWindowTemplate* t) {
  // With start 0, end 10 and span 4, reference 0 gives 0 to 4, reference 2 gives 6 to 10, and any
  // other value gives 3 to 7. The span itself is left as it is.
  if (t->in.reference == 0) {
    t->end = t->start + t->span;
  } else if (t->in.reference == 2) {
    t->start = t->end - t->span;
  } else {
    const double mid = (t->start + t->end) / 2;
    t->start = mid - t->span / 2;
    t->end = mid + t->span / 2;
  }
}

int32_t ChipSegments(cKandorWindowTemplate* t, int32_t k) { return t->kind[k].segments; }

// Slots 0 to 3 take the analog count and slots from 4 up the digital one. An empty slot keeps its
// old word.
void SetChipSegmentCounts(cKandorWindowTemplate* t) {
  for (int32_t slot = 0; slot < kWindowChips; ++slot)
    if (t->ChipAt(slot)) t->wr->segmentWord[slot] = ChipSegments(t, slot >= 4 ? 1 : 0);
}

int32_t Smoothing(cKandorWindowTemplate* t) {
  return t->Board().SmoothingOff() ? 0 : kCycleSmoothing;
}

}  // namespace

// ---- real time

void cKandorRTAcqCycle::SelectDecimationTypes() {
  ChooseType(t_, 1, kTypeDigital);
  // Starts from the current type because, without averaging, a mode other than 0, 1 or 2 leaves it
  // unchanged. With averaging, only mode 2 selects the averaging type and every other mode records
  // in full.
  int32_t type = t_->kind[0].decimationType;
  if (t_->in.averaging) {
    type = t_->in.decimationMode == 2 ? kTypeAverage : kTypeFull;
  } else if (t_->in.decimationMode == 0) {
    type = kTypeFull;
  } else if (t_->in.decimationMode == 1) {
    type = kTypeDecimate;
  } else if (t_->in.decimationMode == 2) {
    type = kTypeAverage;
  }
  ChooseType(t_, 0, type);
}

// A divisor of 2 halves the depth that GetMaxPoints allows, so this has to run before lengths are
// chosen. Sweep and roll give both kinds the whole memory; averaging and ping-pong do so for the
// analog kind only. The ping-pong test reads the analog rate index, which must be current.
void cKandorRTAcqCycle::SetDivisors() {
  const bool whole = t_->in.sweep || t_->in.roll;
  t_->kind[1].divisor = whole ? 1 : 2;
  t_->kind[1].segments = whole ? 1 : -1;
  const bool analogWhole =
      whole || t_->in.averaging || UsePingPong(0, t_->kind[0].rateIndex) != 0;
  t_->kind[0].divisor = analogWhole ? 1 : 2;
  t_->kind[0].segments = analogWhole ? 1 : -1;
  SetChipSegmentCounts(t_);
}

// Divides the board's depth by the granularity a and the divisor: a depth of 1,000,000 with a = 4
// and divisor 2 gives 125,000. Analog averaging skips the division by a. Sums are 64-bit and the
// result is clamped to the int32_t range.
int32_t cKandorRTAcqCycle::GetMaxPoints(int32_t k, int32_t a) {
  a = std::max(a, 1);
  int64_t n;
  if (k == 1) {
    n = t_->Board().MaxDepth(1, t_->in.averaging) / a;
  } else {
    n = t_->Board().MaxDepth(0, t_->in.averaging);
    if (!t_->in.averaging) n /= a;
  }
  n /= std::max(t_->kind[k].divisor, 1);
  if (t_->in.roll) {
    // Roll may use half of what the memory holds after the reserve, and half of that again when
    // math is on. A memory smaller than the reserve makes this negative, which the final clamp
    // turns into 0.
    int64_t roll = (t_->Board().MemorySize(k) / a / std::max(t_->kind[k].divisor, 1) -
                    kMemoryReserve) >> 1;
    if (t_->Board().AnyMathOn()) roll >>= 1;
    n = std::min(n, roll);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX));
}

int32_t cKandorRTAcqCycle::GetMinPoints(int32_t k) {
  constexpr int32_t kAveragingMin = 1000, kPlainMin = 64000;
  if (t_->in.averaging) return kAveragingMin;
  if ((!t_->in.sweep && !t_->in.deepStop) || k == 1 || t_->Board().JitterModeOn() ||
      t_->Board().AnyMathOn() || t_->in.roll)
    return kPlainMin;
  // Reached only for the analog kind in a sweep or deep stop without jitter, math or roll. Minimum
  // and maximum are then equal, so the record is held at full depth.
  return GetMaxPoints(k, t_->kind[k].granularity);
}

void cKandorRTAcqCycle::ReportRate() {
  t_->in.rate = static_cast<float>(RateLadderAt(t_->kind[0].rateIndex));
}

void cKandorRTAcqCycle::LimitDepth() {
  // Only ever shortens the analog record. The digital length gets its own limit in SetupDigital.
  t_->kind[0].length = std::min(t_->kind[0].length, GetMaxPoints(0, t_->kind[0].granularity));
}

void cKandorRTAcqCycle::SetOutputInterval(int32_t k) {
  // Real-time points are put out as they were sampled, so no step is computed here, unlike in
  // equivalent time.
  t_->kind[k].outInterval = t_->kind[k].interval;
}

void cKandorRTAcqCycle::StoreIntervals() {
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!t_->HasSource(s)) continue;
    const double dt = t_->kind[KandorSourceKind(s)].outInterval;
    t_->wr->outputInterval[s] = dt;
    if (t_->Timing()) t_->Timing()->SetInterval(s, t_->in.window, dt);
  }
}

void cKandorRTAcqCycle::SetRecordStart(int32_t s) {
  double t = t_->recordStart;
  // Hardware averaging moves the start later by a fixed number of analog output intervals. Digital
  // sources are not moved, because UseHwAveraging returns 0 for kind 1.
  if (UseHwAveraging(KandorSourceKind(s))) t += kHwAveragingLead * t_->kind[0].outInterval;
  t_->src[s].recordStart = t;
  if (t_->Timing()) t_->Timing()->SetTime2(s, t_->in.window, t);
}

void cKandorRTAcqCycle::SetReferenceParams(int32_t k) {
  WriteReference(t_, t_->kind[k].outInterval * kCycleRefScale);
}

// With flag 0 the window grows by one interval at each end: 0 to 10 with an interval of 1 becomes
// -1 to 11, and the span 12. A nonzero flag leaves it alone.
void cKandorRTAcqCycle::AdjustSpan(int32_t flag) {
  if (flag) return;
  const double dt = t_->kind[0].outInterval;
  t_->start -= dt;
  t_->end += dt;
  t_->span += 2 * dt;
}

void cKandorRTAcqCycle::FitWindow() {
  const double dt = t_->kind[0].outInterval;
  // The span is capped by what the memory can hold besides the margin. With 1000 usable points and
  // a margin of 10, the limit is 991 intervals, so a length of 2000 points, which covers 1999
  // intervals, is cut to 991.
  const double limit =
      dt * static_cast<double>(t_->UsablePoints(0, t_->kind[0].granularity) -
                               GetMarginCount(0, 1, UseHwAveraging(0)) + 1);
  t_->span = std::min(dt * (t_->kind[0].length - 1), limit);
  PlaceByReference(t_);
  // The margin is added after the window has been placed, so the reference point is set by the
  // visible span alone.
  t_->start -= t_->marginTime;
  t_->end += t_->marginTime;
  t_->span = t_->end - t_->start;
}

void cKandorRTAcqCycle::MarkSignals() { MarkSourceSignals(t_, true); }

void cKandorRTAcqCycle::MarkKind() { t_->wr->loopKind = 1; }

void cKandorRTAcqCycle::SetupDigital() {
  sKandorKindState& d = t_->kind[1];
  // Starts from the fastest rate and the greatest depth and lets ChooseSampleRate settle on the
  // final rate. The index is therefore compared with the top again afterwards, and the granularity
  // is taken only once the type is final.
  d.rateIndex = d.rate ? d.rate->MaxIndex() : d.rateIndex;
  d.length = GetMaxPoints(1, 1);
  t_->ChooseSampleRate(1);
  if (d.rate && d.rateIndex == d.rate->MaxIndex()) d.decimationType = kTypeDigitalTop;
  d.granularity = cKandorWindowTemplate::TypeGranularity(d.decimationType);
  d.outInterval = d.interval;
  t_->ComputeRecordLength(1);
}

// Gives 16 points with hardware averaging and 10 without, each 2 fewer when flag is 0. Digital has
// no margin.
int32_t cKandorRTAcqCycle::GetMarginCount(int32_t k, int32_t flag, int32_t hwAveraging) {
  constexpr int32_t kFull = 16, kNoHwAveraging = 6, kNoFlag = 2;
  if (k == 1) return 0;
  return kFull - (hwAveraging ? 0 : kNoHwAveraging) - (flag == 0 ? kNoFlag : 0);
}

int32_t cKandorRTAcqCycle::GetMarginPoints(int32_t k, int32_t hwAveraging) {
  if (k == 1) return 0;
  // Half the flag-0 margin, for one side: 7 points with hardware averaging, 4 without.
  return (GetMarginCount(k, 0, hwAveraging) + 1) / 2;
}

void cKandorRTAcqCycle::SetReducerEntries() {
  const int32_t s = Smoothing(t_);
  for (int32_t slot = 0; slot < kWindowChips; ++slot) {
    cHSChip* chip = t_->ChipAt(slot);
    if (!chip) continue;
    chip->SetRollEnable(t_->in.roll);
    sDecimationEntry& e = t_->wr->decimation[slot];
    if (chip->Kind() == 3) {
      e.enabled = 0;
    } else if (t_->in.averaging) {
      e.enabled = 1;
      e.mode = 0;
      e.interval = 1;
    } else {
      e.processingMode = t_->in.decimationMode;
      e.enabled = 0;
    }
    const int32_t perCount = std::max(chip->CounterUnit(), 1);
    // With averaging and the averaging type, the amount is scaled to the chip's counter unit: 8
    // with a unit of 4 gives 2. The unit is held to at least 1, so the division cannot fail on
    // zero.
    e.ditherAmount = static_cast<uint8_t>(
        t_->kind[0].decimationType == kTypeAverage && t_->in.averaging ? s / perCount : s);
    e.averagingEnable = UseHwAveraging(0);
  }
  t_->hwAveraging = UseHwAveraging(0);
}

int32_t cKandorRTAcqCycle::UsePingPong(int32_t k, int32_t rateIndex) {
  const sKandorKindState& a = t_->kind[0];
  // Without a rate table the top is -1, so no valid index is taken for the top rate and excluded.
  const int32_t top = a.rate ? a.rate->MaxIndex() : -1;
  return k == 0 && !t_->in.roll && !t_->in.averaging && t_->Board().Paired() && rateIndex != top &&
                 (t_->in.decimationMode == 0 || t_->in.decimationMode == 2)
             ? 1
             : 0;
}

// Compares the sampling interval, so the analog rate must be chosen first; a later change of rate
// can change the answer.
int32_t cKandorRTAcqCycle::UseHwAveraging(int32_t k) {
  return k == 0 && t_->in.averaging && t_->kind[0].interval <= kHwAveragingInterval ? 1 : 0;
}

// ---- equivalent time

void cKandorETAcqCycle::SelectDecimationTypes() {
  ChooseType(t_, 1, kTypeDigitalTop);
  ChooseType(t_, 0, kTypeFull);
}

void cKandorETAcqCycle::SetDivisors() {
  for (sKandorKindState& k : t_->kind) {
    k.divisor = 1;
    k.segments = 1;
  }
  for (int32_t slot = 0; slot < kWindowChips; ++slot)
    if (t_->ChipAt(slot)) t_->wr->segmentWord[slot] = 1;
}

int32_t cKandorETAcqCycle::GetMaxPoints(int32_t, int32_t) {
  // Kind and granularity play no part here, so analog and digital share one limit, which depends
  // on the depth mode.
  return t_->in.depthMode == 2 ? kEtCommRecord : t_->Board().EtMaxDepth();
}

void cKandorETAcqCycle::LimitDepth() {
  if (t_->in.depthMode == 0 || !t_->IsFixedRecordMode()) return;
  const int32_t p = std::max(t_->pointsOnScreen, 1);
  // Aims at 200 points for each unit of p, fewer if the interval would fall below the minimum.
  // With span 2000 and p = 10, d is 1 and the length 2000; a minimum interval of 4 gives e = 50
  // and a length of 500.
  const double d = t_->screenSpan / (static_cast<double>(p) * kCycleFixedPointsPerDivision);
  const double e = std::floor(t_->screenSpan / (std::max(d, kEtMinInterval) * p));
  const double f = std::trunc(p * e);
  // Must be read before depthMode is reset below, since GetMaxPoints uses it to choose the limit.
  const int32_t limit = GetMaxPoints(0, t_->kind[0].granularity);
  t_->kind[0].length =
      static_cast<int32_t>(std::min(std::max(f, static_cast<double>(p)), static_cast<double>(limit)));
  // From here on the window counts as depth mode 0: output steps keep their fraction, AdjustSpan
  // takes effect, and a second call returns at once.
  t_->in.depthMode = 0;
}

void cKandorETAcqCycle::SetOutputInterval(int32_t k) {
  sKandorKindState& s = t_->kind[k];
  const double perPoint = t_->screenSpan / std::max(s.length, 1);
  // The step is the number of output points per sampling interval. With interval 1000, screen span
  // 10000 and length 25, a point covers 400 and the step is 2.5, stored as 2 and 32768. Outside
  // depth mode 0 the fraction is dropped, so the output interval becomes 500 instead of 400.
  const double r = s.interval / std::max(perPoint, kEtMinInterval) + kCycleStepRounding;
  const double whole = std::floor(r);
  const double fraction = r - whole;
  if (t_->in.depthMode != 0) {
    s.stepWhole = whole;
    s.stepFraction = 0;
  } else {
    s.stepFraction = std::floor(fraction * kCycleStepUnit);
    s.stepWhole = whole;
  }
  const double step = s.stepWhole + s.stepFraction / kCycleStepUnit;
  // A step below 1 with its fraction dropped is 0; the sampling interval is then kept rather than
  // divided by zero.
  s.outInterval = step > 0 ? s.interval / step : s.interval;
}

void cKandorETAcqCycle::StoreIntervals() {
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!t_->HasSource(s)) continue;
    const sKandorKindState& k = t_->kind[KandorSourceKind(s)];
    // The fraction is below 1 before it is scaled, so the stored value is at most 65535 and fits
    // 16 bits.
    t_->wr->etStepFraction[s] = static_cast<uint16_t>(k.stepFraction);
    t_->wr->etStep[s] = static_cast<int32_t>(k.stepWhole);
    t_->wr->outputInterval[s] = k.outInterval;
    if (t_->Timing()) t_->Timing()->SetInterval(s, t_->in.window, k.outInterval);
  }
  if (g_pSignalMgr) g_pSignalMgr->SetSampleInterval(0, t_->in.window);
}

void cKandorETAcqCycle::SetRecordStart(int32_t s) {
  double t = t_->recordStart;
  // Averaging moves analog records later by half an output interval. The interval comes from the
  // stored per-source value, so StoreIntervals must have run before.
  if (t_->in.averaging && KandorSourceKind(s) == 0) t += t_->wr->outputInterval[s] * 0.5;
  t_->src[s].recordStart = t;
  if (t_->Timing()) t_->Timing()->SetTime2(s, t_->in.window, t);
}

void cKandorETAcqCycle::SetReferenceParams(int32_t k) {
  WriteReference(t_, std::max(t_->kind[k].outInterval / kCycleEtRefDivisor, kEtMinInterval));
}

void cKandorETAcqCycle::AdjustSpan(int32_t flag) {
  if (t_->in.depthMode != 0 || flag) return;
  // Makes the span match the stepped interval, which rounding may have moved off the requested
  // one. Start and end are left for FitWindow to place.
  t_->span = t_->kind[0].outInterval * t_->kind[0].length;
}

void cKandorETAcqCycle::FitWindow() {
  PlaceByReference(t_);
  // Subtracting and adding the span again can round slightly short, so the end is raised where
  // needed to cover the full span.
  t_->end = std::max(t_->end, t_->start + t_->span);
}

void cKandorETAcqCycle::MarkSignals() { MarkSourceSignals(t_, false); }

void cKandorETAcqCycle::MarkKind() { t_->wr->loopKind = 0; }

void cKandorETAcqCycle::SetupDigital() {
  sKandorKindState& d = t_->kind[1];
  // Digital follows analog here: it looks up the analog rate in its own table and takes over the
  // analog length, so kind 0 must be settled first.
  if (d.rate) d.rateIndex = d.rate->FindRate(RateLadderAt(t_->kind[0].rateIndex), 1);
  d.length = t_->kind[0].length;
  d.interval = IntervalLadderAt(d.rateIndex);
  if (d.rate && d.rateIndex == d.rate->MaxIndex()) d.decimationType = kTypeDigitalTop;
  d.granularity = cKandorWindowTemplate::TypeGranularity(d.decimationType);
  SetOutputInterval(1);
  t_->ComputeRecordLength(1);
}

void cKandorETAcqCycle::SetReducerEntries() {
  const int32_t s = Smoothing(t_);
  for (int32_t slot = 0; slot < kWindowChips; ++slot) {
    cHSChip* chip = t_->ChipAt(slot);
    if (!chip) continue;
    sDecimationEntry& e = t_->wr->decimation[slot];
    e.enabled = 1;
    e.interval = 1;
    if (chip->Kind() == 3) {
      // Chips of kind 3 get their own mode, and their dither amount stays untouched.
      e.mode = kTypeEtMode3;
    } else {
      e.mode = 0;
      const int32_t perCount = std::max(chip->CounterUnit(), 1);
      e.ditherAmount =
          static_cast<uint8_t>(t_->kind[0].decimationType == kTypeAverage ? s / perCount : s);
    }
  }
  t_->hwAveraging = 0;
}

}  // namespace Kandor
