/*
 * Plain loops over the first n elements of arrays the caller owns; an n of zero or less runs no
 * iteration, so the dot product is then 0 and nothing is written or printed.
 */
#include "calibration/numeric/vec_ops.h"

#include <cmath>
#include <cstdio>

double VecDot(const double* a, const double* b, int32_t n) {
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

void VecAdd(double* out, const double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

void VecSub(double* out, const double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

int32_t VecScale(double* v, double factor, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] *= factor;
  return n;
}

int32_t VecFill(double* v, double value, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = value;
  return n;
}

void VecCopy(double* dst, const double* src, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

int32_t VecNormalize(double* v, int32_t n) {
  const double length = std::sqrt(VecDot(v, v, n));
  // (3, 4) has length 5 and becomes (0.6, 0.8). The test is false for a length of 0, which would
  // divide by zero, and for a NaN, so those arrays stay unscaled.
  if (length > 0.0) VecScale(v, 1.0 / length, n);
  return n;
}

void VecPrint(const double* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::printf("%d %.6g\n", i, v[i]);
}

void VecPrintPairs(const double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::printf("%.6g %.6g\n", a[i], b[i]);
}
