// Versus (XY): operand A gives the Y codes (the primary record), operand B the X codes (the second
// 16-bit buffer); the function's horizontal scale describes X as B's vertical scale describes B.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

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

constexpr sContext kEvalVersusCur = kContextCurrent;
constexpr int32_t kXyLayout = 4;
constexpr double kConstantXSpan = 6.0;
constexpr double kConstantYSpan = 8.0;

// The copies below treat samples as int16_t, so the source operands must have two bytes per
// sample.
bool Sixteen(const cScopeSignal& s) { return SampleBytes(s.GetDataFormat(kEvalVersusCur)) == 2; }

// Both exponents come from A's first one, and the record is emptied because codes already stored
// belong to the previous scale.
void YFrom(cScopeSignal& f, const cScopeSignal& a) {
  f.SetVerticalIncrement(a.GetVerticalIncrement(kEvalVersusCur), kEvalVersusCur);
  f.SetVerticalOffset(a.GetVerticalOffset(kEvalVersusCur), kEvalVersusCur);
  f.SetVerticalExponent1(a.GetVerticalExponent1(kEvalVersusCur), kEvalVersusCur);
  f.SetVerticalExponent2(a.GetVerticalExponent1(kEvalVersusCur), kEvalVersusCur);
  f.SetDataFormat(a.GetDataFormat(kEvalVersusCur), kEvalVersusCur);
  f.SetVerticalChangeBitsOr(0x1, kEvalVersusCur);
  f.SetAcquiredDataCount(0);
}

// An X code c stands for c * interval + origin, so B's increment serves as the sample interval and
// B's offset as the origin. With increment 0.01 and offset 0.5, code 100 lies at X = 1.5.
void XFrom(cScopeSignal& f, const cScopeSignal& b) {
  f.SetSampleInterval(b.GetVerticalIncrement(kEvalVersusCur), kEvalVersusCur);
  f.SetSampleInterval(b.GetVerticalIncrement(kEvalVersusCur), kContextStored);
  f.SetSampleOrigin(b.GetVerticalOffset(kEvalVersusCur), kEvalVersusCur);
  f.SetHorizontalExponent1(b.GetVerticalExponent1(kEvalVersusCur), kEvalVersusCur);
  f.SetHorizontalExponent2(b.GetVerticalExponent1(kEvalVersusCur), kEvalVersusCur);
  f.SetHorizontalDataFormat(b.GetDataFormat(kEvalVersusCur), kEvalVersusCur);
  RaiseHorizontalBits(f, 0x1);
  f.SetAcquiredDataCount(0);
}

// A constant on the X axis: 6 units of codes around k.
void XConstant(cScopeSignal& f, double k) {
  f.SetHorizontalFormat(kFormatSigned16);
  const double interval = kConstantXSpan / sCodeRange().Width();
  f.SetSampleInterval(interval, kEvalVersusCur);
  f.SetSampleInterval(interval, kContextStored);
  // With the origin at k, code 0 means exactly k, which is why ClearSecond can fill the X buffer
  // with zeros.
  f.SetSampleOrigin(k, kEvalVersusCur);
  f.SetHorizontalExponent1(GetDecadeExponent(interval), kEvalVersusCur);
  f.SetHorizontalExponent2(GetDecadeExponent(interval), kEvalVersusCur);
  f.SetHorizontalUnits(kConstantUnits, kEvalVersusCur);
  RaiseHorizontalBits(f, 0x1);
}

// A constant on the Y axis: 8 units of codes around k.
void YConstant(cScopeSignal& f, double k) {
  f.SetVerticalFormat(kFormatSigned16);
  const double inc = kConstantYSpan / sCodeRange().Width();
  f.SetVerticalIncrement(inc, kEvalVersusCur);
  // As on the X axis, code 0 means k, so a primary buffer cleared to 0 draws every point at that
  // height.
  f.SetVerticalOffset(k, kEvalVersusCur);
  f.SetVerticalExponent1(GetDecadeExponent(inc), kEvalVersusCur);
  f.SetVerticalExponent2(GetDecadeExponent(inc), kEvalVersusCur);
  f.SetVerticalUnits(kConstantUnits, kEvalVersusCur);
  f.SetVerticalChangeBitsOr(0x1, kEvalVersusCur);
}

void XyKind(const sDerivedDef& d, cScopeSignal& f) {
  // The layout is fixed for the life of a definition, so it is written on its first evaluation
  // only.
  if (!d.isNew) return;
  f.SetOperatorKind(kKindVersus, kEvalVersusCur);
  f.SetKind(kXyLayout, kEvalVersusCur);
  f.SetAveragingCount(1, kEvalVersusCur);
}

// At least one of a and b must be non-null, since b is dereferenced when a is missing. With both
// present, a tag survives only if the two agree; otherwise the serial becomes the unknown one or
// the model 0.
void Tags(cScopeSignal& f, const cScopeSignal* a, const cScopeSignal* b) {
  const cScopeSignal& first = a ? *a : *b;
  const char* serial = first.GetSourceSerial(kEvalVersusCur);
  int32_t model = first.GetSourceModel(kEvalVersusCur);
  if (a && b) {
    // The string_view makes this a comparison of the text instead of the pointers.
    if (std::string_view(serial) != b->GetSourceSerial(kEvalVersusCur)) serial = kUnknownSerial;
    if (model != b->GetSourceModel(kEvalVersusCur)) model = 0;
  }
  f.SetSourceSerial(serial, kEvalVersusCur);
  f.SetSourceModel(model, kEvalVersusCur);
  f.SetVerticalChangeBitsOr(0x2, kEvalVersusCur);
}

// Copies a usable window of s into buffer `type` of f (at least `points` long: the codes past
// the window are written as no data); false when the samples cannot be had.
bool CopyWindow(cScopeSignal& s, cScopeSignal& f, const sSourceWindow& w, int32_t type,
                int32_t points) {
  cSignalBufferMgr* m = f.GetBufferMgr();
  if (m == nullptr || s.GetAcquiredDataCount() == 0) return false;
  // A window longer than `points` is cut and a shorter one padded: 500 samples for 800 points give
  // 500 codes followed by 300 marked as no data.
  const int32_t n = std::min(w.Count(), points);
  // Each point takes two bytes; checking the room first keeps both the copy and the padding inside
  // the buffer.
  if (m->GetTypedCapacity(type) < 2 * points) return false;
  // The last index is inclusive, hence the -1.
  const int16_t* x = FetchSourceWindow(s, f, w.first, w.first + n - 1);
  if (x == nullptr) return false;
  auto* y = reinterpret_cast<int16_t*>(m->GetTypedBuffer(type));
  // memmove stays correct should the fetched samples overlap the destination; FetchSourceWindow is
  // handed f as well.
  std::memmove(y, x, static_cast<size_t>(n) * sizeof(int16_t));
  std::fill(y + n, y + points, kCodeNoData);
  return true;
}

void SetPoints(cScopeSignal& f, int32_t n) {
  // Both contexts get the same last index, n - 1, so that they agree on the number of points.
  for (int32_t c : {kContextCurrent, kContextVersus}) {
    f.SetLastIndex(n - 1, c);
    f.SetDisplayedLastIndex(n - 1, c);
  }
}

// Primary buffer as the main record, cleared to code 0 over n points.
bool ClearedPrimary(cScopeSignal& f, int32_t n) {
  int16_t* y = FunctionRecord(f, n);
  if (y == nullptr) return false;
  // Code 0 is the constant itself here, because YConstant puts the offset at k.
  std::fill(y, y + n, static_cast<int16_t>(0));
  return true;
}

void ClearSecond(cScopeSignal& f, int32_t n) {
  if (cSignalBufferMgr* m = f.GetBufferMgr()) m->FillTypedShorts(kSecondBuffer, n, 0);
}

void End(sDerivedDef& d, cScopeSignal& f, bool available) {
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  // Clears the low twelve change bits of window 1 and keeps the higher ones, so this must come
  // after the steps that raise horizontal bits.
  f.SetHorizontalChangeBits(f.GetHorizontalChangeBits(kContextWindow1) & ~0xFFFu, kContextWindow1);
  f.SetValidFlag(available ? 1 : 0);
}

bool Requested(const sDerivedDef& d, uint32_t now, uint32_t reset) {
  // Either flag is enough for the range and centre to be copied; the request lasts until End
  // clears it, the auto flag beyond that.
  return (d.scaleFlags & (now | reset)) != 0;
}

}  // namespace

// Needs two source signals. Each axis is handled on its own: A's vertical changes and the vertical
// request renew Y, B's vertical changes and the horizontal request renew X. Returns 1 when either
// scale was taken anew.
int32_t VersusSources(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* a = MathSignal(d.sources[0]);
  cScopeSignal* b = MathSignal(d.sources[1]);
  if (f == nullptr || a == nullptr || b == nullptr || !Sixteen(*a) || !Sixteen(*b)) return 0;
  const uint32_t vA = d.verticalChange[d.sources[0]], vB = d.verticalChange[d.sources[1]];
  const uint32_t h = d.horizontalChange[d.sources[0]] | d.horizontalChange[d.sources[1]];
  int32_t result = 0;
  MergeSignalFlags(d, *f, *a, *b, false);
  if ((vA & 0x1u) || (d.scaleFlags & kScaleVerticalRequest) || d.isNew) {
    YFrom(*f, *a);
    result = 1;
  }
  if ((vB & 0x1u) || (d.scaleFlags & kScaleHorizontalRequest) || d.isNew) {
    XFrom(*f, *b);
    result = 1;
  }
  if (((vA | vB) & 0x2u) || d.isNew) {
    f->SetVerticalUnits(a->GetVerticalUnits(kEvalVersusCur), kEvalVersusCur);
    f->SetHorizontalUnits(b->GetVerticalUnits(kEvalVersusCur), kEvalVersusCur);
    Tags(*f, a, b);
  }
  if ((h & 0x3u) || d.isNew) {
    // Stands in until the copies below succeed and put the real count in its place.
    f->SetAcquisitionCount(INT_MAX);
    RaiseHorizontalBits(*f, 0x2);
  }
  if (Requested(d, kScaleVerticalRequest, kScaleVerticalAuto)) {
    f->SetVerticalRange(a->GetVerticalRange(kEvalVersusCur), kEvalVersusCur);
    f->SetVerticalCentre(a->GetVerticalCentre(kEvalVersusCur), kEvalVersusCur);
  }
  if (Requested(d, kScaleHorizontalRequest, kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(b->GetVerticalRange(kEvalVersusCur), kEvalVersusCur);
    // The horizontal start receives B's vertical centre, so in this layout it marks the middle of
    // X, just as k does for a constant X.
    f->SetHorizontalStart(b->GetVerticalCentre(kEvalVersusCur), kEvalVersusCur);
  }
  XyKind(d, *f);
  const sSourceWindow wa = SourceWindow(*a), wb = SourceWindow(*b);
  if (!wa.Usable() || !wb.Usable()) {
    f->SetAcquiredDataCount(0);
  } else {
    // A's window sets the number of points. With 1000 samples in A and 800 in B, the last 200 X
    // codes are no data; with 1200 in B, the last 200 of them are left out.
    const int32_t n = wa.Count();
    SetPoints(*f, n);
    // The record is obtained before the copies write into it, and a failure at any step empties
    // the function, so Y is never shown with a missing X.
    if (FunctionRecord(*f, n) && CopyWindow(*a, *f, wa, kPrimaryBuffer, n) &&
        CopyWindow(*b, *f, wb, kSecondBuffer, n)) {
      // A point needs both coordinates, so the smaller of the two counts applies.
      f->SetAcquisitionCount(std::min(ScaledSampleCount(*a, n), ScaledSampleCount(*b, n)));
      RaiseValidCount(*f);
    } else {
      f->SetAcquiredDataCount(0);
    }
  }
  End(d, *f, a->GetValidFlag() != 0 && b->GetValidFlag() != 0);
  return result;
}

// The source supplies Y and constant1 is the fixed X, which gives a vertical line at k. Only the
// source has change bits to watch; the X scale is set once, when the definition is new.
int32_t VersusSourceConstant(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* a = MathSignal(d.sources[0]);
  if (f == nullptr || a == nullptr || !Sixteen(*a)) return 0;
  const double k = d.constant1;
  const uint32_t v = d.verticalChange[d.sources[0]];
  int32_t result = 0;
  MergeSignalFlags(d, *f, *a, *a, false);
  if ((v & 0x1u) || (d.scaleFlags & kScaleVerticalRequest) || d.isNew) {
    YFrom(*f, *a);
    result = 1;
  }
  if ((v & 0x2u) || d.isNew) {
    f->SetVerticalUnits(a->GetVerticalUnits(kEvalVersusCur), kEvalVersusCur);
    Tags(*f, a, nullptr);
  }
  if (Requested(d, kScaleVerticalRequest, kScaleVerticalAuto)) {
    f->SetVerticalRange(a->GetVerticalRange(kEvalVersusCur), kEvalVersusCur);
    f->SetVerticalCentre(a->GetVerticalCentre(kEvalVersusCur), kEvalVersusCur);
  }
  if (d.isNew) XConstant(*f, k);
  if (Requested(d, kScaleHorizontalRequest, kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(kConstantXSpan, kEvalVersusCur);
    f->SetHorizontalStart(k, kEvalVersusCur);
    // An auto flag refreshes span and start quietly; an explicit request also raises the change
    // bit and reports a new scale.
    if (d.scaleFlags & kScaleHorizontalRequest) {
      RaiseHorizontalBits(*f, 0x1);
      result = 1;
    }
  }
  XyKind(d, *f);
  const sSourceWindow w = SourceWindow(*a);
  if (!w.Usable()) {
    f->SetAcquiredDataCount(0);
  } else {
    const int32_t n = w.Count();
    SetPoints(*f, n);
    if (FunctionRecord(*f, n) && CopyWindow(*a, *f, w, kPrimaryBuffer, n)) {
      ClearSecond(*f, n);  // every X is k
      f->SetAcquisitionCount(ScaledSampleCount(*a, n));
      RaiseValidCount(*f);
    } else {
      f->SetAcquiredDataCount(0);
    }
  }
  End(d, *f, a->GetValidFlag() != 0);
  return result;
}

// The mirror case: constant1 is the fixed Y and the signal supplies X, although it sits in
// sources[0], the slot that holds the Y operand in the other source variants.
int32_t VersusConstantSource(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* b = MathSignal(d.sources[0]);
  if (f == nullptr || b == nullptr || !Sixteen(*b)) return 0;
  const double k = d.constant1;
  const uint32_t v = d.verticalChange[d.sources[0]];
  int32_t result = 0;
  MergeSignalFlags(d, *f, *b, *b, false);
  // The horizontal request is tested against the source's vertical change bits because its
  // vertical scale ends up on the X axis.
  if ((v & 0x1u) || (d.scaleFlags & kScaleHorizontalRequest) || d.isNew) {
    XFrom(*f, *b);
    f->SetBandwidthLimits(b->GetBandwidthLimits(kEvalVersusCur), kEvalVersusCur);
    result = 1;
  }
  if ((v & 0x2u) || d.isNew) {
    f->SetHorizontalUnits(b->GetVerticalUnits(kEvalVersusCur), kEvalVersusCur);
    Tags(*f, nullptr, b);
  }
  if (d.isNew) YConstant(*f, k);
  if (Requested(d, kScaleHorizontalRequest, kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(b->GetVerticalRange(kEvalVersusCur), kEvalVersusCur);
    f->SetHorizontalStart(b->GetVerticalCentre(kEvalVersusCur), kEvalVersusCur);
  }
  if (Requested(d, kScaleVerticalRequest, kScaleVerticalAuto)) {
    f->SetVerticalRange(kConstantYSpan, kEvalVersusCur);
    f->SetVerticalCentre(k, kEvalVersusCur);
    if (d.scaleFlags & kScaleVerticalRequest) result = 1;
  }
  XyKind(d, *f);
  const sSourceWindow w = SourceWindow(*b);
  if (!w.Usable()) {
    f->SetAcquiredDataCount(0);
  } else {
    const int32_t n = w.Count();
    SetPoints(*f, n);
    // The primary buffer gets zeros, which mean Y = k, and the samples go to the second buffer as
    // X codes.
    if (ClearedPrimary(*f, n) && CopyWindow(*b, *f, w, kSecondBuffer, n)) {
      f->SetAcquisitionCount(ScaledSampleCount(*b, n));
      RaiseValidCount(*f);
    } else {
      f->SetAcquiredDataCount(0);
    }
  }
  End(d, *f, b->GetValidFlag() != 0);
  return result;
}

int32_t VersusConstants(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  // Nothing can change between two constants, so later evaluations return at once and leave the
  // point as it is.
  if (f == nullptr || !d.isNew) return 0;
  f->SetCurrentContext(0);
  if (Requested(d, kScaleVerticalRequest, kScaleVerticalAuto)) {
    f->SetVerticalRange(kConstantYSpan, kEvalVersusCur);
    f->SetVerticalCentre(d.constant1, kEvalVersusCur);
  }
  if (Requested(d, kScaleHorizontalRequest, kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(kConstantXSpan, kEvalVersusCur);
    f->SetHorizontalStart(d.constant2, kEvalVersusCur);
  }
  f->SetValidFlag(1);
  f->SetVerticalChangeBitsOr(0x3, kEvalVersusCur);
  RaiseHorizontalBits(*f, 0x3);
  if (f->TestSignalFlags(0x10000, kEvalVersusCur)) {
    f->ClearSignalFlagBits(0x10000, kEvalVersusCur);
    f->SetVerticalChangeBitsOr(0x10, kEvalVersusCur);
  }
  f->SetSourceSerial(kUnknownSerial, kEvalVersusCur);
  f->SetSourceModel(0, kEvalVersusCur);
  // constant1 is Y and constant2 is X: with 3 and 2 the function is the single point X = 2, Y = 3.
  YConstant(*f, d.constant1);
  XConstant(*f, d.constant2);
  f->SetOperatorKind(kKindVersus, kEvalVersusCur);
  f->SetKind(kXyLayout, kEvalVersusCur);
  // One point is enough; its code is 0 in both buffers, and the two offsets carry the actual
  // values.
  SetPoints(*f, 1);
  // The count becomes 1 only once the primary buffer has been obtained and cleared.
  if (ClearedPrimary(*f, 1)) {
    ClearSecond(*f, 1);
    f->SetAcquiredDataCount(1);
  }
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  return 1;
}
