// One-source builders: integrate, absolute value, differentiate, the min and max envelopes and the
// integral of a constant. The integral, the absolute value and the derivative are per-sample
// transforms run by the one-source builder (which places the window's geometry); their routines
// set the vertical scale first. The envelope keeps its record between evaluations.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/number_format.h"
#include "core/options.h"
#include "core/step_sequences.h"
#include "core/units.h"
#include "math/derived_defs.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "math/func_data_iter.h"
#include "math/function_builders.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/scope_signal.h"
#include "signals/buffer_mgr.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kEvalOnesourceCur = kContextCurrent;
// MinMaxSource keeps this in arith.c0 to make its next pass start the envelope over; 0 there lets
// the envelope continue.
constexpr float kRestartEnvelope = 1.0f;

// A double result as a valid code (over range beyond, no data for NaN).
int16_t CodeOf(double v) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(v)) return kCodeNoData;
  if (v < kCodeMin) return kCodeOverBelow;
  // The limit is one above kCodeMax because the cast drops the fraction: kCodeMax + 0.5 is still a
  // valid kCodeMax. The cast truncates towards zero, so a caller that wants rounding must do it
  // beforehand.
  if (v >= kCodeMax + 1) return kCodeOverAbove;
  return static_cast<int16_t>(v);
}

// Tells a transform whether it has to test samples for special codes; a missing source reads as
// having none.
bool SourceMaySpecial(int32_t source) {
  const cScopeSignal* s = MathSignal(source);
  return s && s->IsFlagSetUsable(kEvalOnesourceCur);
}

// The running trapezoid: c0 = k (interval x source increment / function increment),
// c1 = o (interval x source offset / function increment), c2 = b (0.5 - function offset /
// function increment), c3 the source's code of 0 V (holes count as it).
void IntegralTransform(int32_t source, const int16_t* x, int16_t* y, int32_t n,
                       const sArithParams& p) {
  // Needed because the first sample is read and the first output written without a further check.
  if (n <= 0) return;
  const bool special = SourceMaySpecial(source);
  // Code c3 stands for 0 V, so a hole adds no area: its product with c0 cancels the offset term c1
  // of one interval.
  auto a = [&](int32_t j) -> double {
    return special && IsSpecialCode(x[j]) ? static_cast<double>(p.c3) : static_cast<double>(x[j]);
  };
  // The integral is 0 at the first sample, so that point gets the function's own code for 0.
  y[0] = CodeOf(std::floor(p.c2));
  double sum = 0.0;  // a(0)/2 + a(1) + ... + a(i-1)
  double previous = a(0);
  // Samples 2, 4, 6 give 2/2 + 4/2 = 3 at i = 1 and 2/2 + 4 + 6/2 = 8 at i = 2, the same as the
  // two trapezoids 3 and 5. The term i * c1 adds the source offset's area over i intervals.
  for (int32_t i = 1; i < n; ++i) {
    const double current = a(i);
    sum += i == 1 ? previous / 2.0 : previous;
    // c2 holds the half code that rounds; the floor makes it round below zero too.
    y[i] = CodeOf(std::floor(p.c0 * (sum + current / 2.0) + i * static_cast<double>(p.c1) + p.c2));
    previous = current;
  }
}

// |value| of each sample: code = c1 |x + c0| + c2; special codes stay as they are.
void AbsoluteTransform(int32_t, const int16_t* x, int16_t* y, int32_t n, const sArithParams& p) {
  // c0 is the offset over the increment, so x + c0 is the sample's value counted in source
  // increments. With increment 0.5 and offset 1, code -6 gives |-6 + 2| = 4, which is 2.0.
  for (int32_t i = 0; i < n; ++i)
    y[i] = IsSpecialCode(x[i]) ? x[i]
                               : CodeOf(p.c1 * std::fabs(static_cast<double>(x[i]) + p.c0) + p.c2);
}

// The derivative: c0 = u, c1 = v of the derivative iterator.
void DerivativeTransform(int32_t source, const int16_t* x, int16_t* y, int32_t n,
                         const sArithParams& p) {
  const cScopeSignal* s = MathSignal(source);
  const bool special = s && s->IsFlagSetUsable(kEvalOnesourceCur);
  const bool sparse = s && s->TestSignalFlags(0x8000, kEvalOnesourceCur);
  // The iterator is given n - 1, the number of intervals between n samples, not the sample count.
  cScaleDifferFuncDataIter it(x, n - 1, sparse);
  it.Compute(p.c0, p.c1, y, special, g_CmdSwitches.trueDerivative != 0, kCodeMin, kCodeMax);
}

// The scale a data-driven kind asks for, held while it stays near the old one.
bool KeepScale(const cScopeSignal& f, double inc, double mid) {
  // A data-driven scale would otherwise shift with each record and drop the function's data every
  // time. The old scale holds while the new increment is between half and twice the old one and
  // the new middle lies within an eighth of the full code range of the old offset. An old
  // increment of 0 holds no positive one.
  const double old = f.GetVerticalIncrement(kEvalOnesourceCur),
               off = f.GetVerticalOffset(kEvalOnesourceCur);
  const double window = sCodeRange().Width() * old / 8.0;
  return inc >= 0.5 * old && inc <= 2.0 * old && mid >= off - window && mid <= off + window;
}

void SetVerticalScale(cScopeSignal& f, double inc, double off) {
  f.SetVerticalIncrement(inc, kEvalOnesourceCur);
  f.SetVerticalOffset(off, kEvalOnesourceCur);
  f.SetVerticalExponent1(GetDecadeExponent(inc), kEvalOnesourceCur);
  f.SetVerticalExponent2(GetDecadeExponent(inc), kEvalOnesourceCur);
}

// The derivation kind: a peak-detect source makes a peak-detect function.
void SetDerivationKind(const sDerivedDef& d, cScopeSignal& f, const cScopeSignal& s) {
  const bool peak = s.GetOperatorKind(kEvalOnesourceCur) == kKindPeakDetect;
  f.SetOperatorKind(peak ? kKindPeakDetect : d.operatorKind, kEvalOnesourceCur);
  // Kind 8 matters later: MinMaxSource reads a source of that kind as two samples per point.
  f.SetKind(peak ? 8 : 0, kEvalOnesourceCur);
  f.SetVerticalFormat(kFormatSigned16);
}

void CopyFrameTags(cScopeSignal& f, const cScopeSignal& s) {
  f.SetSourceSerial(s.GetSourceSerial(kEvalOnesourceCur), kEvalOnesourceCur);
  f.SetSourceModel(s.GetSourceModel(kEvalOnesourceCur), kEvalOnesourceCur);
}

// The integral's range: span, largest and smallest value; from the data with `fromData`.
struct sIntegralRange {
  // IntegralLike takes the increment from span, while hi and lo serve only to find the middle. The
  // span may therefore be wider than hi - lo.
  double span, hi, lo;
};
// Starts from an estimate that needs no samples: the full code range held over the whole window.
// With fromData it replaces the estimate by the extremes of a running sum over the source's
// samples.
sIntegralRange RangeOfIntegral(cScopeSignal& s, cScopeSignal& f, bool fromData) {
  const sCodeRange rs = CodeRangeOf(s);
  const double inc = s.GetVerticalIncrement(kEvalOnesourceCur),
               off = s.GetVerticalOffset(kEvalOnesourceCur);
  const double dt = s.GetSampleInterval(kEvalOnesourceCur);
  const sSourceWindow w = SourceWindow(s);
  const int32_t points = w.Usable() ? w.Count() : 0;
  sIntegralRange r{rs.Width() * (points + 1) * dt * inc, rs.top * dt * inc, rs.bottom * dt * inc};
  // Too few points or a source without data leaves the estimate as the answer, as does a failed
  // fetch below.
  if (!fromData || points < 2 || s.GetAcquiredDataCount() == 0) return r;
  const int16_t* x = FetchSourceWindow(s, f, w.first, w.last);
  if (x == nullptr) return r;
  const double z = YToRaw(s, 0.0);
  double largest = z > rs.bottom ? z : rs.top, smallest = z < rs.top ? z : rs.bottom;
  double sum = 0.0;
  for (int32_t i = 0; i < points; ++i) {
    // Each term is a sample in source increments with its offset included. Codes 3 and 5 with off
    // / inc = 1 give sums of 4 and 10, which dt * inc later turns into areas.
    sum += (IsSpecialCode(x[i]) ? 0.0 : x[i]) + off / inc;
    if (i > 0) {
      largest = std::max(largest, sum);
      smallest = std::min(smallest, sum);
    }
  }
  r.hi = largest * dt * inc;
  r.lo = smallest * dt * inc;
  // Doubling leaves headroom: values from -1 to 3 get a span of 8, so they fill half of the code
  // range.
  if (sum != 0.0 && largest >= smallest) r.span = 2.0 * (r.hi - r.lo);
  return r;
}

// Any of these reasons forces a new scale, even if KeepScale would hold the old one. The integral
// and the absolute value also react to a horizontal request; the derivative does not.
bool ScaleReason(const sDerivedDef& d, bool withHorizontalRequest) {
  const uint32_t v = d.verticalChange[d.sources[0]], h = d.horizontalChange[d.sources[0]];
  const uint32_t req = kScaleVerticalRequest | (withHorizontalRequest ? kScaleHorizontalRequest : 0);
  return (v & 0x1u) || (h & 0x1u) || (d.scaleFlags & req) || d.isNew;
}

// Sets only the displayed range, not the codes. A span of 14 gives 0.6 * 14 / 8 = 1.05, which
// snaps to 1 for a range of 8; a span of 0 falls back to 0.1.
void VerticalDefaults(const sDerivedDef& d, cScopeSignal& f, double span, double centre) {
  if (!(d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto))) return;
  f.SetVerticalRange(span == 0.0 ? 0.1 : 8.0 * SnapTo125(0.6 * span / 8.0, kSnapNearest),
                     kEvalOnesourceCur);
  f.SetVerticalCentre(centre, kEvalOnesourceCur);
}

// The integral and, without the data flag, the absolute value.
int32_t IntegralLike(sDerivedDef& d, bool absolute) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  // The transforms read 16-bit codes, so a source with another sample size is refused before
  // anything changes.
  if (f == nullptr || s == nullptr || SampleBytes(s->GetDataFormat(kEvalOnesourceCur)) != 2)
    return 0;
  // Only integral kinds with this flag follow the data. The absolute value is scaled from the
  // source's code range.
  const bool fromData = !absolute && KindHasFlag(d.operatorKind, kKindFlagRunningSumRange);
  const bool forced = ScaleReason(d, true);
  int32_t rescaled = 0;
  const sCodeRange rf;
  const double incS = s->GetVerticalIncrement(kEvalOnesourceCur),
               offS = s->GetVerticalOffset(kEvalOnesourceCur);
  // A data-driven kind works out its scale on every pass that gets here, and KeepScale then
  // decides whether to adopt it.
  if (forced || fromData) {
    if (forced) {
      SetDerivationKind(d, *f, *s);
      f->SetBandwidthLimits(s->GetBandwidthLimits(kEvalOnesourceCur), kEvalOnesourceCur);
    }
    double inc = 0, off = 0, span = 0;
    if (absolute) {
      // The magnitudes of the source's valid codes, the smallest at the lowest valid code.
      const double top = kCodeMax * incS + offS, bottom = kCodeMin * incS + offS;
      // If the source's range includes 0, the smallest magnitude is 0; otherwise it is that of the
      // nearer end. A range of 2 to 5, or of -5 to -2, gives 2.
      const double lowest = bottom <= 0 && top >= 0 ? 0.0 : std::min(std::fabs(top), std::fabs(bottom));
      // The increment stays the source's, and the offset is chosen so that kCodeMin * inc + off
      // equals the lowest magnitude.
      inc = incS;
      off = lowest - kCodeMin * inc;
      span = std::max(std::fabs(top), std::fabs(bottom)) - lowest;
    } else {
      const sIntegralRange r = RangeOfIntegral(*s, *f, fromData);
      // The span is spread over the function's whole code range, and the offset puts the middle of
      // the values at code 0.
      inc = r.span / rf.Width();
      off = r.lo + (r.hi - r.lo) / 2.0;
      span = r.span;
    }
    // An increment that is zero, negative, infinite or NaN is refused even when forced, so the
    // previous scale stays in force.
    if (std::isfinite(inc) && inc > 0 && std::isfinite(off) && (forced || !KeepScale(*f, inc, off))) {
      SetVerticalScale(*f, inc, off);
      // The record's codes belong to the old scale, so the data is dropped until the builder runs
      // again.
      f->SetAcquiredDataCount(0);
      if (s->GetAcquiredDataCount() != 0) f->SetVerticalChangeBitsOr(0x1, kEvalOnesourceCur);
      rescaled = 1;
    }
    // Increment and offset are read back from the function, so the centre is right whether the new
    // scale was adopted or held.
    VerticalDefaults(d, *f, span,
                     rf.Middle() * f->GetVerticalIncrement(kEvalOnesourceCur) +
                         f->GetVerticalOffset(kEvalOnesourceCur));
  }
  const uint32_t v = d.verticalChange[d.sources[0]], h = d.horizontalChange[d.sources[0]];
  // An integral has the product of the vertical and horizontal units, volts times seconds for
  // instance; the absolute value keeps the source's units.
  if (((v | h) & 0x2u) || d.isNew) {
    sUnits u = s->GetVerticalUnits(kEvalOnesourceCur);
    if (!absolute)
      MultiplyUnits(s->GetVerticalUnits(kEvalOnesourceCur),
                    s->GetHorizontalUnits(kEvalOnesourceCur), u);
    f->SetVerticalUnits(u, kEvalOnesourceCur);
    CopyFrameTags(*f, *s);
    f->SetVerticalChangeBitsOr(0x2, kEvalOnesourceCur);
  }
  // Read back for the same reason as above: the transform has to use the scale that is really in
  // force.
  const double incF = f->GetVerticalIncrement(kEvalOnesourceCur),
               offF = f->GetVerticalOffset(kEvalOnesourceCur);
  // The negated test also catches NaN. The increment is a divisor below, and leaving here keeps a
  // vertical request pending.
  if (!(incF > 0)) {
    f->SetAcquiredDataCount(0);
    return rescaled;
  }
  sArithParams& p = d.arith;
  // The old parameters are wiped first. All of them and the transform must be in place before
  // BuildOneSourceFunction, which runs the transform.
  p = sArithParams();
  if (absolute) {
    // Together these compute (|value| - offF) / incF, the function's code for the magnitude.
    p.c0 = static_cast<float>(offS / incS);
    p.c1 = static_cast<float>(incS / incF);
    p.c2 = static_cast<float>(-offF / incF);
    d.transform = AbsoluteTransform;
  } else {
    const double dt = s->GetSampleInterval(kEvalOnesourceCur);
    // c0 and c1 are the areas of one source code and of the source offset over one interval, in
    // function codes. The 0.5 in c2 is what makes the floor in the transform round to nearest.
    p.c0 = static_cast<float>(dt * incS / incF);
    p.c1 = static_cast<float>(dt * offS / incF);
    p.c2 = static_cast<float>(0.5 - offF / incF);
    p.c3 = static_cast<float>(-offS / incS);
    d.transform = IntegralTransform;
  }
  if (d.isNew) f->SetAveragingCount(1, kEvalOnesourceCur);
  d.scaleFlags &= ~kScaleVerticalRequest;
  const int32_t built = BuildOneSourceFunction(d);
  f->SetValidFlag(1);
  // A change of scale is reported even if the builder itself reports nothing.
  return built | rescaled;
}

}  // namespace

// The argument of IntegralLike selects scale, units and transform; the rest of the work is common
// to the integral and the absolute value.
int32_t IntegrateSource(sDerivedDef& d) { return IntegralLike(d, false); }

int32_t AbsoluteValueSource(sDerivedDef& d) { return IntegralLike(d, true); }

// Scales the function for the steepest step between neighbouring samples, divides the units, and
// then leaves the samples to DerivativeTransform through the one-source builder.
int32_t DifferentiateSource(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr || SampleBytes(s->GetDataFormat(kEvalOnesourceCur)) != 2)
    return 0;
  const sCodeRange rs = CodeRangeOf(*s), rf;
  const double incS = s->GetVerticalIncrement(kEvalOnesourceCur),
               dt = s->GetSampleInterval(kEvalOnesourceCur);
  const bool fromData = KindHasFlag(d.operatorKind, kKindFlagRunningSumRange);
  const bool forced = ScaleReason(d, false);
  int32_t rescaled = 0;
  // The largest step between neighbours, from the data or the whole code range.
  auto largestStep = [&]() -> double {
    const int32_t full = static_cast<int32_t>(rs.Width());
    const sSourceWindow w = SourceWindow(*s);
    // The data is consulted only for flagged kinds with a good window and valid samples; otherwise
    // the step is taken as the whole code range, the largest possible.
    if (!fromData || !w.Usable() || w.status != 0 || s->GetAcquiredDataCount() == 0) return full;
    const int16_t* x = FetchSourceWindow(*s, *f, w.first, w.last);
    if (x == nullptr) return full;
    const int32_t step =
        cScaleDifferFuncDataIter(x, w.Count() - 1, s->TestSignalFlags(0x8000, kEvalOnesourceCur))
            .MaxStep(s->IsFlagSetUsable(kEvalOnesourceCur), full);
    // A flat record has a step of 0, which would make the increment 0, so the full range replaces
    // it.
    return step > 0 ? step : full;
  };
  double step = 0;
  if (forced || fromData) {
    if (forced) {
      SetDerivationKind(d, *f, *s);
      f->SetBandwidthLimits(s->GetBandwidthLimits(kEvalOnesourceCur), kEvalOnesourceCur);
    }
    step = largestStep();
    // Slopes run from minus to plus the steepest, hence the factor 2. A step of 100 codes at 0.01
    // each over dt = 0.5 is a slope of 2, so the code range has to span 4.
    const double inc = 2.0 * step * incS / dt / rf.Width();
    const double off = rf.Middle() * inc;
    // A zero sample interval makes the increment infinite, and this test keeps it out of the
    // scale.
    if (std::isfinite(inc) && inc > 0 && (forced || !KeepScale(*f, inc, off))) {
      SetVerticalScale(*f, inc, off);
      f->SetAcquiredDataCount(0);
      if (s->GetAcquiredDataCount() != 0) f->SetVerticalChangeBitsOr(0x1, kEvalOnesourceCur);
      rescaled = 1;
    }
  }
  if (d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto)) {
    // A step of 0 means that it has not been worked out on this pass; reusing an earlier result
    // avoids scanning the source twice.
    if (step == 0) step = largestStep();
    f->SetVerticalRange(8.0 * SnapTo125(0.6 * (2.0 * step * incS / dt) / 8.0, kSnapNearest),
                        kEvalOnesourceCur);
    f->SetVerticalCentre(0.0, kEvalOnesourceCur);
  }
  const uint32_t v = d.verticalChange[d.sources[0]], h = d.horizontalChange[d.sources[0]];
  if (((v | h) & 0x2u) || d.isNew) {
    // Negating both powers gives the reciprocal of the horizontal unit, so the product is vertical
    // per horizontal, such as volts per second.
    sUnits per = s->GetHorizontalUnits(kEvalOnesourceCur);
    per.firstPower = -per.firstPower;
    per.secondPower = -per.secondPower;
    sUnits u{};
    MultiplyUnits(s->GetVerticalUnits(kEvalOnesourceCur), per, u);
    f->SetVerticalUnits(u, kEvalOnesourceCur);
    CopyFrameTags(*f, *s);
    f->SetVerticalChangeBitsOr(0x2, kEvalOnesourceCur);
  }
  const double incF = f->GetVerticalIncrement(kEvalOnesourceCur);
  // c0 divides by both the increment and the sample interval, so both must be positive; NaN fails
  // the test too.
  if (!(incF > 0) || !(dt > 0)) {
    f->SetAcquiredDataCount(0);
    return rescaled;
  }
  sArithParams& p = d.arith;
  p = sArithParams();
  // As a factor, this turns a code difference taken across two sample intervals into a slope in
  // function codes.
  p.c0 = static_cast<float>(incS / (2.0 * dt * incF));
  p.c1 = static_cast<float>(f->GetVerticalOffset(kEvalOnesourceCur) / incF);
  d.transform = DerivativeTransform;
  if (d.isNew) f->SetAveragingCount(1, kEvalOnesourceCur);
  d.scaleFlags &= ~kScaleVerticalRequest;
  const int32_t built = BuildOneSourceFunction(d);
  // When the builder leaves no valid data, both windows start from 0 instead of keeping an old
  // origin.
  if (f->GetAcquiredDataCount() == 0)
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) f->SetSampleOrigin(0.0, c);
  f->SetValidFlag(1);
  return built | rescaled;
}

// The function's record is itself the running envelope: a pass either starts it from the current
// source window or folds that window into it. The source's vertical scale is copied, so codes can
// be compared directly.
int32_t MinMaxSource(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr || SampleBytes(s->GetDataFormat(kEvalOnesourceCur)) != 2)
    return 0;
  const uint32_t v = d.verticalChange[d.sources[0]], h = d.horizontalChange[d.sources[0]];
  const bool peak = s->GetKind(kEvalOnesourceCur) == 8;
  int32_t result = 0;
  MergeSignalFlags(d, *f, *s, *s, false);
  // Old extremes mean nothing under a new scale. The zero count set here also makes the restart
  // test below come out true.
  if ((v & 0x1u) || (d.scaleFlags & kScaleVerticalRequest) || d.isNew) {
    SetDerivationKind(d, *f, *s);
    f->SetVerticalIncrement(s->GetVerticalIncrement(kEvalOnesourceCur), kEvalOnesourceCur);
    f->SetVerticalOffset(s->GetVerticalOffset(kEvalOnesourceCur), kEvalOnesourceCur);
    f->SetVerticalExponent1(s->GetVerticalExponent1(kEvalOnesourceCur), kEvalOnesourceCur);
    f->SetVerticalExponent2(s->GetVerticalExponent2(kEvalOnesourceCur), kEvalOnesourceCur);
    f->SetBandwidthLimits(s->GetBandwidthLimits(kEvalOnesourceCur), kEvalOnesourceCur);
    f->SetVerticalChangeBitsOr(0x1, kEvalOnesourceCur);
    f->SetAcquiredDataCount(0);
    result = 1;
  }
  if ((v & 0x2u) || d.isNew) {
    f->SetVerticalUnits(s->GetVerticalUnits(kEvalOnesourceCur), kEvalOnesourceCur);
    CopyFrameTags(*f, *s);
    f->SetVerticalChangeBitsOr(0x2, kEvalOnesourceCur);
  }
  if ((h & 0x1u) || d.isNew) {
    // A peak-detect source gives one point per pair of samples, so the points lie two source
    // intervals apart.
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c)
      f->SetSampleInterval(s->GetSampleInterval(kEvalOnesourceCur) * (peak ? 2 : 1), c);
    RaiseHorizontalBits(*f, 0x1);
    result = 1;
  }
  if ((h & 0x2u) || d.isNew)
    f->SetHorizontalUnits(s->GetHorizontalUnits(kEvalOnesourceCur), kEvalOnesourceCur);
  if (d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(s->GetHorizontalSpan(kEvalOnesourceCur), kContextWindow1);
    f->SetHorizontalStart(s->GetHorizontalStart(kEvalOnesourceCur), kContextWindow1);
  }
  if (d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto)) {
    f->SetVerticalRange(s->GetVerticalRange(kEvalOnesourceCur), kEvalOnesourceCur);
    f->SetVerticalCentre(s->GetVerticalCentre(kEvalOnesourceCur), kEvalOnesourceCur);
  }
  FollowZoom(*f);
  const sSourceWindow w = SourceWindow(*s);
  const int32_t step = peak ? 2 : 1;
  // A pair makes one point and an odd sample is left over: 1001 samples with step 2 give 500
  // points. The depth setting caps the record length.
  const int32_t count = w.Usable() ? std::min(w.Count() / step, g_BufferMgrSettings.maxFunctionDepth.load()) : 0;
  if (count <= 0 || s->GetAcquiredDataCount() == 0) {
    f->SetAcquiredDataCount(0);
    // The mark outlives this pass, so the next one with data starts over instead of merging into a
    // stale envelope.
    d.arith.c0 = kRestartEnvelope;
  } else {
    // Has to be read before the loop below overwrites it; a different length forces a restart, as
    // old and new points would no longer correspond.
    const int32_t previous = f->GetLastIndex(kEvalOnesourceCur);
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
      f->SetLastIndex(count - 1, c);
      f->SetDisplayedLastIndex(count - 1, c);
    }
    f->SetAcquisitionCount(ScaledSampleCount(*s, count));
    const double start =
        s->GetSampleOrigin(kEvalOnesourceCur) + w.first * s->GetSampleInterval(kEvalOnesourceCur);
    // Bits 0x1 and 0x80 of the vertical changes and bit 0x1 of the horizontal ones each invalidate
    // the stored extremes, as does an envelope that has no data or was marked for restart.
    const bool restart = (v & (0x1u | 0x80u)) || (h & 0x1u) || d.arith.c0 == kRestartEnvelope ||
                         d.isNew || f->GetAcquiredDataCount() == 0 || previous != count - 1;
    // Fetches exactly the samples that are used: 500 points of 2 samples end at w.first + 999,
    // even if the window is longer.
    const int16_t* x = FetchSourceWindow(*s, *f, w.first, w.first + count * step - 1);
    int16_t* y = x ? FunctionRecord(*f, count) : nullptr;
    if (y == nullptr) {
      f->SetAcquiredDataCount(0);
      d.arith.c0 = kRestartEnvelope;
    } else {
      cScaleMaxMinFuncDataIter it(x, step, s->TestSignalFlags(0x8000, kEvalOnesourceCur));
      // The first pass fills the record from this window alone and clears the restart mark, so
      // later passes can go on from it.
      if (restart) {
        it.FirstPass(y, count, d.operatorKind);
        d.arith.c0 = 0.0f;
        for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) f->SetSampleOrigin(start, c);
      } else {
        // While the envelope continues, the origin keeps the earliest start met: starts of 5, 3
        // and 4 leave it at 3.
        if (start < f->GetSampleOrigin(kContextWindow1))
          for (int32_t c = kContextWindow2; c >= kContextWindow1; --c) f->SetSampleOrigin(start, c);
        it.Compute(y, count, s->IsFlagSetUsable(kEvalOnesourceCur), d.operatorKind);
      }
      RaiseValidCount(*f);
    }
  }
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  f->SetValidFlag(s->GetValidFlag());
  return result;
}

// The integral of a constant k: a ramp from 0 to 10 k over 10 units.
int32_t IntegrateConstant(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  if (f == nullptr || !d.isNew) return 0;
  const double k = d.constant1;
  // A zero constant would give the ramp an increment of 0, so the flat constant function is built
  // instead. The operator kind is changed in the definition itself, and ConstantWaveform copies it
  // to the function.
  if (k == 0.0) {
    d.operatorKind = kKindMagnify;
    return ConstantWaveform(d);
  }
  // The constant function's frame, then the ramp's own scale and record.
  ConstantWaveform(d);
  // ConstantWaveform has already filled in units, flags, interval and a flat record, so whatever
  // the ramp needs differently must be set after that call.
  f->SetOperatorKind(kKindIntegrate, kEvalOnesourceCur);
  constexpr double kSpan = 10.0;
  constexpr int32_t kLast = 2048;
  // The full height of the ramp, 10 |k|, is spread over the valid codes from kCodeMin to kCodeMax.
  const double inc = kSpan * std::fabs(k) / (kCodeMax - kCodeMin);
  // For a positive k, kCodeMin stands for 0 and kCodeMax for 10 k. For a negative k, kCodeMax
  // stands for 0 and kCodeMin for 10 k, so either ramp uses the whole valid range.
  SetVerticalScale(*f, inc, k > 0 ? kSpan * k - kCodeMax * inc : -kCodeMax * inc);
  // k = 2 gives a range of 16 centred on 8, so the display runs from 0 to 16. A negative k puts
  // the centre below zero.
  f->SetVerticalRange(8.0 * SnapTo125(std::fabs(k), kSnapNearest), kEvalOnesourceCur);
  f->SetVerticalCentre(4.0 * k, kEvalOnesourceCur);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f->SetLastIndex(kLast, c);
    f->SetDisplayedLastIndex(kLast, c);
  }
  // The ramp has one point more than the constant's record, so a record of the new length is
  // requested. If that fails, the count is cleared and 1 is still returned, because the frame has
  // changed.
  int16_t* y = FunctionRecord(*f, kLast + 1);
  if (y == nullptr) {
    f->SetAcquiredDataCount(0);
    return 1;
  }
  cIntegConstSrcFuncDataIter(k).Ramp(y, kLast + 1, kLast);
  f->SetAcquiredDataCount(1);
  return 1;
}
