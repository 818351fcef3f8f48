/*
 * Fits a line by least absolute deviations as a search over the slope alone. MedianFitLine starts
 * from the least-squares slope; for each trial slope Balance sets the intercept to the median
 * residual, found by SelectKth, and returns a sum whose sign tells on which side the best slope
 * lies. The search widens an interval until that sign changes, then halves it. Intercept and
 * deviation are left in the fit's state by the latest Balance call.
 */
#include "calibration/numeric/median_fit.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kResidualFloor = 1e-7;
constexpr double kFirstStepSigmas = 3.0;
constexpr double kOutwardGrowth = 1.6;
constexpr double kBisectionSigmas = 0.01;
// Bounds the bracketing and the bisection: data that never change sign cannot hold a call.
constexpr int32_t kMaxSteps = 200;

// The state of one fit (the balance function reads and updates it).
struct sMedianFit {
  const float* x;
  const float* y;
  int32_t count;
  double intercept = 0.0;
  double absDev = 0.0;
  std::vector<float> scratch;

  // Intercept = the median of y - b x; the total absolute deviation; the balance
  // F(b) = sum of +-x by the sign of each (relative) residual.
  double Balance(double b) {
    for (int32_t i = 0; i < count; ++i)
      scratch[static_cast<size_t>(i)] = static_cast<float>(y[i] - b * x[i]);
    const int32_t half = count / 2;
    if (count & 1) {
      intercept = SelectKth(half, scratch.data(), count);
    } else {
      // The second selection runs on the order the first left behind, which works because only the
      // order changed; with count 4 these are elements 2 and 1.
      const double high = SelectKth(half, scratch.data(), count);
      const double low = SelectKth(half - 1, scratch.data(), count);
      intercept = 0.5 * (low + high);
    }
    double f = 0.0;
    absDev = 0.0;
    for (int32_t i = 0; i < count; ++i) {
      double e = y[i] - (b * x[i] + intercept);
      absDev += std::fabs(e);
      if (y[i] != 0.0f) e /= std::fabs(static_cast<double>(y[i]));
      // The median point keeps a trace of the rounding to float, and the floor leaves it out. With
      // y = 2 a residual of 1e-7 is 5e-8 relative and counts as 0.
      if (std::fabs(e) > kResidualFloor) f += e >= 0.0 ? x[i] : -x[i];
    }
    return f;
  }
};

}  // namespace

float SelectKth(int32_t k, float* v, int32_t count) {
  int32_t left = 0, right = count - 1;
  while (right > left) {
    const float pivot = v[(left + right) / 2];
    int32_t i = left, j = right;
    while (i <= j) {
      while (v[i] < pivot) ++i;
      while (v[j] > pivot) --j;
      if (i <= j) std::swap(v[i++], v[j--]);
    }
    // Now left..j holds values up to the pivot and i..right values from it on; anything between
    // equals it. {5, 1, 4, 2, 3} with pivot 4 becomes {3, 1, 2, 4, 5}, j = 2, i = 3.
    if (k <= j)
      right = j;
    else if (k >= i)
      left = i;
    else
      break;
  }
  return v[k];
}

int32_t MedianFitLine(const float* x, const float* y, int32_t count, double* line,
                      float* meanAbsDev) {
  line[0] = line[1] = 0.0;
  *meanAbsDev = 0.0f;
  if (count < 2 || !x || !y) return 0;
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (int32_t i = 0; i < count; ++i) {
    sx += x[i];
    sy += y[i];
    sxy += static_cast<double>(x[i]) * y[i];
    sxx += static_cast<double>(x[i]) * x[i];
  }
  const double n = count;
  const double d = n * sxx - sx * sx;
  // d is n times the summed squared distance of the x from their mean; the negated test also stops
  // a NaN.
  if (!(d > 0.0)) return 0;
  const double a = (sxx * sy - sx * sxy) / d;
  double b = (n * sxy - sx * sy) / d;
  double chi2 = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double e = y[i] - a - b * x[i];
    chi2 += e * e;
  }
  const double sigmaB = std::sqrt(chi2 / d);

  sMedianFit fit{x, y, count};
  fit.scratch.resize(static_cast<size_t>(count));
  double b1 = b;
  double f1 = fit.Balance(b1);
  if (sigmaB > 0.0) {
    // The balance falls as the slope grows, so a positive one puts the best slope above b.
    double b2 = b + (f1 >= 0.0 ? kFirstStepSigmas : -kFirstStepSigmas) * sigmaB;
    double f2 = fit.Balance(b2);
    if (b2 != b1) {
      for (int32_t step = 0; f1 * f2 > 0.0 && step < kMaxSteps; ++step) {
        b = b2 + kOutwardGrowth * (b2 - b1);
        b1 = b2;
        f1 = f2;
        b2 = b;
        f2 = fit.Balance(b2);
      }
      // When the first step already brackets, 3 sigma shrinks below 0.01 sigma in nine halvings.
      for (int32_t step = 0; std::fabs(b2 - b1) > kBisectionSigmas * sigmaB && step < kMaxSteps;
           ++step) {
        b = b1 + 0.5 * (b2 - b1);
        if (b == b1 || b == b2) break;
        const double f = fit.Balance(b);
        if (f * f1 >= 0.0) {
          b1 = b;
          f1 = f;
        } else {
          b2 = b;
        }
      }
    }
  }
  line[0] = fit.intercept;
  line[1] = b;
  *meanAbsDev = static_cast<float>(fit.absDev / n);
  return 1;
}
