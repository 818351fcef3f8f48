// Magnify and the constant function. Magnify copies its source's window with the source's
// vertical scale (the path and slice kinds thin the copy afterwards through the definition's
// post-process hook); the constant function is a flat record of 2048 points over 10 units.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/number_format.h"
#include "math/derived_defs.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kEvalMagnifyCur = kContextCurrent;
// 2048 points enclose 2047 intervals, so ConstantWaveform divides the 10 units by 2047 (about
// 0.004885 per step) and its last point lands at 10.
constexpr int32_t kConstantPoints = 2048;
constexpr double kConstantSpan = 10.0;
constexpr double kConstantRange = 8.0;
// The constant state of a constant function: 0 the value, 1 no data, 2 below, 3 above range.
constexpr int16_t kStateCodes[4] = {0, kCodeNoData, kCodeOverBelow, kCodeOverAbove};

// For these kinds MagnifySource copies from sample 0 to the source's last index and ignores the
// bounds that SourceWindow gives.
bool WholeRecordKind(const cScopeSignal& s) {
  const int32_t k = s.GetKind(kEvalMagnifyCur);
  return k == 1 || k == 3 || k == 4;
}

}  // namespace

// Magnify of one signal.
int32_t MagnifySource(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  // Leaves before anything is written, so the change bits and scale requests stay as they were.
  if (f == nullptr || s == nullptr) return 0;
  const uint32_t v = d.verticalChange[d.sources[0]], h = d.horizontalChange[d.sources[0]];
  int32_t result = 0;
  MergeSignalFlags(d, *f, *s, *s, true);
  // The bit is copied only where the source has it set; this loop does not clear it from the
  // function.
  for (int32_t w = kContextWindow1; w <= kContextWindow2; ++w)
    if (s->TestSignalFlags(0x8000, w)) f->SetSignalFlagBits(0x8000, w);
  // The codes are copied verbatim further down, so increment and offset must equal the source's
  // for a code to mean the same value in both. The count drops to 0 because the record still holds
  // codes of the previous scale.
  if ((v & 0x1u) || (d.scaleFlags & kScaleVerticalRequest) || d.isNew) {
    f->SetVerticalIncrement(s->GetVerticalIncrement(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetVerticalOffset(s->GetVerticalOffset(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetVerticalExponent1(s->GetVerticalExponent1(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetVerticalExponent2(s->GetVerticalExponent1(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetBandwidthLimits(s->GetBandwidthLimits(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetDataFormat(s->GetDataFormat(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetOperatorKind(s->GetOperatorKind(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetVerticalChangeBitsOr(0x1, kEvalMagnifyCur);
    f->SetAcquiredDataCount(0);
    result |= 1;
  }
  if ((v & 0x2u) || d.isNew) {
    f->SetVerticalUnits(s->GetVerticalUnits(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetSourceSerial(s->GetSourceSerial(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetSourceModel(s->GetSourceModel(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetVerticalChangeBitsOr(0x2, kEvalMagnifyCur);
  }
  // Vertical bit 0x80 counts as a horizontal change too: the measurement histogram raises it on
  // its own signal when its bins move, without the interval of another source being involved.
  if ((h & 0x1u) || (v & 0x80u) || (d.scaleFlags & kScaleHorizontalRequest) || d.isNew) {
    f->SetAcquiredDataCount(0);
    const int32_t kind = s->GetKind(kEvalMagnifyCur);
    // Kinds 0 and 2 give 0, kind 4 stays 4, and the rest give 1; a source of kind 3 or 8 therefore
    // yields kind 1.
    f->SetKind(kind == 0 || kind == 2 ? 0 : kind == 4 ? 4 : 1, kEvalMagnifyCur);
    for (int32_t w = kContextWindow1; w <= kContextWindow2; ++w) {
      // Both exponents sit three below the source's first one, so -6 becomes -9, while the sample
      // interval is taken over unchanged.
      f->SetHorizontalExponent1(s->GetHorizontalExponent1(kEvalMagnifyCur) - 3, w);
      f->SetHorizontalExponent2(s->GetHorizontalExponent1(kEvalMagnifyCur) - 3, w);
      f->SetSampleInterval(s->GetSampleInterval(kEvalMagnifyCur), w);
    }
    // The stored context takes its interval from the source's stored context, which need not equal
    // the current one used for the windows.
    f->SetSampleInterval(s->GetSampleInterval(kContextStored), kContextStored);
    RaiseHorizontalBits(*f, 0x1);
    result |= 1;
  }
  // With neither flag set the function keeps its own span and start. Only the first window is
  // written here, ahead of the FollowZoom call.
  if (d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(s->GetHorizontalSpan(kContextWindow1), kContextWindow1);
    f->SetHorizontalStart(s->GetHorizontalStart(kContextWindow1), kContextWindow1);
  }
  FollowZoom(*f);
  // This count lasts only when the source window is unusable; otherwise the scaled sample count
  // set further down replaces it.
  if ((h & 0x3u) || d.isNew) f->SetAcquisitionCount(s->GetCategory() == 2 ? 0 : s->GetAcquisitionCount());
  if ((h & 0x2u) || d.isNew) {
    f->SetHorizontalUnits(s->GetHorizontalUnits(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetAveragingCount(1, kEvalMagnifyCur);
    f->SetRecordStamp(s->GetRecordStamp());
    RaiseHorizontalBits(*f, 0x2);
  }
  if (d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto)) {
    f->SetVerticalRange(s->GetVerticalRange(kEvalMagnifyCur), kEvalMagnifyCur);
    f->SetVerticalCentre(s->GetVerticalCentre(kEvalMagnifyCur), kEvalMagnifyCur);
  }
  const sSourceWindow w = SourceWindow(*s);
  // A count of 0 marks the function as having no data while its scale and units stay in place.
  if (!w.Usable()) {
    f->SetAcquiredDataCount(0);
  } else {
    const bool whole = WholeRecordKind(*s);
    const int32_t first = whole ? 0 : w.first;
    const int32_t last = whole ? s->GetLastIndex(kEvalMagnifyCur) : w.last;
    // The time of the first copied sample. With a source origin of 0, an interval of 0.1 and first
    // = 20, the function starts at 2.0.
    const double origin =
        s->GetSampleOrigin(kEvalMagnifyCur) + first * s->GetSampleInterval(kEvalMagnifyCur);
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
      f->SetSampleOrigin(origin, c);
      // The copy is renumbered from 0, so source samples 20 to 119 give a last index of 99, which
      // is 100 points.
      f->SetLastIndex(last - first, c);
      f->SetDisplayedLastIndex(last - first, c);
    }
    f->SetAcquisitionCount(ScaledSampleCount(*s, last - first + 1));
    // A source without data yields a null pointer here and takes the same path as a failed fetch.
    // The function's record is requested only once the source samples are at hand.
    const int16_t* x = s->GetAcquiredDataCount() != 0 ? FetchSourceWindow(*s, *f, first, last) : nullptr;
    int16_t* y = x ? FunctionRecord(*f, last - first + 1) : nullptr;
    if (x && y) {
      // memmove gives the right result even if the two ranges overlap, where memcpy would be
      // undefined. The valid count is raised only after the samples are in place.
      std::memmove(y, x, static_cast<size_t>(last - first + 1) * sizeof(int16_t));
      RaiseValidCount(*f);
    } else {
      f->SetAcquiredDataCount(0);
    }
  }
  // The hook runs after the copy, so it works on the filled record and its result bits join this
  // one's. Without a hook the stored context follows the source's stored geometry and vertical
  // scale.
  if (d.postProcessHook != nullptr) {
    result |= d.postProcessHook(d);
  } else {
    f->CopyGeometry(*s, kContextStored, kContextStored);
    f->CopyVerticalScale(*s, kContextStored, kContextStored);
  }
  // The two requests are served once and cleared; the automatic flags stay set for later passes.
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  f->SetValidFlag(s->GetValidFlag());
  return result;
}

// The constant function (one constant of every kind that has the mode, and the folds).
int32_t ConstantWaveform(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  // The record is built once, when the definition is new. Later passes return 0 and leave it
  // alone, so a changed constant or a scale request takes effect only with isNew set.
  if (f == nullptr || !d.isNew) return 0;
  // The absolute value of a constant is its magnitude.
  const double k = d.operatorKind == kKindAbsolute ? std::fabs(d.constant1) : d.constant1;
  f->SetCurrentContext(0);
  // The display is centred on the constant: k = 3 with the range of 8 shows -1 to 7.
  if (d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto)) {
    f->SetVerticalRange(kConstantRange, kEvalMagnifyCur);
    f->SetVerticalCentre(k, kEvalMagnifyCur);
    if (d.scaleFlags & kScaleVerticalRequest) f->SetVerticalChangeBitsOr(0x1, kEvalMagnifyCur);
  }
  if (d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(kConstantSpan, kContextWindow1);
    f->SetHorizontalStart(0.0, kContextWindow1);
    if (d.scaleFlags & kScaleHorizontalRequest) RaiseHorizontalBits(*f, 0x1);
    FollowZoom(*f);
  }
  f->SetValidFlag(1);
  f->SetVerticalChangeBitsOr(0x3, kEvalMagnifyCur);
  f->SetVerticalUnits(kConstantUnits, kEvalMagnifyCur);
  f->SetSourceSerial(kUnknownSerial, kEvalMagnifyCur);
  f->SetSourceModel(0, kEvalMagnifyCur);
  f->SetVerticalFormat(kFormatSigned16);
  // The 8 units are spread over the whole code range and the offset is k, so code 0 stands for
  // exactly k. That is why state 0 fills the record with zeros.
  const double inc = kConstantRange / sCodeRange().Width();
  f->SetVerticalIncrement(inc, kEvalMagnifyCur);
  f->SetVerticalExponent1(GetDecadeExponent(inc), kEvalMagnifyCur);
  f->SetVerticalExponent2(GetDecadeExponent(inc), kEvalMagnifyCur);
  f->SetVerticalOffset(k, kEvalMagnifyCur);
  f->SetBandwidthLimits(sFloatPair{}, kEvalMagnifyCur);
  f->SetOperatorKind(d.operatorKind, kEvalMagnifyCur);
  RaiseHorizontalBits(*f, 0x3);
  f->SetHorizontalUnits(kConstantUnits, kEvalMagnifyCur);
  f->SetKind(0, kEvalMagnifyCur);
  f->SetAveragingCount(1, kEvalMagnifyCur);
  const double interval = kConstantSpan / (kConstantPoints - 1);
  // Interval and last index go to the stored context as well; the loop below it sets exponents and
  // origin for the two windows only.
  for (int32_t c = kContextWindow1; c <= kContextStored; ++c) {
    f->SetSampleInterval(interval, c);
    f->SetLastIndex(kConstantPoints - 1, c);
    f->SetDisplayedLastIndex(kConstantPoints - 1, c);
  }
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f->SetHorizontalExponent1(GetDecadeExponent(interval), c);
    f->SetHorizontalExponent2(GetDecadeExponent(interval), c);
    f->SetSampleOrigin(0.0, c);
  }
  f->SetAcquisitionCount(0);
  f->SetRecordStamp(sTimeStamp{});
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  // The low 19 bits are replaced by this fixed set, while the bits above them survive.
  f->SetSignalFlags((f->GetSignalFlags(kEvalMagnifyCur) & ~0x7FFFFu) | 0x400u | 0x10u | 0x20u,
                    kEvalMagnifyCur);
  int16_t* y = FunctionRecord(*f, kConstantPoints);
  // A failed allocation still returns 1, because the frame has already been rewritten; the zero
  // count tells that no samples go with it.
  if (y == nullptr) {
    f->SetAcquiredDataCount(0);
    return 1;
  }
  // The clamp keeps the table index within 0 to 3: -1 is read as 0 and 7 as 3.
  const int32_t state = std::clamp(d.arith.zeroB, 0, 3);
  std::fill(y, y + kConstantPoints, kStateCodes[state]);
  f->SetAcquiredDataCount(1);
  return 1;
}
