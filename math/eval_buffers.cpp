/*
 * Gives the function evaluators their memory, their input range and their bookkeeping. The reserve
 * routines size the typed buffers from the longest source and lay the main record over the primary
 * buffer; the release routines free them and undo the state that went with them. During an
 * evaluation SourceWindow yields the index range, FetchSourceWindow the source codes for it and
 * FunctionRecord the place to write. The count of acquired data on the output links the two
 * halves: a buffer change can set it to zero, and RaiseValidCount lifts it once a result is
 * written.
 */
#include "math/eval_buffers.h"

#include <algorithm>
#include <cfloat>
#include <climits>

#include "core/signal_categories.h"
#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "signals/buffer_mgr.h"
#include "signals/data_format.h"
#include "signals/derived_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kEdgeStatusUsable = 4;
constexpr int32_t kFilterMessage = 138;
constexpr int32_t kEvalBuffersCur = kContextCurrent;

cSignalBufferMgr* Mgr(const sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  return f ? f->GetBufferMgr() : nullptr;
}

// Frees buffers of the function; the main record goes with buffer 2, and no remembered fetch
// may point into them afterwards.
int32_t Free(sDerivedDef& d, std::initializer_list<int32_t> types) {
  if (cSignalBufferMgr* m = Mgr(d)) {
    m->ReleaseBuffers();
    for (int32_t t : types) m->FreeTypedBuffer(t);
  }
  return 1;
}

void SetKindBoth(sDerivedDef& d, std::initializer_list<int32_t> contexts) {
  if (cScopeSignal* f = DerivedOutput(d))
    for (int32_t c : contexts) f->SetKind(0, c);
}

}  // namespace

int32_t SourcePointCount(int32_t signal, bool record) {
  const cScopeSignal* s = MathSignal(signal);
  if (s == nullptr) return 0;
  if (!record) {
    // With record false the window decides the count; if it is not usable, the length of the whole
    // record is taken instead.
    const sSourceWindow w = SourceWindow(*s);
    if (w.Usable()) return w.Count();
  }
  return s->GetLastIndex(kContextWindow1) + 1;
}

int32_t FunctionBufferLength(const sDerivedDef& d, bool record) {
  int32_t longest = 1;
  for (int32_t i = 0; i < std::min(d.sourceCount, kNoSource); ++i)
    if (d.sources[i] >= 0 && d.sources[i] < kNoSource)
      longest = std::max(longest, SourcePointCount(d.sources[i], record));
  // Two points more than the longest source, so sources of 1000 and 500 points give 1002.
  // AverageSource needs at least one of them for its check of n + 1 points. The test comes before
  // the addition so that it cannot overflow.
  return longest > INT_MAX - 2 ? INT_MAX : longest + 2;
}

bool SizeFunctionBuffer(int32_t length, sDerivedDef& d, int32_t type) {
  cScopeSignal* f = DerivedOutput(d);
  cSignalBufferMgr* m = f ? f->GetBufferMgr() : nullptr;
  if (m == nullptr) return false;
  if (length == -1) length = FunctionBufferLength(d, false);
  const int32_t r = m->EnsureCapacity(type, length);
  // A result of 1 clears the valid count, so old contents no longer pass for a result and
  // AverageSource starts over. Zero is the failure; other results leave the count alone.
  if (r == 1) f->SetAcquiredDataCount(0);
  return r != 0;
}

void ReleaseFunctionBufferType(sDerivedDef& d, int32_t type) { Free(d, {type}); }

// The validate and release routines of the kind table.

int32_t ReserveDerivedBuffers(sDerivedDef& d) {
  if (!SizeFunctionBuffer(-1, d, kPrimaryBuffer)) return 0;
  // Mgr cannot return null here, because SizeFunctionBuffer has just succeeded through the same
  // lookup.
  Mgr(d)->AliasTypedBuffer(kPrimaryBuffer, kMainRecord);
  return 1;
}

int32_t ReleaseDerivedBuffers(sDerivedDef& d) { return Free(d, {kPrimaryBuffer}); }

int32_t ReserveVersusBuffers(sDerivedDef& d) {
  const bool ok = ReserveDerivedBuffers(d) != 0 && SizeFunctionBuffer(-1, d, kSecondBuffer);
  // The XY layout even when the memory could not be had.
  if (cScopeSignal* f = DerivedOutput(d)) f->SetKind(4, kEvalBuffersCur);
  return ok ? 1 : 0;
}

int32_t ReleaseVersusBuffers(sDerivedDef& d) {
  Free(d, {kPrimaryBuffer, kSecondBuffer});
  SetKindBoth(d, {kEvalBuffersCur});
  return 1;
}

int32_t ReleaseMagnifyBuffers(sDerivedDef& d) {
  Free(d, {kPrimaryBuffer, kSecondBuffer, kWideBuffer});
  SetKindBoth(d, {kEvalBuffersCur});
  return 1;
}

int32_t ReserveAverageBuffers(sDerivedDef& d) {
  bool ok = ReserveDerivedBuffers(d) != 0 && SizeFunctionBuffer(-1, d, kSecondBuffer) &&
            SizeFunctionBuffer(-1, d, kWideBuffer);
  // The flag pairs one add with one remove however often the reserve runs. The add happens even
  // when the memory could not be had, and ReleaseAverageBuffers takes it back in either case.
  if (!d.ensembleCounted) {
    DerivedEvalNeighbours().AddEnsembleCount(DerivedSignalId(d.id));
    d.ensembleCounted = 1;
  }
  return ok ? 1 : 0;
}

int32_t ReleaseAverageBuffers(sDerivedDef& d) {
  Free(d, {kPrimaryBuffer, kSecondBuffer, kWideBuffer});
  if (d.ensembleCounted) {
    DerivedEvalNeighbours().RemoveEnsembleCount(DerivedSignalId(d.id));
    d.ensembleCounted = 0;
  }
  return 1;
}

int32_t ReserveMeasurementBuffers(sDerivedDef& d) { return ReserveDerivedBuffers(d); }

int32_t ReserveClockRecoveryBuffers(sDerivedDef& d) {
  return ReserveDerivedBuffers(d) != 0 && SizeFunctionBuffer(-1, d, kSecondBuffer) ? 1 : 0;
}

int32_t ReleaseClockRecoveryBuffers(sDerivedDef& d) {
  Free(d, {kPrimaryBuffer, kSecondBuffer});
  SetKindBoth(d, {kContextWindow1, kContextWindow2});
  return 1;
}

int32_t ReleaseFilterBuffers(sDerivedDef& d) {
  Free(d, {kPrimaryBuffer, kWideBuffer});
  d.postProcessHook = nullptr;
  d.filterLength = 0;
  d.decimation = 1.0f;
  ShowUserMessage(-kFilterMessage);
  return 1;
}

sSourceWindow SourceWindow(const cScopeSignal& s) {
  sSourceWindow w;
  const cWindowSig* ws = s.GetWindowSig(std::clamp(s.GetCurrentContext(), 0, 1));
  if (ws == nullptr) {
    w.status = kWindowValid;
    w.first = 0;
    w.last = s.GetLastIndex(kEvalBuffersCur);
    return w;
  }
  const sXWindow& x = ws->X();
  w.status = x.status;
  // Clips the function range to samples that exist: -20 to 1200 on a record with last index 999
  // becomes 0 to 999. The range can still come out empty and the status is passed on as it is, so
  // callers have to test the window first.
  w.first = std::max(0, x.functionFirst);
  w.last = std::min(s.GetLastIndex(kEvalBuffersCur), x.functionLast);
  return w;
}

void MergeSignalFlags(const sDerivedDef& d, cScopeSignal& f, const cScopeSignal& a,
                      const cScopeSignal& b, bool copy) {
  const uint32_t old = f.GetSignalFlags(kEvalBuffersCur);
  const uint32_t fa = a.GetSignalFlags(kEvalBuffersCur), fb = b.GetSignalFlags(kEvalBuffersCur);
  // The low 19 bits are rebuilt and the higher ones survive. The first group is set if either
  // source has the flag, the second only if both have it, and the copy group follows source a
  // alone. With a = 0x8100 and b = 0x0200 the result has 0x300, and 0x8000 is dropped.
  uint32_t w = old & ~0x7FFFFu;
  w |= (fa | fb) & (0x100u | 0x200u);
  w |= fa & fb & (0x400u | 0x1000u | 0x4000u | 0x8000u | 0x10000u);
  if (copy) w |= fa & (0x40u | 0x80u);
  f.SetSignalFlags(w, kEvalBuffersCur);
  (void)d;
  if ((w ^ old) & 0x10000u) f.SetVerticalChangeBitsOr(0x10, kEvalBuffersCur);
}

const int16_t* FetchSourceWindow(cScopeSignal& s, cScopeSignal& f, int32_t first, int32_t last) {
  cSignalBufferMgr* m = s.GetBufferMgr();
  if (m == nullptr || last < first || SampleBytes(s.GetDataFormat(kEvalBuffersCur)) != 2)
    return nullptr;
  const sSignalDataDesc* desc = m->FetchType10(first, last, -2, 1);
  // A fetch that delivers fewer points than asked counts as failed, so callers may index the whole
  // range. The derivation of the output is replaced only after this test, and a failed fetch
  // leaves it alone.
  if (desc == nullptr || desc->data == nullptr || desc->count < last - first + 1) return nullptr;
  if (auto* derived = dynamic_cast<cDerivedSignal*>(&f)) {
    sDerivation block;
    std::copy(std::begin(desc->derivation), std::end(desc->derivation), block.words);
    derived->SetDerivation(block);
  }
  return static_cast<const int16_t*>(desc->data);
}

int16_t* FunctionRecord(cScopeSignal& f, int32_t n) {
  cSignalBufferMgr* m = f.GetBufferMgr();
  // The upper limit keeps n * 2 within an int. Capacity is compared in bytes but requested in
  // points, and a buffer that is already large enough is kept without a new request.
  if (m == nullptr || n <= 0 || n > INT_MAX / 2) return nullptr;
  if (m->GetTypedCapacity(kPrimaryBuffer) < n * 2 && m->EnsureCapacity(kPrimaryBuffer, n) == 0)
    return nullptr;
  m->AliasTypedBuffer(kPrimaryBuffer, kMainRecord);
  return reinterpret_cast<int16_t*>(m->GetTypedBuffer(kMainRecord));
}

void FillFunctionBuffers(cScopeSignal& f, int32_t n) {
  cSignalBufferMgr* m = f.GetBufferMgr();
  if (m == nullptr) return;
  n = std::min(n, g_BufferMgrSettings.maxFunctionDepth.load());
  m->FillTypedShorts(kPrimaryBuffer, n,
                     static_cast<int16_t>(NoDataCode(f.GetDataFormat(kEvalBuffersCur))));
  m->FillTypedShorts(kSecondBuffer, n, 0);
  // Zero bits serve both uses of the wide buffer in AverageSource, as an integer fraction and as a
  // float power.
  m->FillTypedWords(kWideBuffer, n, 0);
}

void FillMainBuffer(cScopeSignal& f, int16_t code) {
  if (cSignalBufferMgr* m = f.GetBufferMgr())
    m->FillTypedShorts(kPrimaryBuffer, f.GetLastIndex(kEvalBuffersCur) + 1, code);
}

int32_t LeadingSource(const sDerivedDef& d) {
  int32_t chosen = -1;
  for (int32_t i = 0; i < std::min(d.sourceCount, kNoSource); ++i) {
    const int32_t id = d.sources[i];
    if (id < 0 || id >= kNoSource) continue;
    const cScopeSignal* s = MathSignal(id);
    const int32_t cls = s ? s->GetCategory() : -1;
    // The first valid source is taken whatever its category; after that only a higher id of
    // category 0 or 1 replaces it. Sources 5, 2, 7 give 7 if signal 7 has such a category and 5 if
    // not. Without a valid source the result is -1.
    if (chosen < 0 || (id > chosen && (cls == 0 || cls == 1))) chosen = id;
  }
  return chosen;
}

bool EdgeResultRange(const float* values, const uint8_t* status, int32_t count, double* largest,
                     double* smallest) {
  double hi = -DBL_MAX, lo = DBL_MAX;
  for (int32_t i = 0; values && status && i < count; ++i) {
    // Entries with status 4 or above do not count. If none is left, the outputs receive the
    // starting extremes and the result is false, so callers must check it before using them.
    if (status[i] >= kEdgeStatusUsable) continue;
    hi = std::max(hi, static_cast<double>(values[i]));
    lo = std::min(lo, static_cast<double>(values[i]));
  }
  *largest = hi;
  *smallest = lo;
  return hi != -DBL_MAX && lo != DBL_MAX;
}

double YToRaw(const cScopeSignal& s, double y) {
  // Inverts y = raw * increment + offset: with offset 1.0 and increment 0.5, y = 3.0 gives 4. The
  // result is neither rounded nor clamped, and the increment must not be zero.
  return (y - s.GetVerticalOffset(kEvalBuffersCur)) / s.GetVerticalIncrement(kEvalBuffersCur);
}

void RaiseValidCount(cScopeSignal& f) {
  const int32_t n = f.GetAcquiredDataCount();
  // Stops at INT_MAX instead of wrapping, and a negative count is treated as zero, so the result
  // is at least 1.
  f.SetAcquiredDataCount(n == INT_MAX ? n : std::max(n, 0) + 1);
}

int32_t ScaledSampleCount(const cScopeSignal& s, int32_t points) {
  if (s.GetCategory() == kCategoryMemory) return 0;
  const int32_t count = s.GetAcquisitionCount();
  if (count == INT_MAX) return INT_MAX;
  const int32_t sourcePoints = s.GetLastIndex(kEvalBuffersCur) + 1;
  if (sourcePoints <= 0) return 0;
  // Scales the count by the share of points used: 5000 samples over 1000 source points give 1000
  // for 200 points. Working in double keeps the product from overflowing before the limit is
  // applied, and the cast drops any fraction.
  const double v = static_cast<double>(count) / sourcePoints * points;
  return v >= INT_MAX ? INT_MAX : static_cast<int32_t>(v);
}
