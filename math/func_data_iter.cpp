/*
 * Computes 16-bit code records from source codes and float coefficients: scaled sums, products and
 * quotients, derivatives, minimum and maximum envelopes, and a straight ramp. The two-source
 * kernels hand their formula to WalkTwo, which pairs the samples and keeps special codes out when
 * asked. Nothing is remembered between calls; an envelope's running state is the caller's y, which
 * must hold codes before the merging pass reads it. Buffers are used as given, so the caller
 * guarantees their lengths.
 */
#include "math/func_data_iter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The index of the longer source for output k: the accumulated float step, held inside it.
class cStepper {
 public:
  // For 10 samples against 4 the step is 2.5, and Next gives 0, 2, 5, 7.
  cStepper(int32_t longer, int32_t shorter)
      : step_(shorter > 0 ? static_cast<float>(longer) / static_cast<float>(shorter) : 1.0f),
        last_(longer - 1) {}
  int32_t Next() {
    // Float steps can round upward over a long record; without the limit the last index could pass
    // the end of the longer source.
    const int32_t i = std::min(static_cast<int32_t>(acc_), last_);
    acc_ += step_;
    return i;
  }

 private:
  float step_;
  float acc_ = 0.0f;
  int32_t last_;
};

// Walks min(nA, nB) outputs, handing each the pair of codes that belongs to it.
template <class Fn>
void WalkTwo(const int16_t* a, const int16_t* b, int16_t* y, int32_t nA, int32_t nB,
             bool checkSpecial, Fn fn) {
  // With an empty source y is left untouched.
  const int32_t n = std::min(nA, nB);
  if (n <= 0) return;
  // The special test comes before fn, so with checkSpecial a formula never takes a marker code for
  // a measured value.
  auto put = [&](int32_t k, int32_t xa, int32_t xb) {
    y[k] = checkSpecial && (IsSpecialCode(xa) || IsSpecialCode(xb)) ? kCodeNoData : fn(xa, xb);
  };
  if (nA == nB) {
    for (int32_t k = 0; k < n; ++k) put(k, a[k], b[k]);
  } else if (nA < nB) {
    cStepper s(nB, nA);
    for (int32_t k = 0; k < n; ++k) put(k, a[k], b[s.Next()]);
  } else {
    cStepper s(nA, nB);
    for (int32_t k = 0; k < n; ++k) put(k, a[s.Next()], b[k]);
  }
}

// Both limits belong to the band, and two zero limits switch it off. The casts read the limits as
// signed codes, comparable with x.
bool InBand(const sArithParams& p, int32_t x) {
  return (p.bandHigh != 0 || p.bandLow != 0) && x >= static_cast<int16_t>(p.bandLow) &&
         x <= static_cast<int16_t>(p.bandHigh);
}

}  // namespace

void ScaleAddOneSrc(const sArithParams& p, const int16_t* x, int16_t* y, int32_t n,
                    bool checkSpecial) {
  for (int32_t k = 0; k < n; ++k) {
    const int32_t v = x[k];
    y[k] = checkSpecial && IsSpecialCode(v) ? kCodeNoData : ResultToCode(p.c0 + p.c1 * v);
  }
}

void ScaleMultAddOneSrc(const sArithParams& p, const int16_t* x, int16_t* y, int32_t n,
                        bool checkSpecial) {
  const int32_t zero = static_cast<int16_t>(p.zeroB);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t v = x[k];
    if (checkSpecial && IsSpecialCode(v)) {
      y[k] = kCodeNoData;
    } else if (InBand(p, v)) {
      // The quotient's sign is that of c2 combined with the divisor's side of zero: a positive c2
      // with v below zero gives the below code, a negative c2 swaps the two. v equal to zero
      // counts as above.
      const bool below = v < zero;
      y[k] = (p.c2 >= 0.0f) == below ? kCodeOverBelow : kCodeOverAbove;
    } else {
      const float den = p.c1 + p.c4 * static_cast<float>(v);
      // With the band off the divisor can still be exactly zero, so it is tested before dividing.
      y[k] = den == 0.0f ? kCodeNoData : ResultToCode(p.c0 + p.c2 / den);
    }
  }
}

void ScaleAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                    int32_t nA, int32_t nB, bool checkSpecial) {
  if (nA == nB && !checkSpecial) {
    // The common case in one plain pass.
    for (int32_t k = 0; k < nA; ++k)
      y[k] = ResultToCode(p.c0 + p.c1 * static_cast<float>(a[k]) + p.c2 * static_cast<float>(b[k]));
    return;
  }
  WalkTwo(a, b, y, nA, nB, checkSpecial, [&](int32_t xa, int32_t xb) {
    return ResultToCode(p.c0 + p.c1 * static_cast<float>(xa) + p.c2 * static_cast<float>(xb));
  });
}

void ScaleMultAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                        int32_t nA, int32_t nB, bool checkSpecial) {
  // The linear terms absorb source offsets: (A - 2)(B - 3) is c0 = 6, c1 = -3, c2 = -2, c3 = 1.
  WalkTwo(a, b, y, nA, nB, checkSpecial, [&](int32_t xa, int32_t xb) {
    const float fa = static_cast<float>(xa), fb = static_cast<float>(xb);
    return ResultToCode(p.c0 + p.c3 * fa * fb + p.c1 * fa + p.c2 * fb);
  });
}

void ScaleDivAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                       int32_t nA, int32_t nB, bool checkSpecial) {
  const int32_t zeroA = static_cast<int16_t>(p.zeroA), zeroB = static_cast<int16_t>(p.zeroB);
  WalkTwo(a, b, y, nA, nB, checkSpecial, [&](int32_t xa, int32_t xb) -> int16_t {
    // Equal signs of A and B, each seen from its own zero code, give the above code: with both
    // zeros at 0, A = -5 and B = -1 go above.
    if (InBand(p, xb)) return (xa < zeroA) == (xb < zeroB) ? kCodeOverAbove : kCodeOverBelow;
    const float den = p.c2 + p.c4 * static_cast<float>(xb);
    if (den == 0.0f) return kCodeNoData;
    return ResultToCode(p.c0 + (p.c1 + p.c3 * static_cast<float>(xa)) / den);
  });
}

namespace {

// NaN fails both comparisons and must be caught before the cast. Values inside the limits lose
// their fraction toward zero: 3.9 gives 3, -3.9 gives -3.
int16_t HeldCode(float v, int32_t lo, int32_t hi) {
  if (std::isnan(v)) return kCodeNoData;
  if (v <= static_cast<float>(lo)) return static_cast<int16_t>(lo);
  if (v >= static_cast<float>(hi)) return static_cast<int16_t>(hi);
  return static_cast<int16_t>(v);
}

bool Valid(int32_t code) { return code < kCodeSpecial; }

}  // namespace

// Central steps are not halved: codes 0, 10, 30 give 20 and 10 at the ends, 30 inside, so the
// result is 30.
int32_t cScaleDifferFuncDataIter::MaxStep(bool check, int32_t fullRange) const {
  if (x_ == nullptr || last_ < 1) return fullRange;
  int32_t best = 0;
  auto take = [&](int32_t a, int32_t b, int32_t distance) {
    if (check && (!Valid(a) || !Valid(b))) return;
    best = std::max(best, std::abs(a - b) / std::max(1, distance));
  };
  if (check && sparse_) {
    int32_t prev = -1;
    for (int32_t k = 0; k <= last_; ++k) {
      if (!Valid(x_[k])) continue;
      // A step across a hole is spread over its width in integers: 10 and then 40 four samples
      // later count as 30 / 4 = 7.
      if (prev >= 0) take(x_[k], x_[prev], k - prev);
      prev = k;
    }
  } else {
    take(x_[last_], x_[last_ - 1], 1);
    for (int32_t k = 1; k < last_; ++k) take(x_[k + 1], x_[k - 1], 1);
    take(x_[1], x_[0], 1);
  }
  return std::max(best, 1);
}

void cScaleDifferFuncDataIter::Compute(float u, float v, int16_t* y, bool check, bool forward,
                                       int32_t lo, int32_t hi) const {
  if (x_ == nullptr || y == nullptr || last_ < 0) return;
  const int32_t L = last_;
  if (L < 1) {
    // One sample has no neighbour to take a step to: nothing is read outside the window.
    y[0] = kCodeNoData;
    return;
  }
  auto out = [&](float value) { return HeldCode(value, lo, hi); };
  if (check && sparse_) {
    // Holes keep this fill. It also means y must not overlap the source, whose codes would be
    // wiped before they are read.
    std::fill(y, y + L + 1, kCodeNoData);
    int32_t after = -1;  // nearest valid sample after the current one
    // Going backward, `after` is already known for each valid sample and only `before` has to be
    // searched.
    for (int32_t j = L; j >= 0; --j) {
      if (!Valid(x_[j])) continue;
      int32_t before = j - 1;
      while (before >= 0 && !Valid(x_[before])) --before;
      // The first and last valid samples stand in for their missing neighbour, which makes the
      // slope one-sided there.
      const int32_t i = after >= 0 ? after : j;
      const int32_t k = before >= 0 ? before : j;
      // A lone valid sample has i equal to k; skipping it avoids a division by zero and leaves no
      // data.
      if (i != k)
        y[j] = out(2.0f * u * static_cast<float>(x_[i] - x_[k]) / static_cast<float>(i - k) - v);
      after = j;
    }
    return;
  }
  auto pair = [&](int32_t a, int32_t b, float factor) -> int16_t {
    if (check && (!Valid(x_[a]) || !Valid(x_[b]))) return kCodeNoData;
    return out(factor * u * static_cast<float>(x_[a] - x_[b]) - v);
  };
  // One-sided steps span one interval instead of two, hence the factor 2. With u = 1, v = 0 and
  // wide limits, codes 0, 10, 30 give 20, 30, 40; the forward form gives 40 in the middle.
  y[L] = pair(L, L - 1, 2.0f);
  for (int32_t k = L - 1; k > 0; --k) y[k] = forward ? pair(k + 1, k, 2.0f) : pair(k + 1, k - 1, 1.0f);
  y[0] = pair(1, 0, 2.0f);
}

// Special codes are copied too; Compute later treats them as points without a value.
void cScaleMaxMinFuncDataIter::FirstPass(int16_t* y, int32_t n, int32_t kind) const {
  for (int32_t k = 0; k < n; ++k) y[k] = static_cast<int16_t>(Input(k, kind));
}

void cScaleMaxMinFuncDataIter::Compute(int16_t* y, int32_t n, bool check, int32_t kind) const {
  const bool max = kind == 18;
  int32_t lastValid = -1;
  bool seen = false;
  for (int32_t k = 0; k < n; ++k) {
    int32_t x = Input(k, kind);
    if (check && !Valid(x)) {
      if (sparse_ && x == kCodeNoData) {
        // A hole before the first valid input leaves the point as earlier passes made it.
        if (!seen) continue;
        x = lastValid;
      } else {
        // This discards what earlier passes merged here; a valid input in a later pass starts the
        // point afresh.
        y[k] = kCodeNoData;
        continue;
      }
    } else if (Valid(x)) {
      lastValid = x;
      seen = true;
    }
    if (!Valid(y[k])) {
      y[k] = static_cast<int16_t>(x);
    } else {
      y[k] = static_cast<int16_t>(max ? std::max<int32_t>(y[k], x) : std::min<int32_t>(y[k], x));
    }
  }
}

void cIntegConstSrcFuncDataIter::Ramp(int16_t* y, int32_t n, int32_t lastIndex) const {
  if (y == nullptr || n <= 0) return;
  double step = lastIndex > 0 ? static_cast<double>(kCodeMax - kCodeMin) / lastIndex : 0.0;
  // The half turns truncation into rounding: a step of 12.5 reaches 13.0 at the second point, 13
  // codes from the start. The falling line needs -0.5, as truncation goes toward zero.
  double acc = 0.5;
  int32_t start = kCodeMin;
  if (constant_ < 0) {
    start = kCodeMax;
    acc = -0.5;
    step = -step;
  }
  for (int32_t k = 0; k < n; ++k) {
    // The clamp holds the line at its end code when n runs past lastIndex or the sum drifts.
    y[k] = static_cast<int16_t>(std::clamp<int32_t>(start + static_cast<int32_t>(acc), kCodeMin, kCodeMax));
    acc += step;
  }
}
