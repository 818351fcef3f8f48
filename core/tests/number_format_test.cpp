/*
 * Holds number and text conversions to exact results: engineering readouts, rounding to a
 * resolution or a digit count, exponent and integer text, byte lists and comparisons. One rule
 * links the first groups: the digits shown are the smallest of the digits asked for, the limit of
 * the type (15 for double, 6 for float) and what the resolution allows, which is the value's
 * decade minus the resolution's decade plus one. FormatMantissa and RoundToResolution hand the
 * digits actually used back through their digits argument, so a caller must set it anew before
 * each call.
 */
#include "core/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string Eng(double value, int digits, double resolution, int style = kStyleSiPrefixAscii) {
  char text[kNumberTextSize];
  FormatEngineering(value, text, sizeof(text), digits, resolution, style);
  return text;
}

struct EngCase {
  double value;
  int digits;
  double resolution;
  // As the table shows, 4 and 0 write a prefix (0 uses the byte 0xBF for micro), 2 writes plain
  // decimals, 3 an exponent in steps of three, 1 and 7 scientific text.
  int style;
  const char* expected;
};

TEST(FormatEngineering, ReadoutsWithPrefixDigitsAndResolution) {
  // First row traced: 0.0012345 has decade -3 and the resolution 1e-6 has decade -6, so -3 + 6 + 1
  // = 4 digits are allowed; 3 were asked, giving 1.23 with prefix m. For 5e-7 the one digit asked
  // gives 500 n, since places before the point are filled with zeros.
  const EngCase cases[] = {
      {0.0012345, 3, 1e-6, 4, "1.23 m"},
      {0.0012345, 4, 1e-9, 4, "1.235 m"},
      {1234.5, 4, 0.01, 4, "1.235 k"},
      {999.96, 4, 0.01, 4, "1.000 k"},  // the carry runs into the next prefix
      {999.96, 3, 0.01, 4, "1.00 k"},
      {-4.725e-8, 3, 1e-12, 4, "-47.3 n"},
      {5e-7, 1, 1e-9, 4, "500 n"},
      {1.2e-7, 2, 1e-10, 4, "120 n"},
      {1.2e-8, 2, 1e-10, 4, "12 n"},
      {1.23e-7, 3, 1e-10, 4, "123 n"},
      {1.2345e-7, 5, 1e-12, 4, "123.45 n"},
      {123456, 3, 1, 4, "123 k"},
      {7, 4, 0.001, 4, "7.000 "},  // no prefix: the blank stays for the unit
      {0.0004, 3, 0.001, 4, "0.0 "},  // below half a resolution step
      {0.0006, 3, 0.001, 4, "1 m"},   // half a step rounds up to one step
      {0.0096, 3, 0.001, 4, "10 m"},  // the carry adds the digit the resolution now allows
      {2.5, 3, 0, 4, "0 "},           // a resolution of 0 counts as decade exponent 1
      {0.0, 3, 1e-3, 4, "0.0 "},
      {0.0, 1, 1e-3, 4, "0 "},
      {0.0, 3, 1.0, 4, "0 "},
      {4.7e-6, 2, 1e-9, 4, "4.7 u"},
      {4.7e-6, 2, 1e-9, 0, "4.7 \xBF"},
      {1e18, 3, 1, 4, "1.00 E"},
      {1.5e-24, 2, 1e-30, 4, "1.5 y"},
      {2e19, 2, 1, 4, "2.0E+19"},      // above the last prefix (E): scientific
      {-9.999, 2, 0.01, 4, "-10 "},
      {3.0, 0, 1e-3, 4, "3 "},         // no digits asked: one is shown
      {3.14159, 20, 1e-20, 4, "3.14159000000000 "},  // digits cut to 15
      {0.0012345, 3, 1e-6, 2, "0.00123"},
      {1234.5, 5, 0.01, 2, "1234.5"},
      {1234.5, 2, 0.01, 2, "1200"},
      {-0.05, 1, 1e-3, 2, "-0.05"},
      {0.0, 3, 1e-3, 2, "0.0"},
      {0.0012345, 3, 1e-6, 3, "1.23 e-03"},
      {-4.725e-8, 3, 1e-12, 3, "-47.3 e-09"},
      {7, 4, 0.001, 3, "7.000"},
      {1.5e30, 2, 1, 3, "1.5 e+30"},
      {0.0012345, 3, 1e-6, 1, "1.23E-03"},
      {0.0012345, 3, 1e-6, 7, "1.23E-03"},
      {1.5e-30, 2, 1e-40, 4, "1.5E-30"},  // beyond the prefixes: scientific
      {1.5e-30, 2, 1e-40, 2, "1.5E-30"},
      {1e30, 3, 1, 4, "1.00E+30"},
  };
  for (const EngCase& c : cases) {
    EXPECT_EQ(Eng(c.value, c.digits, c.resolution, c.style), c.expected)
        << c.value << " digits " << c.digits << " resolution " << c.resolution << " style "
        << c.style;
  }
}

TEST(FormatEngineering, UnavailableValuesAreShownAsTheInstrumentsInvalidText) {
  // The magnitude decides: -1e38 is unavailable just as 9.99999e37 is, while 9.9e37, checked
  // below, is still a number.
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 9.99999e37, -1e38, 1e300};
  for (double v : values) {
    for (int style = 0; style <= 5; ++style) {
      EXPECT_EQ(Eng(v, 3, 1e-3, style), "9.99999E+37") << v << " style " << style;
    }
    char text[kNumberTextSize];
    FormatEngineeringFloat(static_cast<float>(v), text, sizeof(text), 3, 1e-3f, 4);
    EXPECT_STREQ(text, "9.99999E+37") << v;
  }
  EXPECT_TRUE(IsUnavailableValue(9.99999e37));
  EXPECT_FALSE(IsUnavailableValue(9.9e37));
}

TEST(FormatEngineering, FloatFormsShowAtMostSixDigits) {
  char text[kNumberTextSize];
  // Nine digits are asked and 1e-9 would allow ten, but a float shows six at most, so 1.23456789
  // becomes 1.23457.
  FormatEngineeringFloat(1.23456789f, text, sizeof(text), 9, 1e-9f, 4);
  EXPECT_STREQ(text, "1.23457 ");
  // The Exp forms take the decade exponent of the resolution, so -3 here means 0.001.
  FormatEngineeringFloatExp(0.5f, text, sizeof(text), 3, -3, 4);
  EXPECT_STREQ(text, "500 m");
  FormatEngineeringExp(0.5, text, sizeof(text), 3, -3, 4);
  EXPECT_STREQ(text, "500 m");
}

TEST(FormatEngineering, SmallBuffersAreCutAndTerminated) {
  char text[5];
  // The fill of x makes a missing terminator visible. Of "-47.3 n" four characters fit in front of
  // it.
  std::memset(text, 'x', sizeof(text));
  FormatEngineering(-4.725e-8, text, sizeof(text), 3, 1e-12, 4);
  EXPECT_STREQ(text, "-47.");
  char one[1] = {'x'};
  FormatEngineering(1.0, one, sizeof(one), 3, 1e-3, 4);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(FormatEngineering(1.0, nullptr, 0, 3, 1e-3, 4), nullptr);
}

TEST(FormatMantissa, ScientificTextDigitsAndExponent) {
  struct Case {
    double x;
    int digits, limit, m;
    const char* text;
    int shown, exponent;
  };
  // In the second row 999.96 to four digits carries to 1000, so the exponent goes from 2 to 3
  // while four digits stay. For 0.0006 with m = -3 the rule allows -4 + 3 + 1 = 0 digits, yet the
  // value is over half a step and rounds up to one step, shown with one digit.
  const Case cases[] = {
      {0.0012345, 3, 15, -6, "1.23E-03", 3, -3},
      {-999.96, 4, 15, -2, "-1.000E+03", 4, 3},
      {0.0004, 3, 15, -3, "0.0E+00", 2, 0},
      {0.0004, 1, 15, -3, "0E+00", 1, 0},
      {0.0006, 3, 15, -3, "1E-03", 1, -3},
      {5.0, 3, 15, 1, "1E+01", 1, 1},  // exactly half a step of 10
      {1.5e120, 2, 15, 0, "1.5E+120", 2, 120},
      {1e-120, 2, 15, -200, "1.0E-120", 2, -120},
      {123.456, 9, 6, -9, "1.23456E+02", 6, 2},
      {1.0 / 3.0, 15, 15, -20, "3.33333333333333E-01", 15, -1},
      {2.0 / 3.0, 15, 15, -20, "6.66666666666667E-01", 15, -1},
  };
  for (const Case& c : cases) {
    char text[kNumberTextSize];
    // FormatMantissa writes the digit count back, so each case needs its own copy.
    int digits = c.digits;
    const int e = FormatMantissa(c.x, text, sizeof(text), digits, c.limit, c.m);
    EXPECT_STREQ(text, c.text) << c.x;
    EXPECT_EQ(digits, c.shown) << c.x;
    EXPECT_EQ(e, c.exponent) << c.x;
  }
  char text[kNumberTextSize];
  int digits = 3;
  EXPECT_EQ(FormatMantissa(std::nan(""), text, sizeof(text), digits, 15, -3), 37);
  EXPECT_STREQ(text, "9.99999E+37");
}

TEST(Rounding, ResolutionAndExponent) {
  int digits = 4;
  EXPECT_DOUBLE_EQ(RoundToResolution(1234.5, 0.01, digits), 1235.0);
  EXPECT_EQ(digits, 4);
  // 0.123456789 has decade -1, so a resolution of 0.001 allows -1 + 3 + 1 = 3 digits; the 6 asked
  // are cut and 3 comes back.
  digits = 6;
  EXPECT_DOUBLE_EQ(RoundToResolution(0.123456789, 0.001, digits), 0.123);
  EXPECT_EQ(digits, 3);
  EXPECT_DOUBLE_EQ(RoundToExponent(0.0006, -3, 3), 0.001);
  EXPECT_DOUBLE_EQ(RoundToExponent(0.0004, -3, 3), 0.0);
  digits = 15;
  // Infinities are clamped to the largest double, which stays there although its 15 digits
  // round up past it.
  EXPECT_EQ(RoundToResolution(std::numeric_limits<double>::infinity(), 1, digits),
            std::numeric_limits<double>::max());
  EXPECT_EQ(RoundToExponent(-std::numeric_limits<double>::infinity(), 0, 15),
            -std::numeric_limits<double>::max());
  EXPECT_EQ(RoundToExponent(std::nan(""), 0, 15), kUnavailableValue);
  digits = 9;
  EXPECT_FLOAT_EQ(RoundToResolutionFloat(1.23456789f, 1e-9f, digits), 1.23457f);
  EXPECT_EQ(digits, 6);
  EXPECT_FLOAT_EQ(RoundToExponentFloat(2.56f, -1, 3), 2.6f);
  EXPECT_FLOAT_EQ(RoundToExponentFloat(2.55f, -1, 3), 2.5f);  // 2.55f lies below 2.55
  digits = 6;
  // Six digits of the largest float round down to 3.40282e38, so here the clamped infinity is
  // rounded like other values.
  EXPECT_FLOAT_EQ(RoundToResolutionFloat(std::numeric_limits<float>::infinity(), 1e-3f, digits),
                  3.40282e38f);
}

TEST(Rounding, SignificantDigits) {
  const struct {
    double x;
    int n;
    double expected;
  } cases[] = {
      {2.5, 1, 3.0},       {-2.5, 1, -3.0},  // half away from zero
      {1234.5, 4, 1235.0}, {2.675, 3, 2.67},  // the double nearest 2.675 lies below it
      {123456, 3, 123000}, {0.012345, 2, 0.012},
      {0.0, 3, 0.0},       {9.96, 2, 10.0},
      {1e15 + 0.5, 16, 1e15 + 1},              // scaled value beyond 32 bits: split and carried
      {-3e12 - 0.5, 13, -3e12 - 1},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RoundToSignificant(c.x, c.n), c.expected) << c.x << " to " << c.n;
  // Unlike RoundToExponent, which turns NaN into kUnavailableValue, this one hands NaN back.
  EXPECT_TRUE(std::isnan(RoundToSignificant(std::nan(""), 3)));
  EXPECT_EQ(RoundToSignificant(1e-300, 400), 1e-300);  // scale overflows: unchanged
}

TEST(DecadeExponent, LeadingDigitPowerWithTolerance) {
  // The sign is ignored and 0 gives 1. The tolerance matters because a value meant as a power of
  // ten may lie a hair below it: 999.9999999 counts as 1000 and gives 3; an answer of 2 would
  // change the number of digits allowed by one.
  const struct {
    double r;
    int e;
  } cases[] = {{0, 1},     {-0.05, -2}, {0.001, -3}, {0.002, -3},   {999.9999999, 3},
               {1000, 3},  {1, 0},      {9.99, 0},   {1e-6, -6},    {1e-12, -12},
               {-250, 2},  {0.999999999, 0},         {1e300, 300}};
  for (const auto& c : cases) EXPECT_EQ(GetDecadeExponent(c.r), c.e) << c.r;
  EXPECT_EQ(GetDecadeExponent(std::nan("")), 0);
  EXPECT_EQ(GetDecadeExponent(-std::numeric_limits<double>::infinity()), 0);
}

TEST(PowersOfTen, RangeAndScaling) {
  EXPECT_EQ(PowerOf10(0), 1.0);
  EXPECT_EQ(PowerOf10(3), 1000.0);
  EXPECT_DOUBLE_EQ(PowerOf10(-3), 0.001);
  // Exponents outside the accepted range give 0, even the large 1025, while 400 is accepted and
  // overflows to infinity; a caller dividing by the result has to know the difference.
  EXPECT_EQ(PowerOf10(1025), 0.0);
  EXPECT_EQ(PowerOf10(-1022), 0.0);
  EXPECT_TRUE(std::isinf(PowerOf10(400)));
  EXPECT_EQ(ScaleByPowerOf10(12, 2), 1200.0);
  EXPECT_DOUBLE_EQ(ScaleByPowerOf10(12, -2), 0.12);
  EXPECT_NEAR(Log10(1000.0), 3.0, 1e-15);
}

TEST(ExponentText, ThreeExponentDigitsAsTheInstrumentsFiles) {
  char text[32];
  // 1234.5 is stored exactly, so three decimals are a tie, which goes to the even 1.234 here,
  // whereas FormatEngineering shows 1.235 k.
  EXPECT_STREQ(FormatExpDouble(1234.5, text, sizeof(text), 3), "1.234e+003");
  EXPECT_STREQ(FormatExpFloat(-0.5f, text, sizeof(text), 1), "-5.0e-001");
  EXPECT_STREQ(FormatExpDouble(std::nan(""), text, sizeof(text), 3), "9.99999E+37");
  EXPECT_STREQ(FormatExpFloat(-std::numeric_limits<float>::infinity(), text, sizeof(text), 3),
               "9.99999E+37");
  const uint8_t nanBytes[4] = {0x7F, 0xC0, 0x00, 0x00};
  EXPECT_STREQ(FormatBigEndianFloat(nanBytes, text, sizeof(text)), "9.99999E+37");
  const uint8_t bytes[4] = {0x3F, 0xC0, 0x00, 0x00};  // 1.5
  EXPECT_EQ(ReadBigEndianFloat(bytes), 1.5f);
  EXPECT_STREQ(FormatBigEndianFloat(bytes, text, sizeof(text)), "1.500000e+000");
}

TEST(IntegerText, DecimalAndPadded) {
  char text[32];
  EXPECT_STREQ(IntToDecimal(-42, text, sizeof(text)), "-42");
  EXPECT_STREQ(IntToDecimal(INT32_MIN, text, sizeof(text)), "-2147483648");
  EXPECT_STREQ(UIntToText(4294967295u, text, sizeof(text)), "4294967295");
  EXPECT_STREQ(IntToDecimalPadded(42, text, sizeof(text), 5, true), "00042");
  // The sign counts towards the width of 5 and stands in front of the zeros.
  EXPECT_STREQ(IntToDecimalPadded(-42, text, sizeof(text), 5, true), "-0042");
  EXPECT_STREQ(IntToDecimalPadded(42, text, sizeof(text), 5, false), "   42");
  EXPECT_STREQ(IntToDecimalPadded(123456, text, sizeof(text), 3, false), "123456");
  EXPECT_STREQ(IntToDecimalPadded(7, text, 4, 1000, false), "   ");  // cut to the buffer

  const struct {
    const char* format;
    const char* expected;
  } formats[] = {{"%d", "7"}, {"%03d", "007"}, {"%4d", "   7"}, {"%x", "unchanged"},
               {"3d", "unchanged"}, {"%03dx", "unchanged"}, {"%-3d", "unchanged"}};
  for (const auto& s : formats) {
    // A format other than %d with an optional zero and width is refused without touching the
    // buffer, so the text is reset each round to show that.
    std::strcpy(text, "unchanged");
    EXPECT_STREQ(FormatIntSpec(7, text, sizeof(text), s.format), s.expected) << s.format;
  }
}

TEST(IntegerText, HexOctalAndBinaryDigits) {
  char text[80];
  EXPECT_STREQ(FormatHex2(0xAB, text, sizeof(text)), "ab");
  EXPECT_STREQ(FormatHex8(0xDEADBEEF, text, sizeof(text)), "DEADBEEF");
  // A count below eight keeps the low digits, a count above eight is treated as eight, and zero or
  // less gives empty text.
  EXPECT_STREQ(FormatHexN(0x12345, text, sizeof(text), 3), "345");
  EXPECT_STREQ(FormatHexN(0x12345, text, sizeof(text), 12), "00012345");
  EXPECT_STREQ(FormatHexN(0x12345, text, sizeof(text), 0), "");
  EXPECT_STREQ(FormatHexN(0x12345, text, sizeof(text), -4), "");
  EXPECT_STREQ(FormatOctalFull(0xFFFFFFFF, text, sizeof(text)), "37777777777");
  EXPECT_STREQ(FormatOctalN(8, text, sizeof(text), 3), "010");
  EXPECT_STREQ(FormatOctalN(8, text, sizeof(text), 99), "00000000010");
  EXPECT_STREQ(FormatBinary32(0x80000001, text, sizeof(text)),
               "10000000000000000000000000000001");
  EXPECT_STREQ(FormatBinary(5, text, sizeof(text), 4), "0101");
  EXPECT_STREQ(FormatBinary(5, text, sizeof(text), 40), "00000000000000000000000000000101");
  EXPECT_STREQ(FormatBinarySep(5, text, sizeof(text), 4, ','), "0,1,0,1");
  EXPECT_STREQ(FormatBinarySep(5, text, sizeof(text), 1, ','), "1");
  // Of the last 8 bits only positions 7, 2 and 0.
  EXPECT_STREQ(FormatBinaryMasked(0x85, text, sizeof(text), 8, 0x0085, ' '), "1 1 1");
  EXPECT_STREQ(FormatBinaryMasked(0x05, text, sizeof(text), 8, 0x0006, '.'), "1.0");  // bits 2, 1
  // The mask 0x8001 picks bits 15 and 0; the separator goes between picked digits, not in place of
  // skipped ones.
  EXPECT_STREQ(FormatBinaryMasked(0xFFFFFFFF, text, sizeof(text), 32, 0x8001, '-'), "1-1");
  char small[4];
  EXPECT_STREQ(FormatHex8(0xDEADBEEF, small, sizeof(small)), "DEA");
}

TEST(ByteText, ConversionsAndBounds) {
  char text[64];
  EXPECT_STREQ(StripToUpper("ch_1 \xB5V ab", text, sizeof(text)), "CH1VAB");
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('g'), -1);
  EXPECT_EQ(ParseHex("1aF"), 0x1AFu);
  EXPECT_EQ(ParseHex(""), 0u);
  EXPECT_EQ(ParseHex("12x"), 0u);

  uint8_t bytes[8];
  EXPECT_EQ(HexToBytes("12AB", bytes, sizeof(bytes)), 2);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0xAB);
  EXPECT_EQ(HexToBytes("123", bytes, sizeof(bytes)), 2);  // odd: the first digit alone
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x23);
  EXPECT_EQ(HexToBytes("", bytes, sizeof(bytes)), 0);
  EXPECT_EQ(HexToBytes("1G", bytes, sizeof(bytes)), 0);
  // Eighteen digits need nine bytes and the buffer has eight; the call refuses instead of filling
  // what fits.
  EXPECT_EQ(HexToBytes("112233445566778899", bytes, sizeof(bytes)), 0);  // does not fit

  uint8_t be[4];
  // Leading zero bytes are left out, and the return value is the number of bytes written: 0x12345
  // becomes 01 23 45.
  EXPECT_EQ(WordToBytesBE(0x12345, be), 3);
  EXPECT_EQ(be[0], 0x01);
  EXPECT_EQ(be[1], 0x23);
  EXPECT_EQ(be[2], 0x45);
  EXPECT_EQ(WordToBytesBE(0xFF, be), 1);
  EXPECT_EQ(WordToBytesBE(0x100, be), 2);
  EXPECT_EQ(WordToBytesBE(0x1000000, be), 4);
  EXPECT_EQ(WordTopByte(0xAB123456, be), 4);
  EXPECT_EQ(be[0], 0xAB);
  // The count is 4, yet be[3] holds 0 and not the low byte 0x56.
  EXPECT_EQ(be[3], 0);

  const uint8_t list[] = {0x00, 0x7F, 0xFF};
  EXPECT_STREQ(BytesToHexList(list, 3, text, sizeof(text)), "0x007FFF");
  EXPECT_STREQ(BytesToDecimalList(list, 3, text, sizeof(text)), "0 127 255");
  // Seven bytes hold six characters, room for "0 127" and a blank but not for 255.
  EXPECT_STREQ(BytesToDecimalList(list, 3, text, 7), "0 127");  // never half a number
  EXPECT_STREQ(BytesToHexList(list, 3, text, 5), "0x00");
}

TEST(Comparisons, ExactOnes) {
  // The low word comes first, then the high word: 1.0 has 0x3FF00000 as its high word and 0 as its
  // low word.
  EXPECT_EQ(DoubleEqualsBits(1.0, 0x00000000u, 0x3FF00000u), 1);
  EXPECT_EQ(DoubleEqualsBits(1.0, 0x00000001u, 0x3FF00000u), 0);
  EXPECT_EQ(FloatEquals(0.1f, 0.1f), 1);
  EXPECT_EQ(DoubleGreater(2, 1), 1);
  EXPECT_EQ(FloatGreater(1, 1), 0);
  EXPECT_EQ(DoubleGreaterOrEqual(1, 1), 1);
  EXPECT_EQ(FloatGreaterOrEqual(0, 1), 0);
  EXPECT_EQ(DoubleLessOrEqual(1, 1), 1);
  EXPECT_EQ(FloatLessOrEqual(2, 1), 0);
  // A comparison with NaN is false, so the opposite order cannot be had by negating the result.
  EXPECT_EQ(DoubleGreater(std::nan(""), 0), 0);
}

}  // namespace
