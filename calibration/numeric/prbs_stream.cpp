#include "calibration/numeric/prbs_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t kWordBits = 64;
// The read-out of a window loads the words' bytes in memory order.
static_assert(std::endian::native == std::endian::little);

uint64_t LowMask(uint32_t n) { return (uint64_t{1} << n) - 1; }

}  // namespace

bool cPrbsLowBits::Serves(const cPrbsGen& gen, uint32_t stride, int32_t bits) {
  const uint64_t stepBits = uint64_t{stride} * static_cast<uint64_t>(gen.StepShift());
  return gen.Length() >= 2 && bits >= 1 && bits <= std::min(kPrbsStreamMaxBits, gen.Length()) &&
         stride >= 1 && stepBits <= kPrbsStreamMaxStepBits;
}

cPrbsLowBits::cPrbsLowBits(const cPrbsGen& gen, uint32_t seed, uint32_t stride, int32_t bits)
    : gen_(gen),
      seed_(seed),
      stride_(stride),
      bits_(bits),
      length_(gen.Length()),
      lowPolynomial_(gen.LowPolynomial()),
      stepBits_(uint64_t{stride} * static_cast<uint64_t>(gen.StepShift())) {
  for (int32_t i = 0; i < length_; ++i)
    if (lowPolynomial_ & (1u << i)) taps_.push_back(i);
  BuildWindowTable();
}

void cPrbsLowBits::BuildWindowTable() {
  // A window holds the `bits` top bits shifted out before a state, oldest lowest; bit j of the
  // state is the XOR of p_i times the bit shifted out j - i + 1 shifts before it. That is linear
  // in the window: an entry is the XOR of its single bits' entries.
  const auto bits = static_cast<uint32_t>(bits_);
  uint16_t single[kPrbsStreamMaxBits];
  for (uint32_t r = 0; r < bits; ++r) {
    const uint32_t latest = 1u << (bits - 1 - r);  // shifted out bits - r shifts before
    uint32_t low = 0;
    for (int32_t i : taps_)
      if (i < bits_) low ^= latest << i;
    single[r] = static_cast<uint16_t>(low & LowMask(bits));
  }
  const uint32_t size = 1u << bits;
  windowTable_.assign(size, 0);
  for (uint32_t v = 1; v < size; ++v)
    windowTable_[v] = windowTable_[v & (v - 1)] ^ single[std::countr_zero(v)];
}

uint32_t cPrbsLowBits::Extract(uint64_t position, uint32_t n) const {
  const uint64_t w = position / kWordBits;
  const uint32_t shift = static_cast<uint32_t>(position % kWordBits);
  // The next word's bits come in above the shift (none for a shift of 0).
  const uint64_t v = (words_[w] >> shift) | ((words_[w + 1] << 1) << (kWordBits - 1 - shift));
  return static_cast<uint32_t>(v & LowMask(n));
}

void cPrbsLowBits::Insert(uint64_t position, uint32_t n, uint64_t value) {
  const uint64_t w = position / kWordBits;
  const uint32_t shift = static_cast<uint32_t>(position % kWordBits);
  words_[w] |= value << shift;
  if (shift + n > kWordBits) words_[w + 1] |= value >> (kWordBits - shift);
}

void cPrbsLowBits::Restart(uint32_t first) {
  cPrbsGen g = gen_;
  g.state = seed_;
  const uint32_t state = g.Advance(first);
  const auto length = static_cast<uint64_t>(length_);
  // The first `length` words bit by bit, the rest by words.
  made_ = static_cast<size_t>(length);
  words_.assign(made_ + 1, 0);
  // The `length` bits shifted out before the state, from its bits (bit j less the terms of the
  // later bits gives the bit shifted out j + 1 shifts before), at positions 0 .. length - 1.
  auto at = [&](uint64_t p) { return static_cast<uint32_t>(words_[p / kWordBits] >> (p % kWordBits)) & 1u; };
  for (int32_t j = 0; j < length_; ++j) {
    uint32_t bit = (state >> j) & 1u;
    for (int32_t i : taps_)
      if (i >= 1 && i <= j) bit ^= at(length - 1 - static_cast<uint64_t>(j - i));
    Insert(length - 1 - static_cast<uint64_t>(j), 1, bit);
  }
  // Bit p + length is the XOR of bits p + i over the terms; a chunk of bits reads only earlier
  // ones while it is no longer than length less the highest term.
  const auto chunk = static_cast<uint32_t>(length - static_cast<uint64_t>(taps_.back()));
  const uint64_t end = made_ * kWordBits;
  for (uint64_t p = length; p < end; p += chunk) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(chunk, end - p));
    uint64_t v = 0;
    for (int32_t i : taps_) v ^= Extract(p - length + static_cast<uint64_t>(i), n);
    Insert(p, n, v);
  }
  cursor_ = length;
  next_ = first;
  going_ = true;
}

void cPrbsLowBits::DropConsumedWords() {
  // Keep the words from the next window on, and at least `length` words for the recurrence.
  const uint64_t firstNeeded = (cursor_ - static_cast<uint64_t>(bits_)) / kWordBits;
  const size_t drop = static_cast<size_t>(
      std::min<uint64_t>(firstNeeded, made_ - static_cast<size_t>(length_)));
  if (drop == 0) return;
  std::memmove(words_.data(), words_.data() + drop, (made_ - drop) * sizeof(uint64_t));
  made_ -= drop;
  cursor_ -= drop * kWordBits;
}

void cPrbsLowBits::GenerateWordsTo(size_t words) {
  if (words <= made_) return;
  if (words_.size() < words + 1) words_.resize(words + 1);
  // Word w is the XOR of words w - length + i over the terms x^i: a stretch of words shorter than
  // length less the highest term reads only earlier words, one plain pass per term.
  const auto length = static_cast<size_t>(length_);
  const size_t stretch = length - static_cast<size_t>(taps_.back());
  uint64_t* word = words_.data();
  for (size_t w = made_; w < words; w += stretch) {
    const size_t n = std::min(stretch, words - w);
    const uint64_t* from = word + w - length;
    std::copy(from, from + n, word + w);  // the term x^0
    for (size_t t = 1; t < taps_.size(); ++t) {
      const uint64_t* term = from + taps_[t];
      for (size_t k = 0; k < n; ++k) word[w + k] ^= term[k];
    }
  }
  words_[words] = 0;
  made_ = words;
}

size_t cPrbsLowBits::BeforeWrap(uint32_t first, size_t count) const {
  const uint64_t last = uint64_t{first} + uint64_t{stride_} * (count - 1);
  if (last <= UINT32_MAX) return count;
  return static_cast<size_t>((UINT32_MAX - first) / stride_ + 1);
}

uint64_t cPrbsLowBits::Prepare(uint32_t first, size_t count) {
  if (!going_ || first != next_)
    Restart(first);
  else
    DropConsumedWords();
  const uint64_t end = cursor_ + stepBits_ * (count - 1);  // just past the last window
  GenerateWordsTo(static_cast<size_t>((end + kWordBits - 1) / kWordBits));
  return cursor_ - static_cast<uint64_t>(bits_);
}

void cPrbsLowBits::Passed(uint32_t first, size_t count) {
  const uint64_t last = uint64_t{first} + uint64_t{stride_} * (count - 1);
  cursor_ += stepBits_ * count;
  going_ = last + stride_ <= UINT32_MAX;
  next_ = static_cast<uint32_t>(last + stride_);
}
