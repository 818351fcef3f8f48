#include "math/fft_transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace {

// Complex points a block must not exceed to be transformed stage by stage: 4096 points of real
// and imaginary parts are 32 KB, which stays in the cache across all its stages.
constexpr int32_t kCacheBlock = 4096;
// Bits of the tiles the packing of long frames goes through (kTile x kTile values).
constexpr int32_t kTileBits = 5;
constexpr int32_t kTile = 1 << kTileBits;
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

// Radix-2 butterflies u' = u + w v, v' = u - w v for `count` pairs, twiddle w_j = c[j] - i s[j].
void Pairs(float* __restrict ur, float* __restrict ui, float* __restrict vr, float* __restrict vi,
           int32_t count, const float* __restrict c, const float* __restrict s) {
  for (int32_t j = 0; j < count; ++j) {
    const float tr = vr[j] * c[j] + vi[j] * s[j];
    const float ti = vi[j] * c[j] - vr[j] * s[j];
    vr[j] = ur[j] - tr;
    vi[j] = ui[j] - ti;
    ur[j] = ur[j] + tr;
    ui[j] = ui[j] + ti;
  }
}

// One stage of length 2 x half over one block: u the first half, v the second.
void Butterflies(float* re, float* im, int32_t half, const float* c, const float* s) {
  Pairs(re, im, re + half, im + half, half, c, s);
}

// Two stages over a block of 4 q points in one pass through memory: the stage of length 2q on
// both halves (twiddles c1, s1), then the stage of length 4q (twiddles c2, s2). The pass goes in
// chunks that stay in the cache between the two stages.
void TwoStages(float* re, float* im, int32_t q, const float* c1, const float* s1, const float* c2,
               const float* s2) {
  constexpr int32_t kChunk = 256;
  for (int32_t j = 0; j < q; j += kChunk) {
    const int32_t n = std::min(kChunk, q - j);
    float* a[2] = {re + j, im + j};
    float* b[2] = {re + q + j, im + q + j};
    float* c[2] = {re + 2 * q + j, im + 2 * q + j};
    float* d[2] = {re + 3 * q + j, im + 3 * q + j};
    Pairs(a[0], a[1], b[0], b[1], n, c1 + j, s1 + j);
    Pairs(c[0], c[1], d[0], d[1], n, c1 + j, s1 + j);
    Pairs(a[0], a[1], c[0], c[1], n, c2 + j, s2 + j);
    Pairs(b[0], b[1], d[0], d[1], n, c2 + q + j, s2 + q + j);
  }
}

// The split of the real transform for k = 1 .. count - 1: the lower bins lr[k], li[k] and their
// partners n - k, reached backwards from the end (hr[-k], hi[-k]); the two ranges are apart.
void SplitPairs(float* __restrict lr, float* __restrict li, float* __restrict hr,
                float* __restrict hi, int32_t count, const float* __restrict c,
                const float* __restrict s) {
  for (int32_t k = 1; k < count; ++k) {
    const float ar = lr[k], ai = li[k], br = hr[-k], bi = -hi[-k];
    const float er = ar + br, ei = ai + bi, or_ = ar - br, oi = ai - bi;
    lr[k] = er - s[k] * or_ + c[k] * oi;
    li[k] = ei - c[k] * or_ - s[k] * oi;
    // The partner: E' = (er, -ei), O' = (-or, oi), c' = -c.
    hr[-k] = er + s[k] * or_ - c[k] * oi;
    hi[-k] = -ei - c[k] * or_ - s[k] * oi;
  }
}

// The stages of lengths 2 and 4 at once; their twiddles are 1 and -i, so no multiplication.
void FirstTwoStages(float* __restrict re, float* __restrict im, int32_t count) {
  for (int32_t b = 0; b < count; b += 4) {
    const float a0r = re[b] + re[b + 1], a0i = im[b] + im[b + 1];
    const float a1r = re[b] - re[b + 1], a1i = im[b] - im[b + 1];
    const float a2r = re[b + 2] + re[b + 3], a2i = im[b + 2] + im[b + 3];
    const float a3r = re[b + 2] - re[b + 3], a3i = im[b + 2] - im[b + 3];
    // -i x a3 = a3i - i a3r
    re[b] = a0r + a2r;
    im[b] = a0i + a2i;
    re[b + 2] = a0r - a2r;
    im[b + 2] = a0i - a2i;
    re[b + 1] = a1r + a3i;
    im[b + 1] = a1i - a3r;
    re[b + 3] = a1r - a3i;
    im[b + 3] = a1i + a3r;
  }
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

void cRealFft::Stages(float* re, float* im, int32_t count) const {
  if (count > kCacheBlock) {
    const int32_t quarter = count / 4, half = count / 2;
    for (int32_t i = 0; i < 4; ++i) Stages(re + i * quarter, im + i * quarter, quarter);
    TwoStages(re, im, quarter, cos_.data() + (quarter - 1), sin_.data() + (quarter - 1),
              cos_.data() + (half - 1), sin_.data() + (half - 1));
    return;
  }
  if (count < 4) {
    if (count == 2) Butterflies(re, im, 1, cos_.data(), sin_.data());
    return;
  }
  FirstTwoStages(re, im, count);
  for (int32_t stage = 8; stage <= count; stage *= 2) {
    const int32_t half = stage / 2;
    const float* c = cos_.data() + (half - 1);
    const float* s = sin_.data() + (half - 1);
    for (int32_t b = 0; b < count; b += stage) Butterflies(re + b, im + b, half, c, s);
  }
}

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
  SplitPairs(re, im, re + n, im + n, n / 2, c, s);
  // k = N/4 is its own partner: X = conj(Z) there, times 2.
  const int32_t q = n / 2;
  const float ar = re[q], ai = im[q];
  re[q] = 2.0f * ar;
  im[q] = -2.0f * ai;
}

bool cRealFft::Transform(int32_t length, float* re, float* im) const {
  if (!IsSupportedLength(length) || length > prepared_ || re == nullptr || im == nullptr)
    return false;
  Stages(re, im, length / 2);
  Split(length, re, im);
  return true;
}

bool cRealFft::Forward(int32_t length, const float* y, float* re, float* im) const {
  if (!IsSupportedLength(length) || length > prepared_ || y == nullptr || re == nullptr ||
      im == nullptr)
    return false;
  const int32_t n = length / 2;
  const int32_t bits = Log2Of(n);
  // In tiles: m = (a, c, d) with a and d `tile` bits wide goes to (rev d, rev c, rev a). A tile
  // is read in runs of d into a small buffer and written out in rows of rev a, so both sides move
  // through memory in runs instead of landing on a new cache line at every value.
  const int32_t tile = std::min(kTileBits, bits / 2);
  const int32_t side = 1 << tile;
  const int32_t middle = bits - 2 * tile;
  int32_t tileReversal[kTile];
  for (int32_t i = 0; i < side; ++i) tileReversal[i] = ReverseBits(i, tile);
  float bufferRe[kTile][kTile], bufferIm[kTile][kTile];
  for (int32_t c = 0; c < (1 << middle); ++c) {
    for (int32_t a = 0; a < side; ++a) {
      const float* from = y + 2 * ((((int64_t{a} << middle) | c) << tile));
      const int32_t ra = tileReversal[a];
      for (int32_t d = 0; d < side; ++d) {
        bufferRe[d][ra] = from[2 * d];
        bufferIm[d][ra] = from[2 * d + 1];
      }
    }
    const int32_t rc = ReverseBits(c, middle) << tile;
    for (int32_t d = 0; d < side; ++d) {
      const int32_t row = (tileReversal[d] << (middle + tile)) | rc;
      std::copy(bufferRe[d], bufferRe[d] + side, re + row);
      std::copy(bufferIm[d], bufferIm[d] + side, im + row);
    }
  }
  return Transform(length, re, im);
}
