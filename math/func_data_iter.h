// The data iterators: short-lived walkers over raw 16-bit codes that compute a function's record
// sample by sample with the float coefficients of sArithParams. The kernels take the fetched
// samples; the builders fetch the records and place the output.
#pragma once
#include <cstdint>

#include "math/function_params.h"

// y = c0 + c1 x (one source; with checkSpecial a special x gives no data).
void ScaleAddOneSrc(const sArithParams& p, const int16_t* x, int16_t* y, int32_t n,
                    bool checkSpecial);
// y = c0 + c2 / (c1 + c4 x); a divisor inside (bandLow, bandHigh) gives the over-range code of
// its sign, a zero divisor no data.
void ScaleMultAddOneSrc(const sArithParams& p, const int16_t* x, int16_t* y, int32_t n,
                        bool checkSpecial);

// The two-source kernels walk nA samples of A against nB of B: the longer one is stepped by the
// ratio of the counts, so that F gets min(nA, nB) points. A special A or B gives no data with
// checkSpecial.
// y = c0 + c1 A + c2 B
void ScaleAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                    int32_t nA, int32_t nB, bool checkSpecial);
// y = c0 + c3 A B + c1 A + c2 B
void ScaleMultAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                        int32_t nA, int32_t nB, bool checkSpecial);
// y = c0 + (c1 + c3 A) / (c2 + c4 B); the band and zero rules as the one-source division.
void ScaleDivAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                       int32_t nA, int32_t nB, bool checkSpecial);

// The derivative of one window x[0..last]: y = u (x[k+1] - x[k-1]) - v inside, one-sided at the
// ends (2u steps), each result held to [lo, hi] and truncated. With checkSpecial a point needs
// valid neighbours; a sparse record (flag 0x8000) differentiates between its valid samples only.
class cScaleDifferFuncDataIter {
 public:
  cScaleDifferFuncDataIter(const int16_t* x, int32_t last, bool sparse)
      : x_(x), last_(last), sparse_(sparse) {}
  // The largest code step between neighbouring samples (central step inside), at least 1;
  // `fullRange` when the window holds fewer than two samples.
  int32_t MaxStep(bool checkSpecial, int32_t fullRange) const;
  // Writes last + 1 outputs; a window of one sample gives one no-data point.
  void Compute(float u, float v, int16_t* y, bool checkSpecial, bool trueDerivative, int32_t lo,
               int32_t hi) const;

 private:
  const int16_t* x_;
  int32_t last_;
  bool sparse_;
};

// The running minimum or maximum envelope: the first pass copies, later passes merge. With a
// step of 2 the source holds (min, max) pairs: the maximum reads the second, the minimum the first.
class cScaleMaxMinFuncDataIter {
 public:
  cScaleMaxMinFuncDataIter(const int16_t* x, int32_t step, bool sparse)
      : x_(x), step_(step == 2 ? 2 : 1), sparse_(sparse) {}
  void FirstPass(int16_t* y, int32_t n, int32_t kind) const;
  // Merges n samples into y (kind 18 maximum, else minimum). With checkSpecial a special input
  // makes the point no data; on a sparse source a hole repeats the last valid input. A point that
  // holds no value yet takes the input.
  void Compute(int16_t* y, int32_t n, bool checkSpecial, int32_t kind) const;

 private:
  int32_t Input(int32_t k, int32_t kind) const { return x_[k * step_ + (kind == 18 ? step_ - 1 : 0)]; }
  const int16_t* x_;
  int32_t step_;
  bool sparse_;
};

// The integral of a constant: a straight line across the whole valid code range, rising from the
// smallest code for a constant of 0 or more, falling from the largest for a negative one.
class cIntegConstSrcFuncDataIter {
 public:
  explicit cIntegConstSrcFuncDataIter(double constant) : constant_(constant) {}
  // n points over a record whose last index is lastIndex.
  void Ramp(int16_t* y, int32_t n, int32_t lastIndex) const;

 private:
  double constant_;
};
