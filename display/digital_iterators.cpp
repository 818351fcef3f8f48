/*
 * Walks the samples of a digital trace that lie in the signal's window and gives each a column, a
 * masked value and a glitch word. Seek has to come first: it sets the mask, fetches the words
 * through the buffer manager and prepares the column stepping, and Next then consumes them until
 * it returns null. The edge methods set their own masks and fetch separately, so they do not
 * depend on the walk. Results are pointers to members that a later call of the same method
 * overwrites. For a clocked bus, the state iterator pulls records from an inner iterator and
 * passes on those at a selected clock edge.
 */
#include "display/digital_iterators.h"

#include <algorithm>
#include <cmath>

#include "core/signal_categories.h"
#include "display/display_positions.h"
#include "display/screen_coords.h"
#include "signals/buffer_mgr.h"
#include "signals/data_format.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/window_sig.h"

namespace {

// Columns are stepped in 32-bit fixed point with 21 fraction bits, which leaves 11 bits for the
// whole column, 0 to 2047.
constexpr double kFixedOne = 2097152.0;  // 2^21
constexpr int32_t kFixedShift = 21;
constexpr int32_t kOffsetBuffer = 5;
// A sample's offset is a fraction of the sample spacing in units of 1/65536.
constexpr double kOffsetUnit = 65536.0;
constexpr int32_t kDigitalIteratorsPodBits = 16;
constexpr int32_t kAllPodBits = 0xFFFF;
constexpr int32_t kFirstDigitalId = 4;
constexpr int32_t kLastDigitalId = 35;
constexpr int32_t kWordPairs = kFmtWordAndChanged;  // raw glitch fetch: {value, glitch} pairs
constexpr int32_t kClockFalling = 0;
constexpr int32_t kClockRising = 1;

const sXWindow* XWindow(cScopeSignal* s) {
  const cWindowSig* ws = s ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
  return ws ? &ws->X() : nullptr;
}

// The signal's buffer manager, pointed back at the signal: the digital channels and the buses
// share one manager, which fetches for the signal it points at.
cSignalBufferMgr* Mgr(cScopeSignal* s) {
  cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
  if (mgr != nullptr) mgr->SetOwner(s);
  return mgr;
}

// The words of a fetch (null without data).
const uint16_t* Words(const sSignalDataDesc* d, int32_t* count) {
  *count = 0;
  // A non-null result therefore comes with a count of at least 1, and a null one with 0.
  if (d == nullptr || d->data == nullptr || d->count <= 0) return nullptr;
  *count = d->count;
  return static_cast<const uint16_t*>(d->data);
}

// An xFirst of 10.5 loads 22020096 and 0.25 pixels a sample loads a step of 524288. The conversion
// goes through int64_t because casting a negative floating-point value straight to unsigned is
// undefined; this way it wraps modulo 2^32 and later steps carry it back to column 0 and up.
void LoadStepper(const sXWindowBlock& b, uint32_t* position, int32_t* step) {
  *position =
      static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(b.xFirst) * kFixedOne));
  *step = static_cast<int32_t>(std::floor(static_cast<float>(b.pixelsPerSample) * kFixedOne + 0.5));
}

// The raw main record and its length in words.
const int16_t* RawWords(cScopeSignal* s, int32_t* words) {
  cSignalBufferMgr* mgr = Mgr(s);
  const uint8_t* p = mgr ? mgr->GetTypedBuffer(kMainRecord) : nullptr;
  *words = p ? mgr->GetTypedCapacity(kMainRecord) / 2 : 0;
  return reinterpret_cast<const int16_t*>(p);
}

const uint16_t* OffsetsOf(cScopeSignal* s, int32_t* count) {
  cSignalBufferMgr* mgr = Mgr(s);
  const uint8_t* p = mgr ? mgr->GetTypedBuffer(kOffsetBuffer) : nullptr;
  *count = p ? mgr->GetTypedCapacity(kOffsetBuffer) / 2 : 0;
  return reinterpret_cast<const uint16_t*>(p);
}

}  // namespace

cBusSignal* AsBus(cScopeSignal* signal) {
  return signal != nullptr && signal->GetCategory() == kCategoryBus
             ? dynamic_cast<cBusSignal*>(signal)
             : nullptr;
}

int32_t DigitalBitMask(cScopeSignal* signal) {
  if (signal == nullptr) return 0;
  if (cBusSignal* bus = AsBus(signal)) return bus->ClockSource() == -1 ? bus->BitMask() : kAllPodBits;
  // The channel index wraps at 16 to its line within the pod: index 18 gives bit 2, mask 4.
  return 1 << (signal->GetIndexInCategory() & (kDigitalIteratorsPodBits - 1));
}

int32_t ClockRecoveryLevel(const int16_t* words, int32_t index, int32_t stride, int16_t noData) {
  if (words == nullptr || index < 0 || stride < 1) return 0;
  int32_t i = index;
  while (i > 0 && words[static_cast<int64_t>(i) * stride] == noData) --i;
  const int16_t w = words[static_cast<int64_t>(i) * stride];
  if (w != 0) return w > 0 ? 1 : 0;
  int32_t zeros = 0;  // further zero words between this one and the earlier non-zero word
  for (int32_t k = i - 1; k >= 0; --k) {
    const int16_t e = words[static_cast<int64_t>(k) * stride];
    if (e == noData) continue;
    if (e == 0) {
      ++zeros;
      continue;
    }
    const int32_t inverted = e < 0 ? 1 : 0;
    // A run of zero words thus alternates: after a positive word, three zeros read 0, 1, 0. For
    // the third, two further zeros lie in between, an even number, so it gets the plain inversion.
    return (zeros % 2 == 0) ? inverted : 1 - inverted;
  }
  return 0;
}

// ---- base

void cDigitalDisplayIterator::Seek() {
  mask_ = DigitalBitMask(signal_);
  bus_ = AsBus(signal_);
  rect_ = signal_ ? GetSignalGridRect(signal_->GetId(), signal_->GetCurrentContext()) : sScreenRect();
  // Cleared here so that a derived Seek that returns early leaves Next with nothing to hand out.
  count_ = 0;
  cursor_ = nullptr;
}

int32_t cDigitalDisplayIterator::StartIndex() const {
  const sXWindow* x = XWindow(signal_);
  if (x == nullptr) return 0;
  const int32_t f = x->attribute.first;
  // Depends on bus_, so the base Seek must have run. A first index of 5 starts the walk at 4,
  // while 1 and 0 both start at 0.
  if (bus_ != nullptr && bus_->ClockSource() != -1) return f >= 2 ? f - 1 : 0;
  return f;
}

const sDigitalPoint* cDigitalDisplayIterator::ImplicitEdge(bool left, bool glitch) {
  const sXWindow* x = XWindow(signal_);
  cSignalBufferMgr* mgr = Mgr(signal_);
  if (x == nullptr || mgr == nullptr) return nullptr;
  mask_ = DigitalBitMask(signal_);
  const int32_t n = signal_->GetLastIndex(kContextCurrent);
  const int32_t f = x->attribute.first, l = x->attribute.last;
  int32_t i0, i1;
  if (left) {
    if (f < 0) return nullptr;
    // In a valid window of samples 100 to 200, the left side fetches 99 and 100 and uses 99; the
    // right side fetches 200 and 201 and uses 201. In other states the pair is the window's own
    // first and last sample.
    i0 = x->status == kWindowValid ? f - 1 : f;
    i1 = x->status == kWindowValid ? f : l;
    // At the start of the record the pair moves inward to samples 0 and 1, so the edge value is
    // sample 0 itself. A record of one sample then fails the range check below and gives no edge.
    if (i0 < 0) i0 = 0, i1 = 1;
  } else {
    if (l > n) return nullptr;
    i0 = x->status == kWindowValid ? l : f;
    i1 = x->status == kWindowValid ? l + 1 : l;
    if (i1 > n) i0 = n - 1, i1 = n;
  }
  if (i0 < 0 || i1 > n || i1 < i0) return nullptr;
  const int32_t code = left ? kCountSpecialA : kCountSpecialB;
  int32_t count = 0;
  const uint16_t* w = Words(glitch ? mgr->FetchType4(i0, i1, code, 1) : mgr->FetchType3(i0, i1, code),
                           &count);
  const int32_t perPoint = glitch ? 2 : 1;
  // The count is in points, so the right side needs two of them before its second can be read;
  // with glitch data each point is a value word followed by its glitch word.
  const int32_t k = left ? 0 : 1;
  if (w == nullptr || count <= k) return nullptr;
  sDigitalPoint& e = left ? left_ : right_;
  e.x = 0;
  e.value = w[k * perPoint] & mask_;
  e.glitch = glitch ? w[k * perPoint + 1] & mask_ : 0;
  return &e;
}

// ---- words of the window

void cNormalDigitalDisplayIterator::Seek() {
  // The base Seek goes first because StartIndex reads the bus_ it sets.
  cDigitalDisplayIterator::Seek();
  const sXWindow* x = XWindow(signal_);
  cSignalBufferMgr* mgr = Mgr(signal_);
  if (x == nullptr || mgr == nullptr || x->attribute.last < StartIndex()) return;
  cursor_ = Words(mgr->FetchType3(StartIndex(), x->attribute.last, kCountReduced), &count_);
}

void cImplDigitalDisplayIterator::Seek() {
  cNormalDigitalDisplayIterator::Seek();
  if (const sXWindow* x = XWindow(signal_)) LoadStepper(x->current, &position_, &step_);
}

const sDigitalPoint* cImplDigitalDisplayIterator::Next() {
  if (count_ <= 0 || cursor_ == nullptr) return nullptr;
  --count_;
  point_.value = *cursor_++ & mask_;
  point_.glitch = 0;
  point_.x = static_cast<int32_t>(position_ >> kFixedShift);
  // Stepping after the column is taken keeps the fraction from point to point: from 10.5 at 0.25
  // pixels a sample the columns are 10, 10, 11, 11, 11, 11, 12.
  position_ += static_cast<uint32_t>(step_);
  return &point_;
}

// ---- explicit

void cExplDigitalDisplayIterator::Seek() {
  cNormalDigitalDisplayIterator::Seek();
  // Kept because the clock-recovery variant turns a word pointer back into a sample index and
  // looks at earlier words.
  wordsStart_ = cursor_;
  offsets_ = offsetsEnd_ = nullptr;
  const sXWindow* x = XWindow(signal_);
  if (x == nullptr) return;
  int32_t n = 0;
  const uint16_t* off = OffsetsOf(signal_, &n);
  const int32_t f = x->attribute.first;
  // Offsets are indexed by sample number in the record, so they start at the window's first
  // sample. Without them every point reads as offset 0 and Next skips it.
  if (off != nullptr && f >= 0 && f < n) {
    offsets_ = off + f;
    offsetsEnd_ = off + n;
  }
  base_ = x->attribute.xFirst;
  step_ = x->attribute.pixelsPerSample;
  // The word fetch counts points; the clock-recovery record holds two words a point.
  if (Stride() > 1) count_ /= Stride();
}

const sDigitalPoint* cExplDigitalDisplayIterator::Next() {
  while (count_ > 0 && cursor_ != nullptr) {
    --count_;
    const uint16_t offset = offsets_ != nullptr && offsets_ < offsetsEnd_ ? *offsets_ : 0;
    const uint16_t* word = cursor_;
    const double column = base_;
    // Column, offset and word advance before any skip, so a sample without an offset still takes
    // up its place and the three stay in step.
    base_ += step_;
    if (offsets_ != nullptr && offsets_ < offsetsEnd_) ++offsets_;
    cursor_ += Stride();
    if (offset == 0) continue;
    // With base column 10, a spacing of 4 pixels and an offset of 32768, the point lands at 32768
    // * 4 / 65536 + 10 = 12.
    const int32_t x = static_cast<int32_t>(offset * step_ / kOffsetUnit + column);
    if (x == kNoColumn) continue;
    point_.x = x;
    point_.value = MaskValue(word);
    point_.glitch = 0;
    return &point_;
  }
  return nullptr;
}

// Reads the raw record by sample number instead of fetching, because the nearest sample with an
// offset can lie any distance outside the window.
const sDigitalPoint* cExplDigitalDisplayIterator::ExplicitEdge(bool left) {
  const sXWindow* x = XWindow(signal_);
  if (x == nullptr) return nullptr;
  mask_ = DigitalBitMask(signal_);
  int32_t offsetCount = 0, words = 0;
  const uint16_t* off = OffsetsOf(signal_, &offsetCount);
  const int16_t* raw = RawWords(signal_, &words);
  // The last index that the record, the offsets and the raw words all cover: with last index 999,
  // 1000 offsets and 1800 words at two a sample, it is 899.
  const int32_t n = std::min({signal_->GetLastIndex(kContextCurrent), offsetCount - 1,
                              words / Stride() - 1});
  if (off == nullptr || raw == nullptr || n < 0) return nullptr;
  const bool valid = x->status == kWindowValid;
  int32_t i;
  if (left) {
    i = std::min(valid ? x->attribute.first - 1 : x->attribute.first, n);
    if (i < 0) return nullptr;
    while (off[i] == 0 && i > 0) --i;
  } else {
    i = std::min(valid ? x->attribute.last + 1 : x->attribute.last, n);
    if (i < 0) return nullptr;
    while (off[i] == 0 && i < n) ++i;
  }
  // The search also stops at the end of the record, so the sample it stopped on may still have no
  // offset; then there is no edge value.
  if (off[i] == 0) return nullptr;
  sDigitalPoint& e = left ? left_ : right_;
  e.x = 0;
  e.value = RawValue(raw, i);
  e.glitch = 0;
  return &e;
}

const sDigitalPoint* cExplDigitalDisplayIterator::LeftEdge() { return ExplicitEdge(true); }
const sDigitalPoint* cExplDigitalDisplayIterator::RightEdge() { return ExplicitEdge(false); }

// ---- clock recovery

int16_t cExplClockRecoveryDisplayIterator::NoData() const {
  // The word that marks missing data comes from the signal's data format, with kCodeNotAcquired
  // standing in when there is no format.
  const sDataFormat* f = signal_ ? signal_->GetDataFormat(kContextCurrent) : nullptr;
  return static_cast<int16_t>(f ? f->reserved[2] : kCodeNotAcquired);
}

int32_t cExplClockRecoveryDisplayIterator::MaskValue(const uint16_t* word) {
  if (wordsStart_ == nullptr || word < wordsStart_) return 0;
  const auto* start = reinterpret_cast<const int16_t*>(wordsStart_);
  // Two words a sample: a pointer 6 words past the start is sample 3. The look-back for zero or
  // missing words ends at the first fetched word, whereas RawValue can go back through the whole
  // record.
  return ClockRecoveryLevel(start, static_cast<int32_t>((word - wordsStart_) / 2), 2, NoData());
}

int32_t cExplClockRecoveryDisplayIterator::RawValue(const int16_t* raw, int32_t i) {
  return ClockRecoveryLevel(raw, i, 2, NoData());
}

// ---- glitch data

void cGlitchDigitalDisplayIterator::Seek() {
  cDigitalDisplayIterator::Seek();
  const sXWindow* x = XWindow(signal_);
  cSignalBufferMgr* mgr = Mgr(signal_);
  if (x == nullptr || mgr == nullptr || x->attribute.last < StartIndex()) return;
  cursor_ = Words(mgr->FetchType4(StartIndex(), x->attribute.last, kCountReduced, 1), &count_);
  LoadStepper(x->current, &position_, &step_);
}

const sDigitalPoint* cGlitchDigitalDisplayIterator::Next() {
  if (count_ <= 0 || cursor_ == nullptr) return nullptr;
  --count_;
  point_.value = cursor_[0] & mask_;
  point_.glitch = cursor_[1] & mask_;
  // count_ counts points, so each one consumes two words.
  cursor_ += 2;
  point_.x = static_cast<int32_t>(position_ >> kFixedShift);
  position_ += static_cast<uint32_t>(step_);
  return &point_;
}

// ---- clocked bus

cStateDigitalDisplayIterator::cStateDigitalDisplayIterator(cScopeSignal* signal,
                                                           cDigitalDisplayIterator* inner)
    : cDigitalDisplayIterator(signal), inner_(inner) {}

void cStateDigitalDisplayIterator::SetEdgeFlags() {
  bus_ = AsBus(signal_);
  busMask_ = bus_ ? bus_->BitMask() : 0;
  const int32_t clock = bus_ ? bus_->ClockSource() : -1;
  // Signal ids 4 to 35 map onto the 16 lines of a pod: id 7 gives bit 3 and id 20 gives bit 0. Any
  // other clock leaves the bit at 0, and then IsEdge never answers true.
  clockBit_ = clock >= kFirstDigitalId && clock <= kLastDigitalId
                  ? 1 << ((clock - kFirstDigitalId) & (kDigitalIteratorsPodBits - 1))
                  : 0;
  const int32_t edge = bus_ ? bus_->ClockEdge() : kClockRising;
  // An edge setting that is neither falling nor rising sets both flags, so both directions count.
  falling_ = edge != kClockRising ? 1 : 0;
  rising_ = edge != kClockFalling ? 1 : 0;
}

void cStateDigitalDisplayIterator::Seek() {
  cDigitalDisplayIterator::Seek();
  SetEdgeFlags();
  exhausted_ = true;
  if (inner_ == nullptr) return;
  inner_->Seek();
  // The first inner record only supplies the clock level to compare against and is not handed out
  // itself. It is copied because the inner iterator reuses its record.
  if (const sDigitalPoint* first = inner_->Next()) {
    previous_ = *first;
    exhausted_ = false;
  }
}

bool cStateDigitalDisplayIterator::IsEdge(int32_t previousValue, int32_t value,
                                          int32_t glitch) const {
  // A glitch on the clock line counts as an edge whichever direction is selected, even if the
  // level before and after is the same.
  if (glitch & clockBit_) return true;
  const int32_t before = previousValue & clockBit_, after = value & clockBit_;
  if (before == after) return false;
  return after == 0 ? falling_ != 0 : rising_ != 0;
}

// Every inner record is examined, the one right after an edge too: a clock that changes at every
// point gives an edge at every point.
const sDigitalPoint* cStateDigitalDisplayIterator::Next() {
  if (exhausted_ || inner_ == nullptr) return nullptr;
  while (const sDigitalPoint* r = inner_->Next()) {
    const bool edge = IsEdge(previous_.value, r->value, r->glitch);
    // Updated before the edge test can skip the record, so each comparison is between direct
    // neighbours.
    previous_ = *r;
    if (!edge) continue;
    point_.x = std::min<int32_t>(r->x, rect_.right);
    // The inner iterator of a clocked bus hands out all pod bits, the clock among them; only here
    // are they cut down to the bus's own.
    point_.value = r->value & busMask_;
    point_.glitch = r->glitch & busMask_;
    return &point_;
  }
  exhausted_ = true;
  return nullptr;
}

const sDigitalPoint* cStateDigitalDisplayIterator::SearchEdge(int32_t first, int32_t last,
                                                              bool backwards, sDigitalPoint* out) {
  cSignalBufferMgr* mgr = Mgr(signal_);
  if (mgr == nullptr || last < first) return nullptr;
  // Sets the clock bit and bus mask afresh, so an edge can be asked for without a Seek before it.
  SetEdgeFlags();
  const sSignalDataDesc* d = mgr->FetchType6(first, last, kCountReduced);
  int32_t count = 0;
  const uint16_t* w = Words(d, &count);
  if (w == nullptr) return nullptr;
  // The fetched format decides the layout: value and glitch pairs, or single value words whose
  // glitch reads as 0.
  const bool pairs = d->format == kWordPairs;
  const int32_t per = pairs ? 2 : 1;
  auto value = [&](int32_t k) { return static_cast<int32_t>(w[k * per]); };
  auto glitch = [&](int32_t k) { return pairs ? static_cast<int32_t>(w[k * per + 1]) : 0; };
  auto found = [&](int32_t k) {
    out->x = 0;
    out->value = value(k) & busMask_;
    out->glitch = glitch(k) & busMask_;
    return out;
  };
  if (backwards) {
    // The first word has no predecessor to compare with, so only its glitch bit can make it an
    // edge. Going backwards finds the edge closest to the window's left side.
    for (int32_t k = count - 1; k >= 0; --k)
      if ((glitch(k) & clockBit_) || (k > 0 && IsEdge(value(k - 1), value(k), 0))) return found(k);
  } else {
    for (int32_t k = 0; k < count; ++k)
      if ((glitch(k) & clockBit_) || (k > 0 && IsEdge(value(k - 1), value(k), 0))) return found(k);
  }
  return nullptr;
}

const sDigitalPoint* cStateDigitalDisplayIterator::LeftEdge() {
  const sXWindow* x = XWindow(signal_);
  // A level change takes two words before the window, so the smallest first index that can give an
  // edge is 2, searching words 0 and 1.
  if (x == nullptr || x->attribute.first < 2) return nullptr;
  return SearchEdge(0, x->attribute.first - 1, true, &left_);
}

const sDigitalPoint* cStateDigitalDisplayIterator::RightEdge() {
  const sXWindow* x = XWindow(signal_);
  if (x == nullptr || signal_ == nullptr) return nullptr;
  const int32_t n = signal_->GetLastIndex(kContextCurrent);
  if (x->attribute.last >= n) return nullptr;
  // Starts at the window's last sample, not one after it, so that a clock change between that
  // sample and the next is seen.
  return SearchEdge(x->attribute.last, n, false, &right_);
}
