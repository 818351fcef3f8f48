// Polynomial fitting against an independent Householder least squares in long double, the
// solver's edge cases, the point set and the line fits, and the guarded failures with the
// floating-point traps on.
#include "calibration/numeric/poly_fit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "calibration/numeric/median_fit.h"
#include "calibration/numeric/xy_data.h"
#include "platform/os/crt.h"

namespace {

// Least squares of the Vandermonde system by Householder reflections, in long double.
std::vector<long double> HouseholderFit(const std::vector<double>& x, const std::vector<double>& y,
                                        int order) {
  // Needs at least order + 1 distinct x. With fewer, a diagonal entry of the reduced matrix ends
  // at or near zero, and the back substitution divides by it.
  const size_t m = x.size();
  const size_t n = static_cast<size_t>(order) + 1;
  std::vector<std::vector<long double>> a(m, std::vector<long double>(n));
  std::vector<long double> b(y.begin(), y.end());
  for (size_t i = 0; i < m; ++i) {
    long double p = 1;
    for (size_t j = 0; j < n; ++j, p *= x[i]) a[i][j] = p;
  }
  for (size_t k = 0; k < n; ++k) {
    long double norm = 0;
    for (size_t i = k; i < m; ++i) norm += a[i][k] * a[i][k];
    norm = std::sqrt(norm);
    // alpha takes the sign opposite to a[k][k], so the subtraction below adds magnitudes instead
    // of cancelling digits: for a[k][k] = 3 and norm = 5, alpha is -5 and v[k] is 8.
    const long double alpha = a[k][k] > 0 ? -norm : norm;
    std::vector<long double> v(m, 0);
    v[k] = a[k][k] - alpha;
    for (size_t i = k + 1; i < m; ++i) v[i] = a[i][k];
    long double vv = 0;
    for (size_t i = k; i < m; ++i) vv += v[i] * v[i];
    // vv is zero only when the column is already zero from row k down; there is nothing to
    // reflect, and the steps below would divide by zero.
    if (vv == 0) continue;
    // Columns before k are already zero from row k down, so the reflection would not change them.
    // d must be summed over the whole column before any entry of it is altered.
    for (size_t j = k; j < n; ++j) {
      long double d = 0;
      for (size_t i = k; i < m; ++i) d += v[i] * a[i][j];
      for (size_t i = k; i < m; ++i) a[i][j] -= 2 * d / vv * v[i];
    }
    // The right side takes the same reflection, which keeps the least-squares solution unchanged
    // while the matrix becomes triangular.
    long double d = 0;
    for (size_t i = k; i < m; ++i) d += v[i] * b[i];
    for (size_t i = k; i < m; ++i) b[i] -= 2 * d / vv * v[i];
  }
  std::vector<long double> c(n);
  // The test comes before the decrement, so the unsigned k runs from n - 1 to 0 without wrapping.
  // Each c[k] uses the later coefficients, already solved.
  for (size_t k = n; k-- > 0;) {
    long double s = b[k];
    for (size_t j = k + 1; j < n; ++j) s -= a[k][j] * c[j];
    c[k] = s / a[k][k];
  }
  return c;
}

TEST(PolyFit, AgreesWithHouseholderForEveryOrder) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.01);
  for (int order = 0; order <= kMaxPolyOrder; ++order) {
    for (bool noisy : {false, true}) {
      SCOPED_TRACE(testing::Message() << "order " << order << (noisy ? " noisy" : ""));
      double known[kMaxPolyOrder + 1];
      // For order 2 this gives 0.5, 1.25 and 1.5, constant term first.
      for (int k = 0; k <= order; ++k) known[k] = 0.5 + k - 0.25 * k * k;
      std::vector<double> x, y;
      for (int i = 0; i < 41; ++i) {
        x.push_back(-1.0 + i / 20.0);
        y.push_back(PolyEval(x.back(), static_cast<uint32_t>(order), known) +
                    (noisy ? noise(rng) : 0.0));
      }
      double c[kMaxPolyOrder + 1];
      ASSERT_EQ(PolyFitLeastSquares(x.data(), y.data(), 41, order, c), order + 1);
      const auto ref = HouseholderFit(x, y, order);
      for (int k = 0; k <= order; ++k) {
        EXPECT_NEAR(c[k], static_cast<double>(ref[static_cast<size_t>(k)]), 1e-6) << k;
        // Noise of 0.01 moves the best fit away from the known coefficients by far more than 1e-6,
        // so noisy runs are held to the reference alone, which was fitted to the same noisy
        // points.
        if (!noisy) {
          EXPECT_NEAR(c[k], known[k], 1e-6) << k;
        }
      }
    }
  }
}

TEST(PolyFit, SolverCases) {
  // 2a + b = 5, a + 3b = 10.
  SolverMatrix m = {{2, 1, 5}, {1, 3, 10}};
  // The second argument is one less than the number of unknowns, and the solution replaces the
  // right-hand column: a = 1 and b = 3, since 2 + 3 = 5 and 1 + 9 = 10.
  EXPECT_EQ(GaussJordanSolve(m, 1), 2);
  EXPECT_DOUBLE_EQ(m[0][2], 1.0);
  EXPECT_DOUBLE_EQ(m[1][2], 3.0);
  // A tie of equal magnitudes keeps the earlier row: a - b = 0, -a + 2b = 1 (row 0 stays first
  // and the elimination follows it), so a = b = 1.
  SolverMatrix tie = {{1, -1, 0}, {-1, 2, 1}};
  EXPECT_EQ(GaussJordanSolve(tie, 1), 2);
  EXPECT_DOUBLE_EQ(tie[0][2], 1.0);
  EXPECT_DOUBLE_EQ(tie[1][2], 1.0);
  EXPECT_DOUBLE_EQ(tie[0][0], 1.0) << "row 0 was not swapped";
  // Singular: column 7 of every row cleared, 0.
  SolverMatrix singular = {{1, 2, 3}, {2, 4, 6}};
  // Two unknowns use columns 0 to 2 only, so a 9 planted in column 7 shows whether the failure
  // path really writes there.
  for (auto& row : singular) row[7] = 9;
  EXPECT_EQ(GaussJordanSolve(singular, 1), 0);
  for (auto& row : singular) EXPECT_EQ(row[7], 0.0);
  SolverMatrix any = {};
  EXPECT_EQ(GaussJordanSolve(any, -1), 0);
  EXPECT_EQ(GaussJordanSolve(any, 7), 0);
}

TEST(PolyFit, EdgeCases) {
  const double x3[] = {0, 1, 2}, y3[] = {1, 3, 5};
  double c[8];
  EXPECT_EQ(PolyFitLeastSquares(x3, y3, 3, 1, c), 2);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 2.0);

  // Each case must return 0. In the last one, squaring 1e200 would give 1e400, beyond the double
  // limit of about 1.8e308.
  struct {
    const char* what;
    std::vector<double> x, y;
    int order;
    int result;
  } refused[] = {
      {"no points", {}, {}, 1, 0},
      {"all x equal", {0, 0, 0, 0}, {1, 2, 3, 4}, 6, 0},
      {"all x 2, order 1", {2, 2, 2}, {1, 2, 3}, 1, 0},
      {"two distinct x, order 2", {1, 2, 1, 2}, {1, 2, 3, 4}, 2, 0},
      {"negative order", {1, 2}, {1, 2}, -1, 0},
      {"order 7", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 7, 0},
      {"sums past the double range", {1e200, 2e200, 3e200}, {1, 2, 3}, 2, 0},
  };
  plat::crt::SetFloatTraps(true);
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    // The 42s tell the two kinds of refusal apart: a valid order with unusable points clears c[0]
    // to c[order], while an order out of range leaves the output as it was.
    for (double& v : c) v = 42;
    EXPECT_EQ(
        PolyFitLeastSquares(r.x.data(), r.y.data(), static_cast<int32_t>(r.x.size()), r.order, c),
        r.result);
    if (r.order >= 0 && r.order <= kMaxPolyOrder)
      for (int k = 0; k <= r.order; ++k) EXPECT_EQ(c[k], 0.0) << k;
    else
      EXPECT_EQ(c[0], 42.0) << "untouched";
  }
  plat::crt::SetFloatTraps(false);
}

TEST(XYData, FitsAndStatistics) {
  cXYData d;
  // An empty set answers with its limits reversed, the minimum above the maximum, so callers must
  // check that there are points before using them as a range.
  EXPECT_EQ(d.MinY(), DBL_MAX);
  EXPECT_EQ(d.MaxY(), -DBL_MAX);
  EXPECT_EQ(d.MeanX(), 0.0);
  double c[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(d.PolyFit(c, 7), 0);
  EXPECT_EQ(c[0], 7.0) << "order 7 leaves the output untouched";
  EXPECT_EQ(d.FitLinear(c), 0) << "no points";
  for (int i = 1; i <= 3; ++i) d.AddPoint(i, 2 * i);
  EXPECT_DOUBLE_EQ(d.RSquared(), 1.0);
  EXPECT_EQ(d.FitLinear(c), 1);
  EXPECT_NEAR(c[1], 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(d.MeanY(), 4.0);
  d.Clear();
  d.AddPoint(2, -3);
  d.AddPoint(2, -5);
  // Both values are negative, so a maximum starting from 0 would show up here, as would the 6 from
  // the earlier points if Clear had kept it.
  EXPECT_EQ(d.MaxY(), -3.0);
  EXPECT_EQ(d.MinY(), -5.0);
  plat::crt::SetFloatTraps(true);
  EXPECT_EQ(d.RSquared(), 0.0) << "all x equal";
  const double same[] = {1, 1, 1}, any[] = {1, 2, 3};
  // One series is constant and has no spread to divide by; the answer is 0, even with the traps
  // on.
  EXPECT_EQ(RSquaredOfArrays(any, same, 3), 0.0);
  EXPECT_EQ(ComputeRSquared(any, any, 3), 1.0);
  plat::crt::SetFloatTraps(false);
  double px = -1, py = -1;
  // Index 5 is past the two stored points; px changing from -1 to 0 shows that the output is
  // written anyway.
  d.GetPoint(5, &px, &py);
  EXPECT_EQ(px, 0.0);
}

TEST(PolyFit, SmallRoutines) {
  // Coefficients run from the constant up, so this line is 1, 3, 5 at x = 0, 1, 2.
  // PolyMaxDeviation counts only how far the line stands above a point, which against y = 5 is
  // nowhere.
  const double line[] = {1, 2};
  const double x[] = {0, 1, 2}, y[] = {5, 5, 5};
  EXPECT_EQ(PolyMaxDeviation(x, y, 3, 1, line), 0.0) << "below every point";
  const double below[] = {0, 4, 5};
  EXPECT_DOUBLE_EQ(PolyMaxDeviation(x, below, 3, 1, line), 1.0);  // at x = 0: 1 - 0
  EXPECT_DOUBLE_EQ(PolyInvertLinear(5, line), 2.0);
  const double cubic[] = {0, -1, 0, 1};  // y^3 - y: three real roots, the middle one is taken
  EXPECT_NEAR(PolyInvertCubic(0.0, cubic), 0.0, 1e-12);
  // y^3 - y = 0.1 also has three real roots, and this round trip would accept any of them; the
  // check before it is the one that pins the middle root.
  EXPECT_NEAR(PolyEvalCubic(PolyInvertCubic(0.1, cubic), cubic), 0.1, 1e-12);
  const double monotonic[] = {1, 2, 3, 4};  // A^2 - 3B < 0: no root of this form
  // Dividing by the leading 4 gives A = 0.75 and B = 0.5, so A^2 - 3B = 0.5625 - 1.5 = -0.9375.
  // The 0 returned stands for no answer, not for a root.
  EXPECT_EQ(PolyInvertCubic(2.0, monotonic), 0.0);
  double roots[2];
  const double q[] = {6, -5, 1};  // (x - 2)(x - 3)
  SolveQuadratic(q, roots);
  // Taking the minimum and maximum leaves the order of the two roots open, so callers should not
  // count on one.
  EXPECT_DOUBLE_EQ(std::min(roots[0], roots[1]), 2.0);
  EXPECT_DOUBLE_EQ(std::max(roots[0], roots[1]), 3.0);

  plat::crt::SetFloatTraps(true);
  const double flat[] = {1, 0};
  EXPECT_EQ(PolyInvertLinear(5, flat), 0.0);
  const double square[] = {0, 0, 1};  // x^2: a double root at 0
  SolveQuadratic(square, roots);
  EXPECT_EQ(roots[0], 0.0);
  EXPECT_EQ(roots[1], 0.0);
  const double zero[] = {1, 0, 0, 0};
  EXPECT_EQ(PolyInvertCubic(3, zero), 0.0);
  const double pureCube[] = {0, 0, 0, 1};  // y^3 = 8
  // A^2 - 3B is exactly 0 here, and the root must still be found: only a negative value is turned
  // away.
  EXPECT_NEAR(PolyInvertCubic(8, pureCube), 2.0, 1e-12);
  float a[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, inv[3][3];
  // A result of 0 does not have to mean singular: this matrix swaps two coordinates and has
  // determinant -1, but its first diagonal entry is zero.
  EXPECT_EQ(InvertMatrix3x3(a, inv), 0);
  float abc[3];
  const float u[] = {1, 1}, v[] = {1, 1};
  // Two identical points cannot fix three coefficients. abc was never initialised, so the zero
  // checked next must come from the refused call.
  EXPECT_EQ(FitHyperbolaLeastSquares(u, v, 2, abc), 0);
  EXPECT_EQ(abc[0], 0.0f);
  plat::crt::SetFloatTraps(false);
}

TEST(LineFitSums, OnePointAndALine) {
  sLineFitSums s;
  s.Init();
  s.Add(1, 2);
  double line[2] = {9, 9};
  EXPECT_EQ(s.Solve(line), 0);
  // A refused Solve leaves the caller's line alone, so the 9 survives.
  EXPECT_EQ(line[0], 9.0);
  s.Add(1, 5);
  EXPECT_EQ(s.Solve(line), 0) << "all x equal";
  // Without this second Init the sums would still hold (1, 2) and (1, 5), and the line y = 1 + 2x
  // would not come out exactly.
  s.Init();
  for (int i = 0; i < 4; ++i) s.Add(i, 1 + 2 * i);
  EXPECT_EQ(s.Solve(line), 1);
  EXPECT_DOUBLE_EQ(line[0], 1.0);
  EXPECT_DOUBLE_EQ(line[1], 2.0);
}

TEST(MedianFitLine, ExactLineAndOutlier) {
  const float x[] = {0, 1, 2, 3}, y[] = {1, 3, 5, 7};
  double line[2];
  float dev = -1;
  EXPECT_EQ(MedianFitLine(x, y, 4, line, &dev), 1);
  EXPECT_DOUBLE_EQ(line[0], 1.0);
  EXPECT_DOUBLE_EQ(line[1], 2.0);
  EXPECT_EQ(dev, 0.0f);

  std::vector<float> xs, ys;
  for (int i = 0; i < 21; ++i) {
    // The ripple is a fixed pattern between -0.02 and 0.02, for example 0.02 at i = 2 (14 % 5 = 4)
    // and -0.01 at i = 3, so the run is repeatable.
    xs.push_back(static_cast<float>(i));
    ys.push_back(static_cast<float>(0.5 * i + 3 + ((i * 7) % 5 - 2) * 0.01));
  }
  // The end point pulls hardest on a least-squares slope: 100 * (20 - 10) / 770 adds about 1.3 to
  // the true 0.5. The median fit must stay within a tenth of that error, and within 0.02 outright.
  ys[20] += 100;  // one wild point
  ASSERT_EQ(MedianFitLine(xs.data(), ys.data(), 21, line, &dev), 1);
  std::vector<double> xd(xs.begin(), xs.end()), yd(ys.begin(), ys.end());
  double ls[2];
  ASSERT_EQ(PolyFitLeastSquares(xd.data(), yd.data(), 21, 1, ls), 2);
  EXPECT_LT(std::fabs(line[1] - 0.5), 0.1 * std::fabs(ls[1] - 0.5));
  EXPECT_LT(std::fabs(line[1] - 0.5), 0.02);

  plat::crt::SetFloatTraps(true);
  const float same[] = {2, 2, 2};
  EXPECT_EQ(MedianFitLine(same, y, 3, line, &dev), 0);
  EXPECT_EQ(MedianFitLine(x, y, 1, line, &dev), 0);
  // line[1] was about 0.5 before these two refused calls, so refusal here clears the output,
  // unlike sLineFitSums::Solve.
  EXPECT_EQ(line[1], 0.0);
  plat::crt::SetFloatTraps(false);
}

}  // namespace
