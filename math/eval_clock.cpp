// The recovered clock of a source drawn as a square wave: +10 and -10 codes between the
// midpoints of successive recovered edges, code 0 at each edge and midpoint, with the
// sub-sample position of each transition in the second 16-bit buffer.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/units.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kEvalClockCur = kContextCurrent;
constexpr int16_t kLevel = 10;
constexpr double kDisplayRange = 4.0;
constexpr double kIncrement = 0.1;
constexpr int32_t kClockLayout = 1;
constexpr sUnits kSeconds{kUnitSecond, kUnitConstant, 1, 0};

void FirstSetUp(cScopeSignal& f, const sDerivedDef& d) {
  f.SetValidFlag(1);
  f.SetOperatorKind(d.operatorKind, kEvalClockCur);
  f.SetBandwidthLimits(sFloatPair{}, kEvalClockCur);
  f.SetRecordStamp(sTimeStamp{});
  f.SetVerticalRange(kDisplayRange, kEvalClockCur);
  f.SetVerticalCentre(0.0, kEvalClockCur);
  f.SetVerticalIncrement(kIncrement, kEvalClockCur);
  f.SetVerticalOffset(0.0, kEvalClockCur);
  f.SetVerticalChangeBitsOr(0x3, kEvalClockCur);
  f.SetVerticalFormat(kFormatSigned16);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f.SetKind(kClockLayout, c);
    f.SetAveragingCount(1, c);
    f.SetSignalFlagBits(0x400 | 0x10 | 0x8 | 0x20 | 0x20000, c);
    if (f.TestSignalFlags(0x10000, c)) {
      f.ClearSignalFlagBits(0x10000, c);
      f.SetVerticalChangeBitsOr(0x10, kEvalClockCur);
    }
  }
  f.SetHorizontalUnits(kSeconds, kEvalClockCur);
  f.SetAcquisitionCount(0);
  RaiseHorizontalBits(f, 0x3);
  f.SetAcquiredDataCount(0);
}

// Writes the square wave of `n` edge times into codes and fractions of `last + 1` points;
// false when the first edge (or the first midpoint) lies outside the record.
bool DrawClock(const double* edges, int32_t n, double origin, double interval, int32_t last,
               int16_t* code, uint16_t* fraction) {
  auto x = [&](double t) { return (t - origin) / interval; };
  auto inside = [&](double v) { return v >= 0 && v <= last; };
  auto frac = [](double v) {
    return static_cast<uint16_t>(std::max(1.0, std::trunc((v - std::trunc(v)) * 65536)));
  };
  const double x0 = x(edges[0]);
  if (!inside(x0)) return false;
  const int32_t u = static_cast<int32_t>(x0);
  uint16_t f = frac(x0);
  std::fill(code, code + u, kCodeNoData);
  std::fill(fraction, fraction + u, 0);
  code[u] = 0;
  fraction[u] = f;
  if (u > 0) {
    code[u - 1] = -1;
    fraction[u - 1] = f;
  }
  int16_t level = kLevel;
  int32_t next = u + 1;
  // Fills up to the transition at v, marks it with code 0 and turns the level over.
  auto transition = [&](double v) {
    const int32_t at = static_cast<int32_t>(v);
    for (; next < at; ++next) {
      code[next] = level;
      fraction[next] = f;
    }
    f = frac(v);
    code[at] = 0;
    fraction[at] = f;
    level = static_cast<int16_t>(-level);
    next = std::max(next, at + 1);
  };
  if (n >= 2) {
    const double m = (x0 + x(edges[1])) / 2;
    if (!inside(m)) return false;
    transition(m);
    for (int32_t k = 1; k < n; ++k) {
      const double xk = x(edges[k]);
      if (!inside(xk) || xk < next - 1) break;
      transition(xk);
      if (k + 1 < n) {
        const double mid = (xk + x(edges[k + 1])) / 2;
        if (!inside(mid)) break;
        transition(mid);
      }
    }
  }
  for (; next <= last; ++next) {
    code[next] = kCodeNoData;
    fraction[next] = 0;
  }
  return true;
}

}  // namespace

int32_t RecoverClock(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr) return 0;
  const uint32_t v = d.verticalChange[d.sources[0]], h = d.horizontalChange[d.sources[0]];
  int32_t result = 0;
  if (d.isNew) {
    FirstSetUp(*f, d);
    result = 1;
  }
  if ((v & 0x2u) || d.isNew) {
    f->SetVerticalUnits(s->GetVerticalUnits(kEvalClockCur), kEvalClockCur);
    f->SetSourceSerial(s->GetSourceSerial(kEvalClockCur), kEvalClockCur);
    f->SetSourceModel(s->GetSourceModel(kEvalClockCur), kEvalClockCur);
    f->SetVerticalChangeBitsOr(0x2, kEvalClockCur);
  }
  if ((h & 0x2u) || d.isNew) {
    f->SetHorizontalUnits(s->GetHorizontalUnits(kEvalClockCur), kEvalClockCur);
    RaiseHorizontalBits(*f, 0x2);
  }
  const int32_t last = s->GetLastIndex(kEvalClockCur);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f->SetSampleOrigin(s->GetSampleOrigin(kEvalClockCur), c);
    f->SetLastIndex(last, c);
    f->SetDisplayedLastIndex(last, c);
  }
  if ((h & 0x1u) || d.isNew) {
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
      f->SetSampleInterval(s->GetSampleInterval(kEvalClockCur), c);
      f->SetHorizontalExponent1(s->GetHorizontalExponent1(kEvalClockCur), c);
      f->SetHorizontalExponent2(s->GetHorizontalExponent1(kEvalClockCur), c);
    }
    f->SetSampleInterval(s->GetSampleInterval(kContextStored), kContextStored);
    f->SetAcquiredDataCount(0);
    RaiseHorizontalBits(*f, 0x1);
    result = 1;
  }
  f->SetAcquisitionCount(ScaledSampleCount(*s, last + 1));
  // The clock is drawn on its source's samples, so it always shows on its source's axis: a
  // span and start worked out from the function's own single-precision scale would leave the
  // start a few femtoseconds off.
  bool axisMoved = false;
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    axisMoved |= f->GetHorizontalSpan(c) != s->GetHorizontalSpan(c) ||
                 f->GetHorizontalStart(c) != s->GetHorizontalStart(c);
    f->SetHorizontalSpan(s->GetHorizontalSpan(c), c);
    f->SetHorizontalStart(s->GetHorizontalStart(c), c);
  }
  if (axisMoved || (d.scaleFlags & kScaleHorizontalRequest)) RaiseHorizontalBits(*f, 0x1);
  const double* edges = nullptr;
  int32_t n = 0;
  bool changed = false;
  const bool recovered =
      DerivedEvalNeighbours().RecoveredClockEdges(d.sources[0], &edges, &n, &changed);
  cSignalBufferMgr* m = f->GetBufferMgr();
  const double interval = s->GetSampleInterval(kEvalClockCur);
  if (s->GetAcquiredDataCount() == 0 || !recovered || edges == nullptr || n < 1 || m == nullptr ||
      !(interval > 0) || last < 0) {
    f->SetAcquiredDataCount(0);
  } else if ((d.accumulate & 1u) || changed || d.isNew || (h & 0x20u) ||
             f->GetAcquiredDataCount() == 0) {
    if (changed) f->SetVerticalChangeBitsOr(0x4, kEvalClockCur);
    int16_t* code = FunctionRecord(*f, last + 1);
    const bool room = code && m->GetTypedCapacity(kSecondBuffer) >= 2 * (last + 1);
    auto* fraction = room ? reinterpret_cast<uint16_t*>(m->GetTypedBuffer(kSecondBuffer)) : nullptr;
    if (fraction &&
        DrawClock(edges, n, s->GetSampleOrigin(kEvalClockCur), interval, last, code, fraction))
      RaiseValidCount(*f);
    else
      f->SetAcquiredDataCount(0);
    // The rows the display fetched from the previous clock are out of date.
    m->ReleaseBuffers();
  }
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  return result;
}
