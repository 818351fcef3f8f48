/*
 * Converts between the scanner's decimal record, integers and doubles, and writes doubles as NR3
 * text. A record's value is its sixteen digits, read as one left-aligned integer, times ten to its
 * exponent, so 2.5 is 2500000000000000 with exponent -15. Integers and doubles enter a record
 * through digits_from_u64, while plain text goes through the scanner's number reader over a small
 * in-memory stream. Conversions to integers round the magnitude half up from the record but
 * truncate from a double, and both saturate at the limits of the target. The two-word integers are
 * handled by packing them into native 64-bit values and splitting the result again.
 */
#include "remote/lang/pxl_numeric.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

const sDecimalNumber kPxlDecimalZero = {};

// ---- two-word integers ----------------------------------------------------------------------

namespace {
// Add, subtract, negate and multiply use the unsigned view, where overflow wraps modulo 2^64; the
// same overflow on signed values would be undefined.
uint64_t U(sPxlInt64 v) { return pxl_int64_to_u64(v); }
int64_t S(sPxlInt64 v) { return pxl_int64_to_s64(v); }
sPxlInt64 W(uint64_t v) { return pxl_int64_from_u64(v); }
}  // namespace

sPxlInt64 pxl_i64_add(sPxlInt64 a, sPxlInt64 b) { return W(U(a) + U(b)); }
sPxlInt64 pxl_i64_sub(sPxlInt64 a, sPxlInt64 b) { return W(U(a) - U(b)); }
sPxlInt64 pxl_i64_neg(sPxlInt64 a) { return W(0 - U(a)); }
sPxlInt64 pxl_i64_and(sPxlInt64 a, sPxlInt64 b) { return W(U(a) & U(b)); }
sPxlInt64 pxl_i64_or(sPxlInt64 a, sPxlInt64 b) { return W(U(a) | U(b)); }
sPxlInt64 pxl_i64_xor(sPxlInt64 a, sPxlInt64 b) { return W(U(a) ^ U(b)); }
sPxlInt64 pxl_i64_not(sPxlInt64 a) { return W(~U(a)); }
sPxlInt64 pxl_i64_shl(sPxlInt64 a, int n) { return n <= 0 ? a : n >= 64 ? W(0) : W(U(a) << n); }
sPxlInt64 pxl_i64_shr(sPxlInt64 a, int n) { return n <= 0 ? a : n >= 64 ? W(0) : W(U(a) >> n); }
sPxlInt64 pxl_i64_sar(sPxlInt64 a, int n) {
  if (n <= 0) return a;
  // Shifting a native value by 64 or more is undefined, so the result is spelled out: all copies
  // of the sign bit, giving -1 or 0.
  if (n >= 64) return W(S(a) < 0 ? ~uint64_t(0) : 0);
  return pxl_int64_from_s64(S(a) >> n);
}
sPxlInt64 pxl_i64_rol(sPxlInt64 a, int n) {
  // The mask makes the count periodic, so -1 rotates left by 63, which is right by one. Zero is
  // split off below because the complementary shift would then be by the full width.
  n &= 63;
  return n ? W((U(a) << n) | (U(a) >> (64 - n))) : a;
}
uint32_t pxl_u32_rol(uint32_t a, int n) {
  n &= 31;
  return n ? (a << n) | (a >> (32 - n)) : a;
}
sPxlInt64 pxl_i64_mul(sPxlInt64 a, sPxlInt64 b) { return W(U(a) * U(b)); }
sPxlInt64 pxl_i64_sdiv(sPxlInt64 a, sPxlInt64 b) {
  if (S(b) == 0) return W(0);
  if (S(b) == -1) return pxl_i64_neg(a);  // the one quotient that does not fit
  return pxl_int64_from_s64(S(a) / S(b));
}
sPxlInt64 pxl_i64_udiv(sPxlInt64 a, sPxlInt64 b) { return U(b) ? W(U(a) / U(b)) : W(0); }
sPxlInt64 pxl_i64_srem(sPxlInt64 a, sPxlInt64 b) {
  if (S(b) == 0) return a;
  // The remainder is 0 for any dividend, but computing INT64_MIN % -1 natively would overflow just
  // as the division does.
  if (S(b) == -1) return W(0);
  return pxl_int64_from_s64(S(a) % S(b));
}
sPxlInt64 pxl_i64_urem(sPxlInt64 a, sPxlInt64 b) { return U(b) ? W(U(a) % U(b)) : a; }
int pxl_i64_scmp(sPxlInt64 a, sPxlInt64 b) { return S(a) < S(b) ? -1 : S(a) > S(b) ? 1 : 0; }
int pxl_i64_ucmp(sPxlInt64 a, sPxlInt64 b) { return U(a) < U(b) ? -1 : U(a) > U(b) ? 1 : 0; }
sPxlInt64 pxl_i64_widen(int32_t v) { return pxl_int64_from_s64(v); }

// ---- powers of ten --------------------------------------------------------------------------

namespace {
constexpr double kExact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace

double pxl_ten_to(int n) {
  // Powers through 1e22 are exact in a double, since 5^22 is below 2^53. The negative branch
  // therefore rounds once, in its division.
  if (n >= 0 && n <= 22) return kExact[n];
  if (n < 0 && n >= -22) return 1.0 / kExact[-n];
  if (n > 400) return std::numeric_limits<double>::infinity();
  if (n < -400) return 0.0;
  return std::pow(10.0, n);
}

int pxl_decimal_exponent(double v) {
  v = std::fabs(v);
  if (v == 0 || !std::isfinite(v)) return 0;
  int e = static_cast<int>(std::floor(std::log10(v)));
  // log10 can land just on the wrong side of an integer near a power of ten, so the estimate is
  // checked against the real powers and moved by one either way. The 308 bound keeps the second
  // test from asking for 1e309, which no double holds.
  if (pxl_ten_to(e) > v) --e;
  if (e < 308 && pxl_ten_to(e + 1) <= v) ++e;
  return e;
}

// ---- decimal records ------------------------------------------------------------------------

namespace {

int significant_digits(const sDecimalNumber* d) {
  int n = kPxlDigits;
  while (n > 0 && d->digits[n - 1] == 0) --n;
  return n;
}

uint64_t leading_integer(const sDecimalNumber* d, int n) {
  uint64_t m = 0;
  for (int i = 0; i < n; ++i) m = m * 10 + d->digits[i];
  return m;
}

// Integer part rounded half up, as an unsigned magnitude; false when it has more than
// `max_digits` digits.
bool rounded_magnitude(const sDecimalNumber* d, int power, int max_digits, uint64_t* out) {
  *out = 0;
  if (d->digits[0] == 0) return true;
  // k counts the digits before the decimal point. For 2.5, k is 16 - 15 = 1, so v is 2 and
  // digits[1] = 5 raises it to 3. With k = 0 the first digit alone decides, so 0.5 gives 1; a
  // negative k gives 0.
  int k = d->exponent + power + kPxlDigits;
  if (k > max_digits) return false;
  uint64_t v = 0;
  for (int i = 0; i < k && i < kPxlDigits; ++i) v = v * 10 + d->digits[i];
  for (int i = kPxlDigits; i < k; ++i) v *= 10;
  if (k >= 0 && k < kPxlDigits && d->digits[k] >= 5) ++v;
  *out = v;
  return true;
}

// Writes the digits left-aligned and lets the exponent make up for the shift: 42 becomes 4, 2 and
// fourteen zeros with exponent 2 - 16 = -14. Past sixteen digits the tail is dropped, not rounded,
// so UINT64_MAX keeps 1844674407370955 with exponent 4. The sign and overflow fields are not
// touched, so callers reset the record first.
void digits_from_u64(uint64_t v, sDecimalNumber* out) {
  char buf[24];
  int len = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
  std::memset(out->digits, 0, sizeof out->digits);
  out->exponent = 0;
  if (v == 0) return;
  int n = len < kPxlDigits ? len : kPxlDigits;
  for (int i = 0; i < n; ++i) out->digits[i] = static_cast<uint8_t>(buf[i] - '0');
  out->exponent = static_cast<int16_t>(len - kPxlDigits);
}

}  // namespace

bool pxl_dec_to_double_ranged(const sDecimalNumber* d, double* out, int power) {
  int e = d->exponent + power;
  // The exponent belongs to the last of sixteen digits, so at 292 the value stays below 1e308 and
  // fits a double. When out of range, *out is left as it was.
  if (e < -322 || e > 292) return true;
  sDecimalNumber tmp = *d;
  tmp.exponent = static_cast<int16_t>(e);
  *out = pxl_dec_to_double(&tmp);
  return false;
}

double pxl_dec_to_double(const sDecimalNumber* d) {
  int n = significant_digits(d);
  double sign = d->negative ? -1.0 : 1.0;
  if (n == 0) return sign * 0.0;
  // Dropping trailing zeros moves their weight into p. For 2.5, n is 2 and p is -15 + 16 - 2 = -1,
  // giving 25 / 10. Fifteen digits stay below 2^53, so m is exact and the one multiply or divide
  // is the only rounding.
  int p = d->exponent + kPxlDigits - n;
  double m = static_cast<double>(leading_integer(d, n));
  if (n <= 15 && p >= 0 && p <= 22) return sign * m * kExact[p];  // exact operands
  if (n <= 15 && p < 0 && p >= -22) return sign * m / kExact[-p];
  // Elsewhere the library's own reader rounds correctly, with no intermediate overflow or
  // underflow.
  char text[40];
  int len = 0;
  for (int i = 0; i < n; ++i) text[len++] = static_cast<char>('0' + d->digits[i]);
  // The text carries no decimal point, so strtod reads it the same in every locale.
  std::snprintf(text + len, sizeof text - len, "E%d", p);
  return sign * std::strtod(text, nullptr);
}

void pxl_double_to_dec(double v, sDecimalNumber* out) {
  *out = kPxlDecimalZero;
  // Zero, infinities and not-a-number all leave the zero record, and minus zero loses its sign
  // here.
  if (v == 0 || !std::isfinite(v)) return;
  out->negative = v < 0;
  double a = std::fabs(v);
  int e = pxl_decimal_exponent(a);
  int scale = 15 - e;
  // Scales the value to sixteen integer digits. For 5e-324, e is -324 and scale is 339, a power no
  // double can hold, so the factor is applied in two steps.
  double s = scale > 292 ? a * 1e292 * pxl_ten_to(scale - 292) : a * pxl_ten_to(scale);
  // Rounding in the product can reach a seventeenth digit; dividing by ten and raising e keeps the
  // value.
  if (s >= 1e16) {
    s /= 10;
    ++e;
  }
  digits_from_u64(static_cast<uint64_t>(s), out);
  out->exponent = static_cast<int16_t>(out->exponent + e - 15);
}

namespace {
// A minimal stream over a text, so that a plain decimal text goes through the scanner's own
// number reader.
struct TextStream : pxl_stream {
  const char* p;
  const char* last = nullptr;
};
pxl_code ts_get(pxl_stream* s) {
  auto* t = static_cast<TextStream*>(s);
  // Remembers the position before the read so that one character can be put back. At the end of
  // the text p does not move, so putting back the end marker changes nothing.
  t->last = t->p;
  if (!*t->p) return PXL_CODE_EOF;
  return static_cast<uint8_t>(*t->p++);
}
int32_t ts_unget(pxl_stream* s) {
  auto* t = static_cast<TextStream*>(s);
  // Only one step back is possible; a second call without a read between them does nothing.
  if (t->last) t->p = t->last;
  t->last = nullptr;
  return 0;
}
const pxl_stream_ops* text_ops() {
  static const pxl_stream_ops ops = [] {
    pxl_stream_ops o{};
    o.getChar = ts_get;
    o.ungetChar = ts_unget;
    return o;
  }();
  return &ops;
}
}  // namespace

bool pxl_text_to_dec(const char* text, sDecimalNumber* out) {
  *out = kPxlDecimalZero;
  if (!text) return false;
  TextStream s;
  s.getChar = ts_get;
  s.ops = text_ops();
  s.driver = 0;
  s.p = text;
  alignas(16) uint8_t scratch[512];
  sPxlArena arena;
  pxl_arena_init(&arena, scratch, sizeof scratch);
  sToken t{};
  pxl_code c = ts_get(&s);
  while (c == ' ' || c == '\t') c = ts_get(&s);
  if (c == '+' || c == '-') {
    t.number.negative = c == '-';
    c = ts_get(&s);
  }
  // The scanner receives the first character already read and takes the rest from the stream. Text
  // with a suffix, or with anything but blanks after the number, is refused below, and *out then
  // still holds zero.
  if (pxl_scan_number(&t, 1, c, &s, &arena) != PXL_TOK_DECIMAL) return false;
  if (t.number.suffix_len) return false;
  pxl_code rest = ts_get(&s);
  while (rest == ' ' || rest == '\t') rest = ts_get(&s);
  if (rest != PXL_CODE_EOF) return false;
  *out = t.number;
  out->overflow = nullptr;  // the digits beyond sixteen lived in the scratch arena
  out->overflow_count = 0;
  return true;
}

void pxl_dec_chunk(sDecimalNumber* out, const sDecimalNumber* d, int index) {
  *out = kPxlDecimalZero;
  out->negative = d->negative;
  if (index <= 0) {
    std::memcpy(out->digits, d->digits, sizeof out->digits);
    out->exponent = d->exponent;
    return;
  }
  // Chunk 1 starts at overflow[0], chunk 2 at overflow[16]. Positions past the stored digits stay
  // zero, so asking for a chunk beyond the end gives a zero value.
  int start = (index - 1) * kPxlDigits;
  for (int i = 0; i < kPxlDigits; ++i) {
    int j = start + i;
    if (d->overflow && j < d->overflow_count) out->digits[i] = d->overflow[j];
  }
  // Each later chunk weighs sixteen decimal places less than the one before, so adding the chunks
  // rebuilds the long number. The clamp keeps the result within int16_t.
  int e = d->exponent - index * kPxlDigits;
  out->exponent = static_cast<int16_t>(e < -32768 ? -32768 : e);
}

int32_t pxl_dec_to_int32(const sDecimalNumber* d) {
  uint64_t m;
  // Ten digits are enough for any int32_t. A longer integer part becomes the largest magnitude, so
  // the tests below saturate it by sign.
  if (!rounded_magnitude(d, 0, 10, &m)) m = UINT64_MAX;
  if (d->negative) return m >= 2147483648ull ? INT32_MIN : -static_cast<int32_t>(m);
  return m > 2147483647ull ? INT32_MAX : static_cast<int32_t>(m);
}

sPxlInt64 pxl_dec_to_u64(const sDecimalNumber* d) {
  uint64_t m = 0;
  bool big = false;
  if (d->digits[0] != 0) {
    int k = d->exponent + kPxlDigits;
    if (k > 20) {
      big = true;
    } else {
      // Twenty digits can exceed 2^64, so the sum is built in 128 bits and compared afterwards.
      // More than twenty digits before the point cannot fit and skip the sum.
      unsigned __int128 v = 0;
      for (int i = 0; i < k; ++i) v = v * 10 + (i < kPxlDigits ? d->digits[i] : 0);
      if (k >= 0 && k < kPxlDigits && d->digits[k] >= 5) ++v;
      if (v > UINT64_MAX)
        big = true;
      else
        m = static_cast<uint64_t>(v);
    }
  }
  if (d->negative) return W(0);
  return W(big ? UINT64_MAX : m);
}

sPxlInt64 pxl_dec_to_s64(const sDecimalNumber* d) {
  sDecimalNumber pos = *d;
  // pxl_dec_to_u64 returns 0 for negative records, so the sign is removed first and put back on
  // the magnitude. Halves thus round away from zero: -2.5 gives -3.
  pos.negative = 0;
  uint64_t m = pxl_int64_to_u64(pxl_dec_to_u64(&pos));
  if (d->negative) {
    if (m >= 9223372036854775808ull) return pxl_int64_from_s64(INT64_MIN);
    return pxl_int64_from_s64(-static_cast<int64_t>(m));
  }
  return pxl_int64_from_s64(m > INT64_MAX ? INT64_MAX : static_cast<int64_t>(m));
}

void pxl_u32_to_dec(uint32_t v, sDecimalNumber* out) {
  *out = kPxlDecimalZero;
  digits_from_u64(v, out);
}
void pxl_s32_to_dec(int32_t v, sDecimalNumber* out) {
  *out = kPxlDecimalZero;
  // Widening before negating gives INT32_MIN its magnitude 2147483648, which int32_t cannot hold.
  digits_from_u64(v < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v)) : v, out);
  out->negative = v < 0;
}
void pxl_u64_to_dec(sPxlInt64 v, sDecimalNumber* out) {
  *out = kPxlDecimalZero;
  digits_from_u64(U(v), out);
}
void pxl_s64_to_dec(sPxlInt64 v, sDecimalNumber* out) {
  *out = kPxlDecimalZero;
  int64_t s = S(v);
  digits_from_u64(s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s), out);
  out->negative = s < 0;
}

double pxl_u64_to_double(sPxlInt64 v) { return static_cast<double>(U(v)); }
double pxl_s64_to_double(sPxlInt64 v) { return static_cast<double>(S(v)); }
float pxl_u64_to_float(sPxlInt64 v) { return static_cast<float>(U(v)); }
float pxl_s64_to_float(sPxlInt64 v) { return static_cast<float>(S(v)); }

sPxlInt64 pxl_double_to_u64(double v) {
  if (!(v >= 1.0)) return W(0);  // negative, below 1, not-a-number
  // The bound is 2^64 itself, because UINT64_MAX has no exact double. Converting a value at or
  // above it would be undefined.
  if (v >= 18446744073709551616.0) return W(UINT64_MAX);
  return W(static_cast<uint64_t>(v));
}
sPxlInt64 pxl_double_to_s64(double v) {
  if (std::isnan(v)) return W(0);
  if (v >= 9223372036854775808.0) return pxl_int64_from_s64(INT64_MAX);
  if (v <= -9223372036854775808.0) return pxl_int64_from_s64(INT64_MIN);
  return pxl_int64_from_s64(static_cast<int64_t>(v));
}
sPxlInt64 pxl_float_to_u64(float v) { return pxl_double_to_u64(v); }
sPxlInt64 pxl_float_to_s64(float v) { return pxl_double_to_s64(v); }

// ---- classification -------------------------------------------------------------------------

int pxl_classify(double v) {
  if (std::isnan(v)) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Bit 51 is the top mantissa bit, set in a quiet not-a-number and clear in a signalling one.
    return (bits & (uint64_t(1) << 51)) ? PXL_CLASS_NAN : PXL_CLASS_SIGNALLING_NAN;
  }
  bool neg = std::signbit(v);
  if (v == 0) return neg ? PXL_CLASS_MINUS_ZERO : PXL_CLASS_PLUS_ZERO;
  if (std::isinf(v)) return neg ? PXL_CLASS_MINUS_INF : PXL_CLASS_PLUS_INF;
  if (std::fpclassify(v) == FP_SUBNORMAL)
    return neg ? PXL_CLASS_MINUS_DENORMAL : PXL_CLASS_PLUS_DENORMAL;
  // This window must be tested before the infinity limit, which 9.91e37 also passes. It has some
  // width so that a value rounded through float still matches. Only the positive side counts;
  // -9.91e37 is classed as minus infinity.
  if (!neg && v >= 9.9099e37 && v <= 9.9101e37) return PXL_CLASS_NAN;
  if (std::fabs(v) >= 9.9e37) return neg ? PXL_CLASS_MINUS_INF : PXL_CLASS_PLUS_INF;
  return neg ? PXL_CLASS_NEGATIVE : PXL_CLASS_POSITIVE;
}

bool pxl_is_nan(double v) {
  int c = pxl_classify(v);
  return c == PXL_CLASS_NAN || c == PXL_CLASS_SIGNALLING_NAN;
}
bool pxl_is_inf(double v) {
  int c = pxl_classify(v);
  return c == PXL_CLASS_PLUS_INF || c == PXL_CLASS_MINUS_INF;
}

// ---- NR3 ------------------------------------------------------------------------------------

int pxl_format_nr3(double v, char* out, int mant, int exp_digits, int min_exp, int max_digits) {
  if (mant < 2) mant = 2;
  if (mant > 32) mant = 32;
  if (exp_digits < 1) exp_digits = 1;
  if (exp_digits > 4) exp_digits = 4;
  // Infinities and not-a-number leave as the values IEEE 488.2 gives them.
  if (std::isnan(v))
    v = 9.91e37;
  else if (std::isinf(v))
    v = v > 0 ? 9.9e37 : -9.9e37;

  char buf[64];
  std::snprintf(buf, sizeof buf, "%+.*E", mant - 1, v);
  char sign = buf[0];
  char digits[40];
  int nd = 0;
  const char* p = buf + 1;
  // Collects digits only and writes its own point later, so the locale's decimal separator does
  // not reach the output.
  for (; *p && *p != 'E'; ++p)
    if (*p >= '0' && *p <= '9') digits[nd++] = *p;
  int exponent = *p == 'E' ? std::atoi(p + 1) : 0;

  int shown = max_digits + 1;
  // Limits the digits kept so that the last one has weight ten to min_exp - 1. With exponent 2 and
  // min_exp 0, shown is at most 4, reaching the tenths. Below one kept digit the value becomes
  // zero.
  if (exponent - min_exp + 2 < shown) shown = exponent - min_exp + 2;
  if (v != 0 && shown <= nd) {
    if (shown <= 0) {
      for (int i = 0; i < nd; ++i) digits[i] = '0';
      exponent = 0;
    } else {
      bool carry = shown < nd && digits[shown] >= '5';
      for (int i = shown; i < nd; ++i) digits[i] = '0';
      // Carries the rounding leftwards through nines. With mant 5, max_digits 2 and a low min_exp,
      // 9.996 has digits 99960 and shown 3; the 6 rounds up, all three nines turn to 0, and the
      // result is 1.0000 with exponent 1.
      for (int i = shown - 1; carry && i >= 0; --i) {
        if (digits[i] == '9') {
          digits[i] = '0';
        } else {
          ++digits[i];
          carry = false;
        }
      }
      if (carry) {
        digits[0] = '1';
        ++exponent;
      }
    }
  }
  int n = 0;
  out[n++] = sign;
  out[n++] = digits[0];
  out[n++] = '.';
  for (int i = 1; i < nd; ++i) out[n++] = digits[i];
  // exp_digits is a minimum width, so a longer exponent is written in full. snprintf also adds the
  // terminating null, which the returned length leaves out.
  n += std::snprintf(out + n, 16, "E%c%0*d", exponent < 0 ? '-' : '+', exp_digits,
                     exponent < 0 ? -exponent : exponent);
  return n;
}
