#include "math/fft_kernel.h"

#include <algorithm>
#include <cstring>

// The helpers below take and return 256-bit vectors; they are always inlined, so the note that
// such values are passed differently with and without AVX concerns no call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fft_kernel {

// Eight floats: one 256-bit register with AVX2, two 128-bit ones without.
typedef float Vec __attribute__((vector_size(32)));
typedef int32_t VecIndex __attribute__((vector_size(32)));
constexpr int32_t kLanes = 8;
// The values one pass of the leaves takes at a time: eight runs of eight.
constexpr int32_t kGroupValues = kLanes * kLanes;

// Complex points a block must not exceed to be transformed pass after pass: 4096 points of real
// and imaginary parts are 32 KB, which stays in the first-level cache across all its passes.
constexpr int32_t kCacheBlock = 4096;

// Groups of the frame read one after another from consecutive places (2^5 groups of eight runs
// of 64 bytes: 16 KB) before the next run of groups; the rows they write are completed by the
// runs that follow while those rows are still in the cache.
constexpr int32_t kRunBits = 5;
// cos(pi / 4), the twiddle of the length-8 stage.
constexpr float kHalfRoot2 = 0.70710678118654752440f;

[[gnu::always_inline]] inline Vec Load(const float* p) {
  Vec v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void Store(float* p, const Vec& v) { std::memcpy(p, &v, sizeof v); }

// (r + i i) times the twiddle c - i s, in place.
[[gnu::always_inline]] inline void Turn(Vec& r, Vec& i, const Vec& c, const Vec& s) {
  const Vec tr = r * c + i * s;
  const Vec ti = i * c - r * s;
  r = tr;
  i = ti;
}

// A group: eight vectors of real parts and eight of imaginary parts.
struct sGroup {
  Vec r[kLanes];
  Vec i[kLanes];
};

// The stages of lengths 2, 4 and 8 on eight values x_0 .. x_7 held each in a vector of its own
// (the lanes are eight independent transforms).
[[gnu::always_inline]] inline void Leaf(sGroup& g) {
  Vec* r = g.r;
  Vec* i = g.i;
  // Length 2: (x0, x1) -> (x0 + x1, x0 - x1).
#pragma GCC unroll 8
  for (int32_t t = 0; t < kLanes; t += 2) {
    const Vec ar = r[t], ai = i[t];
    r[t] = ar + r[t + 1];
    i[t] = ai + i[t + 1];
    r[t + 1] = ar - r[t + 1];
    i[t + 1] = ai - i[t + 1];
  }
  // Length 4: (u0, u1, v0, v1) -> u + t, u - t with t = (v0, -i v1); -i v1 = v1i - i v1r.
#pragma GCC unroll 8
  for (int32_t t = 0; t < kLanes; t += 4) {
    const Vec u0r = r[t], u0i = i[t], u1r = r[t + 1], u1i = i[t + 1];
    const Vec v0r = r[t + 2], v0i = i[t + 2], v1r = r[t + 3], v1i = i[t + 3];
    r[t] = u0r + v0r;
    i[t] = u0i + v0i;
    r[t + 2] = u0r - v0r;
    i[t + 2] = u0i - v0i;
    r[t + 1] = u1r + v1i;
    i[t + 1] = u1i - v1r;
    r[t + 3] = u1r - v1i;
    i[t + 3] = u1i + v1r;
  }
  // Length 8: twiddles 1, (1 - i) / sqrt 2, -i, (-1 - i) / sqrt 2.
  const Vec half = Vec{} + kHalfRoot2;
  const Vec t1r = (r[5] + i[5]) * half, t1i = (i[5] - r[5]) * half;
  const Vec t2r = i[6], t2i = -r[6];
  const Vec t3r = (i[7] - r[7]) * half, t3i = -(r[7] + i[7]) * half;
  const Vec t0r = r[4], t0i = i[4];
  const Vec tr[4] = {t0r, t1r, t2r, t3r}, ti[4] = {t0i, t1i, t2i, t3i};
#pragma GCC unroll 8
  for (int32_t t = 0; t < 4; ++t) {
    const Vec ur = r[t], ui = i[t];
    r[t] = ur + tr[t];
    i[t] = ui + ti[t];
    r[t + 4] = ur - tr[t];
    i[t + 4] = ui - ti[t];
  }
}

// Rows become columns: v[a][b] <- v[b][a].
[[gnu::always_inline]] inline void Transpose(Vec* v) {
  Vec t[kLanes], u[kLanes];
#pragma GCC unroll 8
  for (int32_t k = 0; k < kLanes; k += 2) {
    t[k] = __builtin_shuffle(v[k], v[k + 1], VecIndex{0, 8, 1, 9, 4, 12, 5, 13});
    t[k + 1] = __builtin_shuffle(v[k], v[k + 1], VecIndex{2, 10, 3, 11, 6, 14, 7, 15});
  }
#pragma GCC unroll 8
  for (int32_t k = 0; k < kLanes; k += 4)
#pragma GCC unroll 8
    for (int32_t h = 0; h < 2; ++h) {
      u[k + h] = __builtin_shuffle(t[k + h], t[k + h + 2], VecIndex{0, 1, 8, 9, 4, 5, 12, 13});
      u[k + h + 2] = __builtin_shuffle(t[k + h], t[k + h + 2], VecIndex{2, 3, 10, 11, 6, 7, 14, 15});
    }
  // u[0] holds rows 0-3 of column 0 and 4 (low and high 128 bits), u[2] column 1 and 5, u[1]
  // column 2 and 6, u[3] column 3 and 7; the same for rows 4-7 in u[4 ..].
  constexpr int32_t kColumn[4] = {0, 2, 1, 3};
#pragma GCC unroll 8
  for (int32_t k = 0; k < 4; ++k) {
    v[k] = __builtin_shuffle(u[kColumn[k]], u[kColumn[k] + 4], VecIndex{0, 1, 2, 3, 8, 9, 10, 11});
    v[k + 4] =
        __builtin_shuffle(u[kColumn[k]], u[kColumn[k] + 4], VecIndex{4, 5, 6, 7, 12, 13, 14, 15});
  }
}

// One stage of length 2 half (half a multiple of eight) over `count` values.
[[gnu::always_inline]] inline void Radix2(float* re, float* im, int32_t count, int32_t half,
                                          const float* c, const float* s) {
  for (int32_t b = 0; b < count; b += 2 * half)
    for (int32_t j = 0; j < half; j += kLanes) {
      float* ur = re + b + j;
      float* ui = im + b + j;
      Vec vr = Load(ur + half), vi = Load(ui + half);
      Turn(vr, vi, Load(c + j), Load(s + j));
      const Vec ar = Load(ur), ai = Load(ui);
      Store(ur, ar + vr);
      Store(ui, ai + vi);
      Store(ur + half, ar - vr);
      Store(ui + half, ai - vi);
    }
}

// The stages of lengths 2q and 4q (q a multiple of eight) over `count` values in one pass: the
// quarters a, b, c, d of a block of 4q become (a, b) and (c, d) through the first stage (twiddles
// c1, s1), then (a, c) and (b, d) through the second (twiddles c2, s2 for j < q, the same times
// -i for j + q).
[[gnu::always_inline]] inline void Radix4(float* re, float* im, int32_t count, int32_t q,
                                          const float* c1, const float* s1, const float* c2,
                                          const float* s2) {
  for (int32_t b = 0; b < count; b += 4 * q)
    for (int32_t j = 0; j < q; j += kLanes) {
      float* r = re + b + j;
      float* i = im + b + j;
      const Vec w1c = Load(c1 + j), w1s = Load(s1 + j);
      Vec br = Load(r + q), bi = Load(i + q);
      Vec dr = Load(r + 3 * q), di = Load(i + 3 * q);
      Turn(br, bi, w1c, w1s);
      Turn(dr, di, w1c, w1s);
      const Vec ar = Load(r), ai = Load(i);
      const Vec cr = Load(r + 2 * q), ci = Load(i + 2 * q);
      const Vec a2r = ar + br, a2i = ai + bi, b2r = ar - br, b2i = ai - bi;
      Vec c2r = cr + dr, c2i = ci + di, d2r = cr - dr, d2i = ci - di;
      const Vec w2c = Load(c2 + j), w2s = Load(s2 + j);
      Turn(c2r, c2i, w2c, w2s);
      Turn(d2r, d2i, w2c, w2s);
      // -i (d2r + i d2i) = d2i - i d2r
      Store(r, a2r + c2r);
      Store(i, a2i + c2i);
      Store(r + 2 * q, a2r - c2r);
      Store(i + 2 * q, a2i - c2i);
      Store(r + q, b2r + d2i);
      Store(i + q, b2i - d2r);
      Store(r + 3 * q, b2r - d2i);
      Store(i + 3 * q, b2i + d2r);
    }
}

int32_t Log2Of(int32_t powerOfTwo) {
  int32_t k = 0;
  while ((int32_t{1} << k) < powerOfTwo) ++k;
  return k;
}

// v reversed over its low `bits` bits.
int32_t ReverseLow(int32_t v, int32_t bits) {
  int32_t r = 0;
  for (int32_t b = 0; b < bits; ++b) r |= ((v >> b) & 1) << (bits - 1 - b);
  return r;
}

// Transforms shorter than a group (64 values), one butterfly at a time.
void ShortStages(float* re, float* im, int32_t count, const float* cos, const float* sin) {
  for (int32_t half = 1; half < count; half *= 2) {
    const float* c = cos + (half - 1);
    const float* s = sin + (half - 1);
    for (int32_t b = 0; b < count; b += 2 * half)
      for (int32_t j = 0; j < half; ++j) {
        float* u[2] = {re + b + j, im + b + j};
        float* v[2] = {re + b + j + half, im + b + j + half};
        const float tr = *v[0] * c[j] + *v[1] * s[j];
        const float ti = *v[1] * c[j] - *v[0] * s[j];
        *v[0] = *u[0] - tr;
        *v[1] = *u[1] - ti;
        *u[0] += tr;
        *u[1] += ti;
      }
  }
}

// The leaves of 64 bit-reversed values in place: eight runs of eight become eight vectors
// (lane k: run k), go through the leaf and back.
[[gnu::always_inline]] inline void LeavesInPlace(float* re, float* im) {
  sGroup g;
#pragma GCC unroll 8
  for (int32_t k = 0; k < kLanes; ++k) {
    g.r[k] = Load(re + k * kLanes);
    g.i[k] = Load(im + k * kLanes);
  }
  Transpose(g.r);
  Transpose(g.i);
  Leaf(g);
  Transpose(g.r);
  Transpose(g.i);
#pragma GCC unroll 8
  for (int32_t k = 0; k < kLanes; ++k) {
    Store(re + k * kLanes, g.r[k]);
    Store(im + k * kLanes, g.i[k]);
  }
}

// The stages above the leaves of a block of up to kCacheBlock values (at least 64): one of length
// 16 when their count is odd, then two by two.
[[gnu::always_inline]] inline void UpperStages(float* re, float* im, int32_t count,
                                               const float* cos, const float* sin) {
  int32_t q = kLanes;
  if ((Log2Of(count) - 3) % 2 == 1) {
    Radix2(re, im, count, q, cos + (q - 1), sin + (q - 1));
    q *= 2;
  }
  for (; q < count; q *= 4)
    Radix4(re, im, count, q, cos + (q - 1), sin + (q - 1), cos + (2 * q - 1), sin + (2 * q - 1));
}

// A whole block; `leaves` false when the leaves have been done already.
[[gnu::target_clones("avx2", "default")]] void Block(float* re, float* im, int32_t count,
                                                     const float* cos, const float* sin,
                                                     bool leaves) {
  if (leaves)
    for (int32_t j = 0; j < count; j += kGroupValues) LeavesInPlace(re + j, im + j);
  UpperStages(re, im, count, cos, sin);
}

// The last two stages of a transform longer than a block, over all of it.
[[gnu::target_clones("avx2", "default")]] void TopStages(float* re, float* im, int32_t count,
                                                         const float* cos, const float* sin) {
  const int32_t q = count / 4;
  Radix4(re, im, count, q, cos + (q - 1), sin + (q - 1), cos + (2 * q - 1), sin + (2 * q - 1));
}

// Long transforms go depth first: each quarter is transformed on its own (until a quarter fits in
// the cache), then the last two stages run over the whole.
void Stages(float* re, float* im, int32_t count, const float* cos, const float* sin, bool leaves) {
  if (count > kCacheBlock) {
    const int32_t quarter = count / 4;
    for (int32_t k = 0; k < 4; ++k)
      Stages(re + k * quarter, im + k * quarter, quarter, cos, sin, leaves);
    TopStages(re, im, count, cos, sin);
    return;
  }
  Block(re, im, count, cos, sin, leaves);
}

// The leaves of a whole frame y (count complex values, re and im interleaved, natural order),
// written in bit-reversed order. Position 8 g + t holds z[rev(8 g + t)] = z[rev3(t) count/8 + h]
// with h = rev(g): for eight consecutive h = 8 u + l, the values of one t are eight neighbours
// in y, so a group is read as eight runs of 16 floats and written as eight runs of eight at
// groups rev3(l) count/64 + rev(u).
[[gnu::target_clones("avx2", "default")]] void FrameLeaves(const float* y, float* re, float* im,
                                                           int32_t count) {
  const int32_t bits = Log2Of(count) - 6;
  const int32_t eighth = count / kLanes;
  constexpr int32_t kReverse3[kLanes] = {0, 4, 2, 6, 1, 5, 3, 7};
  const VecIndex even = {0, 2, 4, 6, 8, 10, 12, 14}, odd = {1, 3, 5, 7, 9, 11, 13, 15};
  const int32_t runBits = std::min(bits, kRunBits);
  const int32_t outerBits = bits - runBits;
  for (int32_t outer = 0; outer < (1 << outerBits); ++outer)
    for (int32_t inner = 0; inner < (1 << runBits); ++inner) {
      // u = (rev outer, inner), its groups' rows v = rev u = (rev inner, outer).
      const int32_t u = (ReverseLow(outer, outerBits) << runBits) | inner;
      const int32_t v = (ReverseLow(inner, runBits) << outerBits) | outer;
      sGroup g;
#pragma GCC unroll 8
      for (int32_t t = 0; t < kLanes; ++t) {
        const float* from = y + 2 * (int64_t{kReverse3[t]} * eighth + kLanes * u);
        const Vec a = Load(from), b = Load(from + kLanes);
        g.r[t] = __builtin_shuffle(a, b, even);
        g.i[t] = __builtin_shuffle(a, b, odd);
      }
      Leaf(g);
      Transpose(g.r);
      Transpose(g.i);
#pragma GCC unroll 8
      for (int32_t l = 0; l < kLanes; ++l) {
        const int64_t row = int64_t{kLanes} * ((kReverse3[l] << bits) | v);
        Store(re + row, g.r[l]);
        Store(im + row, g.i[l]);
      }
    }
}

// The split for one bin k and its partner count - k (the scalar form of the loop below).
[[gnu::always_inline]] inline void SplitOne(float& lr, float& li, float& hr, float& hi, float c,
                                            float s) {
  const float ar = lr, ai = li, br = hr, bi = -hi;
  const float er = ar + br, ei = ai + bi, or_ = ar - br, oi = ai - bi;
  lr = er - s * or_ + c * oi;
  li = ei - c * or_ - s * oi;
  // The partner: E' = (er, -ei), O' = (-or, oi), c' = -c.
  hr = er + s * or_ - c * oi;
  hi = -ei - c * or_ - s * oi;
}

[[gnu::target_clones("avx2", "default")]] void SplitRange(float* re, float* im, int32_t count,
                                                          const float* c, const float* s) {
  const int32_t pairs = count / 2;
  const VecIndex reverse = {7, 6, 5, 4, 3, 2, 1, 0};
  int32_t k = 1;
  // Bins k .. k + 7 against partners count - k - 7 .. count - k, read and written reversed.
  for (; k + kLanes <= pairs; k += kLanes) {
    float* hr = re + (count - k - (kLanes - 1));
    float* hi = im + (count - k - (kLanes - 1));
    const Vec ar = Load(re + k), ai = Load(im + k);
    const Vec br = __builtin_shuffle(Load(hr), reverse), bi = -__builtin_shuffle(Load(hi), reverse);
    const Vec cv = Load(c + k), sv = Load(s + k);
    const Vec er = ar + br, ei = ai + bi, or_ = ar - br, oi = ai - bi;
    Store(re + k, er - sv * or_ + cv * oi);
    Store(im + k, ei - cv * or_ - sv * oi);
    Store(hr, __builtin_shuffle(er + sv * or_ - cv * oi, reverse));
    Store(hi, __builtin_shuffle(-ei - cv * or_ - sv * oi, reverse));
  }
  for (; k < pairs; ++k) SplitOne(re[k], im[k], re[count - k], im[count - k], c[k], s[k]);
}

}  // namespace fft_kernel

#pragma GCC diagnostic pop

void FftComplexStages(float* re, float* im, int32_t count, const float* cos, const float* sin) {
  if (count < fft_kernel::kGroupValues) {
    fft_kernel::ShortStages(re, im, count, cos, sin);
    return;
  }
  fft_kernel::Stages(re, im, count, cos, sin, true);
}

void FftComplexStagesOfFrame(const float* y, float* re, float* im, int32_t count,
                             const float* cos, const float* sin) {
  if (count < fft_kernel::kGroupValues) {
    const int32_t bits = fft_kernel::Log2Of(count);
    for (int32_t m = 0; m < count; ++m) {
      const int32_t slot = fft_kernel::ReverseLow(m, bits);
      re[slot] = y[2 * m];
      im[slot] = y[2 * m + 1];
    }
    fft_kernel::ShortStages(re, im, count, cos, sin);
    return;
  }
  fft_kernel::FrameLeaves(y, re, im, count);
  fft_kernel::Stages(re, im, count, cos, sin, false);
}

void FftSplitPairs(float* re, float* im, int32_t count, const float* c, const float* s) {
  fft_kernel::SplitRange(re, im, count, c, s);
}
