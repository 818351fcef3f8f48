/*
 * Checks the numeric helpers with fixed inputs and expected results, without a session or stream.
 * Text becomes a decimal record, which is then turned into doubles or integers, and other tests
 * take the way back from binary values to records and NR3 text. The 64-bit results are two-word
 * structures, so they pass through pxl_int64_to_u64 or pxl_int64_to_s64 before being compared.
 * Most edge cases concern rounding, saturation and the limits of the double range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "remote/lang/pxl_numeric.h"

namespace {

// The decimal record of a text; kept until the next call.
const sDecimalNumber* Dec(const char* text) {
  static sDecimalNumber d;
  // A failed parse is reported but doesn't stop the test, and the shared record is returned all
  // the same. Two results can't be held at once unless the first is copied.
  EXPECT_TRUE(pxl_text_to_dec(text, &d)) << text;
  return &d;
}

TEST(Numeric, TextToDecimalToDouble) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"1234.56789", 1234.56789},
                        {"-0.5", -0.5},
                        {"0.000123", 0.000123},
                        {"2E-6", 2e-6},
                        {"1.5", 1.5},
                        {"+7", 7},
                        {"1e300", 1e300},
                        {"1e-300", 1e-300},
                        {"0", 0},
                        {"9.9E37", 9.9e37}};
  // The comparison is exact, so each conversion has to give the same double as the compiler's
  // literal.
  for (const Case& c : cases) EXPECT_EQ(pxl_dec_to_double(Dec(c.text)), c.value) << c.text;
  sDecimalNumber d;
  EXPECT_FALSE(pxl_text_to_dec("1.5V", &d));
  EXPECT_FALSE(pxl_text_to_dec("abc", &d));
  EXPECT_FALSE(pxl_text_to_dec(nullptr, &d));
}

TEST(Numeric, RangedConversionLimitsTheExponent) {
  sDecimalNumber d = *Dec("1");  // digits 1000..., exponent -15
  double v;
  // The third argument is added to the record's own exponent, and true means out of range. Here
  // 308 - 15 = 293 is refused, while 307 - 15 = 292 is accepted and gives 1e15 * 1e292 = 1e307. At
  // the low end -323 is refused and -322 accepted.
  EXPECT_TRUE(pxl_dec_to_double_ranged(&d, &v, 293 + 15));
  EXPECT_FALSE(pxl_dec_to_double_ranged(&d, &v, 292 + 15));
  EXPECT_DOUBLE_EQ(v, 1e292 * 1e15);
  EXPECT_TRUE(pxl_dec_to_double_ranged(&d, &v, -323 + 15));
  EXPECT_FALSE(pxl_dec_to_double_ranged(&d, &v, -322 + 15));
  EXPECT_GT(v, 0);
}

TEST(Numeric, Classification) {
  // SCPI represents infinity as 9.9E37 and not-a-number as 9.91E37, so these finite doubles are
  // classified as special. The negative side has no not-a-number value: -9.91e37 is still minus
  // infinity.
  EXPECT_EQ(pxl_classify(9.9e37), PXL_CLASS_PLUS_INF);
  EXPECT_EQ(pxl_classify(9.91e37), PXL_CLASS_NAN);
  EXPECT_EQ(pxl_classify(-9.9e37), PXL_CLASS_MINUS_INF);
  EXPECT_EQ(pxl_classify(-9.91e37), PXL_CLASS_MINUS_INF);
  // 1e-320 lies below the smallest normal double, about 2.2e-308, but is not zero.
  EXPECT_EQ(pxl_classify(1e-320), PXL_CLASS_PLUS_DENORMAL);
  EXPECT_EQ(pxl_classify(-1e-320), PXL_CLASS_MINUS_DENORMAL);
  EXPECT_EQ(pxl_classify(-0.0), PXL_CLASS_MINUS_ZERO);
  EXPECT_EQ(pxl_classify(0.0), PXL_CLASS_PLUS_ZERO);
  EXPECT_EQ(pxl_classify(5.0), PXL_CLASS_POSITIVE);
  EXPECT_EQ(pxl_classify(-5.0), PXL_CLASS_NEGATIVE);
  EXPECT_EQ(pxl_classify(std::numeric_limits<double>::infinity()), PXL_CLASS_PLUS_INF);
  EXPECT_EQ(pxl_classify(std::numeric_limits<double>::quiet_NaN()), PXL_CLASS_NAN);
  EXPECT_EQ(pxl_classify(std::numeric_limits<double>::signaling_NaN()), PXL_CLASS_SIGNALLING_NAN);
  EXPECT_TRUE(pxl_is_nan(9.91e37));
  EXPECT_TRUE(pxl_is_inf(-9.95e37));
  EXPECT_FALSE(pxl_is_inf(1e37));
}

TEST(Numeric, Nr3HasNineDigitsAndThreeExponentDigits) {
  struct Case {
    double v;
    const char* text;
  };
  // In the 9.999999999e10 case, rounding to nine digits carries through every digit and raises the
  // exponent from 10 to 11.
  const Case cases[] = {
      {1234.56789, "+1.23456789E+003"},
      {-0.5, "-5.00000000E-001"},
      {0, "+0.00000000E+000"},
      {1e-300, "+1.00000000E-300"},
      {1.5e300, "+1.50000000E+300"},
      {9.999999999e10, "+1.00000000E+011"},
      {std::numeric_limits<double>::infinity(), "+9.90000000E+037"},
      {-std::numeric_limits<double>::infinity(), "-9.90000000E+037"},
      {std::numeric_limits<double>::quiet_NaN(), "+9.91000000E+037"},
  };
  for (const Case& c : cases) {
    char text[48];
    int n = pxl_format_nr3(c.v, text, 9, 3, -308, 15);
    EXPECT_STREQ(text, c.text);
    // The length is the same for every value: sign, digit, point, eight decimals, E, exponent sign
    // and three exponent digits make 16, without the terminating null.
    EXPECT_EQ(n, 16);
  }
  // Near the bottom of the range fewer digits can be shown: the rest are rounded away.
  char text[48];
  pxl_format_nr3(1.23456789e-305, text, 9, 3, -308, 15);
  EXPECT_STREQ(text, "+1.23460000E-305");
  // Rounding 9.99 at this reduced precision gives 10, so the carry moves the exponent from -308 to
  // -307.
  pxl_format_nr3(9.99e-308, text, 9, 3, -308, 15);
  EXPECT_STREQ(text, "+1.00000000E-307");
}

TEST(Numeric, DoubleToIntegersSaturate) {
  // Converting an out-of-range double with a plain cast is undefined in C++, so the limits must be
  // applied first. Fractions are cut off, not rounded: 12.7 gives 12. Not-a-number gives 0.
  EXPECT_EQ(pxl_int64_to_u64(pxl_double_to_u64(-1.0)), 0u);
  EXPECT_EQ(pxl_int64_to_u64(pxl_double_to_u64(0.9)), 0u);
  // This is 2^64, one more than the largest unsigned value.
  EXPECT_EQ(pxl_int64_to_u64(pxl_double_to_u64(18446744073709551616.0)), UINT64_MAX);
  EXPECT_EQ(pxl_int64_to_u64(pxl_double_to_u64(12.7)), 12u);
  EXPECT_EQ(pxl_int64_to_s64(pxl_double_to_s64(1e19)), INT64_MAX);
  EXPECT_EQ(pxl_int64_to_s64(pxl_double_to_s64(-1e19)), INT64_MIN);
  EXPECT_EQ(pxl_int64_to_s64(pxl_double_to_s64(std::nan(""))), 0);
}

TEST(Numeric, DecimalIntegerRoundTrips) {
  // Unlike the conversions from double, those from a decimal record round, with halves going away
  // from zero.
  EXPECT_EQ(pxl_dec_to_int32(Dec("2.5")), 3);
  EXPECT_EQ(pxl_dec_to_int32(Dec("-2.5")), -3);
  EXPECT_EQ(pxl_dec_to_int32(Dec("1e20")), INT32_MAX);
  EXPECT_EQ(pxl_dec_to_int32(Dec("-1e20")), INT32_MIN);
  // Sixteen digits are kept: the rest of a longer integer reads as zeros.
  EXPECT_EQ(pxl_int64_to_u64(pxl_dec_to_u64(Dec("18446744073709551615"))), 18446744073709550000u);
  EXPECT_EQ(pxl_int64_to_s64(pxl_dec_to_s64(Dec("-9000000000000000000"))), -9000000000000000000);
  sDecimalNumber d;
  // The magnitude 2147483648 doesn't fit a positive int32_t, so this value checks that the sign is
  // handled without overflow.
  pxl_s32_to_dec(-2147483647 - 1, &d);
  EXPECT_EQ(pxl_dec_to_int32(&d), INT32_MIN);
  pxl_u32_to_dec(4000000000u, &d);
  EXPECT_EQ(pxl_int64_to_u64(pxl_dec_to_u64(&d)), 4000000000u);
  pxl_s64_to_dec(pxl_int64_from_s64(-123456789012345), &d);
  EXPECT_EQ(pxl_int64_to_s64(pxl_dec_to_s64(&d)), -123456789012345);
  pxl_double_to_dec(-1234.5, &d);
  EXPECT_EQ(pxl_dec_to_double(&d), -1234.5);
  pxl_double_to_dec(6.02e23, &d);
  EXPECT_DOUBLE_EQ(pxl_dec_to_double(&d), 6.02e23);
  // The result is the exponent of the leading digit, rounded down: 999 is 9.99e2, and 0.00999 is
  // 9.99e-3.
  EXPECT_EQ(pxl_decimal_exponent(999.0), 2);
  EXPECT_EQ(pxl_decimal_exponent(1000.0), 3);
  EXPECT_EQ(pxl_decimal_exponent(0.00999), -3);
}

TEST(Numeric, TwoWordArithmetic) {
  sPxlInt64 a = pxl_int64_from_s64(-7), b = pxl_int64_from_s64(2);
  EXPECT_EQ(a.hi, 0xFFFFFFFFu);
  EXPECT_EQ(pxl_int64_to_s64(pxl_i64_add(a, b)), -5);
  EXPECT_EQ(pxl_int64_to_s64(pxl_i64_mul(a, b)), -14);
  // Division truncates toward zero, so -7 / 2 is -3 with remainder -1. The arithmetic shift below
  // rounds down instead and gives -4.
  EXPECT_EQ(pxl_int64_to_s64(pxl_i64_sdiv(a, b)), -3);
  EXPECT_EQ(pxl_int64_to_s64(pxl_i64_srem(a, b)), -1);
  EXPECT_EQ(pxl_int64_to_s64(pxl_i64_sar(a, 1)), -4);
  EXPECT_EQ(pxl_int64_to_u64(pxl_i64_shr(a, 60)), 0xFu);
  // The top bit wraps round to bit 0 while the old bit 0 moves to bit 1, giving 3.
  EXPECT_EQ(pxl_int64_to_u64(pxl_i64_rol(pxl_int64_from_u64(0x8000000000000001ull), 1)), 3u);
  EXPECT_EQ(pxl_u32_rol(0x80000001u, 4), 0x18u);
  EXPECT_EQ(pxl_i64_scmp(a, b), -1);
  // Read as unsigned, -7 is 2^64 - 7, which is greater than 2.
  EXPECT_EQ(pxl_i64_ucmp(a, b), 1);
  // Division by zero and the overflowing quotient give values, not a trap.
  EXPECT_EQ(pxl_int64_to_s64(pxl_i64_sdiv(a, pxl_int64_from_s64(0))), 0);
  // The true quotient 2^63 has no signed 64-bit form, so it wraps back to INT64_MIN.
  EXPECT_EQ(pxl_int64_to_s64(pxl_i64_sdiv(pxl_int64_from_s64(INT64_MIN), pxl_int64_from_s64(-1))),
            INT64_MIN);
  EXPECT_EQ(pxl_int64_to_s64(pxl_i64_widen(-3)), -3);
}

TEST(Numeric, PowersOfTen) {
  EXPECT_EQ(pxl_ten_to(0), 1.0);
  // 1e22 is the largest power of ten that a double holds exactly. The check at 300 therefore
  // allows a few units in the last place.
  EXPECT_EQ(pxl_ten_to(22), 1e22);
  EXPECT_EQ(pxl_ten_to(-3), 1e-3);
  EXPECT_DOUBLE_EQ(pxl_ten_to(300), 1e300);
  EXPECT_TRUE(std::isinf(pxl_ten_to(500)));
  EXPECT_EQ(pxl_ten_to(-500), 0.0);
}

}  // namespace
