#include "signals/hw_data_strategy.h"

#include <algorithm>
#include <cstring>

#include "signals/scope_signal.h"
#include "signals/signal_display.h"

sDecimationRow g_DecimationTable[kDecimationRows] = {};

const sDecimationRow& DecimationTableRow(int32_t sourceKind, int32_t reductionMode) {
  static const sDecimationRow kZero = {};
  const int64_t i = static_cast<int64_t>(sourceKind) + 12 * static_cast<int64_t>(reductionMode);
  if (sourceKind < 0 || sourceKind >= 12 || i < 0 || i >= kDecimationRows) return kZero;
  return g_DecimationTable[i];
}

void DecimationSequence::SetUp(int32_t step, int32_t, int32_t, int32_t, int32_t, int32_t) {
  step_ = std::max(step, 0);
  position_ = 0;
}

int32_t DecimationSequence::Advance(int32_t n) {
  if (step_ <= 1 || n <= 0) return position_;
  position_ = static_cast<int32_t>((static_cast<int64_t>(position_) + n) % step_);
  return position_;
}

void sAlternationMask::SetUp(int32_t parameter, int32_t steps) {
  pattern = static_cast<uint32_t>(parameter);
  const int32_t s = std::max(steps, 0);
  word = s / 32;
  bit = s % 32;
}

int32_t HwFormatCode(int32_t outputKind, int32_t convert) {
  switch (outputKind) {
    case kHwOutSamples:
    case kHwOutSequenced:
    case kHwOutAverage:
      return convert ? kFmtDisplayCodes : kFmtRawPerPoint;
    case kHwOutMinMax:
    case kHwOutEnvelope:
      return kFmtMinMaxPairs;
    case kHwOutPairs:
    case kHwOutPairs2:
      return kFmtWordAndChanged;
    case kHwOutWords:
      return kFmtRawSamples8;
    case kHwOutGlitch:
      return kFmtFirstAndChanged;
    default:
      return kFmtRawSamples;
  }
}

void cHwDataStrategy::Run(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t mode,
                          const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out, int32_t selector) {
  sHwFetchRequest r;
  r.signal = signal;
  r.first = first;
  r.last = last;
  r.count = count;
  r.mode = mode;
  r.buffer = buffer;
  r.out = &out;
  r.convert = 1;
  r.selector = selector;
  Bind(r);
  Compute(keep);
}

#define VANTOR_HW_FETCH(name, selector)                                                                       \
  void cHwDataStrategy::name(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t mode,  \
                             const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {                 \
    Run(signal, first, last, count, mode, buffer, keep, out, selector);                                       \
  }
VANTOR_HW_FETCH(FetchType1, kHwOutSamples)
VANTOR_HW_FETCH(FetchType0, kHwOutMinMax)
VANTOR_HW_FETCH(FetchType4, kHwOutEnvelope)
VANTOR_HW_FETCH(FetchType6, kHwOutPairs)
VANTOR_HW_FETCH(FetchType3, kHwOutSamples)
VANTOR_HW_FETCH(FetchType5, kHwOutAverage)
VANTOR_HW_FETCH(FetchType7, kHwOutPairs2)
VANTOR_HW_FETCH(Operation8, kHwOutSequenced)
VANTOR_HW_FETCH(FetchType8, kHwOutWords)
VANTOR_HW_FETCH(FetchType9, kHwOutWords)
VANTOR_HW_FETCH(FetchType10, kHwOutGlitch)
#undef VANTOR_HW_FETCH

void cHwDataStrategy::FetchRaw(cScopeSignal* signal, int32_t first, int32_t last, const sBufferDesc& buffer,
                               int32_t mode, sSignalDataDesc& out) {
  Run(signal, first, last, 0, mode, buffer, 1, out, kHwOutSamples);
}

void cHwDataStrategy::FetchOtherSignal(cScopeSignal* source, int32_t first, int32_t last, int32_t count,
                                       int32_t mode, const sBufferDesc& buffer, sSignalDataDesc& out) {
  Run(source, first, last, count, mode, buffer, 1, out, kHwOutWords);
}

int32_t cHwDataStrategy::GetElementSize(cScopeSignal*) { return 2 * std::max(state_.outputDivisor, 1); }

void cHwDataStrategy::Bind(const sHwFetchRequest& request) {
  state_.request = request;
  state_.capacity = std::max(request.buffer.size, 0) / 2;
  const cScopeSignal* s = request.signal;
  state_.interval = s ? s->GetSampleInterval(kContextCurrent) : 0.0;
  state_.origin = s ? s->GetSampleOrigin(kContextCurrent) : 0.0;
  state_.span = s ? s->GetHorizontalSpan(kContextCurrent) : 0.0;
  state_.lastIndex = s ? s->GetLastIndex(kContextCurrent) : -1;
  state_.windowState = 0;
  state_.counter = 0;
  state_.ratio = 1;
  state_.stride = 1;
  state_.sourceKind = 1;
  state_.input = nullptr;
  state_.output = nullptr;
}

void cHwDataStrategy::PrepareFetch() {
  state_.startIndex = std::max(state_.request.first, 0) + StartPhase();
  if (state_.ratio <= 0) state_.ratio = 1;
  if (state_.stride <= 0) state_.stride = 1;
}

void cHwDataStrategy::SetUpFetch() {
  const int32_t kind = state_.request.selector;
  state_.outputKind = kind;
  state_.reductionMode = kind == kHwOutEnvelope ? 4 : 0;
  const bool pairs = kind == kHwOutMinMax || kind == kHwOutEnvelope || kind == kHwOutPairs || kind == kHwOutPairs2 ||
                     kind == kHwOutGlitch;
  state_.outputDivisor = pairs ? 2 : 1;
  state_.alternationPeriod = state_.ratio;
}

int32_t cHwDataStrategy::GetOutputCount() const {
  const sHwFetchState& s = state_;
  const int64_t last = std::min<int64_t>(s.request.last, s.lastIndex);
  const int64_t samples = last - s.startIndex + 1;
  if (samples <= 0 || s.ratio <= 0) return 0;
  int64_t points = samples / s.ratio;
  if (s.request.count > 0) points = std::min<int64_t>(points, s.request.count);
  const int32_t k = std::max(s.outputDivisor, 1);
  int64_t n = points * k;
  n = std::min<int64_t>(n, s.capacity / k * k);
  return static_cast<int32_t>(std::max<int64_t>(n, 0));
}

void cHwDataStrategy::FillDescriptor(int32_t n) {
  sSignalDataDesc* out = state_.request.out;
  if (out == nullptr) return;
  const int32_t k = std::max(state_.outputDivisor, 1);
  int32_t count = std::max(n, 0) / k;
  if (state_.request.count > 0) count = std::min(count, state_.request.count);
  out->count = count;
  out->xIncrement = state_.interval * state_.ratio;
  out->xFirst = state_.startIndex * state_.interval + state_.origin;
  out->format = HwFormatCode(state_.outputKind, state_.request.convert);
  out->fromHardware = 1;
  out->reduced = state_.ratio > 3 ? 1 : 0;
  out->data = count > 0 ? state_.output : nullptr;
}

void cHwDataStrategy::ConvertCodes(int32_t count, const int16_t* in, int16_t* out) const {
  if (count <= 0 || in == nullptr || out == nullptr) return;
  const cScopeSignal* s = state_.request.signal;
  cSignalDisplay* display = s ? s->GetDisplay() : nullptr;
  const auto* table = display ? display->GetLookUp() : nullptr;
  if (table == nullptr) {
    if (in != out) std::memmove(out, in, static_cast<size_t>(count) * 2);
    return;
  }
  // One code at a time, so that converting in place reads each code before it is replaced.
  for (int32_t i = 0; i < count; ++i) out[i] = CodeToY(*table, in[i]);
}

void cHwDataStrategy::Compute(int32_t) {
  PrepareFetch();
  SetUpFetch();
  state_.input = reinterpret_cast<const int16_t*>(state_.request.buffer.data);
  state_.output = reinterpret_cast<int16_t*>(SoftwareDestination(state_.request.buffer));
  FillDescriptor(0);
}
