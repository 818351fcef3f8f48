/*
 * Answers data requests on stored signals and reduces 16-bit records to fewer points. A fetch
 * first fills the descriptor through DescribeRecord, then sets its data address: the plain fetches
 * point straight into the source record, while the display-code and packed-bit fetches write to
 * the buffer's destination and point there. A null signal leaves the descriptor untouched. The
 * kernels know nothing of signals and do not check their input's length, so FetchPackedBits and
 * ReduceStoredRecord limit the point count before calling them. No state is kept between calls.
 */
#include "signals/data_strategy.h"

#include <algorithm>
#include <cstring>

#include "signals/data_format.h"
#include "signals/derived_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_display.h"

void DescribeRecord(const cScopeSignal& signal, int32_t first, int32_t last, int32_t format, sSignalDataDesc& out) {
  const double interval = signal.GetSampleInterval(kContextCurrent);
  // Both ends are included: 10 to 19 is 10 points.
  out.count = last - first + 1;
  out.xIncrement = interval;
  // Sample 100 at an interval of 1 ns with an origin of -50 ns lies at x = 50 ns.
  out.xFirst = first * interval + signal.GetSampleOrigin(kContextCurrent);
  out.format = format;
  out.reduced = 0;
  // The zero fill matters when a descriptor is reused: a plain signal would otherwise keep the
  // derivation of an earlier answer.
  if (const auto* derived = dynamic_cast<const cDerivedSignal*>(&signal))
    std::memcpy(out.derivation, derived->GetDerivation().words, sizeof(out.derivation));
  else
    std::memset(out.derivation, 0, sizeof(out.derivation));
}

namespace {

// The stored record from `first`: 4-byte cells for the histogram and database kinds, else 2.
void* RecordAt(const cScopeSignal& signal, const sBufferDesc& buffer, int32_t first) {
  if (buffer.data == nullptr) return nullptr;
  const int32_t kind = signal.GetKind(kContextCurrent);
  const int32_t cell = kind == 5 || kind == 6 || kind == 7 ? 4 : 2;
  // The index is widened before the multiplication, as a large index times 4 can exceed 32 bits.
  // Index 100 is 400 bytes in for kind 5, 200 for kind 1.
  return buffer.data + static_cast<int64_t>(first) * cell;
}

void DescribeStored(cScopeSignal* signal, int32_t first, int32_t last, int32_t format, const sBufferDesc& buffer,
                    sSignalDataDesc& out) {
  if (signal == nullptr) return;
  DescribeRecord(*signal, first, last, format, out);
  out.data = RecordAt(*signal, buffer, first);
}

// Null when the signal has no display or the display has no table, so the result has to be tested
// before use.
const sDisplayLookupTable* DisplayTable(cScopeSignal& signal) {
  cSignalDisplay* display = signal.GetDisplay();
  return display ? display->GetLookUp() : nullptr;
}

}  // namespace

void cStandardDataStrategy::FetchScaledLfd(cScopeSignal* signal, int32_t first, int32_t last, int32_t, int32_t,
                                       const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  if (signal == nullptr) return;
  DescribeRecord(*signal, first, last, kFmtDisplayCodes, out);
  out.data = nullptr;
  // Unless keep is 1 the caller gets only the count and spacing, with a null data address.
  if (keep != 1) return;
  const sDisplayLookupTable* table = DisplayTable(*signal);
  uint8_t* dest = SoftwareDestination(buffer);
  // Without a table, a source or room for the points nothing is converted, and the descriptor
  // says so (no data address) rather than pointing at stale codes.
  if (table == nullptr || buffer.data == nullptr || dest == nullptr || out.count <= 0 ||
      static_cast<int64_t>(out.count) * 2 > buffer.size)
    return;
  // The offset applies to the source only; the code of sample `first` lands at the start of the
  // destination.
  ConvertToDisplayCodes(*table, reinterpret_cast<const int16_t*>(buffer.data) + first, out.count,
                        reinterpret_cast<int16_t*>(dest));
  out.data = dest;
}

// These fetches differ only in the format they report. They copy nothing and ignore count, mode
// and keep, so the answer stays valid only as long as the source record does.
#define VANTOR_STORED_FETCH(name, format)                                                                    \
  void cStandardDataStrategy::name(cScopeSignal* signal, int32_t first, int32_t last, int32_t, int32_t,     \
                                   const sBufferDesc& buffer, int32_t, sSignalDataDesc& out) {              \
    DescribeStored(signal, first, last, format, buffer, out);                                               \
  }
VANTOR_STORED_FETCH(FetchScaledTimingSd, kFmtRawPerPoint)
VANTOR_STORED_FETCH(FetchScaledGlitch, kFmtRawPerPoint)
VANTOR_STORED_FETCH(FetchTimingSd, kFmtRawPerPoint)
VANTOR_STORED_FETCH(FetchGlitch, kFmtRawPerPoint)
VANTOR_STORED_FETCH(FetchLfd, kFmtRawSamples8)
VANTOR_STORED_FETCH(FetchPeak, kFmtRawSamples)
VANTOR_STORED_FETCH(FetchSamples, kFmtRawSamples)
#undef VANTOR_STORED_FETCH

void cStandardDataStrategy::FetchFullRecord(cScopeSignal* signal, int32_t first, int32_t last, const sBufferDesc& buffer,
                                     int32_t, sSignalDataDesc& out) {
  if (signal == nullptr) return;
  DescribeRecord(*signal, first, last, kFmtRawSamples, out);
  const int32_t code = signal->VerticalFormatCode();
  // The address steps by the record's real sample width (1, 2 or 4 bytes), so that the first
  // point is the sample asked for whatever the record's format.
  if (code >= 0 && code <= 3 && buffer.data != nullptr)
    out.data = buffer.data + static_cast<int64_t>(first) * SampleBytes(signal->GetDataFormat(kContextCurrent));
}

// The samples come from the source's own buffer manager; of the buffer passed in, only the
// destination address and the size are used.
void cStandardDataStrategy::FetchPackedBits(cScopeSignal* source, int32_t first, int32_t last, int32_t count,
                                             int32_t, const sBufferDesc& buffer, sSignalDataDesc& out) {
  if (source == nullptr) return;
  DescribeRecord(*source, first, last, kFmtPackedBits, out);
  uint8_t* dest = SoftwareDestination(buffer);
  out.data = dest;
  const int32_t id = source->GetId();
  cSignalBufferMgr* mgr = source->GetBufferMgr();
  if (id < 4 || id > 35 || mgr == nullptr || dest == nullptr || count <= 0) return;
  const auto* samples = reinterpret_cast<const int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  // The validity words are optional: without them every sample counts as valid.
  const auto* valid = reinterpret_cast<const int16_t*>(mgr->GetTypedBuffer(5));
  if (samples == nullptr) return;
  // Never read past either record or write past the destination.
  int64_t n = count;
  // Capacities are in bytes and samples take two: 2000 bytes with first = 900 leave 100 points.
  n = std::min<int64_t>(n, mgr->GetTypedCapacity(2) / 2 - first);
  if (valid != nullptr) n = std::min<int64_t>(n, mgr->GetTypedCapacity(5) / 2 - first);
  // A destination word takes 16 points, so 64 bytes hold 512.
  n = std::min<int64_t>(n, static_cast<int64_t>(buffer.size) / 2 * 16);
  // A start beyond the end of a record has made n zero or negative by now; a negative start would
  // read ahead of the record.
  if (first < 0 || n <= 0) return;
  // Each pod is a 16-bit word per sample: channel (id - 4) mod 16 is its bit.
  PackDigitalBits(samples + first, valid ? valid + first : nullptr, static_cast<int32_t>(n), (id - 4) % 16,
                  reinterpret_cast<uint16_t*>(dest));
}

// ---- kernels ----

void ConvertToDisplayCodes(const sDisplayLookupTable& table, const int16_t* in, int32_t n, int16_t* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = CodeToY(table, in[i]);
}

int32_t PackDigitalBits(const int16_t* samples, const int16_t* valid, int32_t count, int32_t bit, uint16_t* out) {
  if (count <= 0) return 0;
  const auto bitOf = [&](int32_t i) { return static_cast<uint16_t>((static_cast<uint16_t>(samples[i]) >> bit) & 1u); };
  const auto isValid = [&](int32_t i) { return valid == nullptr || (valid[i] & 1) != 0; };
  // Leading invalid samples have no earlier value to repeat, so they take the first valid one.
  // With bits 0, 1, 1 and only the first invalid, the output is 1, 1, 1. If no sample is valid,
  // sample 0 supplies the bit throughout.
  int32_t start = 0;
  while (start < count && !isValid(start)) ++start;
  uint16_t v = bitOf(start < count ? start : 0);
  int32_t words = 0;
  uint16_t word = 0;
  int32_t j = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (isValid(i)) v = bitOf(i);
    word = static_cast<uint16_t>(word | (v << j));
    if (++j == 16) {
      out[words++] = word;
      word = 0;
      j = 0;
    }
  }
  // A last word that is partly filled still goes out with its upper bits zero: 18 points give two
  // words, the second using bits 0 and 1.
  if (j != 0) out[words++] = word;
  return words;
}

void Subsample(const int16_t* in, int32_t points, int32_t ratio, int32_t stride, int16_t* out) {
  for (int32_t i = 0; i < points; ++i) out[i] = in[static_cast<int64_t>(i) * ratio * stride];
}

void MinMax(const int16_t* in, int32_t points, int32_t ratio, bool overlap, int16_t* out) {
  for (int32_t i = 0; i < points; ++i) {
    int16_t lo = 32767, hi = -32768;
    const int64_t p = static_cast<int64_t>(i) * ratio;
    // With ratio 4 and two points, overlap makes point 0 read samples 0-4 and point 1 samples 4-7.
    // Leaving the last point out keeps the reads within points x ratio samples.
    const int32_t n = ratio + (overlap && i + 1 < points ? 1 : 0);
    for (int32_t k = 0; k < n; ++k) {
      lo = std::min(lo, in[p + k]);
      hi = std::max(hi, in[p + k]);
    }
    out[2 * i] = lo;
    out[2 * i + 1] = hi;
  }
}

void MinMaxOfPairs(const int16_t* in, int32_t points, int32_t ratio, int32_t stride, int16_t* out) {
  for (int32_t i = 0; i < points; ++i) {
    int16_t lo = 32767, hi = -32768;
    for (int32_t k = 0; k < ratio; ++k) {
      // With ratio 2 and stride 4, point 1 starts at word 8 and takes its minimum from words 10
      // and 14, its maximum from 11 and 15.
      const int16_t* block = in + (static_cast<int64_t>(i) * ratio + k) * stride;
      lo = std::min(lo, block[2]);
      hi = std::max(hi, block[3]);
    }
    out[2 * i] = lo;
    out[2 * i + 1] = hi;
  }
}

void Average(const int16_t* in, int32_t points, int32_t ratio, int16_t* out) {
  if (ratio <= 0) return;
  for (int32_t i = 0; i < points; ++i) {
    int64_t sum = 0;
    for (int32_t k = 0; k < ratio; ++k) sum += in[static_cast<int64_t>(i) * ratio + k];
    // Samples -3 and -4 sum to -7 and give -3.
    out[i] = static_cast<int16_t>(sum / ratio);  // C++ division truncates toward zero
  }
}

void GlitchFromSamples(const int16_t* in, int32_t points, int32_t ratio, int16_t* out) {
  int64_t p = 0;
  for (int32_t i = 0; i < points; ++i) {
    const bool last = i + 1 == points;
    const int32_t steps = last ? ratio - 1 : ratio;
    uint16_t seen = 0, glitch = 0;
    for (int32_t j = 0; j < steps; ++j) {
      const uint16_t x = static_cast<uint16_t>(in[p + j] ^ in[p + j + 1]);
      // The test against `seen` must come before `seen` takes in x, or a first change would
      // already count as a glitch. Samples 0, 1, 0 change bit 0 twice, so the second step sets it.
      glitch = static_cast<uint16_t>(glitch | (x & seen));
      seen = static_cast<uint16_t>(seen | x);
    }
    out[2 * i] = in[p];
    out[2 * i + 1] = static_cast<int16_t>(glitch);
    p += ratio;
  }
}

void GlitchFromPairs(const int16_t* in, int32_t points, int32_t ratio, int32_t stride, int16_t* out) {
  for (int32_t i = 0; i < points; ++i) {
    const int16_t* p = in + static_cast<int64_t>(i) * ratio * stride;
    const int32_t pairs = i + 1 == points ? ratio - 1 : ratio;
    uint16_t seen = 0, glitch = 0;
    for (int32_t j = 0; j < pairs; ++j) {
      const int16_t* pair = p + static_cast<int64_t>(j) * stride;
      const uint16_t x = static_cast<uint16_t>(pair[stride] ^ pair[0]);
      // Glitches already recorded in the input pairs are carried over, and a bit that changes
      // twice between pair values is added to them.
      glitch = static_cast<uint16_t>(glitch | static_cast<uint16_t>(pair[1]) | (x & seen));
      seen = static_cast<uint16_t>(seen | x);
    }
    out[2 * i] = p[0];
    out[2 * i + 1] = static_cast<int16_t>(glitch);
  }
}

int32_t ReduceStoredRecord(const sStoredReduction& q, int32_t* points) {
  // Cleared first, so every early return reports 0 points, the pass-through included.
  if (points) *points = 0;
  const int32_t r = q.ratio, w = q.stride;
  const bool pairOutput6 = q.outputKind == 6 || q.outputKind == 7;
  // Even at ratio 1, kinds 6, 7 and 10 need a kernel when another output form is wanted, because
  // their stored layout is not that form. This test precedes the pointer checks, so a pass-through
  // can be returned with null buffers.
  if (r == 1 && !((q.sourceKind == 6 || q.sourceKind == 7) && !pairOutput6) &&
      !(q.sourceKind == 10 && q.outputKind != 10))
    return kReducePassThrough;
  if (r <= 0 || w <= 0 || q.in == nullptr || q.out == nullptr || q.outputDivisor <= 0 || q.n <= 0) return kReduceNone;
  enum Kernel { kNone, kSub, kMinMax, kPairs, kAvg, kGlitch, kGlitchPairs } k = kNone;
  const int32_t o = q.outputKind;
  switch (q.sourceKind) {
    case 1:
      k = o == 1 ? kSub : (o == 3 || o == 4) ? kMinMax : o == 5 ? kAvg : o == 10 ? kGlitch : kNone;
      break;
    case 5:
      // Kind 5 is averaged whatever output kind is asked for.
      k = kAvg;
      break;
    case 6:
    case 7:
      k = o == 1 ? kSub : (o == 3 || o == 4) ? kPairs : kNone;
      break;
    case 9:
      k = o == 9 ? kSub : o == 10 ? kGlitch : kNone;
      break;
    case 10:
      k = o == 9 ? kSub : o == 10 ? kGlitchPairs : kNone;
      break;
    default:
      break;
  }
  if (k == kNone) return kReduceNone;
  // Points whose reads stay inside the input.
  const int64_t c = q.inCount, rr = r, ww = w;
  int64_t fit = 0;
  switch (k) {
    // The last read is at (m - 1) x r x w. With 100 words, ratio 4 and stride 2 that allows 13
    // points, the last reading word 96.
    case kSub: fit = c > 0 ? (c - 1) / (rr * ww) + 1 : 0; break;
    // The last block is read only up to its word 3, so it need not be complete: the bound is (m x
    // r - 1) x w + 3 <= c - 1.
    case kPairs: fit = (c - 4 + ww) >= 0 ? (c - 4 + ww) / (rr * ww) : 0; break;
    // The furthest read is the value of the last pair, at (m x r - 1) x w: 100 words, ratio 4 and
    // stride 2 give 12 points, ending at word 94.
    case kGlitchPairs: fit = c - 1 - (rr - 1) * ww >= 0 ? (c - 1 - (rr - 1) * ww) / (rr * ww) + 1 : 0; break;
    default: fit = c / rr; break;  // min/max, average, glitch words: samples 0 .. m x r - 1
  }
  // The wanted words become points here: n = 200 with a divisor of 2 is 100 points. Kernels that
  // write two words per point rely on a divisor of at least 2 to stay within n.
  const int64_t m = std::min<int64_t>(q.n / q.outputDivisor, fit);
  if (m <= 0) return kReduceNone;
  const int32_t pts = static_cast<int32_t>(m);
  switch (k) {
    case kSub: Subsample(q.in, pts, r, w, q.out); break;
    case kMinMax: MinMax(q.in, pts, r, q.reductionMode == 4, q.out); break;
    case kPairs: MinMaxOfPairs(q.in, pts, r, w, q.out); break;
    case kAvg: Average(q.in, pts, r, q.out); break;
    case kGlitch: GlitchFromSamples(q.in, pts, r, q.out); break;
    case kGlitchPairs: GlitchFromPairs(q.in, pts, r, w, q.out); break;
    default: break;
  }
  if (points) *points = pts;
  return kReduceDone;
}
