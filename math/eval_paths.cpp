// The interleave paths and slices: magnify copies the source's window, then a post-process hook
// thins the copy in place: PathA keeps the samples of even absolute index, PathB those of odd
// index, Slice every k-th sample (k the acquisition's interleaved converter slices).
#include <algorithm>

#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_buffers.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kEvalPathsCur = kContextCurrent;

int16_t* Record(cScopeSignal& f) {
  cSignalBufferMgr* m = f.GetBufferMgr();
  return m ? reinterpret_cast<int16_t*>(m->GetTypedBuffer(kMainRecord)) : nullptr;
}

// Only plain records are thinned; any other is marked invalid.
bool Thinnable(cScopeSignal& f) {
  const int32_t kind = f.GetKind(kEvalPathsCur);
  if (kind == 0 || kind == 2) return true;
  f.SetAcquiredDataCount(0);
  f.SetVerticalChangeBitsOr(0x4, kEvalPathsCur);
  return false;
}

// Keeps every `step`-th sample from `start` as the new record of last index `last`.
void Keep(cScopeSignal& f, int32_t start, int32_t step, int32_t last, double originShift,
          double interval) {
  if (int16_t* y = Record(f); y != nullptr && f.GetAcquiredDataCount() != 0)
    for (int32_t i = 0; i <= last; ++i) y[i] = y[start + i * step];
  const double origin = f.GetSampleOrigin(kEvalPathsCur) + originShift;
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f.SetSampleOrigin(origin, c);
    f.SetLastIndex(last, c);
    f.SetDisplayedLastIndex(last, c);
    f.SetSampleInterval(interval, c);
  }
  f.SetAcquisitionCount(last + 1);
}

int32_t DeinterleavePath(sDerivedDef& d, bool pathB) {
  cScopeSignal* f = DerivedOutput(d);
  const cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr || !Thinnable(*f)) return 0;
  const sSourceWindow w = SourceWindow(*s);
  const int32_t n = f->GetLastIndex(kEvalPathsCur);
  if (n < 0 || !w.Usable()) return 0;
  const bool odd = (w.first % 2) != 0;
  const int32_t start = odd == pathB ? 0 : 1;
  const int32_t last = n % 2 != 0 ? (n + 1) / 2 - 1 : start == 0 ? n / 2 : n / 2 - 1;
  const double dt = s->GetSampleInterval(kEvalPathsCur);
  Keep(*f, start, 2, std::max(last, 0), start * dt, 2 * dt);
  return 0;
}

int32_t PathAHook(sDerivedDef& d) { return DeinterleavePath(d, false); }
int32_t PathBHook(sDerivedDef& d) { return DeinterleavePath(d, true); }

int32_t SliceHook(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  const cScopeSignal* s = MathSignal(d.sources[0]);
  if (f == nullptr || s == nullptr || !Thinnable(*f)) return 0;
  const sSourceWindow w = SourceWindow(*s);
  const int32_t n = f->GetLastIndex(kEvalPathsCur);
  if (n < 0 || !w.Usable()) return 0;
  // A slice count below 2 keeps every sample.
  const int32_t k = std::max(1, DerivedEvalNeighbours().InterleavedSliceCount());
  const int32_t offset = k - w.first % k;
  const int32_t last = std::max(0, (n - offset) / k);
  const int32_t start = offset <= n ? offset : 0;
  const double dt = s->GetSampleInterval(kEvalPathsCur);
  Keep(*f, start, k, last, start * dt, k * dt);
  return 0;
}

}  // namespace

int32_t PathTransform(sDerivedDef& d) {
  d.postProcessHook = d.operatorKind == kKindPathB ? PathBHook : PathAHook;
  d.operatorKind = kKindMagnify;
  return MagnifySource(d);
}

int32_t SliceTransform(sDerivedDef& d) {
  d.postProcessHook = SliceHook;
  d.operatorKind = kKindMagnify;
  return MagnifySource(d);
}
