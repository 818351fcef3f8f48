/*
 * Builds a function's record from one or two source signals. Each builder first carries flags,
 * units and change marks over to the function, then derives which source samples take part, sets
 * the function's geometry in both windows, fetches the 16-bit codes and runs a kernel or a
 * transform into the function's own buffer. Two sources go through AlignTwoSources, which works on
 * plain geometry and touches no signal. Geometry is written before the data checks, so a function
 * can have a valid time axis and no data. The returned 1 says that the function's horizontal setup
 * was renewed.
 */
#include "math/function_builders.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/signal_categories.h"
#include "math/derived_defs.h"
#include "math/func_data_iter.h"
#include "math/math_signals.h"
#include "signals/buffer_mgr.h"
#include "signals/data_desc.h"
#include "signals/data_format.h"
#include "signals/derived_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

// Above 1, so that fractions set to it always fail the overlap test in AlignTwoSources.
constexpr float kNoOverlap = 1.01f;
constexpr uint32_t kFlagSpecialUnusable = 0x10;
constexpr uint32_t kFlagSpecialForced = 0x08;
// The function gets these flags only when both sources have them; those of the next mask come from
// either source.
constexpr uint32_t kFlagsBoth = 0x100 | 0x200 | 0x400 | 0x4000 | 0x10000;
constexpr uint32_t kFlagsEither = 0x40 | 0x80 | 0x1000 | 0x8000;
constexpr int32_t kFunctionBuildersWindowContexts[] = {kContextWindow1, kContextWindow2};
// Horizontal change bit of a window: the record's data changed (the display redraws it).
constexpr uint32_t kRecordDataChanged = 0x1;

int32_t Trunc(double v) {
  // A cast of an out-of-range double is undefined, so such values saturate. The negated
  // comparisons also catch NaN, which ends as INT_MIN.
  if (!(v > INT_MIN) || !(v < INT_MAX)) return v > 0 ? INT_MAX : INT_MIN;
  return static_cast<int32_t>(v);
}

// Checking is on unless 0x10 is set without 0x08: flags 0 and 0x18 check, 0x10 alone does not.
bool SpecialCheck(const cScopeSignal& s) {
  const uint32_t f = s.GetSignalFlags(kContextCurrent);
  return (f & kFlagSpecialUnusable) == 0 || (f & kFlagSpecialForced) != 0;
}

sAlignSource FunctionBuildersGeometry(const cScopeSignal& s) {
  // Starts from the whole record; a window, where there is one, then narrows the index range and
  // replaces the edges.
  sAlignSource g;
  g.origin = s.GetSampleOrigin(kContextCurrent);
  g.interval = s.GetSampleInterval(kContextCurrent);
  g.lastIndex = s.GetLastIndex(kContextCurrent);
  g.first = 0;
  g.last = g.lastIndex;
  g.leftEdge = g.origin;
  g.rightEdge = g.TimeOf(g.lastIndex);
  g.lastSampleTime = g.rightEdge;
  const int32_t w = std::clamp(s.GetCurrentContext(), 0, 1);
  if (const cWindowSig* ws = s.GetWindowSig(w)) {
    const sXWindow& x = ws->X();
    // The range is clipped to the record and can come out empty, with last below first. The
    // one-source builder tests for that; the alignment turns it into a count of 0.
    g.first = std::max(0, x.functionFirst);
    g.last = std::min(g.lastIndex, x.functionLast);
    g.leftEdge = x.current.leftEdge;
    g.rightEdge = x.current.rightEdge;
    // The record's own last sample, not the window's: a fetch of a reduced record maps the
    // window's block to that record's geometry, and two sources of one geometry would then be
    // aligned as if one ended early (its partner cut short and stretched over the span).
  }
  return g;
}

int32_t WindowStatus(const cScopeSignal& s) {
  const cWindowSig* ws = s.GetWindowSig(std::clamp(s.GetCurrentContext(), 0, 1));
  // A source without a window signal counts as valid. The builders refuse a status above 1.
  return ws ? ws->X().status : kWindowValid;
}

// The 16-bit main record of a source over [first, first + count).
const int16_t* SourceSamples(cScopeSignal& s, int32_t first, int32_t count, cScopeSignal& out) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  if (mgr == nullptr || count <= 0) return nullptr;
  const sSignalDataDesc* desc = mgr->FetchType10(first, first + count - 1, -2, 1);
  // A short fetch is refused because the kernels read all `count` samples without a further check.
  if (desc == nullptr || desc->data == nullptr || desc->count < count) return nullptr;
  // The source's derivation words go to the function as a side effect of the fetch. With two
  // sources this runs for A and then for B, so B's block is set last.
  if (auto* derived = dynamic_cast<cDerivedSignal*>(&out)) {
    sDerivation block;
    std::copy(std::begin(desc->derivation), std::end(desc->derivation), block.words);
    derived->SetDerivation(block);
  }
  return static_cast<const int16_t*>(desc->data);
}

// The function's main record for n codes; null when the memory cannot be had.
int16_t* OutputRecord(cScopeSignal& f, int32_t n) {
  cSignalBufferMgr* mgr = f.GetBufferMgr();
  if (mgr == nullptr || n <= 0) return nullptr;
  const int32_t bytes = n * 2;
  // The buffer is allocated only when the present one is too small for n codes of two bytes.
  if (mgr->GetTypedCapacity(2) < bytes && !mgr->AllocTypedBuffer(2, bytes)) return nullptr;
  mgr->AliasTypedBuffer(2, kMainRecord);
  return reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
}

void FunctionBuildersRaiseDataCount(cScopeSignal& f) {
  const int32_t n = f.GetAcquiredDataCount();
  // The count stops at INT_MAX instead of overflowing.
  f.SetAcquiredDataCount(n == INT_MAX ? n : n + 1);
}

// A new record written into the function, handed over as an acquired channel's is: what its
// buffer manager fetched from the previous one (the display's reduced copy among them) is out
// of date, and both windows learn that the data changed, so that the display draws the new
// record into the frame being built instead of leaving the function to the cleared one.
void HandOverRecord(cScopeSignal& f) {
  if (cSignalBufferMgr* m = f.GetBufferMgr()) m->ReleaseBuffers();
  for (int32_t w : kFunctionBuildersWindowContexts)
    f.SetHorizontalChangeBits(f.GetHorizontalChangeBits(w) | kRecordDataChanged, w);
  FunctionBuildersRaiseDataCount(f);
}

}  // namespace

sAlignment AlignTwoSources(const sAlignSource& a, const sAlignSource& b, bool whole,
                           int32_t maxDepth) {
  sAlignment r;
  const double startA = whole ? a.origin : a.leftEdge,
               endA = whole ? a.lastSampleTime : a.rightEdge;
  const double startB = whole ? b.origin : b.leftEdge,
               endB = whole ? b.lastSampleTime : b.rightEdge;
  const double spanA = endA - startA, spanB = endB - startB;
  // Each value is a fraction of a span: v and dA are cut from B's start and end, w and u from A's.
  // For whole records A = 0..10 and B = 4..12, w is 0.4 and dA is 2 / 8 = 0.25, so both are used
  // from 4 to 10.
  float v = 0, w = 0, dA = 0, u = 0;
  if (whole) {
    if (startA > endB || startB > endA) {
      v = w = dA = u = kNoOverlap;
    } else {
      if (startA > startB && spanB > 0) v = static_cast<float>((startA - startB) / spanB);
      if (startB > startA && spanA > 0) w = static_cast<float>((startB - startA) / spanA);
      if (endA > endB && spanA > 0) u = static_cast<float>((endA - endB) / spanA);
      if (endB > endA && spanB > 0) dA = static_cast<float>((endB - endA) / spanB);
    }
  } else {
    // Windows are matched by relative position, not by absolute time. If A's window runs from 0 to
    // 10 and its samples begin at 2, v is 0.2, and B gives up the first fifth of its own window.
    if (startA < a.origin && spanA > 0) v = static_cast<float>((a.origin - startA) / spanA);
    if (startB < b.origin && spanB > 0) w = static_cast<float>((b.origin - startB) / spanB);
    if (endA > a.lastSampleTime && spanA > 0)
      dA = static_cast<float>((endA - a.lastSampleTime) / spanA);
    if (endB > b.lastSampleTime && spanB > 0)
      u = static_cast<float>((endB - b.lastSampleTime) / spanB);
  }
  r.startLagA = v;
  r.startLagB = w;
  r.endShortA = dA;
  r.endShortB = u;
  r.originF = v >= w ? a.TimeOf(a.first) : startA + w * spanA;
  // Start and end cuts that add up to more than the span leave nothing in common. `ok` is set only
  // at the very end, so every earlier return leaves it at its initial value, with the lags already
  // filled in.
  if (u + v > 1.0f || w + dA > 1.0f) return r;

  int32_t firstA = a.first, firstB = b.first;
  if (v < w) {
    // The half rounds to the nearest sample: index 3.6 becomes 4.1 and then 4.
    const double x = a.IndexOf(startA + w * spanA) + 0.5;
    if (x > a.lastIndex) return r;
    firstA = x < 0 ? 0 : Trunc(x);
  } else if (v > w) {
    const double x = b.IndexOf(startB + v * spanB) + 0.5;
    if (x > b.lastIndex) return r;
    firstB = x < 0 ? 0 : Trunc(x);
  } else {
    // With equal lags the first samples can still be off by part of an interval. One source moves
    // on by a sample only if that beats both other pairings: with intervals of 1, A at 0 and B at
    // -0.9, the distances are 0.9, 0.1 and 1.9, so B advances.
    const double d0 = std::fabs(b.TimeOf(firstB) - a.TimeOf(firstA));
    const double d1 = std::fabs(b.TimeOf(firstB + 1) - a.TimeOf(firstA));
    const double d2 = std::fabs(b.TimeOf(firstB) - a.TimeOf(firstA + 1));
    if (d1 < d0 && d1 < d2) {
      firstB = std::min(firstB + 1, b.lastIndex);
    } else if (d2 < d0 && d2 < d1) {
      if (firstA + 1 <= a.lastIndex) {
        ++firstA;
        // F's time axis starts at A's first sample, so the origin has to move with it.
        r.originF = a.TimeOf(firstA);
      } else {
        firstA = a.lastIndex;
      }
    }
  }
  int32_t lastA = a.last, lastB = b.last;
  if (dA < u) {
    // Unlike the start, the end is truncated, so that the last sample does not lie beyond the cut.
    const double y = a.IndexOf(endA - u * spanA);
    if (y < 0) return r;
    lastA = y > a.lastIndex ? a.lastIndex : Trunc(y);
  } else if (dA > u) {
    const double y = b.IndexOf(endB - dA * spanB);
    if (y < 0) return r;
    lastB = y > b.lastIndex ? b.lastIndex : Trunc(y);
  }
  lastA = std::min(lastA, a.lastIndex);
  lastB = std::min(lastB, b.lastIndex);
  int32_t nA = std::max(0, lastA - firstA + 1), nB = std::max(0, lastB - firstB + 1);
  // A limit of 0 or less means none. The longer source is cut to maxDepth and the other at the
  // same fraction of its span, which keeps the pairs together: 1000 against 500 samples with a
  // limit of 100 leaves 100 and about 50.
  if (maxDepth > 0 && std::max(nA, nB) > maxDepth) {
    if (nA >= nB) {
      lastA = firstA + maxDepth - 1;
      nA = maxDepth;
      const double ratio = spanA > 0 ? (endA - a.TimeOf(lastA)) / spanA : 0.0;
      lastB = std::min(b.lastIndex, Trunc(b.IndexOf(endB - ratio * spanB)));
      nB = std::max(0, lastB - firstB + 1);
    }
    // Also reached after A was cut, when B still has more samples than A or than the limit.
    if (nB > nA || nB > maxDepth) {
      lastB = firstB + maxDepth - 1;
      nB = maxDepth;
      const double ratio = spanB > 0 ? (endB - b.TimeOf(lastB)) / spanB : 0.0;
      lastA = std::min(a.lastIndex, Trunc(a.IndexOf(endA - ratio * spanA)));
      // The minimum keeps this second cut from lengthening A again.
      nA = std::max(0, std::min(nA, lastA - firstA + 1));
    }
  }
  if (nA <= 0 || nB <= 0) return r;
  r.firstA = firstA;
  r.firstB = firstB;
  r.countA = nA;
  r.countB = nB;
  r.lastIndexF = std::min(nA, nB) - 1;
  // When A is the longer source the kernel steps through it, so one output covers several of its
  // intervals: 1000 against 500 doubles the interval. A difference of one sample is not counted as
  // a different rate.
  r.intervalF = nA - nB >= 2 ? a.interval * nA / nB : a.interval;
  r.ok = true;
  return r;
}

int32_t BuildTwoSourceFunction(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* a = MathSignal(d.sources[0]);
  cScopeSignal* b = MathSignal(d.sources[1]);
  if (f == nullptr || a == nullptr || b == nullptr) return 0;
  constexpr sContext cur = kContextCurrent;
  const uint32_t fa = a->GetSignalFlags(cur), fb = b->GetSignalFlags(cur);
  // The low 19 bits are rebuilt from the sources on each build; the higher ones stay.
  uint32_t flags = f->GetSignalFlags(cur) & ~0x7FFFFu;
  flags |= fa & fb & kFlagsBoth;
  flags |= (fa | fb) & kFlagsEither;
  f->SetSignalFlags(flags, cur);
  for (int32_t w : kFunctionBuildersWindowContexts)
    f->SetFilterFlags(f->GetFilterFlags(w) & ~0x1FFu, w);

  int32_t result = 0;
  const uint32_t hA = d.horizontalChange[d.sources[0]], hB = d.horizontalChange[d.sources[1]];
  if (((hA | hB) & 1u) || d.isNew) {
    if (a->GetSampleInterval(cur) != b->GetSampleInterval(cur)) f->SetSignalFlagBits(0x40, cur);
    if (a->GetSampleOrigin(cur) != b->GetSampleOrigin(cur)) f->SetSignalFlagBits(0x80, cur);
    for (int32_t w : kFunctionBuildersWindowContexts)
      f->SetHorizontalChangeBits(f->GetHorizontalChangeBits(w) | 0x2u, w);
    f->SetAcquiredDataCount(0);
    const bool sampled = a->GetKind(cur) == 8 || b->GetKind(cur) == 8;
    f->SetKind(sampled ? 8 : 0, cur);
    result = 1;
  }
  if (((hA | hB) & 2u) || d.isNew) {
    f->SetHorizontalUnits(a->GetHorizontalUnits(cur), cur);
    for (int32_t w : kFunctionBuildersWindowContexts)
      f->SetHorizontalChangeBits(f->GetHorizontalChangeBits(w) | 0x4u, w);
  }
  // INT_MAX stands as the acquisition count until a successful alignment puts the real value in
  // below.
  if (((hA | hB) & 3u) || d.isNew) f->SetAcquisitionCount(INT_MAX);

  // Every exit from here on goes through finish: without data the count drops to 0, so that an old
  // record is not taken for a new one, and the function is complete only when both sources are.
  auto finish = [&](bool data) {
    if (!data) f->SetAcquiredDataCount(0);
    f->SetCompletionCount(a->GetCompletionCount(cur) != 0 && b->GetCompletionCount(cur) != 0, cur);
    return result;
  };
  if (WindowStatus(*a) > 1 || WindowStatus(*b) > 1) return finish(false);
  // Only 16-bit sources are computed; the others reach the empty variants.
  if (SampleBytes(a->GetDataFormat(cur)) != 2 || SampleBytes(b->GetDataFormat(cur)) != 2)
    return finish(false);
  // Whole records are compared only if both sources have a nonzero filter argument; otherwise
  // their windows are.
  const bool whole = a->GetFilterArgument() != 0 && b->GetFilterArgument() != 0;
  const sAlignment al = AlignTwoSources(FunctionBuildersGeometry(*a), FunctionBuildersGeometry(*b),
                                        whole, g_BufferMgrSettings.maxFunctionDepth.load());
  if (!al.ok) return finish(false);

  if (d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(a->GetHorizontalSpan(cur), cur);
    f->SetHorizontalStart(a->GetHorizontalStart(cur), cur);
    // The request is served once and then cleared, and it restarts the data count. The automatic
    // setting copies span and start on each build that gets here, without either effect.
    if (d.scaleFlags & kScaleHorizontalRequest) {
      d.scaleFlags &= ~kScaleHorizontalRequest;
      for (int32_t w : kFunctionBuildersWindowContexts)
        f->SetHorizontalChangeBits(f->GetHorizontalChangeBits(w) | 0x2u, w);
      f->SetAcquiredDataCount(0);
      result = 1;
    }
  }
  // This comes before the data checks, so the axis is right even while a source has no samples
  // yet.
  for (int32_t w : kFunctionBuildersWindowContexts) {
    f->SetLastIndex(al.lastIndexF, w);
    f->SetDisplayedLastIndex(al.lastIndexF, w);
    f->SetPadCount(0, w);
    f->SetSampleOrigin(al.originF, w);
    f->SetSampleInterval(al.intervalF, w);
  }
  const bool fromMemory =
      a->GetCategory() == kCategoryMemory || b->GetCategory() == kCategoryMemory;
  // A memory source makes the count 0; otherwise the source with fewer acquisitions decides.
  f->SetAcquisitionCount(fromMemory ? 0
                                    : std::min(a->GetAcquisitionCount(), b->GetAcquisitionCount()));

  if (a->GetAcquiredDataCount() == 0 || b->GetAcquiredDataCount() == 0 || d.transform)
    return finish(false);
  // The kernels write exactly the smaller count, which matches lastIndexF + 1.
  const int32_t n = std::min(al.countA, al.countB);
  int16_t* y = OutputRecord(*f, n);
  const int16_t* xa = SourceSamples(*a, al.firstA, al.countA, *f);
  const int16_t* xb = SourceSamples(*b, al.firstB, al.countB, *f);
  if (y == nullptr || xa == nullptr || xb == nullptr) return finish(false);
  // One source that needs the check is enough, as a special code from either spoils the result.
  const bool check = SpecialCheck(*a) || SpecialCheck(*b);
  const sArithParams& p = d.arith;
  // c4 has to be tested first: the division also uses c3, in its numerator, and would otherwise be
  // taken for a product.
  if (p.c4 != 0.0f)
    ScaleDivAddTwoSrc(p, xa, xb, y, al.countA, al.countB, check);
  else if (p.c3 != 0.0f)
    ScaleMultAddTwoSrc(p, xa, xb, y, al.countA, al.countB, check);
  else
    ScaleAddTwoSrc(p, xa, xb, y, al.countA, al.countB, check);
  HandOverRecord(*f);
  return finish(true);
}

int32_t BuildOneSourceFunction(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr) return 0;
  constexpr sContext cur = kContextCurrent;
  // Only 16-bit sources are computed; the others keep the function's old data.
  if (SampleBytes(s->GetDataFormat(cur)) != 2) return 0;
  for (int32_t w : kFunctionBuildersWindowContexts)
    f->SetFilterFlags(f->GetFilterFlags(w) & ~0x1FFu, w);
  const uint32_t fs = s->GetSignalFlags(cur), before = f->GetSignalFlags(cur);
  // Three flags are always set and 0x20000 is always cleared; those in kTaken follow the source,
  // and the rest keep the function's former state.
  uint32_t flags = (before | 0x4000u | 0x40u | 0x80u) & ~0x20000u;
  constexpr uint32_t kTaken = 0x100 | 0x200 | 0x400 | 0x1000 | 0x8000 | 0x10000;
  flags = (flags & ~kTaken) | (fs & kTaken);
  f->SetSignalFlags(flags, cur);
  // The exclusive or reports only a change of this flag, not its being set.
  if ((flags ^ before) & 0x10000u) f->SetVerticalChangeBitsOr(0x10, cur);

  int32_t result = 0;
  const uint32_t h = d.horizontalChange[d.sources[0]];
  if ((h & 1u) || (d.scaleFlags & kScaleHorizontalRequest) || d.isNew) {
    for (int32_t w : kFunctionBuildersWindowContexts) {
      f->SetSampleInterval(s->GetSampleInterval(cur), w);
      f->SetHorizontalExponent1(s->GetHorizontalExponent1(cur), w);
      f->SetHorizontalExponent2(s->GetHorizontalExponent1(cur), w);
      f->SetHorizontalChangeBits(f->GetHorizontalChangeBits(w) | 0x2u, w);
    }
    f->SetSampleInterval(s->GetSampleInterval(kContextStored), kContextStored);
    f->SetAcquiredDataCount(0);
    f->SetKind(s->GetKind(cur) == 8 ? 8 : 0, cur);
    result = 1;
  }
  if (d.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    f->SetHorizontalSpan(s->GetHorizontalSpan(cur), cur);
    f->SetHorizontalStart(s->GetHorizontalStart(cur), cur);
  }
  if ((h & 2u) || d.isNew) {
    f->SetHorizontalUnits(s->GetHorizontalUnits(cur), cur);
    for (int32_t w : kFunctionBuildersWindowContexts)
      f->SetHorizontalChangeBits(f->GetHorizontalChangeBits(w) | 0x4u, w);
  }
  if ((h & 3u) || d.isNew) f->SetAcquisitionCount(INT_MAX);

  // Clearing the request here consumes it on every later exit. The return for other sample formats
  // above leaves it pending.
  auto finish = [&](bool data) {
    if (!data) f->SetAcquiredDataCount(0);
    d.scaleFlags &= ~kScaleHorizontalRequest;
    f->SetCompletionCount(s->GetCompletionCount(cur), cur);
    return result;
  };
  const sAlignSource g = FunctionBuildersGeometry(*s);
  if (WindowStatus(*s) > 1 || g.last < g.first) return finish(false);
  const double origin = g.TimeOf(g.first);
  // Indices are rebased to the function's first sample: source samples 100 to 599 become 0 to 499,
  // and the origin is the time of sample 100.
  const int32_t last = g.last - g.first;
  for (int32_t w : kFunctionBuildersWindowContexts) {
    f->SetSampleOrigin(origin, w);
    f->SetLastIndex(last, w);
    f->SetDisplayedLastIndex(last, w);
    f->SetPadCount(0, w);
  }
  // The count is scaled to the part of the source in use: 1000 acquisitions over 500 points, of
  // which 250 are taken, give 500. INT_MAX is passed on unscaled, and an empty source gives 0
  // instead of a division by zero.
  const int32_t count = s->GetAcquisitionCount();
  const int32_t sourcePoints = s->GetLastIndex(cur) + 1;
  if (s->GetCategory() == kCategoryMemory)
    f->SetAcquisitionCount(0);
  else if (count == INT_MAX || sourcePoints <= 0)
    f->SetAcquisitionCount(count == INT_MAX ? INT_MAX : 0);
  else
    f->SetAcquisitionCount(Trunc(static_cast<double>(count) / sourcePoints * (last + 1)));

  // No samples yet: the geometry set above stays, only the data is missing.
  if (s->GetAcquiredDataCount() == 0) return finish(false);
  const int32_t n = last + 1;
  int16_t* y = OutputRecord(*f, n);
  const int16_t* x = SourceSamples(*s, g.first, n, *f);
  if (y == nullptr || x == nullptr) return finish(false);
  // A transform replaces the kernels entirely and has to fill all n codes of y itself.
  if (d.transform != nullptr) {
    d.transform(d.sources[0], x, y, n, d.arith);
  } else {
    const bool check = s->IsFlagSetUsable(cur);
    if (d.arith.c4 != 0.0f)
      ScaleMultAddOneSrc(d.arith, x, y, n, check);
    else
      ScaleAddOneSrc(d.arith, x, y, n, check);
  }
  // Has to follow the computation, since it tells both windows to draw the record that y now
  // holds.
  HandOverRecord(*f);
  return finish(true);
}
