// Averaging of successive records point by point over N records (16.16 fixed point, or power for
// an FFT magnitude source), and smoothing: the moving average of N neighbouring samples.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "math/eval_signal_frame.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/function_settings.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kEvalAverageCur = kContextCurrent;
constexpr int32_t kLongSmoothing = 16000000;

// Both vertical resolution exponents move down as N grows.
int32_t ResolutionAdjust(int32_t n) {
  if (n <= 10) return 0;
  if (n <= 1000) return -1;
  if (n <= 100000) return -2;
  return -3;
}

int32_t Count(double constant, int32_t lo, int32_t hi) {
  // The negated test also catches NaN, for which every comparison is false, and turns it into lo.
  // Both limits are checked before the cast because converting a double outside the int32 range is
  // undefined.
  if (!(constant >= lo)) return lo;
  if (constant >= hi) return hi;
  return static_cast<int32_t>(constant);
}

// A count of zero marks the result as having no valid data, and AverageSource also takes it as a
// reason to start over on a later call.
void Stale(cScopeSignal& f, bool originToZero) {
  f.SetAcquiredDataCount(0);
  if (originToZero)
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) f.SetSampleOrigin(0.0, c);
}

// The geometry block of both kinds: the record may grow to the deepest function record.
bool Geometry(const sDerivedDef& d, cScopeSignal& f, const cScopeSignal& s, bool withStored) {
  // Without a horizontal change or a new definition nothing is touched, so a length cut by SetLast
  // in an earlier call survives. Otherwise the record opens to full depth and the callers shorten
  // it to the points they have.
  if (!(d.horizontalChange[d.sources[0]] & 0x1u) && !d.isNew) return false;
  const int32_t depth = g_BufferMgrSettings.maxFunctionDepth.load();
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f.SetHorizontalExponent1(s.GetHorizontalExponent1(kEvalAverageCur), c);
    f.SetHorizontalExponent2(s.GetHorizontalExponent1(kEvalAverageCur), c);
    f.SetSampleInterval(s.GetSampleInterval(kEvalAverageCur), c);
    f.SetLastIndex(depth - 1, c);
  }
  if (withStored) f.SetLastIndex(depth - 1, kContextStored);
  f.SetSampleInterval(s.GetSampleInterval(kContextStored), kContextStored);
  RaiseHorizontalBits(f, 0x1);
  f.SetAcquiredDataCount(0);
  return true;
}

void SetLast(cScopeSignal& f, int32_t last, bool withStored) {
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f.SetLastIndex(last, c);
    f.SetDisplayedLastIndex(last, c);
  }
  if (withStored) f.SetLastIndex(last, kContextStored);
}

// A 16-bit input under the special-code rule; false when the point is to be skipped.
struct sInputRule {
  bool sparse, special;
  // Carries over from point to point, so one object has to serve a whole record in ascending
  // order. INT_MIN means that no usable code has come yet.
  int32_t lastUsable = INT_MIN;
  bool Take(int32_t code, int32_t* x) {
    if (!sparse && !special) {
      *x = std::clamp(code, kCodeMin, kCodeMax);
      return true;
    }
    // The order of the tests matters: each branch relies on those above having taken the larger
    // codes. Overrange codes become the limit on their side and count as usable.
    if (code >= kCodeOverAbove) {
      code = kCodeMax;
    } else if (code >= kCodeOverBelow) {
      code = kCodeMin;
    } else if (code >= kCodeSpecial) {
      // In a sparse record a gap repeats the last usable code. Gaps before the first usable code
      // are skipped, as are special codes in a record that is not sparse.
      if (!sparse || lastUsable == INT_MIN) return false;
      code = lastUsable;
    } else if (code < kCodeMin) {
      code = kCodeMin;
    }
    lastUsable = code;
    *x = code;
    return true;
  }
};

}  // namespace

// Keeps a running average per point across calls: the code in the primary buffer, the number of
// records in the second, and the fraction or the float power in the wide one. A reset refills
// these buffers; otherwise a call with new data folds one more record into them.
int32_t AverageSource(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr || SampleBytes(s->GetDataFormat(kEvalAverageCur)) != 2) return 0;
  const int32_t n0 = Count(d.constant1, 1, kMaxAverages);
  const uint32_t v = d.verticalChange[d.sources[0]], h = d.horizontalChange[d.sources[0]];
  int32_t result = RunSignalFrame(d, *f, *s, ResolutionAdjust(n0), n0);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c)
    if (s->TestSignalFlags(0x8000, c)) f->SetSignalFlagBits(0x8000, c);
  if (Geometry(d, *f, *s, false)) result = 1;
  const bool newData = (d.accumulate & 1u) != 0;
  // After RunSignalFrame every way out goes through here, so that EndSignalFrame gets its call.
  const auto finish = [&]() {
    EndSignalFrame(d, *f, *s);
    return result;
  };
  if (s->GetAcquiredDataCount() == 0) {
    f->SetAcquiredDataCount(0);
    return finish();
  }
  // INT_MAX is where ScaledSampleCount saturates, so averaging restarts there. A zero data count,
  // as left by Stale or Geometry, restarts it too.
  const bool reset =
      (v & (0x1u | 0x80u)) || (h & 0x1u) || f->TestVerticalChangeBits(0x80, kEvalAverageCur) ||
      f->GetAcquisitionCount() == INT_MAX || f->GetAcquiredDataCount() == 0 || d.isNew;
  const sSourceWindow w = SourceWindow(*s);
  if (w.status > 1 || (!w.Usable() && !newData && !reset)) {
    Stale(*f, true);
    return finish();
  }
  // Going on without new data would weigh the same record in twice, so the earlier average stays
  // as it is.
  if (!newData && !reset) return finish();
  if (!w.Usable()) {
    Stale(*f, true);
    return finish();
  }
  if (f->GetAcquiredDataCount() == 0 || reset)
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c)
      f->SetSampleOrigin(SampleTime(*s, w.first), c);
  int32_t n = w.Count();
  // The length can shrink here but not grow: with a last index of 799, a window of 900 points
  // gives n = 800. Geometry is what opens it again.
  if (n - 1 < f->GetLastIndex(kEvalAverageCur))
    SetLast(*f, n - 1, false);
  else
    n = f->GetLastIndex(kEvalAverageCur) + 1;
  f->SetAcquisitionCount(ScaledSampleCount(*s, n));
  cSignalBufferMgr* fm = f->GetBufferMgr();
  if (fm == nullptr || fm->GetTypedCapacity(kPrimaryBuffer) < 2 * (n + 1) ||
      fm->GetTypedCapacity(kSecondBuffer) < 2 * (n + 1) ||
      fm->GetTypedCapacity(kWideBuffer) < 4 * (n + 1)) {
    Stale(*f, false);
    return finish();
  }
  fm->AliasTypedBuffer(kPrimaryBuffer, kMainRecord);
  if (reset) {
    FillFunctionBuffers(*f, n + 1);
    f->SetAcquiredDataCount(0);
  }
  auto* code = reinterpret_cast<int16_t*>(fm->GetTypedBuffer(kPrimaryBuffer));
  auto* count = reinterpret_cast<uint16_t*>(fm->GetTypedBuffer(kSecondBuffer));
  uint8_t* wide = fm->GetTypedBuffer(kWideBuffer);
  const int16_t hole = kCodeNoData;
  if (s->GetOperatorKind(kEvalAverageCur) == kKindFftMagnitude) {
    // The power of each bin is averaged, then shown in dBm or as a magnitude.
    cSignalBufferMgr* sm = s->GetBufferMgr();
    const auto* power = sm ? reinterpret_cast<const float*>(sm->GetTypedBuffer(kWideBuffer)) : nullptr;
    if (power == nullptr || sm->GetTypedCapacity(kWideBuffer) < 4 * (w.first + n)) {
      Stale(*f, false);
      return finish();
    }
    auto* acc = reinterpret_cast<float*>(wide);
    const bool dbm = f->GetVerticalUnits(kEvalAverageCur).firstUnit == kUnitDbm;
    const double inc = f->GetVerticalIncrement(kEvalAverageCur),
                 off = f->GetVerticalOffset(kEvalAverageCur);
    for (int32_t i = 0; i < n; ++i) {
      const float x = power[w.first + i];
      // The divisor grows by one per record and stops at n0, which gives a plain mean first and an
      // exponential one afterwards. With n0 = 4 successive records enter with weights 1, 1/2, 1/3,
      // 1/4, 1/4.
      const int32_t c = std::min<int32_t>(count[i] + 1, n0);
      if (code[i] == hole) {
        acc[i] = x;
        count[i] = 1;
      } else {
        acc[i] += (x - acc[i]) / static_cast<float>(c);
        count[i] = static_cast<uint16_t>(c);
      }
      const double p = acc[i];
      double r = 0;
      // Zero power in dBm gives minus infinity, which the clamp below turns into kCodeMin when the
      // increment is positive. Negative or NaN power fails the test and leaves r at 0.
      if (p >= 0) r = ((dbm ? 10.0 * std::log10(p) : std::sqrt(p)) - off) / inc;
      code[i] = static_cast<int16_t>(std::clamp(r, static_cast<double>(kCodeMin), static_cast<double>(kCodeMax)));
    }
  } else {
    const int16_t* x = FetchSourceWindow(*s, *f, w.first, w.first + n - 1);
    if (x == nullptr) {
      Stale(*f, false);
      return finish();
    }
    auto* fraction = reinterpret_cast<int32_t*>(wide);
    sInputRule rule{s->TestSignalFlags(0x8000, kEvalAverageCur),
                    s->IsFlagSetUsable(kEvalAverageCur)};
    for (int32_t i = 0; i < n; ++i) {
      int32_t in = 0;
      // A skipped point keeps both its average and its count, so points of one record can have
      // different divisors.
      if (!rule.Take(x[i], &in)) continue;
      if (code[i] == hole) {
        code[i] = static_cast<int16_t>(in);
        fraction[i] = 0;
        count[i] = 1;
        continue;
      }
      const int32_t divisor = std::min<int32_t>(count[i] + 1, n0);
      // The step is computed in halves of the 16.16 value and doubled again in b. Code 100 with
      // fraction 0, count 1 and an input of 103 gives a = 3276800, diff = 98304 and b = 6651904,
      // which is code 101 with fraction 32768, or 101.5.
      const int64_t a = (static_cast<int64_t>(code[i]) * 65536 + (fraction[i] & 0xFFFF)) >> 1;
      const int64_t diff = static_cast<int64_t>(in) * 32768 - a;
      const int64_t b = 2 * (diff / divisor + a);
      // The shift rounds down, so the fraction stays positive for negative averages: b = -98304,
      // or -1.5, is kept as code -2 and fraction 32768.
      code[i] = static_cast<int16_t>(b >> 16);
      fraction[i] = static_cast<int32_t>(b & 0xFFFF);
      count[i] = static_cast<uint16_t>(divisor);
    }
  }
  RaiseValidCount(*f);
  return finish();
}

int32_t SmoothSource(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr || SampleBytes(s->GetDataFormat(kEvalAverageCur)) != 2) return 0;
  // An odd number of points, no more than the work rings hold whatever a setup brings.
  int32_t k = Count(d.constant1, 1, kMaxSmoothPoints);
  // An even count has no middle sample, so 4 becomes 3. The count really used then goes back into
  // the definition.
  if (k % 2 == 0) --k;
  d.constant1 = k;
  int32_t result = RunSignalFrame(d, *f, *s, ResolutionAdjust(k), 1);
  if ((d.verticalChange[d.sources[0]] & 0x2u)) f->SetVerticalChangeBitsOr(0x4, kEvalAverageCur);
  if (Geometry(d, *f, *s, true)) result = 1;
  const auto finish = [&]() {
    EndSignalFrame(d, *f, *s);
    return result;
  };
  const sSourceWindow w = SourceWindow(*s);
  const int32_t n = w.Usable() ? w.Count() : 0;
  if (!w.Usable() || n < k) {
    Stale(*f, true);
    return finish();
  }
  const bool special = s->IsFlagSetUsable(kEvalAverageCur);
  const double dt = s->GetSampleInterval(kEvalAverageCur);
  // Without special codes y[0] is the mean of the first k samples and belongs at their middle:
  // with k = 5 the origin lies two samples in, and n = 1000 leaves 996 points, so last = 995. With
  // special codes results are stored at source positions, so origin and length stay those of the
  // window.
  const double origin = special ? SampleTime(*s, w.first) : SampleTime(*s, w.first + (k - 1) / 2.0);
  const int32_t last = special ? n - 1 : n - k;
  for (int32_t c = kContextWindow1; c <= kContextStored; ++c) f->SetSampleOrigin(origin, c);
  SetLast(*f, last, true);
  f->SetAcquisitionCount(ScaledSampleCount(*s, last + 1));
  (void)dt;
  if (s->GetAcquiredDataCount() == 0) {
    Stale(*f, false);
    return finish();
  }
  const bool busy = n >= kLongSmoothing;
  // The branches below fall through to the matching release; a return placed between the two would
  // leave the notice held.
  if (busy) DerivedEvalNeighbours().HoldBusyNotice(true);
  const int16_t* x = FetchSourceWindow(*s, *f, w.first, w.last);
  int16_t* y = x ? FunctionRecord(*f, n) : nullptr;
  if (y == nullptr) {
    Stale(*f, false);
  } else if (special) {
    // Results land only at the mean position of their k samples, so the places in between must
    // already read as no data.
    std::fill(y, y + n, kCodeNoData);
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
      f->SetSignalFlagBits(0x8 | 0x10, c);
      if (f->TestSignalFlags(0x10000, c)) {
        f->ClearSignalFlagBits(0x10000, c);
        f->SetVerticalChangeBitsOr(0x10, kEvalAverageCur);
      }
    }
    // Rings of the last k usable codes and their positions, so that both sums can drop the oldest
    // entry without searching back over skipped points.
    std::vector<int32_t> values(static_cast<size_t>(k), 0), indexes(static_cast<size_t>(k), 0);
    int64_t valueSum = 0, indexSum = 0, used = 0;
    for (int32_t i = 0; i < n; ++i) {
      int32_t code = x[i];
      if (code >= kCodeOverAbove) code = kCodeMax;
      else if (code >= kCodeOverBelow) code = kCodeMin;
      else if (code >= kCodeSpecial) continue;
      valueSum += code;
      indexSum += i;
      const size_t slot = static_cast<size_t>(used % k);
      if (used >= k) {
        valueSum -= values[slot];
        indexSum -= indexes[slot];
      }
      if (used + 1 >= k) {
        // The result goes to the rounded mean position: with k = 3, usable samples at 4, 5 and 9
        // land at 6. Each further sample replaces a position at least k lower, so the mean moves
        // on by at least one and no result overwrites another.
        const int32_t at = std::min<int32_t>(n - 1, static_cast<int32_t>(static_cast<double>(indexSum) / k + 0.5));
        y[at] = static_cast<int16_t>(static_cast<double>(valueSum) / k + 0.5);
      }
      values[slot] = code;
      indexes[slot] = i;
      ++used;
    }
    RaiseValidCount(*f);
  } else {
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      sum += x[i];
      if (i >= k - 1) {
        // The sum covers the k samples ending at i, and the oldest leaves it only after the
        // division. With k = 3, i = 2 writes y[0] from x[0] to x[2].
        y[i - (k - 1)] = static_cast<int16_t>(sum / k);
        sum -= x[i - (k - 1)];
      }
    }
    RaiseValidCount(*f);
  }
  if (busy) DerivedEvalNeighbours().HoldBusyNotice(false);
  return finish();
}
