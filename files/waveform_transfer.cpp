#include "files/waveform_transfer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/number_format.h"
#include "files/save_preparation.h"
#include "files/transfer_queries.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

// 16-bit codes: the valid span and the reserved codes at the top.
constexpr int32_t kLowestCode = -32736;
constexpr int32_t kHighestCode = 30720;
constexpr int32_t kNoDataCode = 0x7A00;
constexpr int32_t kClippedHighCode = 0x7E00;
// 8-bit codes: the valid span and the bytes the reserved codes become.
constexpr int32_t kLowestByte = -128;
constexpr int32_t kHighestByte = 124;
constexpr int8_t kNoDataByte = 125;
constexpr int8_t kOtherReservedByte = 126;
constexpr int8_t kClippedHighByte = 127;
// The linear map of the 16-bit span onto the 8-bit span in 16.16 fixed point.
constexpr int64_t kFixedOne = 65536;
constexpr int64_t kByteSpan = kHighestByte - kLowestByte + 1;
constexpr int64_t kCodeSpan = kHighestCode - kLowestCode;
constexpr uint32_t kByteScale = static_cast<uint32_t>(kFixedOne * kByteSpan / kCodeSpan);
constexpr uint32_t kByteOffset = static_cast<uint32_t>(
    kFixedOne * (kHighestByte + 1 - static_cast<double>(kHighestCode) * kByteSpan / kCodeSpan));
constexpr int kFixedShift = 16;
static_assert(kByteScale == 261 && kByteOffset == 165079);
// Histogram counts: the no-data code is sent as 0.
constexpr uint32_t kNoDataCount = 0x7A000000u;

constexpr const char kNoDataText[] = "99.999E+36";
constexpr const char kClippedHighText[] = "99.999E+33";
constexpr const char kOtherReservedText[] = "99.999E+30";
constexpr int kMaxTextDigits = 15;

// Text chunks: at most this many points each, in this much room (twice as much in the deep
// acquisition mode).
constexpr int64_t kTextChunkPoints = 20000;
constexpr uint32_t kTextRoom = 131072;
constexpr uint32_t kDeepTextRoom = 262144;
constexpr int32_t kWaveformTransferQueryAcqMode = 27;
constexpr int32_t kDeepAcqMode = 3;
constexpr int32_t kWaveformTransferQueryWaveformType = 34;
constexpr int32_t kWaveformTransferTypePeakDetect = 9;

// Signal kinds that decide what can be sent.
constexpr int32_t kWaveformTransferKindVersus = 4;
constexpr int32_t kKindVerticalHistogram = 5;
constexpr int32_t kKindHorizontalHistogram = 6;
constexpr int32_t kKindColourGrade = 7;
constexpr int32_t kKindsDigital[] = {2, 3};

// Digital channels: the signal of channel 0, and the channels of each pod.
constexpr int32_t kWaveformTransferFirstDigitalSignal = 4;
constexpr int32_t kPodChannels = 8;
constexpr int32_t kDigitalChannels = 16;
constexpr int kBitsPerByte = 8;
constexpr uint32_t kByteMask = 0xFF;

struct sTransferState {
  sTransferRecord record;
  int32_t width = 2;  // bytes sent per code: 1, 2 or 4
  int32_t byteOrder = kTransferMsbFirst;
  int32_t source = -1;  // the signal the record is read from again for each chunk (-1: held)
  int32_t view = 0;
  // The points of the chunk being sent, read again for each chunk; or, held, the points the whole
  // transfer sends.
  std::vector<uint8_t> fetched;
};
sTransferState g_state;

bool IsHistogramKind(int32_t kind) {
  return kind == kKindVerticalHistogram || kind == kKindHorizontalHistogram;
}
bool IsDigitalKind(int32_t kind) {
  return std::find(std::begin(kKindsDigital), std::end(kKindsDigital), kind) !=
         std::end(kKindsDigital);
}

int32_t ReadCode(const sTransferRecord& r, int64_t i) {
  const uint8_t* p = r.codes + (i - r.firstIndex) * r.width;
  if (r.width == 1) return static_cast<int8_t>(*p);
  if (r.width == 2) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A pod's bits at point i: the whole word, or the pod's byte.
uint32_t PodValue(const sTransferRecord& r, int64_t i) {
  const auto word = static_cast<uint16_t>(ReadCode(r, i));
  if (r.pod == kPod1Source) return word & kByteMask;
  if (r.pod == kPod2Source) return (word >> kBitsPerByte) & kByteMask;
  return word;
}

void PutWord(uint8_t*& out, uint32_t value, int32_t bytes, int32_t order) {
  for (int32_t k = 0; k < bytes; ++k) {
    const int32_t shift = kBitsPerByte * (order == kTransferLsbFirst ? k : bytes - 1 - k);
    *out++ = static_cast<uint8_t>((value >> shift) & kByteMask);
  }
}

// The scale of the signal's record (false: the signal holds no data).
bool ScaleOfSignal(const cScopeSignal* s, sTransferRecord& r) {
  if (s == nullptr || s->GetAcquiredDataCount() == 0 || s->GetValidFlag() == 0 ||
      s->GetBufferMgr() == nullptr)
    return false;
  r.width = SampleBytes(s->GetDataFormat(kContextCurrent));
  r.points = int64_t{s->GetLastIndex(kContextCurrent)} + 1;
  r.increment = s->GetVerticalIncrement(kContextCurrent);
  r.origin = s->GetVerticalOffset(kContextCurrent);
  r.decadeExponent = GetDecadeExponent(r.increment) - 1;
  return r.points > 0;
}

// Points first..last of the signal's record, fetched through its data strategy (the record of
// an acquired signal is made on demand); false when they cannot be had.
bool FetchPoints(const cScopeSignal& s, int64_t first, int64_t last, sTransferRecord& r) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  const sSignalDataDesc* d =
      mgr ? mgr->FetchRaw(static_cast<int32_t>(first), static_cast<int32_t>(last)) : nullptr;
  if (d == nullptr || d->data == nullptr || d->count <= 0) return false;
  r.codes = static_cast<const uint8_t*>(d->data);
  r.firstIndex = first;
  r.points = std::min<int64_t>(r.points, first + d->count);
  return true;
}

// The record the producers read now: the held one, or the signal's points again (a record that
// has gone ends the transfer). `r.points` ends at the points fetched; `recordPoints`, when asked
// for, is the whole record's length.
bool CurrentRecord(sTransferRecord& r, int64_t first, int64_t last,
                   int64_t* recordPoints = nullptr) {
  r = g_state.record;
  if (recordPoints) *recordPoints = r.points;
  if (g_state.source < 0) return r.codes != nullptr;
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(g_state.source) : nullptr;
  if (s == nullptr) return false;
  const cSavePreparation prepared(*s, g_state.view);
  sTransferRecord now = r;
  if (!ScaleOfSignal(s, now) || now.width != r.width || first >= now.points) return false;
  r.points = now.points;
  if (recordPoints) *recordPoints = now.points;
  if (!FetchPoints(*s, first, std::min(last, now.points - 1), r)) return false;
  // The fetched points may lie in the buffer that the preparation's end fills again with the
  // screen's own reconstruction (an averaged record is reconstructed in place): the chunk reads
  // a copy taken while the record is the one asked for.
  const size_t bytes = static_cast<size_t>(r.points - r.firstIndex) * static_cast<size_t>(r.width);
  g_state.fetched.assign(r.codes, r.codes + bytes);
  r.codes = g_state.fetched.data();
  return true;
}

// Points first..last of the signal's record copied into the held record, fetched while the
// caller's preparation holds (as many fetches as the strategy needs); false when they cannot all
// be had.
bool HoldPoints(const cScopeSignal& s, int64_t first, int64_t last) {
  sTransferRecord& held = g_state.record;
  std::vector<uint8_t>& bytes = g_state.fetched;
  bytes.clear();
  for (int64_t next = first; next <= last;) {
    sTransferRecord part = held;
    if (!FetchPoints(s, next, last, part) || part.points <= next) return false;
    const auto size = static_cast<size_t>(part.points - next) * static_cast<size_t>(held.width);
    bytes.insert(bytes.end(), part.codes, part.codes + size);
    next = part.points;
  }
  held.codes = bytes.data();
  held.firstIndex = first;
  return true;
}

// The last point a chunk may read, within the stored record.
int64_t LastReadable(const sTransferRecord& r, int64_t last) {
  return std::min(last, r.points - 1);
}

// The byte a 16-bit code is sent as, without branches: the reserved codes at the top of the span
// are chosen by selects, so that a loop of it is one pass the compiler can vectorise.
inline int8_t ByteOfCode(int32_t code) {
  const uint32_t fixed = static_cast<uint32_t>(code) * kByteScale + kByteOffset;
  const auto scaled = static_cast<int8_t>(static_cast<uint8_t>((fixed >> kFixedShift) & kByteMask));
  const int8_t reserved = code == kNoDataCode       ? kNoDataByte
                          : code == kClippedHighCode ? kClippedHighByte
                                                     : kOtherReservedByte;
  return code >= kNoDataCode ? reserved : scaled;
}

// The bytes of `points` stored 16-bit codes from `from`, each `repeat` times.
uint8_t* PutCodeBytes(const uint8_t* from, int64_t points, int32_t repeat, uint8_t* out) {
  for (int64_t i = 0; i < points; ++i) {
    int16_t code;
    std::memcpy(&code, from + static_cast<size_t>(i) * sizeof code, sizeof code);
    const auto byte = static_cast<uint8_t>(ByteOfCode(code));
    if (repeat == 1) {
      out[i] = byte;
    } else {
      out[2 * i] = out[2 * i + 1] = byte;
    }
  }
  return out + points * repeat;
}

int32_t ProduceBytes(uint8_t** cursor, uint32_t room, int32_t, int32_t) {
  sWaveformTransferCursor& c = WaveformTransferCursor();
  sTransferRecord r;
  if (!CurrentRecord(r, c.current, c.end)) return 1;
  const int32_t repeat = r.pairs ? 2 : 1;
  uint8_t* out = *cursor;
  const int64_t last = LastReadable(r, c.end);
  int64_t fits = room / repeat;
  // Values (always stored as 16-bit codes when sent as bytes): in one pass.
  if (r.pod < 0 && r.width == sizeof(int16_t) && c.current <= last) {
    const int64_t points = std::min(last - c.current + 1, fits);
    out = PutCodeBytes(r.codes + (c.current - r.firstIndex) * r.width, points, repeat, out);
    c.current += points;
    fits = 0;
  }
  for (; c.current <= last && fits > 0; ++c.current, --fits) {
    const int32_t code = ReadCode(r, c.current);
    const auto byte =
        static_cast<uint8_t>(r.pod >= 0 ? PodValue(r, c.current) : TransferByteOfCode(code));
    for (int32_t k = 0; k < repeat; ++k) *out++ = byte;
  }
  *cursor = out;
  return c.current > last ? 1 : 0;
}

template <typename T>
T SwapBytes(T v) {
  if constexpr (sizeof(T) == sizeof(uint16_t))
    return __builtin_bswap16(v);
  else
    return __builtin_bswap32(v);
}

// Stored codes of type T sent as words of their own width, `points` of them from `from`: each
// `repeat` times, in the byte order asked for; a histogram's no-data count goes as 0. The whole
// range at once (no per-byte work), so a long record moves at about the speed of a copy.
template <typename T>
uint8_t* PutCodes(const uint8_t* from, int64_t points, int32_t repeat, int32_t order,
                  uint8_t* out) {
  const bool swap = (order == kTransferLsbFirst) != (std::endian::native == std::endian::little);
  const auto bytes = static_cast<size_t>(points) * sizeof(T);
  if (repeat == 1 && !swap && sizeof(T) == sizeof(int16_t)) {
    std::memcpy(out, from, bytes);
    return out + bytes;
  }
  for (int64_t i = 0; i < points; ++i) {
    T v;
    std::memcpy(&v, from + static_cast<size_t>(i) * sizeof(T), sizeof v);
    if constexpr (sizeof(T) == sizeof(uint32_t)) {
      if (v == kNoDataCount) v = 0;
    }
    if (swap) v = SwapBytes(v);
    for (int32_t k = 0; k < repeat; ++k, out += sizeof v) std::memcpy(out, &v, sizeof v);
  }
  return out;
}

int32_t ProduceWords(uint8_t** cursor, uint32_t room, int32_t, int32_t) {
  sWaveformTransferCursor& c = WaveformTransferCursor();
  const int32_t width = g_state.width;
  sTransferRecord r;
  if (!CurrentRecord(r, c.current / width, c.end / width)) return 1;
  const int32_t repeat = r.pairs ? 2 : 1;
  uint8_t* out = *cursor;
  const int64_t last = LastReadable(r, c.end / width);
  int64_t fits = room / (width * repeat);
  int64_t point = c.current / width;
  // Values sent as stored (the setup refuses other widths for them): in one pass.
  if (r.pod < 0 && r.width == width && point <= last) {
    const int64_t points = std::min(last - point + 1, fits);
    const uint8_t* from = r.codes + (point - r.firstIndex) * width;
    out = width == sizeof(uint16_t)
              ? PutCodes<uint16_t>(from, points, repeat, g_state.byteOrder, out)
              : PutCodes<uint32_t>(from, points, repeat, g_state.byteOrder, out);
    point += points;
    fits = 0;
  }
  for (; point <= last && fits > 0; ++point, --fits) {
    uint32_t value = 0;
    if (r.pod >= 0) {
      value = PodValue(r, point);
    } else {
      const int32_t code = ReadCode(r, point);
      value = width == 4 && static_cast<uint32_t>(code) == kNoDataCount
                  ? 0
                  : static_cast<uint32_t>(code);
    }
    for (int32_t k = 0; k < repeat; ++k) PutWord(out, value, width, g_state.byteOrder);
  }
  c.current = point * width;
  *cursor = out;
  return point > last ? 1 : 0;
}

void AppendPodText(uint32_t value, int32_t pod, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr int kNibble = 4;
  const int digits = pod == kPodAllSource ? 4 : 2;
  out += "0x";
  for (int d = digits - 1; d >= 0; --d) out += kHex[(value >> (kNibble * d)) & 0xF];
}

int32_t ProduceText(uint8_t** cursor, uint32_t room, int32_t separator, int32_t) {
  sWaveformTransferCursor& c = WaveformTransferCursor();
  sTransferRecord r;
  int64_t recordPoints = 0;
  if (!CurrentRecord(r, c.current, std::min(c.end, c.current + kTextChunkPoints - 1),
                     &recordPoints))
    return 1;
  const char* sep = separator ? "\n" : ",";
  const int64_t last = LastReadable(r, std::min(c.end, c.current + kTextChunkPoints - 1));
  uint8_t* out = *cursor;
  uint32_t left = room;
  std::string value;
  for (; c.current <= last; ++c.current) {
    value.clear();
    const int32_t code = ReadCode(r, c.current);
    if (r.pod >= 0)
      AppendPodText(PodValue(r, c.current), r.pod, value);
    else if (r.width == 4)
      value += std::to_string(
          static_cast<uint32_t>(code) == kNoDataCount ? 0u : static_cast<uint32_t>(code));
    else
      AppendTransferValue(code, r, value);
    value += sep;
    if (value.size() > left) break;
    std::memcpy(out, value.data(), value.size());
    out += value.size();
    left -= static_cast<uint32_t>(value.size());
  }
  *cursor = out;
  // A chunk ends where its fetch ended; the pass goes on to the end of the range or the record.
  if (c.current <= c.end && c.current < recordPoints) return 0;
  if (r.pairs && !c.secondPass) {
    c.secondPass = true;
    c.current = c.firstSaved;
    return 0;
  }
  return 1;
}

}  // namespace

bool IsPodSource(int32_t source) {
  return source == kPodAllSource || source == kPod1Source || source == kPod2Source;
}

int32_t PodSourceToSignal(int32_t pod) {
  if (!IsPodSource(pod) || g_pSignalMgr == nullptr) return -1;
  const int32_t first = pod == kPod2Source ? kPodChannels : 0;
  const int32_t count = pod == kPodAllSource ? kDigitalChannels : kPodChannels;
  for (int32_t n = first; n < first + count; ++n) {
    const cScopeSignal* s = g_pSignalMgr->Signal(kWaveformTransferFirstDigitalSignal + n);
    if (s && s->GetAcquiredDataCount() != 0 && s->GetValidFlag() != 0)
      return kWaveformTransferFirstDigitalSignal + n;
  }
  return -1;
}

sWaveformTransferCursor& WaveformTransferCursor() {
  static sWaveformTransferCursor cursor;
  return cursor;
}

int8_t TransferByteOfCode(int32_t code) { return ByteOfCode(code); }

void ByteTransferScale(double* increment, double* origin) {
  // Byte b stands for the codes from (b x kFixedOne - kByteOffset) / kByteScale on, kFixedOne /
  // kByteScale of them.
  const double codesPerByte = static_cast<double>(kFixedOne) / kByteScale;
  const double middleOfByteZero = (codesPerByte / 2 * kByteScale - kByteOffset) / kByteScale;
  *origin += middleOfByteZero * *increment;
  *increment *= codesPerByte;
}

void AppendTransferValue(int32_t code, const sTransferRecord& r, std::string& out) {
  if (code == kNoDataCode) {
    out += kNoDataText;
  } else if (code == kClippedHighCode) {
    out += kClippedHighText;
  } else if (code > kNoDataCode) {
    out += kOtherReservedText;
  } else {
    char text[kNumberTextSize];
    out += FormatEngineeringExp(code * r.increment + r.origin, text, sizeof text, kMaxTextDigits,
                                r.decadeExponent, kStyleScientific);
  }
}

sTransferSetup PrepareRecordTransfer(const sTransferRecord& record, int32_t kind, int32_t first,
                                     int32_t last, const sTransferRequest& q) {
  sTransferSetup setup;
  const bool pod = record.pod >= 0;
  const bool histogram = IsHistogramKind(kind);
  if (kind == kWaveformTransferKindVersus || kind == kKindColourGrade ||
      (q.format == kTransferByte && record.pod == kPodAllSource) ||
      (histogram && (q.format == kTransferByte || q.format == kTransferWord))) {
    setup.outcome = kTransferRefused;
    return setup;
  }
  // The width each code is sent with.
  int32_t width = 0;
  if (q.format == kTransferByte)
    width = 1;
  else if (q.format == kTransferWord)
    width = 2;
  else if (q.format == kTransferBinary)
    width = record.pod == kPod1Source ? 1 : histogram ? 4 : 2;
  // Stored widths without a producer for the format send nothing.
  if (!pod && (record.width == 1 || (record.width == 4 && width != 0 && width != 4) ||
               (record.width == 2 && width == 4)))
    return setup;
  const int64_t from = int64_t{first} + std::max<int64_t>(q.start, 0);
  int64_t to = last;
  if (q.size > 0) to = std::min(to, from + q.size - 1);
  if (from > to || record.codes == nullptr) return setup;

  g_state.record = record;
  g_state.record.pairs = record.pairs && !pod && !IsDigitalKind(kind);
  g_state.width = width;
  g_state.byteOrder = q.byteOrder;
  g_state.source = -1;
  const int64_t count = to - from + 1;
  const int64_t repeat = g_state.record.pairs ? 2 : 1;
  sWaveformTransferCursor& c = WaveformTransferCursor();
  c = {};
  setup.outcome = kTransferReady;
  setup.first = static_cast<uint32_t>(from);
  setup.count = static_cast<uint32_t>(count);
  if (width == 0) {
    setup.ascii = true;
    c.current = c.firstSaved = from;
    c.end = to;
    setup.producer = ProduceText;
    setup.textRoom =
        TransferQueryValue(kWaveformTransferQueryAcqMode, q.source, q.view) == kDeepAcqMode
            ? kDeepTextRoom
            : kTextRoom;
  } else if (width == 1) {
    c.current = from;
    c.end = to;
    setup.totalBytes = static_cast<uint32_t>(count * repeat);
    setup.producer = ProduceBytes;
  } else {
    c.current = from * width;
    c.end = c.current + count * width - 1;
    setup.totalBytes = static_cast<uint32_t>(count * width * repeat);
    setup.producer = ProduceWords;
  }
  return setup;
}

sTransferSetup PrepareWaveformTransfer(const sTransferRequest& q) {
  const int32_t signal = IsPodSource(q.source) ? PodSourceToSignal(q.source) : q.source;
  cScopeSignal* s = g_pSignalMgr && signal >= 0 ? g_pSignalMgr->Signal(signal) : nullptr;
  sTransferSetup none;
  if (s == nullptr) {
    // A pod without data is still a combination to refuse first.
    if (q.source == kPodAllSource && q.format == kTransferByte) none.outcome = kTransferRefused;
    return none;
  }
  const int32_t kind = s->GetKind(kContextCurrent);
  const bool pairs = !IsPodSource(q.source) &&
                     TransferQueryValue(kWaveformTransferQueryWaveformType, q.source, q.view) ==
                         kWaveformTransferTypePeakDetect;
  const cSavePreparation prepared(*s, q.view);
  sTransferRecord r;
  if (!ScaleOfSignal(s, r) || (IsPodSource(q.source) && r.width != 2)) {
    sTransferRecord empty;
    empty.pod = IsPodSource(q.source) ? q.source : -1;
    sTransferSetup refused = PrepareRecordTransfer(empty, kind, 0, -1, q);
    return refused.outcome == kTransferRefused ? refused : none;
  }
  if (IsPodSource(q.source)) r.pod = q.source;
  r.pairs = pairs;
  int32_t first = 0;
  int32_t last = static_cast<int32_t>(r.points - 1);
  if (q.view == 1 || q.view == 2) {
    const cWindowSig* ws = s->GetWindowSig(q.view - 1);
    if (ws == nullptr || ws->ShownPointCount() <= 0) return none;
    first = std::max(ws->FirstShown(), 0);
    last = std::min<int64_t>(last, int64_t{first} + ws->ShownPointCount() - 1);
  }
  // The first point is fetched to learn that the record can be had; the producers fetch their
  // chunks themselves.
  sTransferRecord probe = r;
  if (!FetchPoints(*s, first, first, probe)) return none;
  r.codes = probe.codes;
  r.firstIndex = probe.firstIndex;
  sTransferSetup setup = PrepareRecordTransfer(r, kind, first, last, q);
  if (setup.outcome != kTransferReady) return setup;
  // A record read in a mode of its own is filtered again by every preparation: the points sent
  // are taken once, now, and the chunks read the held copy. Any other record is read again for
  // each chunk, at no such cost.
  if (prepared.ForcesMode()) {
    if (!HoldPoints(*s, setup.first, int64_t{setup.first} + setup.count - 1)) return none;
  } else {
    g_state.source = signal;
    g_state.view = q.view;
  }
  return setup;
}
