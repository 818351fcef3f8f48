// Numeric fitting for calibrations and self tests: a linear-system solver, polynomial
// least-squares fitting and evaluation, correlation and a few small routines. Polynomial
// coefficients are doubles, lowest power first (c[0] the constant term); order n has n + 1.
//
// Every division that can meet a zero is guarded, so nothing here traps with the floating-point
// exceptions switched on; a fit that has no answer (no points, fewer distinct x than the order
// needs) gives zeros and reports the failure.
#pragma once
#include <cstdint>

constexpr int32_t kMaxPolyOrder = 6;
// The solver's work matrix: rows 0..n, columns 0..n+1 (n + 1 holds the right-hand side and,
// after solving, the solution).
constexpr int32_t kSolverRows = 7;
constexpr int32_t kSolverColumns = 8;
using SolverMatrix = double[kSolverRows][kSolverColumns];

// Gauss-Jordan elimination with partial pivoting (ties keep the earlier row) of the system of
// variables 0..n. n + 1 when solved; 0 when n is outside 0..6 or the system is singular (column 7
// of every row is then cleared).
int32_t GaussJordanSolve(SolverMatrix matrix, int32_t n);

// Least squares by the normal equations. order + 1 after a fit; 0 when the order is outside 0-6
// (coeffs untouched) or the points cannot determine the polynomial: no points, or fewer distinct
// x than order + 1 (coeffs all 0).
int32_t PolyFitLeastSquares(const double* x, const double* y, int32_t count, int32_t order,
                            double* coeffs);

double PolyEval(double x, uint32_t order, const double* coeffs);
double PolyEvalLinear(double x, const double* coeffs);
double PolyEvalQuadratic(double x, const double* coeffs);
double PolyEvalCubic(double x, const double* coeffs);
double PolyEvalQuintic(double x, const double* coeffs);
// (x - c0) / c1; 0 when c1 is 0.
double PolyInvertLinear(double x, const double* coeffs);
// The y with c0 + c1 y + c2 y^2 + c3 y^3 = x (the root the calibrations use); 0 where none is
// found.
double PolyInvertCubic(double x, const double* coeffs);
// The largest amount by which the polynomial lies above a point; 0 when above none.
double PolyMaxDeviation(const double* x, const double* y, int32_t count, uint32_t order,
                        const double* coeffs);
// The square of the correlation coefficient; 0 when all x or all y are equal or count < 2.
double RSquaredOfArrays(const double* x, const double* y, int32_t count);
inline double ComputeRSquared(const double* x, const double* y, int32_t count) {
  return RSquaredOfArrays(x, y, count);
}
// The roots of c0 + c1 x + c2 x^2 (both 0 when there are none).
void SolveQuadratic(const double* c, double* roots);
// 1 when x >= 0, else -1.
int32_t SignOf(double x);
// Gauss-Jordan without pivoting; `a` is destroyed. 1 done; 0 on a zero pivot (inv all 0).
int32_t InvertMatrix3x3(float a[3][3], float inv[3][3]);
// A, B, C of A u v + B u + C v = 1 by least squares; (0, 0, 0) with 51 or more points or a
// singular system (then 0, else 1).
int32_t FitHyperbolaLeastSquares(const float* u, const float* v, int32_t count, float* abc);
