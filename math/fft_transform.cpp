#include "math/fft_transform.h"

#include "math/fft_kernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace {

constexpr double kFftTransformTwoPi = 6.283185307179586476925286766559;

constexpr std::array<uint8_t, 256> MakeByteReversal() {
  std::array<uint8_t, 256> t{};
  for (int32_t i = 0; i < 256; ++i) {
    int32_t r = 0;
    for (int32_t b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t[i] = static_cast<uint8_t>(r);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kByteReversal = MakeByteReversal();

uint32_t Reverse32(uint32_t v) {
  return (uint32_t{kByteReversal[v & 0xFF]} << 24) | (uint32_t{kByteReversal[(v >> 8) & 0xFF]} << 16) |
         (uint32_t{kByteReversal[(v >> 16) & 0xFF]} << 8) | uint32_t{kByteReversal[v >> 24]};
}

// m reversed over its low `bits` bits.
int32_t ReverseBits(int32_t m, int32_t bits) {
  if (bits == 0) return 0;
  return static_cast<int32_t>(Reverse32(static_cast<uint32_t>(m)) >> (32 - bits));
}

int32_t Log2Of(int32_t powerOfTwo) {
  int32_t k = 0;
  while ((int64_t{1} << k) < powerOfTwo) ++k;
  return k;
}

}  // namespace

bool cRealFft::IsSupportedLength(int64_t length) {
  return length >= (int64_t{1} << kMinLog2) && length <= (int64_t{1} << kMaxLog2) &&
         (length & (length - 1)) == 0;
}

bool cRealFft::Prepare(int32_t length) {
  if (!IsSupportedLength(length)) return false;
  if (length <= prepared_) return true;
  // Full tables for the stage lengths up to length / 2, then the quarter period of the
  // length-N table (entries 0 .. N/4) that the split reads.
  const size_t full = static_cast<size_t>(length / 2) - 1;
  const size_t total = full + static_cast<size_t>(length / 4) + 1;
  std::vector<float> c, s;
  try {
    c.resize(total);
    s.resize(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t stage = 2; stage <= length; stage *= 2) {
    const int32_t half = stage / 2;
    const int32_t entries = stage == length ? length / 4 + 1 : half;
    float* cs = c.data() + (half - 1);
    float* sn = s.data() + (half - 1);
    for (int32_t j = 0; j < entries; ++j) {
      const double angle = kFftTransformTwoPi * j / stage;
      cs[j] = static_cast<float>(std::cos(angle));
      sn[j] = static_cast<float>(std::sin(angle));
    }
  }
  cos_.swap(c);
  sin_.swap(s);
  prepared_ = length;
  return true;
}

int32_t cRealFft::PackIndex(int32_t m, int32_t length) {
  return ReverseBits(m, Log2Of(length / 2));
}

int32_t cRealFft::PackBits(int32_t length) { return Log2Of(length / 2); }

int32_t cRealFft::PackIndexOfBits(int32_t m, int32_t bits) { return ReverseBits(m, bits); }

void cRealFft::Split(int32_t length, float* re, float* im) const {
  const int32_t n = length / 2;
  // k = 0 and k = N/2 come from Z[0] alone.
  const float z0r = re[0], z0i = im[0];
  re[0] = 2.0f * (z0r + z0i);
  im[0] = 0.0f;
  re[n] = 2.0f * (z0r - z0i);
  im[n] = 0.0f;
  const float* c = cos_.data() + (n - 1);
  const float* s = sin_.data() + (n - 1);
  // X[k] = E + (-i w^k) O with E = Z[k] + conj(Z[n-k]), O = Z[k] - conj(Z[n-k]),
  // w^k = c - i s; the partner n - k has E' = conj(E), O' = -conj(O), w' = -c - i s.
  FftSplitPairs(re, im, n, c, s);
  // k = N/4 is its own partner: X = conj(Z) there, times 2.
  const int32_t q = n / 2;
  const float ar = re[q], ai = im[q];
  re[q] = 2.0f * ar;
  im[q] = -2.0f * ai;
}

bool cRealFft::Transform(int32_t length, float* re, float* im) const {
  if (!IsSupportedLength(length) || length > prepared_ || re == nullptr || im == nullptr)
    return false;
  FftComplexStages(re, im, length / 2, cos_.data(), sin_.data());
  Split(length, re, im);
  return true;
}

bool cRealFft::Forward(int32_t length, const float* y, float* re, float* im) const {
  if (!IsSupportedLength(length) || length > prepared_ || y == nullptr || re == nullptr ||
      im == nullptr)
    return false;
  FftComplexStagesOfFrame(y, re, im, length / 2, cos_.data(), sin_.data());
  Split(length, re, im);
  return true;
}
