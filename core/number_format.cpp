/*
 * Turns numbers into instrument text and back, together with small integer, hexadecimal and byte
 * conversions. The engineering formatters reduce a value to 15 decimal digits, round those digits
 * to the requested count and resolution decade in BuildMantissa, and let a style writer place the
 * point, prefix or exponent. The rounding functions take the same path and then turn the digits
 * back into a number, so a stored value agrees with the one displayed. Text is mostly assembled in
 * a bounded scratch object and copied out cut to the caller's size; a few converters write to the
 * caller's buffer directly. No mutable state is shared between calls.
 */
#include "core/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/os/crt.h"

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const array would otherwise be private to this translation unit.
const char kUnavailableText[] = "9.99999E+37";

namespace {

// A bounded text under construction; what does not fit is dropped.
class TextOut {
 public:
  void Put(char c) {
    // One byte is kept for the terminator, so len_ stops at sizeof(text_) - 1 and the write below
    // stays inside the array. The text is terminated after each character, which lets c_str() be
    // read at any point.
    if (len_ + 1 < sizeof(text_)) text_[len_++] = c;
    text_[len_] = '\0';
  }
  void Put(const char* s) {
    while (*s) Put(*s++);
  }
  void Repeat(char c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  // The sign is written even for positive exponents. minDigits is a minimum: with 2, exponent 5
  // gives "+05" and -120 gives "-120".
  void PutExponent(int e, int minDigits) {
    Put(e < 0 ? '-' : '+');
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%0*d", minDigits, e < 0 ? -e : e);
    Put(digits);
  }
  void DropLast() {
    if (len_ > 0) text_[--len_] = '\0';
  }
  const char* c_str() const { return text_; }

 private:
  char text_[kNumberTextSize + 32] = {};
  size_t len_ = 0;
};

// A null buffer or zero size is returned untouched; otherwise the text is cut to size - 1
// characters and terminated. Callers that need only a numeric result can therefore pass no buffer.
char* CopyOut(const char* text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return buffer;
}

// The decimal digits of a value as the formatter shows them: sign, shown digits, exponent.
struct Mantissa {
  // When set, the other fields carry no value and the writers put out kUnavailableText instead.
  bool unavailable = false;
  bool negative = false;
  int shown = 1;       // digits shown
  int exponent = 0;    // power of ten of the first digit
  // The digits without a point, NUL-terminated after `shown` characters. The writers rely on the
  // terminator when they put out the tail of the array.
  char digits[17] = {};
};

// The value printed with 15 significant digits; the digit after the last is 0.
struct DigitRecord {
  bool negative = false;
  int exponent = 0;
  char digits[17] = {};  // 15 significant digits and a 16th '0'
};

using Wide = unsigned __int128;

constexpr uint64_t kTenTo14 = 100'000'000'000'000ull;
constexpr uint64_t kTenTo15 = 1'000'000'000'000'000ull;
// The largest power of ten a double holds exactly.
constexpr int kExactPowerOf10 = 22;
// Powers of five of up to this exponent fit in the integer arithmetic below.
constexpr int kWidePowerOf5 = 54;

// 5^54 is just under 2^126. ScaledToInteger keeps its denominator below that bound, so a table
// entry can serve as the denominator as it stands.
constexpr auto kPowersOf5 = [] {
  std::array<Wide, kWidePowerOf5 + 1> p{};
  p[0] = 1;
  for (int i = 1; i <= kWidePowerOf5; ++i) p[i] = p[i - 1] * 5;
  return p;
}();

// Callers must keep k within 0..kExactPowerOf10; beyond that the repeated product starts to round
// and ValueOf would no longer round just once.
double ExactPowerOf10(int k) {
  double p = 1.0;
  for (int i = 0; i < k; ++i) p *= 10.0;  // exact up to kExactPowerOf10
  return p;
}

// bits * 2^q * 10^s rounded to the nearest integer (ties to even, as printf rounds), computed
// exactly in integers as bits * 5^s * 2^(q + s); false when the numbers do not fit (very large or
// small exponents).
bool ScaledToInteger(uint64_t bits, int q, int s, uint64_t* out) {
  // This check guards the table lookup for either sign of s, so it has to come first.
  if (s > kWidePowerOf5 || s < -kWidePowerOf5) return false;
  Wide num = bits, den = 1;
  if (s >= 0) {
    if (__builtin_mul_overflow(num, kPowersOf5[s], &num)) return false;
  } else {
    den = kPowersOf5[-s];
  }
  const int twos = q + s;
  if (twos >= 0) {
    // The test on twos comes first because a shift count must lie within the width of the type.
    // The second test makes sure no set bit reaches position 126 or above.
    if (twos >= 126 || (num >> (126 - twos)) != 0) return false;
    num <<= twos;
  } else {
    // Keeping den below 2^126 means rest is below it too, so doubling rest in the tie test cannot
    // overflow.
    if (-twos >= 126 || (den >> (126 + twos)) != 0) return false;
    den <<= -twos;
  }
  Wide whole, rest;
  if (s >= 0 && twos < 0) {  // a power of two below the line: a shift
    whole = num >> -twos;
    rest = num - (whole << -twos);
  } else {
    whole = num / den;
    rest = num % den;
  }
  // Ties go to the even neighbour: a quotient of 2.5 stays 2, while 3.5 becomes 4.
  if (2 * rest > den || (2 * rest == den && (whole & 1) != 0)) ++whole;
  if (whole > ~uint64_t{0}) return false;
  *out = static_cast<uint64_t>(whole);
  return true;
}

// The 15 significant digits of |x| (x finite, not zero) as one integer in [10^14, 10^15) and the
// power of ten of the first digit, exactly as printf's "%.14e" gives them; false when the
// exponents are too large or small for the integer arithmetic.
bool DigitsOf(double x, uint64_t* digits, int* exponent) {
  int binary = 0;
  const double fraction = std::frexp(std::fabs(x), &binary);  // [0.5, 1) * 2^binary
  // The fraction scaled by 2^53 is an integer without loss, because a double has 53 significant
  // bits.
  uint64_t bits = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int q = binary - 53;
  // Dropping trailing zero bits keeps the product with a power of five small enough for 128 bits.
  // For 1000 this leaves bits = 125 and q = 3.
  const int zeros = __builtin_ctzll(bits);
  bits >>= zeros;
  q += zeros;
  // |x| lies in [2^(binary-1), 2^binary): its decade is this one or the next.
  constexpr double kLog10Of2 = 0.30102999566398120;
  // The estimate uses the lower bound 2^(binary-1), so it may be one decade low and the loop
  // corrects it. For 1000, binary is 10 and e starts at 2; r comes out as 10^15, so e becomes 3
  // and the next pass gives 10^14.
  int e = static_cast<int>(std::floor((binary - 1) * kLog10Of2));
  for (int tries = 0; tries < 4; ++tries) {
    uint64_t r = 0;
    if (!ScaledToInteger(bits, q, 14 - e, &r)) return false;
    if (r >= kTenTo15) {
      ++e;
    } else if (r < kTenTo14) {
      --e;
    } else {
      // 1.00000000000000 may come from rounding up a value of the decade below, whose own digits
      // (9.99999999999999) are the ones printed.
      if (r == kTenTo14) {
        uint64_t below = 0;
        if (!ScaledToInteger(bits, q, 15 - e, &below)) return false;
        if (below < kTenTo15) {
          r = below;
          --e;
        }
      }
      *digits = r;
      *exponent = e;
      return true;
    }
  }
  return false;
}

DigitRecord PrintDigits(double x) {
  DigitRecord r;
  r.negative = std::signbit(x);
  // Zero has to be handled before DigitsOf, since it has no leading digit and __builtin_ctzll is
  // undefined for 0.
  if (x == 0.0) {  // printf's "0.00000000000000e+00"
    std::memset(r.digits, '0', 16);
    r.digits[16] = '\0';
    r.exponent = 0;
    return r;
  }
  uint64_t whole = 0;
  int e = 0;
  if (DigitsOf(x, &whole, &e)) {
    for (int i = 14; i >= 0; --i, whole /= 10) r.digits[i] = static_cast<char>('0' + whole % 10);
    // BuildMantissa looks at the digit after the last one shown. With all 15 digits shown that is
    // this '0', so nothing is rounded a second time.
    r.digits[15] = '0';
    r.digits[16] = '\0';
    r.exponent = e;
    return r;
  }
  // Values whose exponents exceed the integer arithmetic take their digits from the printed text.
  // The loop skips the point and stops at 'e', where atoi reads the signed exponent.
  char text[48];
  std::snprintf(text, sizeof(text), "%.14e", std::fabs(x));
  // "d.dddddddddddddde+XX"
  int n = 0;
  const char* p = text;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && n < 15) r.digits[n++] = *p;
  }
  while (n < 16) r.digits[n++] = '0';
  r.digits[16] = '\0';
  r.exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
  return r;
}

// Rounds x to at most `digits` digits and to the decade 10^m, whichever is coarser. It works on
// the 15-digit decimal form, not on the binary value: 2.675 is stored slightly low but has the
// digits 267500000000000, so three digits give 2.68. The sign is kept apart, so halves move away
// from zero for negative values too.
Mantissa BuildMantissa(double x, int digits, int limit, int m) {
  Mantissa mt;
  if (!std::isfinite(x)) {
    mt.unavailable = true;
    return mt;
  }
  if (limit < 1) limit = 1;
  if (limit > 15) limit = 15;
  if (digits > 15) digits = 15;
  DigitRecord rec = PrintDigits(x);
  const int e = rec.exponent;
  const int f = rec.digits[0] - '0';

  // Zero, or a value below half a resolution step.
  if (f == 0 || e + 1 < m || (e + 1 == m && f < 5)) {
    // Zero gets one decimal place when several digits are wanted and the resolution is finer than
    // 1, giving "0.0" instead of "0".
    if (digits > 1 && m < 0) {
      mt.shown = 2;
      std::strcpy(mt.digits, "00");
    } else {
      mt.shown = 1;
      std::strcpy(mt.digits, "0");
    }
    return mt;
  }

  int shown = digits <= 0 ? 1 : (digits > limit ? limit : digits);
  bool cutByResolution = false;
  // Digits from 10^e down to 10^m number e - m + 1. For 1.2345 with m = -2 that is 3, giving 1.23.
  // The zero test above guarantees the count is not negative, which the memcpy size depends on.
  if (shown > e - m + 1) {
    shown = e - m + 1;  // 0 when only the rounding digit remains
    cutByResolution = true;
  }
  mt.negative = rec.negative;
  mt.exponent = e;
  std::memcpy(mt.digits, rec.digits, static_cast<size_t>(shown));
  mt.digits[shown] = '\0';
  mt.shown = shown;

  // Round half up on the decimal digits.
  if (rec.digits[shown] >= '5') {
    // With shown = 0 the loop does not run and i is -1, which leads straight into the carry case:
    // 0.5 at m = 0 becomes "1" with exponent 0.
    int i = shown - 1;
    for (; i >= 0; --i) {
      if (mt.digits[i] == '9') {
        mt.digits[i] = '0';
      } else {
        ++mt.digits[i];
        break;
      }
    }
    if (i < 0) {
      // The carry ran off the front: one decade up.
      if (cutByResolution || shown == 0) ++shown;
      mt.digits[0] = '1';
      for (int k = 1; k < shown; ++k) mt.digits[k] = '0';
      mt.digits[shown] = '\0';
      mt.shown = shown;
      ++mt.exponent;
    }
  }
  return mt;
}

// Writes the first digit, the point and the remaining digits; a single digit gets no point, as in
// "5E+03".
void WriteScientific(const Mantissa& mt, TextOut& out) {
  if (mt.unavailable) {
    out.Put(kUnavailableText);
    return;
  }
  if (mt.negative) out.Put('-');
  out.Put(mt.digits[0]);
  if (mt.shown > 1) {
    out.Put('.');
    out.Put(mt.digits + 1);
  }
  out.Put('E');
  out.PutExponent(mt.exponent, 2);
}

// The value the scientific text of `mt` stands for, as reading the text back gives it: a product
// or quotient of exact integers is rounded once, as the text reader rounds; other exponents are
// read from the text.
double ValueOf(const Mantissa& mt) {
  if (!mt.unavailable) {
    int64_t whole = 0;
    for (int i = 0; i < mt.shown; ++i) whole = whole * 10 + (mt.digits[i] - '0');
    // The digits are read as an integer, so the exponent drops by the number of digits after the
    // first. "123" with exponent -3 gives k = -5, and 123 / 10^5 is 0.00123.
    const int k = mt.exponent - mt.shown + 1;
    if (k >= -kExactPowerOf10 && k <= kExactPowerOf10) {
      const double d = static_cast<double>(whole);  // at most 15 digits: exact
      // Negative powers are divided by 10^-k because 10^-k is exact as a double while 10^k is not;
      // multiplying by it would round twice.
      const double v = k >= 0 ? d * ExactPowerOf10(k) : d / ExactPowerOf10(-k);
      return mt.negative ? -v : v;
    }
  }
  TextOut out;
  WriteScientific(mt, out);
  return plat::crt::Strtod(out.c_str(), nullptr);
}

// Rounds toward minus infinity, whereas C++ division truncates toward zero. -4 gives -2, so
// exponent -4 is grouped under -6 with a shift of 2.
int FloorDiv3(int n) { return n >= 0 ? n / 3 : -((-n + 2) / 3); }

// The digits regrouped for an exponent lowered to a multiple of three: the point moves right by
// `shift` places, zeros fill in where the digits run out.
void WriteRegrouped(const Mantissa& mt, int shift, TextOut& out) {
  if (mt.negative) out.Put('-');
  const int intDigits = shift + 1;
  // Digits "12" with a shift of 2 become "120"; "1234" with a shift of 1 becomes "12.34".
  for (int i = 0; i < intDigits; ++i) out.Put(i < mt.shown ? mt.digits[i] : '0');
  if (mt.shown > intDigits) {
    out.Put('.');
    out.Put(mt.digits + intDigits);
  }
}

// Styles with no case of their own, and the prefix and plain styles outside 10^-24 to 10^18, leave
// the switch by break and are written in scientific form.
void WriteStyled(const Mantissa& mt, int style, TextOut& out) {
  if (mt.unavailable) {
    out.Put(kUnavailableText);
    return;
  }
  const int n = mt.exponent;
  switch (style) {
    case kStyleSiPrefix:
    case kStyleSiPrefixAscii: {
      if (n < -24 || n > 18) break;
      static const char kPrefixByte[] = "yzafpn\xBFm kMGTPE";
      static const char kPrefixAscii[] = "yzafpnum kMGTPE";
      // For 0.0123 n is -2 and n3 is -3, so the point moves one place and the text is "12.3 m".
      const int n3 = FloorDiv3(n) * 3;
      WriteRegrouped(mt, n - n3, out);
      // The blank is written even without a prefix, so a unit can be appended directly in both
      // cases.
      out.Put(' ');
      // Index 8 is the blank in the middle of the table; n3 from -24 to 18 maps to indexes 0 to
      // 14, which the range test above ensures.
      if (n3 != 0) out.Put((style == kStyleSiPrefix ? kPrefixByte : kPrefixAscii)[n3 / 3 + 8]);
      return;
    }
    case kStyleEngExponent: {
      const int n3 = FloorDiv3(n) * 3;
      WriteRegrouped(mt, n - n3, out);
      if (n3 != 0) {
        out.Put(" e");
        out.PutExponent(n3, 2);
      }
      return;
    }
    case kStylePlain: {
      if (n < -24 || n > 18) break;
      if (mt.negative) out.Put('-');
      if (n < 0) {
        out.Put('0');
        out.Put('.');
        // 0.00123 has n = -3, which needs two zeros between the point and the first digit.
        out.Repeat('0', -n - 1);
        out.Put(mt.digits);
      } else {
        // Places the digits do not reach are filled with zeros: "12" with n = 3 is written as
        // 1200.
        for (int i = 0; i <= n; ++i) out.Put(i < mt.shown ? mt.digits[i] : '0');
        if (mt.shown > n + 1) {
          out.Put('.');
          out.Put(mt.digits + n + 1);
        }
      }
      return;
    }
    default:
      break;
  }
  WriteScientific(mt, out);
}

// Common end of the four engineering formatters. The unavailable test comes before any rounding,
// so a magnitude at or above the limit gives the fixed text in every style. For floats the limit
// is itself rounded to float, since a float holding it may lie slightly below the double. The
// negated "<" also catches NaN.
char* FormatStyled(double value, char* buffer, size_t size, int digits, int limit, int m,
                   int style, bool single) {
  // A float holds the unavailable value as the float nearest to it.
  const bool unavailable = single ? !(std::fabs(value) < static_cast<double>(static_cast<float>(
                                        kUnavailableValue)))
                                  : IsUnavailableValue(value);
  if (unavailable) return CopyOut(kUnavailableText, buffer, size);
  TextOut out;
  WriteStyled(BuildMantissa(value, digits, limit, m), style, out);
  return CopyOut(out.c_str(), buffer, size);
}

int LimitFor(int digits) { return digits < 7 ? 6 : 15; }

long double PowerOf10Extended(int k) {
  if (k > 1024 || k < -1021) return 0.0L;
  long double p = 1.0L;
  for (int i = 0; i < (k < 0 ? -k : k); ++i) p *= 10.0L;
  return k < 0 ? 1.0L / p : p;
}

// The value FormatMantissa shows, read back. Rounding the largest values up can pass the largest
// number of the type; those stay at the clamped value instead of becoming infinite.
double ReadBack(double clamped, int digits, int limit, int m) {
  const double value = ValueOf(BuildMantissa(clamped, digits, limit, m));
  return std::isinf(value) ? clamped : value;
}

}  // namespace

// Written as a negated "<" so that NaN, for which each ordered comparison is false, counts as
// unavailable.
bool IsUnavailableValue(double x) { return !(std::fabs(x) < kUnavailableValue); }

// Only the decade of the resolution matters: 0.05 and 0.01 both limit the text to hundredths. A
// resolution of 0 does not lift the limit; it yields decade 1, so 3.2 is shown as zero.
char* FormatEngineering(double value, char* buffer, size_t size, int digits, double resolution,
                        int style) {
  return FormatEngineeringExp(value, buffer, size, digits, GetDecadeExponent(resolution), style);
}

char* FormatEngineeringExp(double value, char* buffer, size_t size, int digits, int decadeExponent,
                           int style) {
  if (digits > 15) digits = 15;
  return FormatStyled(value, buffer, size, digits, LimitFor(digits), decadeExponent, style,
                      false);
}

char* FormatEngineeringFloat(float value, char* buffer, size_t size, int digits, float resolution,
                             int style) {
  return FormatEngineeringFloatExp(value, buffer, size, digits, GetDecadeExponent(resolution),
                                   style);
}

char* FormatEngineeringFloatExp(float value, char* buffer, size_t size, int digits,
                                int decadeExponent, int style) {
  if (digits > 6) digits = 6;
  return FormatStyled(value, buffer, size, digits, 6, decadeExponent, style, true);
}

// Only NaN and infinities give the unavailable text here; a finite 1E+38 is written as a number,
// unlike in the engineering formatters. The digits and exponent are returned even when the buffer
// is null.
int FormatMantissa(double x, char* buffer, size_t size, int& digits, int limit,
                   int decadeExponent) {
  Mantissa mt = BuildMantissa(x, digits, limit, decadeExponent);
  TextOut out;
  WriteScientific(mt, out);
  CopyOut(out.c_str(), buffer, size);
  if (mt.unavailable) {
    // These match the fixed text, which has six digits and exponent 37.
    digits = 6;
    return 37;
  }
  digits = mt.shown;
  return mt.exponent;
}

double RoundToExponent(double x, int decadeExponent, int digits) {
  constexpr double kMax = std::numeric_limits<double>::max();
  return ReadBack(std::clamp(x, -kMax, kMax), digits, 15, decadeExponent);
}

// `digits` is read as the requested count and overwritten with the count shown, so a caller
// reusing the variable in a loop must set it again. Infinities are clamped first and are treated
// as the largest finite value.
double RoundToResolution(double x, double resolution, int& digits) {
  constexpr double kMax = std::numeric_limits<double>::max();
  x = std::clamp(x, -kMax, kMax);
  const Mantissa mt = BuildMantissa(x, digits, 15, GetDecadeExponent(resolution));
  digits = mt.unavailable ? 6 : mt.shown;
  const double value = ValueOf(mt);
  return std::isinf(value) ? x : value;
}

float RoundToExponentFloat(float x, int decadeExponent, int digits) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const double value = ReadBack(std::clamp(x, -kMax, kMax), digits, 6, decadeExponent);
  // The result is held within the float range before the cast, because converting a double outside
  // it is undefined.
  return static_cast<float>(std::clamp(value, double{-kMax}, double{kMax}));
}

float RoundToResolutionFloat(float x, float resolution, int& digits) {
  constexpr float kMax = std::numeric_limits<float>::max();
  x = std::clamp(x, -kMax, kMax);
  const Mantissa mt = BuildMantissa(x, digits, 6, GetDecadeExponent(resolution));
  digits = mt.unavailable ? 6 : mt.shown;
  const double value = ValueOf(mt);
  return static_cast<float>(std::clamp(value, double{-kMax}, double{kMax}));
}

// Scales x so that n digits stand before the point, rounds to an integer and scales back. For
// 12345 and n = 2, e is 4 and b is -3: 12.345 rounds to 12 and gives 12000. If the scale or scaled
// value leaves the double range, x is returned unrounded.
double RoundToSignificant(double x, int n) {
  if (!std::isfinite(x) || x == 0.0) return x;
  const int e = GetDecadeExponent(x);
  const int b = n - (e + 1);
  // Scaled in extended precision, as the instrument always did: 2.675 (just below 2.675) scales
  // to just below 267.5 and rounds to 267, where a double product would reach 267.5.
  const long double scale = PowerOf10Extended(b >= 0 ? b : -b);
  if (scale == 0.0L || !std::isfinite(static_cast<double>(scale))) return x;
  const long double y = b >= 0 ? x * scale : x / scale;
  if (!std::isfinite(static_cast<double>(y))) return x;
  long double whole;
  if (y > 2147483646.0L || y < -2147483647.0L) {
    // Both branches round halves away from zero; this one splits off the fraction and steps the
    // whole part by one in the direction of y.
    const long double fraction = std::modf(y, &whole);
    if (std::fabs(fraction) >= 0.5L) whole += (y > 0 ? 1.0L : -1.0L);
  } else {
    whole = std::round(y);  // half away from zero
  }
  return static_cast<double>(b > 0 ? whole / scale : whole * scale);
}

// Casting to int truncates toward zero, so each sign needs its own offset. For 1000 a logarithm
// landing just under 3 is still lifted to 3. For 0.02, -1.699 - 0.99999 truncates to -2.
int GetDecadeExponent(double r) {
  if (r == 0.0) return 1;
  if (!std::isfinite(r)) return 0;
  const double t = std::log10(std::fabs(r));
  // The tolerances are single-precision constants.
  if (t >= 0) return static_cast<int>(t + static_cast<double>(0.00001f));
  return static_cast<int>(t - static_cast<double>(0.99999f));
}

// Zero gives minus infinity and a negative x gives NaN, as log2 does.
double Log10(double x) { return std::log2(x) / std::log2(10.0); }

double PowerOf10(int k) { return static_cast<double>(PowerOf10Extended(k)); }

char* FormatExpDouble(double value, char* buffer, size_t size, int precision) {
  if (buffer == nullptr || size == 0) return buffer;
  // The instrument never shows "nan" or "inf": an invalid value has its own text.
  if (!std::isfinite(value)) return CopyOut(kUnavailableText, buffer, size);
  // Out-of-range precisions are brought into 0..40 and not rejected.
  if (precision < 0) precision = 0;
  if (precision > 40) precision = 40;
  plat::crt::Snprintf(buffer, size, "%.*e", precision, value);
  return buffer;
}

char* FormatExpFloat(float value, char* buffer, size_t size, int precision) {
  return FormatExpDouble(value, buffer, size, precision);
}

double ScaleByPowerOf10(int32_t a, int b) {
  if (b >= 0) return a * PowerOf10(b);
  // Dividing by the positive power keeps the divisor exact up to 10^22, so 7 with b = -3 is 7 /
  // 1000 rounded once. PowerOf10 returns 0 when out of range, which must not become a divisor.
  const double d = PowerOf10(-b);
  return d == 0.0 ? 0.0 : a / d;
}

// ---- integer and bit text ----

char* IntToDecimal(int32_t value, char* buffer, size_t size) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
  return CopyOut(text, buffer, size);
}

char* UIntToText(uint32_t value, char* buffer, size_t size) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(value));
  return CopyOut(text, buffer, size);
}

char* IntToDecimalPadded(int32_t value, char* buffer, size_t size, int width, bool zeroPad) {
  if (width < 0) width = 0;
  // The cap keeps the longest text within the 80-byte array.
  if (width > 64) width = 64;
  char text[80];
  std::snprintf(text, sizeof(text), zeroPad ? "%0*d" : "%*d", width, static_cast<int>(value));
  return CopyOut(text, buffer, size);
}

// Accepts only this narrow form and does not pass the caller's string to printf, so a format such
// as "%s" cannot make it read a missing argument. "%05d" with 42 gives "00042"; "%-5d" is rejected
// and the buffer keeps its content.
char* FormatIntSpec(int32_t value, char* buffer, size_t size, const char* format) {
  if (format == nullptr || format[0] != '%') return buffer;
  const char* p = format + 1;
  bool zero = false;
  if (*p == '0') {
    zero = true;
    ++p;
  }
  int width = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are consumed but not added once the width reaches 1000, so a long digit
    // string cannot overflow the int.
    if (width < 1000) width = width * 10 + (*p - '0');
    ++p;
  }
  if (p[0] != 'd' || p[1] != '\0') return buffer;
  return IntToDecimalPadded(value, buffer, size, width, zero);
}

namespace {

// The last n digits of `value` in base 2^bits.
char* FormatDigits(uint32_t value, char* buffer, size_t size, int n, int maxDigits, int bits,
                   const char* alphabet, char separator = '\0', uint32_t mask = 0xFFFFFFFFu) {
  // Only the upper end is limited; n of 0 or less skips the loop and gives an empty text.
  if (n > maxDigits) n = maxDigits;
  TextOut out;
  bool first = true;
  for (int i = n - 1; i >= 0; --i) {
    // The mask applies to binary text only. Value 1010 with n = 4 and mask 0110 keeps positions 2
    // and 1 and gives "01".
    if (bits == 1 && (i >= 32 || !((mask >> i) & 1u))) continue;
    // The separator goes before each digit but the first one written, so bits skipped by the mask
    // leave no stray separators.
    if (!first && separator != '\0') out.Put(separator);
    first = false;
    const int shift = i * bits;
    const uint32_t digit = shift >= 32 ? 0 : (value >> shift) & ((1u << bits) - 1u);
    out.Put(alphabet[digit]);
  }
  return CopyOut(out.c_str(), buffer, size);
}

const char kUpperHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

}  // namespace

char* FormatHex2(uint8_t value, char* buffer, size_t size) {
  return FormatDigits(value, buffer, size, 2, 2, 4, kLowerHex);
}
char* FormatHex8(uint32_t value, char* buffer, size_t size) {
  return FormatDigits(value, buffer, size, 8, 8, 4, kUpperHex);
}
char* FormatHexN(uint32_t value, char* buffer, size_t size, int n) {
  return FormatDigits(value, buffer, size, n, 8, 4, kUpperHex);
}
char* FormatOctalFull(uint32_t value, char* buffer, size_t size) {
  // Eleven octal digits cover 33 bits, so the top digit holds only two: 0xFFFFFFFF gives
  // 37777777777.
  return FormatDigits(value, buffer, size, 11, 11, 3, kUpperHex);
}
char* FormatOctalN(uint32_t value, char* buffer, size_t size, int n) {
  return FormatDigits(value, buffer, size, n, 11, 3, kUpperHex);
}
char* FormatBinary32(uint32_t value, char* buffer, size_t size) {
  return FormatDigits(value, buffer, size, 32, 32, 1, kUpperHex);
}
char* FormatBinary(uint32_t value, char* buffer, size_t size, int n) {
  return FormatDigits(value, buffer, size, n, 32, 1, kUpperHex);
}
char* FormatBinarySep(uint32_t value, char* buffer, size_t size, int n, char separator) {
  return FormatDigits(value, buffer, size, n, 32, 1, kUpperHex, separator);
}
char* FormatBinaryMasked(uint32_t value, char* buffer, size_t size, int n, uint16_t mask,
                         char separator) {
  // The 16-bit mask widens with zeros, so bits 16 and above are left out whatever n is.
  return FormatDigits(value, buffer, size, n, 32, 1, kUpperHex, separator, mask);
}

// ---- text and byte conversions ----

char* StripToUpper(const char* text, char* buffer, size_t size) {
  // The scratch text holds 95 characters, so longer results are cut there even if the caller's
  // buffer is larger.
  TextOut out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;
       ++p) {
    // Reading through unsigned char is what makes the test for 128 and above work where plain char
    // is signed.
    if (*p == '_' || *p == ' ' || *p >= 128) continue;
    out.Put(static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p));
  }
  return CopyOut(out.c_str(), buffer, size);
}

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t ParseHex(const char* text) {
  if (text == nullptr) return 0;
  uint32_t value = 0;
  for (const char* p = text; *p; ++p) {
    const int d = HexDigitValue(static_cast<unsigned char>(*p));
    if (d < 0) return 0;
    // Only the last eight digits survive the shifts: "123456789" gives 0x23456789. A "0x" prefix
    // is not accepted, since 'x' makes the result 0.
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return value;
}

int HexToBytes(const char* text, uint8_t* buffer, size_t size) {
  if (text == nullptr || buffer == nullptr) return 0;
  const size_t len = std::strlen(text);
  if (len == 0) return 0;
  // The whole text is checked before the first byte is stored, so a failed call leaves the buffer
  // unchanged.
  for (size_t i = 0; i < len; ++i)
    if (HexDigitValue(static_cast<unsigned char>(text[i])) < 0) return 0;
  const size_t count = (len + 1) / 2;
  if (count > size || count > 0x7FFFFFFF) return 0;
  size_t i = 0, out = 0;
  // An odd count puts its first digit alone: "123" gives 01 23. The rest then has an even length,
  // so reading text[i + 1] stays within the text.
  if (len % 2 == 1) buffer[out++] = static_cast<uint8_t>(HexDigitValue(text[i++]));
  for (; i < len; i += 2)
    buffer[out++] = static_cast<uint8_t>((HexDigitValue(text[i]) << 4) | HexDigitValue(text[i + 1]));
  return static_cast<int>(count);
}

int WordToBytesBE(uint32_t word, uint8_t (&bytes)[4]) {
  // 0x1234 gives the two bytes 12 34, and 0 still gives one byte. Elements past the returned count
  // are not written.
  const int count = word < 0x100u ? 1 : word < 0x10000u ? 2 : word <= 0xFFFFFFu ? 3 : 4;
  for (int i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(word >> (8 * (count - 1 - i)));
  return count;
}

int WordTopByte(uint32_t word, uint8_t (&bytes)[4]) {
  bytes[0] = static_cast<uint8_t>(word >> 24);
  bytes[1] = bytes[2] = bytes[3] = 0;
  return 4;
}

float ReadBigEndianFloat(const uint8_t* bytes) {
  // Assembling the word by shifts makes the result independent of the host's byte order; 3F 80 00
  // 00 gives 1.0. The memcpy reinterprets the bits without breaking aliasing rules.
  const uint32_t bits = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                        (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

char* FormatBigEndianFloat(const uint8_t* bytes, char* buffer, size_t size) {
  return FormatExpDouble(ReadBigEndianFloat(bytes), buffer, size, 6);
}

char* BytesToHexList(const uint8_t* bytes, size_t count, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  size_t pos = 0;
  auto put = [&](char c) {
    // Characters that do not fit are dropped one by one, so a short buffer can end after half a
    // byte's digits. Writing straight to the caller's buffer avoids the scratch text's length
    // limit.
    if (pos + 1 < size) buffer[pos++] = c;
  };
  put('0');
  put('x');
  for (size_t i = 0; i < count; ++i) {
    put(kUpperHex[bytes[i] >> 4]);
    put(kUpperHex[bytes[i] & 15]);
  }
  buffer[pos] = '\0';
  return buffer;
}

char* BytesToDecimalList(const uint8_t* bytes, size_t count, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  size_t pos = 0;
  buffer[0] = '\0';
  for (size_t i = 0; i < count; ++i) {
    char item[8];
    std::snprintf(item, sizeof(item), i == 0 ? "%d" : " %d", bytes[i]);
    const size_t n = std::strlen(item);
    // The extra 1 is for the terminator copied with each item. With size 6, "255" fits, but " 16"
    // would need 7 bytes, so the list ends there, still terminated.
    if (pos + n + 1 > size) break;  // never a number cut in half
    std::memcpy(buffer + pos, item, n + 1);
    pos += n;
  }
  return buffer;
}

// ---- exact comparisons ----

int DoubleEqualsBits(double x, uint32_t yLow, uint32_t yHigh) {
  const uint64_t bits = (uint64_t{yHigh} << 32) | yLow;
  double y;
  std::memcpy(&y, &bits, sizeof(y));
  return x == y ? 1 : 0;
}
int FloatEquals(float x, float y) { return x == y ? 1 : 0; }
// With a NaN operand each of these ordered comparisons returns 0, so a 0 from DoubleGreater does
// not imply a 1 from DoubleLessOrEqual.
int DoubleGreater(double x, double y) { return x > y ? 1 : 0; }
int FloatGreater(float x, float y) { return x > y ? 1 : 0; }
int DoubleGreaterOrEqual(double x, double y) { return x >= y ? 1 : 0; }
int FloatGreaterOrEqual(float x, float y) { return x >= y ? 1 : 0; }
int DoubleLessOrEqual(double x, double y) { return x <= y ? 1 : 0; }
int FloatLessOrEqual(float x, float y) { return x <= y ? 1 : 0; }
