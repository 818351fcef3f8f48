// Small routines on arrays of doubles.
#pragma once
#include <cstdint>

double VecDot(const double* a, const double* b, int32_t n);
// out[i] = a[i] + b[i] / a[i] - b[i]; out may be a.
void VecAdd(double* out, const double* a, const double* b, int32_t n);
void VecSub(double* out, const double* a, const double* b, int32_t n);
int32_t VecScale(double* v, double factor, int32_t n);
int32_t VecFill(double* v, double value, int32_t n);
void VecCopy(double* dst, const double* src, int32_t n);
// v scaled to length 1; a zero vector stays as it is. n.
int32_t VecNormalize(double* v, int32_t n);
// "%d %.6g\n" per element / "%.6g %.6g\n" per pair, to standard output.
void VecPrint(const double* v, int32_t n);
void VecPrintPairs(const double* a, const double* b, int32_t n);
