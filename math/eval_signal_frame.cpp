/*
 * Gives a derived signal its source's vertical scale, units, tags and horizontal window, copying
 * each group when the matching change bits, a scale request or a new definition call for it.
 * RunSignalFrame tests the request bits in d.scaleFlags and EndSignalFrame clears them, so the two
 * must run in that order, with any work that still needs the requests in between. SampleTime turns
 * a sample index into an x value from the signal's own interval and origin.
 */
#include "math/eval_signal_frame.h"

#include "math/derived_defs.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "signals/scope_signal.h"

namespace {
constexpr sContext kEvalSignalFrameCur = kContextCurrent;
}  // namespace

double SampleTime(const cScopeSignal& s, double index) {
  return index * s.GetSampleInterval(kEvalSignalFrameCur) + s.GetSampleOrigin(kEvalSignalFrameCur);
}

int32_t RunSignalFrame(sDerivedDef& d, cScopeSignal& f, cScopeSignal& s, int32_t resolutionAdjust,
                       int32_t averageCount) {
  const uint32_t v = d.verticalChange[d.sources[0]], h = d.horizontalChange[d.sources[0]];
  int32_t result = 0;
  if (d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto)) {
    f.SetVerticalRange(s.GetVerticalRange(kEvalSignalFrameCur), kEvalSignalFrameCur);
    f.SetVerticalCentre(s.GetVerticalCentre(kEvalSignalFrameCur), kEvalSignalFrameCur);
  }
  if (d.isNew)
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) f.SetAveragingCount(averageCount, c);
  MergeSignalFlags(d, f, s, s, true);
  if ((v & 0x1u) || (d.scaleFlags & kScaleVerticalRequest) || d.isNew) {
    f.SetOperatorKind(d.operatorKind, kEvalSignalFrameCur);
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) f.SetKind(0, c);
    f.SetVerticalFormat(kFormatSigned16);
    f.SetVerticalIncrement(s.GetVerticalIncrement(kEvalSignalFrameCur), kEvalSignalFrameCur);
    f.SetVerticalOffset(s.GetVerticalOffset(kEvalSignalFrameCur), kEvalSignalFrameCur);
    // Both exponents start from the source's first one, so they stay equal: a source exponent of
    // -3 with an adjustment of -1 gives -4 in each.
    f.SetVerticalExponent1(s.GetVerticalExponent1(kEvalSignalFrameCur) + resolutionAdjust,
                           kEvalSignalFrameCur);
    f.SetVerticalExponent2(s.GetVerticalExponent1(kEvalSignalFrameCur) + resolutionAdjust,
                           kEvalSignalFrameCur);
    f.SetBandwidthLimits(s.GetBandwidthLimits(kEvalSignalFrameCur), kEvalSignalFrameCur);
    f.SetVerticalChangeBitsOr(0x1, kEvalSignalFrameCur);
    // Codes computed under the old increment and offset would be misread under the new ones, so
    // the record counts as empty until it is filled again.
    f.SetAcquiredDataCount(0);
    result = 1;
  }
  if ((v & 0x2u) || d.isNew) {
    f.SetVerticalUnits(s.GetVerticalUnits(kEvalSignalFrameCur), kEvalSignalFrameCur);
    f.SetSourceSerial(s.GetSourceSerial(kEvalSignalFrameCur), kEvalSignalFrameCur);
    f.SetSourceModel(s.GetSourceModel(kEvalSignalFrameCur), kEvalSignalFrameCur);
    f.SetVerticalChangeBitsOr(0x2, kEvalSignalFrameCur);
  }
  if ((h & 0x3u) || d.isNew) {
    f.SetAcquisitionCount(INT32_MAX);
    RaiseHorizontalBits(f, 0x2);
  }
  if ((h & 0x2u) || d.isNew) {
    f.SetHorizontalUnits(s.GetHorizontalUnits(kEvalSignalFrameCur), kEvalSignalFrameCur);
    f.SetRecordStamp(s.GetRecordStamp());
    RaiseHorizontalBits(f, 0x2);
  }
  if (d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    f.SetHorizontalSpan(s.GetHorizontalSpan(kEvalSignalFrameCur), kContextWindow1);
    f.SetHorizontalStart(s.GetHorizontalStart(kEvalSignalFrameCur), kContextWindow1);
    if (d.scaleFlags & kScaleHorizontalRequest) RaiseHorizontalBits(f, 0x1);
  }
  FollowZoom(f);
  return result;
}

void EndSignalFrame(sDerivedDef& d, cScopeSignal& f, const cScopeSignal& s) {
  // Only the one-shot requests end here; the auto bits stay set, so the next evaluation copies the
  // source's range and centre again.
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  f.SetValidFlag(s.GetValidFlag());
}
