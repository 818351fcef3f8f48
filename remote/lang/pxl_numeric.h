// The library's numeric module: the scanner's decimal record against integers and doubles,
// the IEEE 488.2 special values, the NR3 response format and a portable two-word integer.
#pragma once

#include <cstdint>

#include "remote/lang/pxl_scan.h"

// 64-bit integer as two 32-bit words, the high word first.
struct sPxlInt64 {
  uint32_t hi;
  uint32_t lo;
};

inline sPxlInt64 pxl_int64_from_u64(uint64_t v) {
  return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
}
inline uint64_t pxl_int64_to_u64(sPxlInt64 v) { return (uint64_t(v.hi) << 32) | v.lo; }
inline int64_t pxl_int64_to_s64(sPxlInt64 v) { return static_cast<int64_t>(pxl_int64_to_u64(v)); }
inline sPxlInt64 pxl_int64_from_s64(int64_t v) {
  return pxl_int64_from_u64(static_cast<uint64_t>(v));
}

// Two-word arithmetic (wrapping, as the native 64-bit operations).
sPxlInt64 pxl_i64_add(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_sub(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_neg(sPxlInt64 a);
sPxlInt64 pxl_i64_and(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_or(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_xor(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_not(sPxlInt64 a);
sPxlInt64 pxl_i64_shl(sPxlInt64 a, int n);
sPxlInt64 pxl_i64_shr(sPxlInt64 a, int n);  // logical
sPxlInt64 pxl_i64_sar(sPxlInt64 a, int n);  // arithmetic
sPxlInt64 pxl_i64_rol(sPxlInt64 a, int n);
uint32_t pxl_u32_rol(uint32_t a, int n);
sPxlInt64 pxl_i64_mul(sPxlInt64 a, sPxlInt64 b);
// Division by zero gives zero (quotient) and the dividend (remainder) instead of a trap.
sPxlInt64 pxl_i64_sdiv(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_udiv(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_srem(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_urem(sPxlInt64 a, sPxlInt64 b);
int pxl_i64_scmp(sPxlInt64 a, sPxlInt64 b);
int pxl_i64_ucmp(sPxlInt64 a, sPxlInt64 b);
sPxlInt64 pxl_i64_widen(int32_t v);

extern const sDecimalNumber kPxlDecimalZero;

double pxl_ten_to(int n);
int pxl_decimal_exponent(double v);

// True ("out of range") when the record's exponent plus `power` is below -322 or above 292.
bool pxl_dec_to_double_ranged(const sDecimalNumber* d, double* out, int power);
double pxl_dec_to_double(const sDecimalNumber* d);
void pxl_double_to_dec(double v, sDecimalNumber* out);
// A plain decimal text (sign, digits, point, E and exponent); false when it is not one.
bool pxl_text_to_dec(const char* text, sDecimalNumber* out);
// The sixteen digits of chunk `index` of a long digit string (the first chunk is the
// record's own digits, later chunks come from its overflow digits).
void pxl_dec_chunk(sDecimalNumber* out, const sDecimalNumber* d, int index);
int32_t pxl_dec_to_int32(const sDecimalNumber* d);
sPxlInt64 pxl_dec_to_u64(const sDecimalNumber* d);
sPxlInt64 pxl_dec_to_s64(const sDecimalNumber* d);
void pxl_u32_to_dec(uint32_t v, sDecimalNumber* out);
void pxl_s32_to_dec(int32_t v, sDecimalNumber* out);
void pxl_u64_to_dec(sPxlInt64 v, sDecimalNumber* out);
void pxl_s64_to_dec(sPxlInt64 v, sDecimalNumber* out);

double pxl_u64_to_double(sPxlInt64 v);
double pxl_s64_to_double(sPxlInt64 v);
float pxl_u64_to_float(sPxlInt64 v);
float pxl_s64_to_float(sPxlInt64 v);
sPxlInt64 pxl_double_to_u64(double v);  // truncates; negative and below 1 give 0
sPxlInt64 pxl_double_to_s64(double v);  // saturates
sPxlInt64 pxl_float_to_u64(float v);
sPxlInt64 pxl_float_to_s64(float v);

// Classification codes of a double (IEEE 488.2 reads 9.9e37 as infinity, 9.91e37 as NaN).
inline constexpr int PXL_CLASS_POSITIVE = 0;
inline constexpr int PXL_CLASS_NEGATIVE = 1;
inline constexpr int PXL_CLASS_PLUS_ZERO = 2;
inline constexpr int PXL_CLASS_MINUS_ZERO = 3;
inline constexpr int PXL_CLASS_PLUS_INF = 4;
inline constexpr int PXL_CLASS_MINUS_INF = 5;
inline constexpr int PXL_CLASS_PLUS_DENORMAL = 6;
inline constexpr int PXL_CLASS_MINUS_DENORMAL = 7;
inline constexpr int PXL_CLASS_SIGNALLING_NAN = 8;
inline constexpr int PXL_CLASS_NAN = 9;
int pxl_classify(double v);
bool pxl_is_nan(double v);
bool pxl_is_inf(double v);

// NR3 text ("+1.23456789E+003" with 9 mantissa and 3 exponent digits); `out` holds 48 bytes.
// Returns the length.
int pxl_format_nr3(double v, char* out, int mantissa_digits, int exponent_digits,
                   int minimum_exponent, int maximum_digits);
