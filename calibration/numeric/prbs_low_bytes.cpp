#include "calibration/numeric/prbs_low_bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// The shortest relation of four terms for the read-out's generator (length 32, 14 shifts a step)
// at stride 1, found by matching sums of pairs of the stride element's powers (meet in the
// middle); kept here rather than searched for at run time, where the search takes seconds.
constexpr sPrbsRelation kRelations[] = {
    {32, 14, 1, {691, 964, 1407}},
};

// Bytes a word of the run holds.
constexpr size_t kWordBytes = sizeof(uint64_t);

bool Holds(const cPrbsGen& gen, const sPrbsRelation& r) {
  uint32_t sum = 1;
  for (const uint32_t t : r.terms) sum ^= gen.Multiplier(t * r.stride);
  return sum == 0;
}

}  // namespace

const sPrbsRelation* FindPrbsRelation(const cPrbsGen& gen, uint32_t stride) {
  for (const sPrbsRelation& r : kRelations)
    if (r.length == gen.Length() && r.stepShift == gen.StepShift() && r.stride == stride)
      return Holds(gen, r) ? &r : nullptr;
  return nullptr;
}

bool cPrbsLowBytes::Serves(const cPrbsGen& gen, uint32_t stride, int32_t bits) {
  return bits <= kPrbsBytesMaxBits && cPrbsLowBits::Serves(gen, stride, bits) &&
         FindPrbsRelation(gen, stride) != nullptr;
}

cPrbsLowBytes::cPrbsLowBytes(const cPrbsGen& gen, uint32_t seed, uint32_t stride, int32_t bits)
    : relation_(*FindPrbsRelation(gen, stride)), stride_(stride), head_(gen, seed, stride, bits) {}

const uint8_t* cPrbsLowBytes::Run(uint32_t first, size_t count) {
  const size_t span = Span();
  // A run that goes on keeps the last span of bytes before it; any other starts afresh.
  if (going_ && first == next_) {
    const size_t total = history_ + last_;
    const size_t keep = std::min(total, span);
    std::memmove(bytes_.data(), bytes_.data() + total - keep, keep);
    history_ = keep;
  } else {
    history_ = 0;
  }
  last_ = count;
  if (bytes_.size() < history_ + count) bytes_.resize(history_ + count);
  uint8_t* out = bytes_.data() + history_;
  if (count == 0) return out;
  const uint64_t last = uint64_t{first} + uint64_t{stride_} * (count - 1);
  // From the bit stream: the bytes with less than a span before them, and a whole run across the
  // 32-bit wrap (where the count starts again from 0, which no relation spans).
  size_t streamed = history_ >= span ? 0 : std::min(count, span - history_);
  if (last > UINT32_MAX) streamed = count;
  if (streamed != 0) {
    headBits_.resize(streamed);
    head_.Run(first, streamed, headBits_.data());
    for (size_t i = 0; i < streamed; ++i) out[i] = static_cast<uint8_t>(headBits_[i]);
  }
  Recur(history_ + streamed, history_ + count);
  going_ = last + stride_ <= UINT32_MAX;
  next_ = static_cast<uint32_t>(last + stride_);
  return out;
}

void cPrbsLowBytes::Recur(size_t from, size_t to) {
  // Byte p is the XOR of bytes p - span, p - span + t1 and p - span + t2: a stretch no longer
  // than the nearest of them (gap, span - t2 back) reads only bytes before it, a word at a time.
  const size_t span = Span(), mid = span - relation_.terms[0], gap = span - relation_.terms[1];
  uint8_t* b = bytes_.data();
  for (size_t p = from; p < to;) {
    const size_t end = std::min(to, p + gap);
    for (; p + kWordBytes <= end; p += kWordBytes) {
      uint64_t x, y, z;
      std::memcpy(&x, b + p - span, kWordBytes);
      std::memcpy(&y, b + p - mid, kWordBytes);
      std::memcpy(&z, b + p - gap, kWordBytes);
      x ^= y ^ z;
      std::memcpy(b + p, &x, kWordBytes);
    }
    for (; p < end; ++p) b[p] = static_cast<uint8_t>(b[p - span] ^ b[p - mid] ^ b[p - gap]);
  }
}
