/*
 * Point i is x_[i] with y_[i]: AddPoint appends to both vectors and Clear empties both, so their
 * lengths stay equal and one count serves both. The fits and R squared pass the raw arrays on,
 * while the means and extremes walk one vector each. sLineFitSums stores no points: Add
 * accumulates totals, from which Solve works out the line at any time.
 */
#include "calibration/numeric/xy_data.h"

#include <cfloat>
#include <cstddef>

#include "calibration/numeric/poly_fit.h"

void cXYData::AddPoint(double x, double y) {
  x_.push_back(x);
  y_.push_back(y);
}

void cXYData::GetPoint(int32_t i, double* x, double* y) const {
  const bool in = i >= 0 && i < GetCount();
  *x = in ? x_[static_cast<size_t>(i)] : 0.0;
  *y = in ? y_[static_cast<size_t>(i)] : 0.0;
}

void cXYData::Clear() {
  // Swapping with an empty temporary gives up the storage too, which clear() would keep.
  std::vector<double>().swap(x_);
  std::vector<double>().swap(y_);
}

int32_t cXYData::PolyFit(double* coeffs, int32_t order) const {
  if (order < 0 || order > kMaxPolyOrder) return 0;
  return PolyFitLeastSquares(x_.data(), y_.data(), GetCount(), order, coeffs) ? 1 : 0;
}

double cXYData::RSquared() const { return RSquaredOfArrays(x_.data(), y_.data(), GetCount()); }

namespace {
double Mean(const std::vector<double>& v) {
  if (v.empty()) return 0.0;
  double sum = 0.0;
  for (double d : v) sum += d;
  return sum / static_cast<double>(v.size());
}
double Min(const std::vector<double>& v) {
  double m = DBL_MAX;
  for (double d : v)
    if (d < m) m = d;
  return m;
}
double Max(const std::vector<double>& v) {
  double m = -DBL_MAX;
  for (double d : v)
    if (d > m) m = d;
  return m;
}
}  // namespace

double cXYData::MeanX() const { return Mean(x_); }
double cXYData::MeanY() const { return Mean(y_); }
double cXYData::MinX() const { return Min(x_); }
double cXYData::MinY() const { return Min(y_); }
double cXYData::MaxX() const { return Max(x_); }
double cXYData::MaxY() const { return Max(y_); }

void sLineFitSums::Add(double x, double y) {
  sumXY += x * y;
  sumX += x;
  sumY += y;
  sumXX += x * x;
  ++count;
}

int32_t sLineFitSums::Solve(double* line) const {
  if (count <= 1) return 0;
  const double n = count;
  // For (0, 1), (1, 3), (2, 5): d = 3 * 5 - 3 * 3 = 6, slope = (3 * 13 - 3 * 9) / 6 = 2, intercept
  // = 9 / 3 - 2 * 3 / 3 = 1.
  const double d = n * sumXX - sumX * sumX;
  if (d == 0.0) return 0;
  const double slope = (n * sumXY - sumX * sumY) / d;
  line[0] = sumY / n - slope * sumX / n;
  line[1] = slope;
  return 1;
}
