// The operator, validate and release routines of the FFT kinds.
#include <algorithm>
#include <utility>
#include <cstring>

#include "core/number_format.h"
#include "core/units.h"
#include "math/derived_defs.h"
#include "math/fft_engine.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kFftRoutinesCur = kContextCurrent;
constexpr int32_t kFftRoutinesWindowContexts[] = {kContextWindow1, kContextWindow2};
constexpr uint32_t kFftRoutinesFlagSpectrum = 0x1000;
constexpr uint32_t kFftRoutinesLowFlagBits = 0x7FFFF;  // flag bits 0 to 18
constexpr uint32_t kFilterBits = 0x1FF;
// The fixed spectrum of a constant: 2048 points over 2.048 ns, 0.0015625 dB a code.
constexpr int32_t kFftRoutinesConstantPoints = 2048;
constexpr double kFftRoutinesConstantSpan = 2.048e-9;
constexpr double kConstantIncrement = 0.0015625;
constexpr double kFftRoutinesConstantRange = 80.0;
constexpr const char* kConstantSerial = "SERIAL?";
constexpr sUnits kFftRoutinesHertz{14, 9, 1, 0};
constexpr sUnits kFftRoutinesDbm{20, 9, 1, 0};

// Sets the output's acquired count to 0, so the record reads as empty, and returns 0. The source
// routines take this path when no FFT engine is there.
int32_t LeaveWithoutData(sDerivedDef& d) {
  if (cScopeSignal* f = DerivedOutput(d)) f->SetAcquiredDataCount(0);
  return 0;
}

}  // namespace

int32_t FftMagnitudeSource(sDerivedDef& d) {
  cFftEngine* engine = FftEngine();
  return engine ? engine->Magnitude(d) : LeaveWithoutData(d);
}

int32_t FftPhaseSource(sDerivedDef& d) {
  cFftEngine* engine = FftEngine();
  return engine ? engine->Phase(d) : LeaveWithoutData(d);
}

// Runs once for a new definition; on later calls, or with no output signal, it returns 0 and
// touches nothing. After a setup it returns 1 even when no buffer could be had, so the acquired
// count, not the result, tells whether there is a record.
int32_t FftConstant(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  if (!d.isNew || f == nullptr) return 0;
  f->SetVerticalRange(kFftRoutinesConstantRange, kFftRoutinesCur);
  f->SetVerticalCentre(0.0, kFftRoutinesCur);
  f->SetVerticalChangeBitsOr(0x1 | 0x2, kFftRoutinesCur);
  f->SetHorizontalSpan(kFftRoutinesConstantSpan, kContextWindow1);
  f->SetHorizontalStart(0.0, kContextWindow1);
  ApplyFftZoom(*f, f->GetIndexInCategory());
  f->SetVerticalUnits(kFftRoutinesDbm, kFftRoutinesCur);
  f->SetSourceSerial(kConstantSerial, kFftRoutinesCur);
  f->SetSourceModel(0, kFftRoutinesCur);
  f->SetVerticalFormat(kFormatSigned16);
  f->SetVerticalIncrement(kConstantIncrement, kFftRoutinesCur);
  f->SetVerticalOffset(0.0, kFftRoutinesCur);
  f->SetVerticalExponent1(GetDecadeExponent(kConstantIncrement), kFftRoutinesCur);
  f->SetVerticalExponent2(GetDecadeExponent(kConstantIncrement), kFftRoutinesCur);
  f->SetVerticalSettingC(0.0f, kFftRoutinesCur);
  f->SetRecordBandwidth(sFloatPair{});
  f->SetOperatorKind(d.operatorKind, kFftRoutinesCur);
  f->SetHorizontalUnits(kFftRoutinesHertz, kFftRoutinesCur);
  f->SetKind(0, kFftRoutinesCur);
  f->SetCompletionCount(1, kFftRoutinesCur);
  // 2.048e-9 / 2048 gives 1e-12 per point. Both windows get the same interval, origin and last
  // index, so they show the same record.
  const double interval = kFftRoutinesConstantSpan / kFftRoutinesConstantPoints;
  for (int32_t w : kFftRoutinesWindowContexts) {
    f->SetHorizontalChangeBits(f->GetHorizontalChangeBits(w) | 0x1 | 0x2, w);
    f->SetSampleInterval(interval, w);
    f->SetHorizontalExponent1(GetDecadeExponent(interval), w);
    f->SetHorizontalExponent2(GetDecadeExponent(interval), w);
    f->SetSampleOrigin(0.0, w);
    f->SetLastIndex(kFftRoutinesConstantPoints - 1, w);
    f->SetDisplayedLastIndex(kFftRoutinesConstantPoints - 1, w);
    f->SetPadCount(0, w);
    // The low nine bits hold the interpolation factor and filter kind; with them cleared, no point
    // of this record counts as interpolated.
    f->SetFilterFlags(f->GetFilterFlags(w) & ~kFilterBits, w);
  }
  f->SetLastIndex(0, kContextVersus);
  f->SetAcquisitionCount(0);
  // Data type 2 is the main record, cleared.
  cSignalBufferMgr* mgr = f->GetBufferMgr();
  // Sizes are in bytes: 2048 codes of 2 bytes need 4096. A buffer that is already large enough is
  // kept, and only a smaller one is allocated anew.
  if (mgr != nullptr && (mgr->GetTypedCapacity(2) >= kFftRoutinesConstantPoints * 2 ||
                         mgr->AllocTypedBuffer(2, kFftRoutinesConstantPoints * 2))) {
    // The alias has to come before the clearing, which reaches the buffer through the main record.
    mgr->AliasTypedBuffer(2, kMainRecord);
    // With a vertical offset of 0, code 0 reads as 0.0, so the cleared record is a flat line at
    // zero.
    std::memset(mgr->GetTypedBuffer(kMainRecord), 0, kFftRoutinesConstantPoints * 2);
    f->SetAcquiredDataCount(1);
  } else {
    f->SetAcquiredDataCount(0);
  }
  // The scales set above are fixed, so requests for other scales are dropped here.
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  // Bits 0 to 18 are replaced by the spectrum flag alone, while bits 19 and up keep their state.
  f->SetSignalFlags((f->GetSignalFlags(kFftRoutinesCur) & ~kFftRoutinesLowFlagBits) | kFftRoutinesFlagSpectrum,
                    kFftRoutinesCur);
  return 1;
}

// Returns 1 only when all the buffers are there. On a failure, those already obtained stay
// allocated until ReleaseFftBuffers.
int32_t ReserveFftBuffers(sDerivedDef& d) {
  // Typed buffers 2 (the record), 5 and 3, in that order; the first that cannot be had ends it.
  if (ReserveDerivedBuffers(d) == 0) return 0;
  cScopeSignal* f = DerivedOutput(d);
  cSignalBufferMgr* mgr = f ? f->GetBufferMgr() : nullptr;
  if (mgr == nullptr) return 0;
  int64_t longest = 0;
  // The longest source sets the size, and sources without a signal are skipped. With none at all,
  // longest stays 0 and the buffers get 4 and 8 bytes.
  for (int32_t i = 0; i < std::min(d.sourceCount, kNoSource); ++i)
    if (const cScopeSignal* s = MathSignal(d.sources[i]))
      longest = std::max<int64_t>(longest, s->GetLastIndex(kFftRoutinesCur) + 1);
  // The resampled samples of a sparse source (codes), and the bin powers (floats).
  const int64_t samples = (longest + 2) * 2, powers = (longest + 2) * 4;
  // The powers need twice the bytes of the samples, so this one test keeps both casts to 32 bits
  // in range. A longest source of 1000 points gives 2004 and 4008 bytes.
  if (powers > INT32_MAX) return 0;
  for (const auto& [buffer, bytes] : {std::pair{5, samples}, std::pair{3, powers}})
    if (mgr->GetTypedCapacity(buffer) < bytes &&
        !mgr->AllocTypedBuffer(buffer, static_cast<int32_t>(bytes)))
      return 0;
  return 1;
}

// Undoes ReserveFftBuffers, also after it stopped halfway. The common release runs even when there
// is no output signal, and the result is 1 either way.
int32_t ReleaseFftBuffers(sDerivedDef& d) {
  ReleaseDerivedBuffers(d);
  if (cScopeSignal* f = DerivedOutput(d))
    if (cSignalBufferMgr* mgr = f->GetBufferMgr()) {
      mgr->FreeTypedBuffer(5);
      mgr->FreeTypedBuffer(3);
    }
  return 1;
}
