/*
 * Answers the signals' data requests from the records in memory by reducing a sample range to
 * points in software. A fetch first asks SimulatedRatio whether the range needs reducing; Describe
 * then fixes the ratio, checks the bounds and fills the descriptor, and the fetch writes the
 * points. Analog fetches read the signal's own record, while the glitch and timing fetches read
 * that of signal 0. Describe leaves its ratio in ratio_, which the loops after it use, so it must
 * run before them. Some unreduced requests are answered with a pointer into the record instead of
 * a copy.
 */
#include "signals/simulated_data.h"

#include <algorithm>
#include <cstring>

#include "platform/os/crt.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"

// Returns the number of points and sets how many samples go into one. The points can outnumber the
// request because the ratio is rounded down: samples 0 to 999 with count 100 give ratio 999 / 100
// = 9 and 1000 / 9 = 111 points. Points times ratio never exceeds the samples in the range.
int32_t SimulatedRatio(int32_t first, int32_t last, int32_t count, int32_t& ratio) {
  ratio = 1;
  if (last < first) return 0;
  const int32_t diff = last - first;
  if (count == -2) {
    // The buffer manager's all-points request: every sample is a point.
    ratio = 1;
  } else if (count <= 0) {
    // No points asked for (the buffer manager resolves every other count before it gets here).
    return 0;
  } else if (diff >= count) {
    // Reached with diff at least count, so the ratio is 1 or more and the division below cannot be
    // by zero. A smaller range keeps ratio 1 and yields all its samples.
    ratio = diff / count;
  }
  return static_cast<int32_t>((static_cast<int64_t>(diff) + 1) / ratio);
}

// Writes two words per group: its first word, then the bits that differ from it at least twice
// within the group. For ratio 4 and the words 1, 3, 3, 1, bit 1 differs twice, so the pair is 1
// and 2. With a ratio of 2 there is one word to compare, so the second word is 0. The caller
// provides room for 2 x points words.
void ChangedBits(const int16_t* ref, int32_t points, int32_t ratio, int16_t* out) {
  for (int32_t k = 0; k < points; ++k) {
    const int16_t* w = ref + static_cast<int64_t>(k) * ratio;
    const uint16_t f = static_cast<uint16_t>(w[0]);
    int32_t differing[16] = {};
    for (int32_t j = 1; j < ratio; ++j) {
      const uint16_t x = static_cast<uint16_t>(static_cast<uint16_t>(w[j]) ^ f);
      for (int32_t i = 0; i < 16; ++i) differing[i] += (x >> i) & 1;
    }
    // Every bit needs two differing words, as a glitch is two edges.
    uint16_t bits = 0;
    for (int32_t i = 0; i < 16; ++i)
      if (differing[i] > 1) bits = static_cast<uint16_t>(bits | (1u << i));
    out[2 * k] = static_cast<int16_t>(f);
    out[2 * k + 1] = static_cast<int16_t>(bits);
  }
}

cScopeSignal* cPhakeDataStrategy::ReferenceSignal() const {
  // Without a manager the null goes on to MainRecord, which returns an empty record, and Describe
  // then yields no points.
  return g_pSignalMgr ? g_pSignalMgr->Signal(0) : nullptr;
}

// Gives an offset from 0 to r - 1 within a group; for a group of one sample it is 0 and no random
// number is drawn.
int32_t cPhakeDataStrategy::Random(int32_t r) { return r > 1 ? plat::crt::Rand() % r : 0; }

// Collects the record's address and its length in 16-bit samples. Describe checks ranges against
// that length, so a wrong one would let the fetches read past the buffer.
cPhakeDataStrategy::sRecord cPhakeDataStrategy::MainRecord(const cScopeSignal* signal) {
  sRecord r;
  cSignalBufferMgr* mgr = signal ? signal->GetBufferMgr() : nullptr;
  if (mgr == nullptr) return r;
  r.data = reinterpret_cast<const int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  // The main record is an alias of the sample record; reads stay within what that holds.
  int32_t bytes = mgr->GetTypedCapacity(kMainRecord);
  // The main record may report no capacity of its own. The capacity of buffer 2 is used then,
  // provided both have the same address.
  if (bytes <= 0 && mgr->GetTypedBuffer(2) == mgr->GetTypedBuffer(kMainRecord)) bytes = mgr->GetTypedCapacity(2);
  r.samples = r.data ? bytes / 2 : 0;
  return r;
}

// Null when the signal has no display or the display has no table; the scaled fetches then answer
// with null data.
const sDisplayLookupTable* cPhakeDataStrategy::LookupTable(cScopeSignal& signal) const {
  cSignalDisplay* display = signal.GetDisplay();
  return display ? display->GetLookUp() : nullptr;
}

// Sets ratio_ as well as the descriptor. The result is the number of points the caller may write,
// which is 0 without a destination, even if out.count is larger.
int32_t cPhakeDataStrategy::Describe(cScopeSignal& signal, int32_t first, int32_t last, int32_t count,
                                     const sBufferDesc& buffer, int32_t bytesPerPoint, const sRecord& source,
                                     int32_t format, sSignalDataDesc& out) {
  int32_t points = SimulatedRatio(first, last, count, ratio_);
  // Every sample read lies in first .. first + points x ratio - 1 (<= last): both ends must lie
  // in the record, and the points must fit the destination.
  if (first < 0 || last >= source.samples || source.data == nullptr) points = 0;
  // Caps the points to the destination: 400 bytes hold 100 pairs of 4 bytes. The spacing is
  // unchanged, so the end of the range is what is left out. In-place requests pass 0 bytes per
  // point and skip the cap.
  if (bytesPerPoint > 0) points = static_cast<int32_t>(std::min<int64_t>(points, buffer.size / bytesPerPoint));
  const double interval = signal.GetSampleInterval(kContextCurrent);
  out.count = points;
  // The time between points grows with the ratio: 9 samples per point at 1 microsecond each put
  // the points 9 microseconds apart.
  out.xIncrement = ratio_ * interval;
  out.xFirst = first * interval + signal.GetSampleOrigin(kContextCurrent);
  out.format = format;
  out.reduced = 0;
  out.data = buffer.data;
  // In-place callers have no destination, so they go by out.count instead of this result.
  return buffer.data ? points : 0;
}

void cPhakeDataStrategy::FullResolutionDisplay(cScopeSignal& signal, int32_t first, int32_t last,
                                               const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  const sRecord main = MainRecord(&signal);
  // Asking for as many points as there are samples forces ratio 1, since the difference of the
  // ends is one less than the count.
  const int32_t n = Describe(signal, first, last, last - first + 1, buffer, 2, main, kFmtDisplayPerSample, out);
  const sDisplayLookupTable* table = LookupTable(signal);
  if (table == nullptr) {
    out.data = nullptr;  // no codes to show without the window's table
    return;
  }
  // With any other keep value the descriptor is still filled but no codes are written; the scaled
  // fetches below follow the same rule.
  if (keep == 1 && n > 0) ConvertToDisplayCodes(*table, main.data + first, n, reinterpret_cast<int16_t*>(buffer.data));
}

// Shows one randomly chosen sample per group, so repeating a reduced fetch over the same record
// can give different points.
void cPhakeDataStrategy::FetchScaledLfd(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t,
                                    const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  if (signal == nullptr) return;
  // A trial value, used to choose the path; the loop below uses ratio_, which Describe sets.
  int32_t ratio = 1;
  if (SimulatedRatio(first, last, count, ratio) > 0 && ratio == 1)
    return FullResolutionDisplay(*signal, first, last, buffer, keep, out);
  const sRecord main = MainRecord(signal);
  const int32_t n = Describe(*signal, first, last, count, buffer, 2, main, kFmtDisplayCodes, out);
  out.reduced = ratio_ > 3 ? 1 : 0;
  const sDisplayLookupTable* table = LookupTable(*signal);
  if (table == nullptr) {
    out.data = nullptr;
    return;
  }
  if (keep != 1) return;
  auto* dest = reinterpret_cast<int16_t*>(buffer.data);
  // With ratio 9, point 2 takes one of the samples first + 18 to first + 26. Describe has made
  // sure that the last group still ends within the range.
  for (int32_t k = 0; k < n; ++k)
    dest[k] = CodeToY(*table, main.data[first + static_cast<int64_t>(k) * ratio_ + Random(ratio_)]);
}

// Shows the lowest and highest sample of each group, so a short spike survives the reduction where
// a single sample per group could miss it. A point takes two words, hence the 4 bytes given to
// Describe.
void cPhakeDataStrategy::FetchScaledPeak(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t,
                                    const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  if (signal == nullptr) return;
  int32_t ratio = 1;
  if (SimulatedRatio(first, last, count, ratio) > 0 && ratio == 1)
    return FullResolutionDisplay(*signal, first, last, buffer, keep, out);
  const sRecord main = MainRecord(signal);
  const int32_t n = Describe(*signal, first, last, count, buffer, 4, main, kFmtMinMaxPairs, out);
  const sDisplayLookupTable* table = LookupTable(*signal);
  if (table == nullptr) {
    out.data = nullptr;
    return;
  }
  if (keep != 1) return;
  const sDataFormat* format = signal->GetDataFormat(kContextCurrent);
  // The start values of the search come from the format, so a signal without one is treated as
  // signed 16-bit.
  if (format == nullptr) format = FormatDescriptorForType(kFormatSigned16);
  auto* dest = reinterpret_cast<int16_t*>(buffer.data);
  for (int32_t k = 0; k < n; ++k) {
    // The reserved codes above the fourth are never a minimum; nothing is below the lowest code.
    int32_t lo = format->reserved[3], hi = format->lowest;
    const int16_t* p = main.data + first + static_cast<int64_t>(k) * ratio_;
    for (int32_t j = 0; j < ratio_; ++j) {
      lo = std::min<int32_t>(lo, p[j]);
      hi = std::max<int32_t>(hi, p[j]);
    }
    // The extremes are found among the raw codes and converted afterwards. The pair's order is
    // therefore lowest code, then highest, whichever way the table maps them to rows.
    dest[2 * k] = CodeToY(*table, static_cast<int16_t>(lo));
    dest[2 * k + 1] = CodeToY(*table, static_cast<int16_t>(hi));
  }
}

// The samples come from signal 0, while the time axis in the descriptor comes from the signal that
// was asked for.
void cPhakeDataStrategy::ReferenceFetch(cScopeSignal* signal, int32_t first, int32_t last, int32_t count,
                                        const sBufferDesc& buffer, int32_t keep, bool pairs, int32_t format,
                                        sSignalDataDesc& out) {
  if (signal == nullptr) return;
  const sRecord ref = MainRecord(ReferenceSignal());
  int32_t ratio = 1;
  if (SimulatedRatio(first, last, count, ratio) > 0 && ratio == 1) {
    // Every word of the reference record, handed out in place.
    sBufferDesc none;
    Describe(*signal, first, last, last - first + 1, none, 0, ref, format, out);
    // The pointer leads into the record itself, which still belongs to the buffer manager: the
    // receiver must not free it or write through it. It is set whatever keep says, since nothing
    // is copied.
    out.data = out.count > 0 ? const_cast<int16_t*>(ref.data + first) : nullptr;
    return;
  }
  const int32_t n = Describe(*signal, first, last, count, buffer, pairs ? 4 : 2, ref, format, out);
  if (keep != 1 || n <= 0) return;
  auto* dest = reinterpret_cast<int16_t*>(buffer.data);
  if (pairs) {
    ChangedBits(ref.data + first, n, ratio_, dest);
  } else {
    Subsample(ref.data + first, n, ratio_, 1, dest);
  }
}

void cPhakeDataStrategy::FetchGlitch(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t,
                                    const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  int32_t ratio = 1;
  // The format has to be known before the fetch: an unreduced answer has one word per sample, a
  // reduced one has two words per point.
  const bool full = SimulatedRatio(first, last, count, ratio) > 0 && ratio == 1;
  ReferenceFetch(signal, first, last, count, buffer, keep, true, full ? kFmtReferenceWords : kFmtWordAndChanged, out);
}

void cPhakeDataStrategy::FetchScaledGlitch(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t mode,
                                    const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  FetchGlitch(signal, first, last, count, mode, buffer, keep, out);
  // The data is that of FetchGlitch and just the format changes. A null signal leaves the
  // descriptor untouched.
  if (signal != nullptr) out.format = kFmtFirstAndChanged;
}

void cPhakeDataStrategy::FetchTimingSd(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t,
                                    const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  // One format serves both paths, because a point is a single word whether it was subsampled or
  // handed out in place.
  ReferenceFetch(signal, first, last, count, buffer, keep, false, kFmtReferenceWords, out);
}

void cPhakeDataStrategy::FetchScaledTimingSd(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t mode,
                                    const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  FetchTimingSd(signal, first, last, count, mode, buffer, keep, out);
  if (signal != nullptr) out.format = kFmtRawPerPoint;
}

// The raw counterpart of FetchScaledLfd: it picks samples in the same way but needs no look-up
// table. Unreduced ranges are returned in place, so the destination buffer stays unused for them.
void cPhakeDataStrategy::FetchLfd(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t,
                                    const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  if (signal == nullptr) return;
  const sRecord main = MainRecord(signal);
  int32_t ratio = 1;
  if (SimulatedRatio(first, last, count, ratio) > 0 && ratio == 1) {
    // The signal's own record, handed out in place.
    sBufferDesc none;
    Describe(*signal, first, last, last - first + 1, none, 0, main, kFmtRawSamples, out);
    out.data = out.count > 0 ? const_cast<int16_t*>(main.data + first) : nullptr;
    return;
  }
  const int32_t n = Describe(*signal, first, last, count, buffer, 2, main, kFmtRawSamples8, out);
  if (keep != 1) return;
  auto* dest = reinterpret_cast<int16_t*>(buffer.data);
  for (int32_t k = 0; k < n; ++k) dest[k] = main.data[first + static_cast<int64_t>(k) * ratio_ + Random(ratio_)];
}

void cPhakeDataStrategy::FetchSamples(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t,
                                     const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  if (signal == nullptr) return;
  const sRecord main = MainRecord(signal);
  int32_t ratio = 1;
  const bool full = SimulatedRatio(first, last, count, ratio) > 0 && ratio == 1;
  const int32_t n = Describe(*signal, first, last, full ? last - first + 1 : count, buffer, 2, main, kFmtRawSamples, out);
  // An unreduced range is copied whatever keep says, unlike in FetchLfd, which points into the
  // record. A reduced one is written just for keep 1.
  if (!full && keep != 1) return;
  Subsample(main.data + first, n, ratio_, 1, reinterpret_cast<int16_t*>(buffer.data));
}

// Describes buffer 2 in place and ignores the destination and keep. A range that runs past the
// record's end is shortened, where Describe would refuse it: samples 100 to 5000 of a 4096-sample
// record give end 4095 and count 3996.
void cPhakeDataStrategy::FetchFullRecord(cScopeSignal* signal, int32_t first, int32_t last, const sBufferDesc&, int32_t,
                                  sSignalDataDesc& out) {
  if (signal == nullptr) return;
  cSignalBufferMgr* mgr = signal->GetBufferMgr();
  uint8_t* record = mgr ? mgr->GetTypedBuffer(2) : nullptr;
  const int64_t samples = mgr ? mgr->GetTypedCapacity(2) / 2 : 0;
  const double interval = signal->GetSampleInterval(kContextCurrent);
  ratio_ = 1;
  // The whole range described in place, as far as the record holds it.
  const int64_t end = std::min<int64_t>(last, samples - 1);
  // Without a manager samples is 0 and end is at most -1, so the test against first gives a count
  // of 0 and the data pointer below stays null.
  out.count = record && first >= 0 && end >= first ? static_cast<int32_t>(end - first + 1) : 0;
  out.xIncrement = interval;
  out.xFirst = first * interval + signal->GetSampleOrigin(kContextCurrent);
  out.format = kFmtRawSamples;
  out.reduced = 0;
  out.data = out.count > 0 ? record + static_cast<int64_t>(first) * 2 : nullptr;
}
