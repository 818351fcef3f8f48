// The measurement trend: the per-edge results of the measurement in a slot drawn at the sample
// positions of their edges, on a vertical scale of its own that grows at once when the values
// need room, shrinks only when they fill less than 2.5 % of it, and re-centres when they leave
// the middle quarter.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "core/step_sequences.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "signals/scope_signal.h"

namespace {

constexpr sContext kEvalTrendCur = kContextCurrent;
constexpr uint32_t kScaleAutoscaleRequest = 0x10;
constexpr double kCodeSpan = kCodeMax - kCodeMin;
// The code that stands for the centre of the vertical scale; the offset is derived from it
// wherever the trend is re-centred.
constexpr double kCodeMiddle = (kCodeMax + kCodeMin) / 2.0;
constexpr double kShrinkBelow = 0.025;
// Tested with <= against a counter that starts at 0, so four shrinks pass (at 0, 1, 2 and 3)
// before the counter has to be reset by a request or a restart of the trend.
constexpr int32_t kMostShrinks = 3;
constexpr sUnits kEvalTrendSeconds{kUnitSecond, kUnitConstant, 1, 0};
constexpr sUnits kNoUnits{kUnitUnknown, kUnitConstant, 1, 0};

// The span and centre the autoscale last chose, per definition.
struct sTrendMemory {
  // With -FLT_MAX any real span counts as growth and none as shrinkage, so the first autoscale
  // pass after a reset always rescales.
  float span = -FLT_MAX;
  float centre = -FLT_MAX;
};
// Lives across evaluations and is indexed by d.id, which MeasurementTrend checks against
// kDerivedIdCount before any access.
sTrendMemory g_memory[kDerivedIdCount];

void EvalTrendFirstSetUp(cScopeSignal& f, sDerivedDef& d) {
  f.SetValidFlag(1);
  f.SetOperatorKind(d.operatorKind, kEvalTrendCur);
  f.SetBandwidthLimits(sFloatPair{}, kEvalTrendCur);
  f.SetVerticalChangeBitsOr(0x3, kEvalTrendCur);
  f.SetVerticalFormat(kFormatSigned16);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f.SetKind(0, c);
    f.SetAveragingCount(1, c);
    f.SetSignalFlagBits(0x400 | 0x10 | 0x20 | 0x8000 | 0x8, c);
    if (f.TestSignalFlags(0x10000, c)) {
      f.ClearSignalFlagBits(0x10000, c);
      f.SetVerticalChangeBitsOr(0x10, kEvalTrendCur);
    }
  }
  f.SetHorizontalUnits(kEvalTrendSeconds, kEvalTrendCur);
  f.SetAcquisitionCount(0);
  f.SetRecordStamp(sTimeStamp{});
  RaiseHorizontalBits(f, 0x3);
  f.SetAcquiredDataCount(0);
  d.constant2 = 0;  // the shrink counter
}

void SetScale(cScopeSignal& f, double range, double centre) {
  // The code range covers one and a half times the displayed range, which leaves headroom above
  // and below it. With range 8 and centre 5 the codes reach from -1 to 11 while the display shows
  // 1 to 9.
  const double inc = range * 1.5 / kCodeSpan;
  f.SetVerticalIncrement(inc, kEvalTrendCur);
  f.SetVerticalOffset(centre - kCodeMiddle * inc, kEvalTrendCur);
}

// The autoscale pass; false when no result qualifies.
bool Autoscale(sDerivedDef& d, cScopeSignal& f, const sTrendResults& r, int32_t* result) {
  sTrendMemory& m = g_memory[d.id];
  double hi = 0, lo = 0;
  if (!EdgeResultRange(r.values, r.status, r.count, &hi, &lo)) return false;
  // The span is eight steps of a 1-2-5 size: values from 1 to 4.2 differ by 3.2, an eighth of that
  // is 0.4, which snaps up to 0.5 and gives a span of 4. Equal values get a span of 1, because a
  // zero span would make the increment zero and the later division by it meaningless.
  const double span = hi == lo ? 1.0 : 8.0 * SnapTo125((hi - lo) * 0.125, kSnapAtOrAbove);
  const bool request = (d.scaleFlags & kScaleVerticalRequest) != 0;
  const bool display = (d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto)) != 0;
  const bool shrink = span < kShrinkBelow * m.span;
  // Growth and requests take effect at once, while shrinking needs a large drop and a counter that
  // is not used up, so the scale does not keep jumping with the values. With 80 remembered, a new
  // span has to fall below 2 to count as a shrink.
  const bool rescale = span > m.span || (shrink && d.constant2 <= kMostShrinks) || request;
  double range = f.GetVerticalRange(kEvalTrendCur);
  if (rescale) {
    if (shrink) d.constant2 += 1;
    // Comes after the increment so that a request leaves the counter at 0 even when it also
    // shrinks the scale.
    if (request) d.constant2 = 0;
    // When the autoscale bit alone brought us here, the codes get a new increment but the
    // displayed range and the remembered span stay as they were.
    if (display) {
      range = span;
      f.SetVerticalRange(span, kEvalTrendCur);
      m.span = static_cast<float>(span);
    }
    f.SetVerticalIncrement(span * 1.5 / kCodeSpan, kEvalTrendCur);
  }
  const double centre = (hi + lo) / 2.0;
  // An eighth of the range to either side is the middle quarter: with range 8 and centre 0, a new
  // centre of 1.1 triggers the move and 0.9 does not.
  if (rescale || std::fabs(centre - f.GetVerticalCentre(kEvalTrendCur)) > range / 8.0) {
    if (display) {
      f.SetVerticalCentre(centre, kEvalTrendCur);
      m.centre = static_cast<float>(centre);
    }
    // Reads the increment back from the signal, so it has to follow the rescale above.
    f.SetVerticalOffset(centre - kCodeMiddle * f.GetVerticalIncrement(kEvalTrendCur),
                        kEvalTrendCur);
    // A centre that drifts without a rescale also doubles the displayed range, say from 8 to 16,
    // so the values can next move by 2 instead of 1 before another re-centring. SetScale then
    // rebuilds increment and offset together for the wider range.
    if (!rescale && !r.changed) {
      if (display) {
        range *= 2.0;
        f.SetVerticalRange(range, kEvalTrendCur);
        m.span = static_cast<float>(range);
      }
      SetScale(f, range, centre);
    }
    f.SetVerticalChangeBitsOr(0x1, kEvalTrendCur);
    *result = 1;
  }
  // Reached only when some result qualified; after the early return above the requests stay
  // pending for a later evaluation.
  d.scaleFlags &= ~(kScaleVerticalRequest | kScaleAutoscaleRequest);
  return true;
}

}  // namespace

int32_t MeasurementTrend(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr || d.id < 0 || d.id >= kDerivedIdCount) return 0;
  // With a single source both indices are the same, so the merged change bits below are simply
  // those of that source.
  const int32_t s2 = d.sourceCount >= 2 ? d.sources[1] : d.sources[0];
  const uint32_t v = d.verticalChange[d.sources[0]] | d.verticalChange[s2];
  const uint32_t h = d.horizontalChange[d.sources[0]] | d.horizontalChange[s2];
  sTrendResults r;
  const bool exists = DerivedEvalNeighbours().MeasurementTrendResults(d.measurementSlot, &r);
  int32_t result = 0;
  if (d.isNew) {
    EvalTrendFirstSetUp(*f, d);
    result = 1;
  }
  // A reset discards the old trace, since its values or their scale no longer apply, and sets the
  // shrink counter back so that the new values may shrink the scale again.
  const bool reset = (v & (0x1u | 0x80u)) || !exists || r.changed || d.isNew;
  if (reset) {
    f->SetAcquiredDataCount(0);
    d.constant2 = 0;
  }
  if ((v & 0x2u) || reset) {
    f->SetVerticalUnits(exists ? r.units : kNoUnits, kEvalTrendCur);
    f->SetVerticalChangeBitsOr(0x2, kEvalTrendCur);
    f->SetSourceSerial(s->GetSourceSerial(kEvalTrendCur), kEvalTrendCur);
    f->SetSourceModel(s->GetSourceModel(kEvalTrendCur), kEvalTrendCur);
  }
  if ((d.horizontalChange[d.sources[0]] & 0x2u) || d.isNew) {
    f->SetRecordStamp(s->GetRecordStamp());
    RaiseHorizontalBits(*f, 0x2);
  }
  if ((h & 0x1u) || reset) {
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
      f->SetSampleInterval(s->GetSampleInterval(kEvalTrendCur), c);
      f->SetHorizontalExponent1(s->GetHorizontalExponent1(kEvalTrendCur), c);
      f->SetHorizontalExponent2(s->GetHorizontalExponent1(kEvalTrendCur), c);
    }
    f->SetSampleInterval(s->GetSampleInterval(kContextStored), kContextStored);
    f->SetAcquiredDataCount(0);
    RaiseHorizontalBits(*f, 0x1);
    result = 1;
  }
  // The trend shares the source's sample grid, one slot per source sample, so an edge position can
  // be used directly as an index. An empty source gives -1 here and is turned away before the
  // record is touched.
  const int32_t last = s->GetLastIndex(kEvalTrendCur);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f->SetSampleOrigin(s->GetSampleOrigin(kEvalTrendCur), c);
    f->SetLastIndex(last, c);
    f->SetDisplayedLastIndex(last, c);
  }
  f->SetAcquisitionCount(ScaledSampleCount(*s, last + 1));
  if ((v & (0x1u | 0x80u)) || (d.horizontalChange[d.sources[0]] & 0x1u) || reset) {
    // Has to happen before the scale is chosen below: with the memory wiped, either branch there
    // sees a difference and sets the scale anew.
    g_memory[d.id] = sTrendMemory();
    const int32_t e = exists ? r.readoutExponent : -12;
    f->SetVerticalExponent1(e, kEvalTrendCur);
    f->SetVerticalExponent2(e, kEvalTrendCur);
  }
  if (d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
      f->SetHorizontalSpan(s->GetHorizontalSpan(c), c);
      f->SetHorizontalStart(s->GetHorizontalStart(c), c);
    }
    if (d.scaleFlags & kScaleHorizontalRequest) RaiseHorizontalBits(*f, 0x1);
  }
  // Results measured on another signal carry positions that do not belong to this source's grid,
  // so they are not drawn.
  const bool ours = r.source == d.sources[0] || r.source == s2;
  if (s->GetAcquiredDataCount() == 0 || !exists || r.count <= 0 || !ours || r.values == nullptr ||
      r.status == nullptr || r.positions == nullptr || last < 0) {
    f->SetAcquiredDataCount(0);
    d.scaleFlags &= ~kScaleHorizontalRequest;
    return result;
  }
  sTrendMemory& m = g_memory[d.id];
  if (d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto | kScaleAutoscaleRequest)) {
    if (!Autoscale(d, *f, r, &result)) {
      f->SetAcquiredDataCount(0);
      d.scaleFlags &= ~kScaleHorizontalRequest;
      return result;
    }
  } else {
    const double range = f->GetVerticalRange(kEvalTrendCur),
                 centre = f->GetVerticalCentre(kEvalTrendCur);
    // Without autoscaling, the range and centre already on the signal decide; the codes are
    // rescaled when those differ from the remembered pair.
    if (range != m.span || centre != m.centre) {
      m.span = static_cast<float>(range);
      m.centre = static_cast<float>(centre);
      SetScale(*f, range, centre);
      f->SetVerticalChangeBitsOr(0x1, kEvalTrendCur);
      result = 1;
    }
  }
  int16_t* y = FunctionRecord(*f, last + 1);
  if (y == nullptr) {
    f->SetAcquiredDataCount(0);
    return result;
  }
  // Slots without an edge must read as no data, and this also wipes what an earlier evaluation
  // left in the buffer.
  std::fill(y, y + last + 1, kCodeNoData);
  if (r.changed) f->SetVerticalChangeBitsOr(0x4, kEvalTrendCur);
  const double inc = f->GetVerticalIncrement(kEvalTrendCur),
               off = f->GetVerticalOffset(kEvalTrendCur);
  int32_t written = 0;
  for (int32_t i = 0; i < r.count; ++i) {
    // Inverts value = code * increment + offset: with offset 1 and increment 0.5, a value of 3.25
    // gives 4.5, which is stored as 4.
    const double code = (r.values[i] - off) / inc;
    // Leaves the slot at no data for a status of 4 or more, and for NaN, which would pass both
    // limit comparisons below.
    if (r.status[i] >= 4 || std::isnan(code)) continue;
    // A position outside the record lands on its first or last slot; when two results share a
    // slot, the later one wins.
    const int32_t p = std::clamp(r.positions[i], 0, last);
    // Limited before the cast, because converting a double that does not fit int16_t is undefined.
    y[p] = static_cast<int16_t>(code > kCodeMax   ? kCodeMax
                                : code < kCodeMin ? kCodeMin
                                                  : std::trunc(code));
    ++written;
  }
  if (written > 0)
    RaiseValidCount(*f);
  else
    f->SetAcquiredDataCount(0);
  d.scaleFlags &= ~kScaleHorizontalRequest;
  return result;
}
