/*
 * Reduces a stored record in software to the points a fetch asks for. Bind loads the signal's
 * derivation words into the shared state; Fetch then turns the start index into a word offset,
 * positions the decimation sequence, reduces, and fills the descriptor. Reduce either hands out
 * the stored words themselves, walks the sequence, or leaves the work to ReduceStoredRecord. Bind
 * has to come before Fetch, since the stride, ratio and phase are taken from it.
 */
#include "signals/reducer_strategy.h"

#include <algorithm>
#include <cstring>

#include "signals/derived_signal.h"
#include "signals/scope_signal.h"

namespace {

// Null for a signal that is not a derived one; callers then fall back to one word per sample.
const int32_t* DerivationOf(const cScopeSignal* signal) {
  const auto* derived = dynamic_cast<const cDerivedSignal*>(signal);
  return derived ? derived->GetDerivation().words : nullptr;
}

}  // namespace

int32_t SubsampleSequenced(const int16_t* in, int64_t inWords, int32_t points, int32_t ratio, int32_t stride,
                           DecimationSequence& sequence, int16_t* out) {
  return SubsampleAlternating(in, inWords, points, ratio, stride, sequence, nullptr, out);
}

int32_t SubsampleAlternating(const int16_t* in, int64_t inWords, int32_t points, int32_t ratio, int32_t stride,
                             DecimationSequence& sequence, sAlternationMask* mask, int16_t* out) {
  if (in == nullptr || out == nullptr) return 0;
  int64_t p = sequence.Position();
  int32_t t = mask ? mask->bit : 0;
  const int64_t step = static_cast<int64_t>(ratio) * stride;
  int32_t i = 0;
  for (; i < points; ++i) {
    // The sequence position shifts each point inside its own interval: with a step of 4 and
    // positions 2 then 0, the words read are 2 and 4.
    int64_t index = p + i * step;
    if (mask != nullptr) {
      index = 2 * p + i * step;
      if (((mask->Current() >> t) & 1u) == 0) ++index;
    }
    // Stopping before the advance keeps the sequence in step with the points really written.
    if (index < 0 || index >= inWords) break;
    out[i] = in[index];
    p = sequence.Advance(1);
    if (mask != nullptr && ++t == 32) {
      mask->NextWord(1);
      t = 0;
    }
  }
  return i;
}

int32_t cSWReducerDataStrategy::BytesPerPoint(cScopeSignal* signal) {
  const int32_t* w = DerivationOf(signal);
  return 2 * (w != nullptr && w[5] > 0 ? w[5] : 1);
}

void cSWReducerDataStrategy::Bind(const sHwFetchRequest& request) {
  cHwDataStrategy::Bind(request);
  if (const int32_t* w = DerivationOf(request.signal))
    std::memcpy(words_, w, sizeof(words_));
  else
    std::memset(words_, 0, sizeof(words_));
  // These copies of the derivation words serve StartPhase and the sequence set-up; a signal
  // without a derivation gets zeros.
  phase_ = words_[2];
  word10_ = words_[10];
  word11_ = words_[11];
  state_.sourceKind = words_[3];
  // A record without a stride or ratio of its own holds one word per sample, one sample per point.
  state_.stride = words_[5] > 0 ? words_[5] : 1;
  state_.ratio = words_[12] > 0 ? words_[12] : 1;
}

int32_t cSWReducerDataStrategy::StartPhase() {
  const int32_t r = state_.ratio > 0 ? state_.ratio : 1;
  // Adding r before the second modulo brings a negative phase into 0 to r-1: with ratio 8, phase 3
  // gives 5 and phase -3 gives 3. The last modulo turns a result of 8 into 0.
  const int32_t phase = ((phase_ % r) + r) % r;
  return (r - phase) % r;
}

void cSWReducerDataStrategy::Fetch(int32_t keep) {
  PrepareFetch();
  SetUpFetch();
  int64_t start = static_cast<int64_t>(state_.startIndex) * state_.stride;
  // Outputs of several words per point, and averages, start on an even word: offset 7 becomes 6.
  if (state_.outputDivisor > 1 || state_.outputKind == kHwOutAverage) start &= ~int64_t{1};
  const auto* record = reinterpret_cast<const int16_t*>(state_.request.buffer.data);
  const int64_t recordWords = (static_cast<int64_t>(state_.lastIndex) + 1) * state_.stride;
  // A start at or past the end of the record leaves no input, which makes the count 0 below.
  input_ = record != nullptr && start < recordWords ? record + start : nullptr;
  inputWords_ = input_ != nullptr ? recordWords - start : 0;
  state_.input = input_;
  state_.output = reinterpret_cast<int16_t*>(SoftwareDestination(state_.request.buffer));
  // The sequence must stand at the start index before Reduce walks it. Without keep only the count
  // and descriptor are produced.
  if (keep) PositionSequence();
  int32_t n = input_ != nullptr ? GetOutputCount() : 0;
  if (keep && n > 0) n = Reduce(n);
  FillDescriptor(n);
  WriteOutputDerivation();
}

void cSWReducerDataStrategy::PositionSequence() {
  if (DecimationTableRow(state_.sourceKind, state_.reductionMode).words[4] == 0) return;
  const bool alternating = words_[9] == 1;
  const int64_t a = alternating ? AlternationStep() : 1;
  int64_t b = alternating ? state_.alternationPeriod : state_.ratio;
  if (a <= 0 || b <= 0) return;
  // The number of sequence steps already passed at the start: without alternation, start 100,
  // phase 4 and ratio 8 give 13. A negative sum counts as 0.
  const int64_t c = std::max<int64_t>((static_cast<int64_t>(state_.startIndex) + phase_) / a / b, 0);
  // The period is scaled to words only after the step count, which is worked out in samples.
  if (state_.reductionMode != 0 && state_.reductionMode != 8) b *= state_.stride;
  sequence_.SetUp(static_cast<int32_t>(b), state_.sourceKind, state_.reductionMode, words_[0], word10_, words_[1]);
  sequence_.Advance(static_cast<int32_t>(c));
  if (alternating) state_.mask.SetUp(words_[1], static_cast<int32_t>(c));
}

int32_t cSWReducerDataStrategy::Reduce(int32_t n) {
  const int32_t k = std::max(state_.outputDivisor, 1);
  const int32_t r = state_.ratio, w = state_.stride;
  const int32_t s = state_.sourceKind, o = state_.outputKind;
  const int32_t id = state_.request.signal ? state_.request.signal->GetId() : 0;
  // Signal ids 4 to 39 are not converted even when the request asks for it.
  const bool convert = state_.request.convert != 0 && (id < 4 || id > 39);
  int16_t* out = state_.output;

  const bool pairOutput = o == kHwOutPairs || o == kHwOutPairs2;
  if (r == 1 && !((s == 6 || s == 7) && !pairOutput) && !(s == 10 && o != kHwOutGlitch)) {
    // One stored sample per point: the record itself, converted when display codes are wanted.
    n = static_cast<int32_t>(std::min<int64_t>(n, inputWords_) / k * k);
    // Without conversion the output points into the stored record and nothing is copied, so
    // writing through it would change the record.
    if (!convert) {
      state_.output = const_cast<int16_t*>(input_);
      return n;
    }
    if (out == nullptr) return 0;
    ConvertCodes(n, input_, out);
    return n;
  }
  if (out == nullptr) return 0;

  // n counts words and m points: 10 words at 2 per point make 5 points.
  const int32_t m = n / k;
  int32_t points = 0;
  if (o == kHwOutSequenced && (s == 1 || s == 6 || s == 7)) {
    sAlternationMask* mask = s == 1 && words_[9] == 1 ? &state_.mask : nullptr;
    points = SubsampleAlternating(input_, inputWords_, m, r, w, sequence_, mask, out);
  } else {
    sStoredReduction q;
    q.sourceKind = s;
    q.outputKind = o;
    q.reductionMode = state_.reductionMode;
    q.ratio = r;
    q.stride = w;
    q.outputDivisor = k;
    q.in = input_;
    q.inCount = inputWords_;
    q.n = n;
    q.out = out;
    // A reduction that fails counts as no points, so the descriptor reports nothing.
    if (ReduceStoredRecord(q, &points) != kReduceDone) points = 0;
  }
  const int32_t written = points * k;
  if (convert) ConvertCodes(written, out, out);
  return written;
}

void cSWReducerDataStrategy::WriteOutputDerivation() {
  sSignalDataDesc* out = state_.request.out;
  if (out == nullptr) return;
  // Clearing word 11 marks the output as having no derivation record, as for converted data.
  if (state_.request.convert != 0 || word11_ == 0) {
    out->derivation[11] = 0;
    return;
  }
  int32_t* d = out->derivation;
  d[0] = words_[0];
  d[1] = words_[1];
  d[2] = state_.startIndex;
  // The output kind goes where Bind reads the source kind, and the words per point go where it
  // reads the stride.
  d[3] = state_.outputKind;
  d[4] = words_[4];
  d[5] = state_.outputDivisor;
  d[6] = words_[6];
  d[7] = words_[7];
  d[8] = words_[8];
  d[9] = words_[9];
  d[10] = words_[10];
  d[11] = 1;
  d[12] = words_[12];
}
