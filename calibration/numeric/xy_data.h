// A set of (x, y) points with least-squares polynomial fits and statistics, and a running
// straight-line fit over sums. A set belongs to one thread.
#pragma once
#include <cstdint>
#include <vector>

class cXYData {
 public:
  void AddPoint(double x, double y);
  int32_t GetCount() const { return static_cast<int32_t>(x_.size()); }
  // Point i (below the count); (0, 0) outside.
  void GetPoint(int32_t i, double* x, double* y) const;
  void Clear();
  // 1 after a fit of order 0-6; 0 when the order is outside 0-6 (coeffs untouched) or the points
  // cannot determine the polynomial (no points, too few distinct x: coeffs all 0).
  int32_t PolyFit(double* coeffs, int32_t order) const;
  int32_t FitLinear(double* coeffs) const { return PolyFit(coeffs, 1); }
  int32_t FitQuadratic(double* coeffs) const { return PolyFit(coeffs, 2); }
  int32_t FitCubic(double* coeffs) const { return PolyFit(coeffs, 3); }
  int32_t FitQuintic(double* coeffs) const { return PolyFit(coeffs, 5); }
  // The square of the correlation coefficient; 0 when it does not exist.
  double RSquared() const;
  // Means of an empty set are 0.
  double MeanX() const;
  double MeanY() const;
  // An empty set gives the start values: the largest finite double for the minima, the most
  // negative for the maxima.
  double MinX() const;
  double MinY() const;
  double MaxX() const;
  double MaxY() const;

 private:
  std::vector<double> x_, y_;
};

struct sLineFitSums {
  double sumXY = 0.0;
  double sumX = 0.0;
  double sumY = 0.0;
  double sumXX = 0.0;
  int32_t count = 0;

  void Init() { *this = sLineFitSums{}; }
  void Add(double x, double y);
  // line = (intercept, slope): 1 after a fit; 0 (line untouched) with fewer than two points or
  // all x equal.
  int32_t Solve(double* line) const;
};
