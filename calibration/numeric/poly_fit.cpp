/*
 * Solves small dense fits by building normal equations from running sums and eliminating them in
 * place. PolyFitLeastSquares checks that the points determine the polynomial, sums powers of x and
 * hands the matrix to GaussJordanSolve; FitHyperbolaLeastSquares does the same in single precision
 * through InvertMatrix3x3. The remaining routines evaluate polynomials by Horner's rule, invert
 * them in closed form, or measure how well data agree.
 */
#include "calibration/numeric/poly_fit.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr int32_t kMaxHyperbolaPoints = 50;
constexpr double kPi = 3.14159265358979323846;

// True when the x hold at least `needed` distinct values.
bool HasDistinctX(const double* x, int32_t count, int32_t needed) {
  // Room for the largest request, order + 1 = 7 values; the loop below stops once `needed` are
  // found, so `needed` must not exceed that.
  double seen[kMaxPolyOrder + 1];
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < needed; ++i) {
    bool known = false;
    for (int32_t k = 0; k < n && !known; ++k) known = seen[k] == x[i];
    if (!known) seen[n++] = x[i];
  }
  return n >= needed;
}

// Keeps a running power of x finite: 1e200 squared would be infinite and becomes DBL_MAX, while a
// power at or below DBL_MIN becomes 0. A NaN passes through. Sums of clamped powers can still
// overflow, so the caller tests them.
double Clamp(double v) {
  if (std::fabs(v) <= DBL_MIN) return 0.0;
  if (v > DBL_MAX) return DBL_MAX;
  if (v < -DBL_MAX) return -DBL_MAX;
  return v;
}

}  // namespace

int32_t GaussJordanSolve(SolverMatrix m, int32_t n) {
  if (n < 0 || n >= kSolverRows) return 0;
  const int32_t last = n + 1;
  for (int32_t k = 0; k <= n; ++k) {
    int32_t pivot = k;
    for (int32_t r = k + 1; r <= n; ++r)
      if (std::fabs(m[r][k]) > std::fabs(m[pivot][k])) pivot = r;
    if (m[pivot][k] == 0.0) {
      for (int32_t r = 0; r < kSolverRows; ++r) m[r][kSolverColumns - 1] = 0.0;
      return 0;
    }
    if (pivot != k)
      for (int32_t c = 0; c <= last; ++c) {
        const double t = m[k][c];
        m[k][c] = m[pivot][c];
        m[pivot][c] = t;
      }
    const double inverse = 1.0 / m[k][k];
    m[k][k] = 1.0;
    for (int32_t c = k + 1; c <= last; ++c) m[k][c] *= inverse;
    // Clearing column k above the pivot as well as below makes back substitution unnecessary.
    // Columns left of k are already 0 in the pivot row, so the update can start at k + 1. For 2a +
    // b = 5, a + 3b = 10 the rows end with a = 1, b = 3 in the right-hand column.
    auto eliminate = [&](int32_t j) {
      const double f = m[j][k];
      m[j][k] = 0.0;
      for (int32_t c = k + 1; c <= last; ++c) m[j][c] -= f * m[k][c];
    };
    for (int32_t j = k + 1; j <= n; ++j) eliminate(j);
    for (int32_t j = k - 1; j >= 0; --j) eliminate(j);
  }
  return n + 1;
}

int32_t PolyFitLeastSquares(const double* x, const double* y, int32_t count, int32_t order,
                            double* coeffs) {
  if (order < 0 || order > kMaxPolyOrder || !coeffs) return 0;
  for (int32_t k = 0; k <= order; ++k) coeffs[k] = 0.0;
  if (count <= 0 || !x || !y || !HasDistinctX(x, count, order + 1)) return 0;
  double s[2 * kMaxPolyOrder + 1] = {};
  double t[kMaxPolyOrder + 1] = {};
  for (int32_t i = 0; i < count; ++i) {
    double p = 1.0;
    for (int32_t m = 0; m <= 2 * order; ++m) {
      if (m > 0) p = Clamp(p * x[i]);
      s[m] += p;
      if (m <= order) t[m] += p * y[i];
    }
  }
  // Sums past the double range have no solution to give (and would make the elimination invalid).
  for (int32_t m = 0; m <= 2 * order; ++m)
    if (!std::isfinite(s[m]) || (m <= order && !std::isfinite(t[m]))) return 0;
  SolverMatrix matrix = {};
  for (int32_t r = 0; r <= order; ++r) {
    // Entry (r, c) is the sum of x^(r + c), so 2 order + 1 sums fill the whole matrix. Points (0,
    // 1), (1, 3), (2, 5) with order 1 give 3a + 3b = 9 and 3a + 5b = 13, hence 1 + 2x.
    for (int32_t c = 0; c <= order; ++c) matrix[r][c] = s[r + c];
    matrix[r][order + 1] = t[r];
  }
  if (!GaussJordanSolve(matrix, order)) return 0;
  for (int32_t k = 0; k <= order; ++k) coeffs[k] = matrix[k][order + 1];
  return order + 1;
}

double PolyEval(double x, uint32_t order, const double* c) {
  if (order == 3) return PolyEvalCubic(x, c);
  double sum = 0.0;
  for (uint32_t i = 0; i <= order; ++i) sum = sum * x + c[order - i];
  return sum;
}

double PolyEvalLinear(double x, const double* c) { return c[1] * x + c[0]; }
double PolyEvalQuadratic(double x, const double* c) { return (c[2] * x + c[1]) * x + c[0]; }
double PolyEvalCubic(double x, const double* c) {
  return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}
double PolyEvalQuintic(double x, const double* c) {
  return ((((c[5] * x + c[4]) * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0];
}

double PolyInvertLinear(double x, const double* c) { return c[1] != 0.0 ? (x - c[0]) / c[1] : 0.0; }

double PolyInvertCubic(double x, const double* c) {
  if (c[3] == 0.0) {
    if (c[2] != 0.0) return 0.0;
    return PolyInvertLinear(x, c);
  }
  const double a = c[2] / c[3];
  const double b = c[1] / c[3];
  const double cc = (c[0] - x) / c[3];
  const double q3 = a * a - 3.0 * b;
  // A negative q3 means the cubic has no turning points; the cosine form below does not cover that
  // case.
  if (q3 < 0.0) return 0.0;
  const double q = q3 / 9.0;
  const double y0 = -a / 3.0;
  // Shifting by y0, the inflection point, removes the square term: with y = y0 + z the equation
  // reads z^3 - 3 q z + p = 0.
  const double p = ((y0 + a) * y0 + b) * y0 + cc;
  if (q == 0.0) return y0 + std::cbrt(-p);
  double ratio = -p / (2.0 * std::pow(q, 1.5));
  // Outside -1..1 there is no root between the turning points, and the clamp makes the result the
  // turning point itself. The NaN arises when p is 0 and the power of q underflows to 0.
  if (!(ratio >= -1.0)) ratio = -1.0;  // also a NaN
  if (ratio > 1.0) ratio = 1.0;
  const double theta = std::acos(ratio);
  // The angle runs from 240 to 300 degrees, so the cosine stays within -0.5..0.5 and the middle of
  // the three roots is chosen. For y^3 - y = 0 the ratio is 0, the angle 270 degrees and the
  // result 0, not -1 or 1.
  return y0 + 2.0 * std::sqrt(q) * std::cos(theta / 3.0 + 4.0 * kPi / 3.0);
}

double PolyMaxDeviation(const double* x, const double* y, int32_t count, uint32_t order,
                        const double* coeffs) {
  double worst = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double d = PolyEval(x[i], order, coeffs) - y[i];
    if (d > worst) worst = d;
  }
  return worst;
}

double RSquaredOfArrays(const double* x, const double* y, int32_t count) {
  if (count < 2) return 0.0;
  double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
  for (int32_t i = 0; i < count; ++i) {
    sx += x[i];
    sy += y[i];
    sxy += x[i] * y[i];
    sxx += x[i] * x[i];
    syy += y[i] * y[i];
  }
  const double n = count;
  const double product = (n * syy - sy * sy) * (n * sxx - sx * sx);
  if (!(product > 0.0)) return 0.0;
  const double root = std::sqrt(product);
  if (root == 0.0) return 0.0;
  const double r = (n * sxy - sx * sy) / root;
  return r * r;
}

void SolveQuadratic(const double* c, double* roots) {
  roots[0] = roots[1] = 0.0;
  const double disc = c[1] * c[1] - 4.0 * c[2] * c[0];
  if (c[2] != 0.0 && disc >= 0.0) {
    // Adding the root with the sign of c1 avoids cancelling two nearly equal numbers; the other
    // root follows from the product c0 / c2. For x^2 - 3x + 2, q is 2 and the roots are 2 and 1.
    const double q = -0.5 * (c[1] + SignOf(c[1]) * std::sqrt(disc));
    roots[0] = q / c[2];
    roots[1] = q != 0.0 ? c[0] / q : 0.0;  // q is 0 only for c0 = c1 = 0: a double root at 0
  } else if (c[2] == 0.0 && c[1] != 0.0) {
    roots[0] = roots[1] = -c[0] / c[1];
  }
}

// The result is never 0, which SolveQuadratic needs: for x^2 - 4 a sign of 0 would make q 0 and
// lose both roots.
int32_t SignOf(double x) { return x >= 0.0 ? 1 : -1; }

int32_t InvertMatrix3x3(float a[3][3], float inv[3][3]) {
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) inv[r][c] = r == c ? 1.0f : 0.0f;
  for (int32_t k = 0; k < 3; ++k) {
    // Copied because the division at c = k turns a[k][k] into 1 while the rest of the row still
    // needs the old value; f below is copied for the same reason.
    const float pivot = a[k][k];
    if (pivot == 0.0f || !std::isfinite(pivot)) {
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) inv[r][c] = 0.0f;
      return 0;
    }
    for (int32_t c = 0; c < 3; ++c) {
      a[k][c] /= pivot;
      inv[k][c] /= pivot;
    }
    for (int32_t r = 0; r < 3; ++r) {
      if (r == k) continue;
      const float f = a[r][k];
      for (int32_t c = 0; c < 3; ++c) {
        a[r][c] -= f * a[k][c];
        inv[r][c] -= f * inv[k][c];
      }
    }
  }
  return 1;
}

int32_t FitHyperbolaLeastSquares(const float* u, const float* v, int32_t count, float* abc) {
  abc[0] = abc[1] = abc[2] = 0.0f;
  if (count <= 0 || count > kMaxHyperbolaPoints) return 0;
  float sww = 0, swu = 0, swv = 0, suu = 0, svv = 0, sw = 0, su = 0, sv = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float w = u[i] * v[i];
    sww += w * w;
    swu += w * u[i];
    swv += w * v[i];
    suu += u[i] * u[i];
    svv += v[i] * v[i];
    sw += w;
    su += u[i];
    sv += v[i];
  }
  // Each point is a row (w, u, v) with target 1. Since u v is w, sw serves both as the u-v entry
  // here and as the first right-hand side.
  float m[3][3] = {{sww, swu, swv}, {swu, suu, sw}, {swv, sw, svv}};
  float inv[3][3];
  if (!InvertMatrix3x3(m, inv)) return 0;
  const float rhs[3] = {sw, su, sv};
  for (int32_t r = 0; r < 3; ++r)
    abc[r] = inv[r][0] * rhs[0] + inv[r][1] * rhs[1] + inv[r][2] * rhs[2];
  return 1;
}
