#include "math/func_data_iter.h"

#include <algorithm>

namespace {

// The index of the longer source for output k: the accumulated float step, held inside it.
class cStepper {
 public:
  cStepper(int32_t longer, int32_t shorter)
      : step_(shorter > 0 ? static_cast<float>(longer) / static_cast<float>(shorter) : 1.0f),
        last_(longer - 1) {}
  int32_t Next() {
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
  const int32_t n = std::min(nA, nB);
  if (n <= 0) return;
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
      const bool below = v < zero;
      y[k] = (p.c2 >= 0.0f) == below ? kCodeOverBelow : kCodeOverAbove;
    } else {
      const float den = p.c1 + p.c4 * static_cast<float>(v);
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
  WalkTwo(a, b, y, nA, nB, checkSpecial, [&](int32_t xa, int32_t xb) {
    const float fa = static_cast<float>(xa), fb = static_cast<float>(xb);
    return ResultToCode(p.c0 + p.c3 * fa * fb + p.c1 * fa + p.c2 * fb);
  });
}

void ScaleDivAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                       int32_t nA, int32_t nB, bool checkSpecial) {
  const int32_t zeroA = static_cast<int16_t>(p.zeroA), zeroB = static_cast<int16_t>(p.zeroB);
  WalkTwo(a, b, y, nA, nB, checkSpecial, [&](int32_t xa, int32_t xb) -> int16_t {
    if (InBand(p, xb)) return (xa < zeroA) == (xb < zeroB) ? kCodeOverAbove : kCodeOverBelow;
    const float den = p.c2 + p.c4 * static_cast<float>(xb);
    if (den == 0.0f) return kCodeNoData;
    return ResultToCode(p.c0 + (p.c1 + p.c3 * static_cast<float>(xa)) / den);
  });
}
