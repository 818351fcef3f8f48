// Number text of the instrument: every readout, measurement result, marker value and axis label
// passes through these routines. The centre is a decimal formatter that shows a requested number
// of significant digits but never a digit finer than a resolution, rounds half up on the decimal
// digits and then writes one of the display styles (usually an SI prefix, ready for the unit).
//
// Every formatter writes into the caller's buffer of the given size (always NUL-terminated, cut
// when it does not fit) and returns the buffer. Texts are single-byte display-font text: style 0
// writes the micro sign as the font's byte 0xBF.
#pragma once
#include <cstddef>
#include <cstdint>

// Display styles of the engineering formatters.
constexpr int kStyleSiPrefix = 0;      // "1.23 m", micro as the byte 0xBF
constexpr int kStyleScientific = 1;    // "1.23E-03" (also every style of 5 and above)
constexpr int kStylePlain = 2;         // "0.00123"
constexpr int kStyleEngExponent = 3;   // "1.23 e-03"
constexpr int kStyleSiPrefixAscii = 4; // "1.23 m", micro as "u"

// The value and text that stand for an invalid or unavailable value everywhere in the instrument
// (readouts, replies, files). Not-a-number and infinities are shown with the same text.
constexpr double kUnavailableValue = 9.99999e37;
extern const char kUnavailableText[];  // "9.99999E+37"
// True for NaN, infinities and magnitudes at or above kUnavailableValue.
bool IsUnavailableValue(double x);

// Large enough for every text the engineering formatters write.
constexpr size_t kNumberTextSize = 64;

// Engineering text of `value` with `digits` significant digits (at most 15), none finer than
// `resolution`, in `style`.
char* FormatEngineering(double value, char* buffer, size_t size, int digits, double resolution,
                        int style);
// The same with the resolution given as its decade exponent.
char* FormatEngineeringExp(double value, char* buffer, size_t size, int digits, int decadeExponent,
                           int style);
// Single-precision forms: at most 6 digits.
char* FormatEngineeringFloat(float value, char* buffer, size_t size, int digits, float resolution,
                             int style);
char* FormatEngineeringFloatExp(float value, char* buffer, size_t size, int digits,
                                int decadeExponent, int style);

// Scientific text ("-1.23E-03", "0.0E+00") of x rounded half up to `digits` significant digits
// (at most `limit`) and to the decade `decadeExponent`. Returns the text's exponent; `digits`
// receives the number of digits shown. Not-a-number and infinities give kUnavailableText.
int FormatMantissa(double x, char* buffer, size_t size, int& digits, int limit, int decadeExponent);

// x as FormatMantissa shows it (limit 15, or 6 for the float forms), read back.
double RoundToResolution(double x, double resolution, int& digits);
double RoundToExponent(double x, int decadeExponent, int digits);
float RoundToResolutionFloat(float x, float resolution, int& digits);
float RoundToExponentFloat(float x, int decadeExponent, int digits);

// x rounded to n significant digits (half away from zero on the scaled value).
double RoundToSignificant(double x, int n);

// The power of ten of the leading digit of |r| (tolerance 0.00001 decade); 1 for 0, 0 for NaN
// and infinities.
int GetDecadeExponent(double r);
// log2(x) / log2(10).
double Log10(double x);
// 10^k, computed in extended precision; 0 for k above 1024 or below -1021.
double PowerOf10(int k);
// a * 10^b (b < 0 divides).
double ScaleByPowerOf10(int32_t a, int b);

// The run-time library's "%.*e" text (three exponent digits, as the instrument's files carry);
// kUnavailableText for NaN and infinities.
char* FormatExpDouble(double value, char* buffer, size_t size, int precision);
char* FormatExpFloat(float value, char* buffer, size_t size, int precision);

// Integer and bit text.
char* IntToDecimal(int32_t value, char* buffer, size_t size);
char* UIntToText(uint32_t value, char* buffer, size_t size);
// Padded on the left to `width` with zeros (after the sign) or blanks.
char* IntToDecimalPadded(int32_t value, char* buffer, size_t size, int width, bool zeroPad);
// For a format "%" [0] [width] "d", the padded text; any other format leaves the buffer unchanged.
char* FormatIntSpec(int32_t value, char* buffer, size_t size, const char* format);
char* FormatHex2(uint8_t value, char* buffer, size_t size);   // two lower-case digits
char* FormatHex8(uint32_t value, char* buffer, size_t size);  // eight upper-case digits
char* FormatHexN(uint32_t value, char* buffer, size_t size, int n);  // last n (<= 8); n <= 0: ""
char* FormatOctalFull(uint32_t value, char* buffer, size_t size);    // eleven octal digits
char* FormatOctalN(uint32_t value, char* buffer, size_t size, int n);  // last n (<= 11)
char* FormatBinary32(uint32_t value, char* buffer, size_t size);
char* FormatBinary(uint32_t value, char* buffer, size_t size, int n);  // last n (<= 32)
// The last n bits, each followed by `separator` except the last.
char* FormatBinarySep(uint32_t value, char* buffer, size_t size, int n, char separator);
// Of the last n bits only those whose position is set in `mask`, each followed by `separator`
// except the last.
char* FormatBinaryMasked(uint32_t value, char* buffer, size_t size, int n, uint16_t mask,
                         char separator);

// Text and byte conversions.
// Copies `text` without "_", blanks and bytes of 128 and above, letters upper-cased.
char* StripToUpper(const char* text, char* buffer, size_t size);
int HexDigitValue(int c);  // 0..15, or -1
// Value of a hexadecimal text; 0 for an empty text or one with a non-hexadecimal character.
uint32_t ParseHex(const char* text);
// Pairs of hexadecimal digits to bytes (an odd count puts the first digit alone in the first
// byte). Returns the byte count; 0 for an empty or invalid text or one that does not fit.
int HexToBytes(const char* text, uint8_t* buffer, size_t size);
// The significant bytes of `word`, most significant first; returns their count (1 to 4).
int WordToBytesBE(uint32_t word, uint8_t (&bytes)[4]);
// The top byte of `word` and three zero bytes; returns 4.
int WordTopByte(uint32_t word, uint8_t (&bytes)[4]);
// A float stored most significant byte first (4 bytes).
float ReadBigEndianFloat(const uint8_t* bytes);
// That float as "%e" text.
char* FormatBigEndianFloat(const uint8_t* bytes, char* buffer, size_t size);
// "0x" and two upper-case hexadecimal digits per byte.
char* BytesToHexList(const uint8_t* bytes, size_t count, char* buffer, size_t size);
// The bytes as decimal numbers separated by single blanks.
char* BytesToDecimalList(const uint8_t* bytes, size_t count, char* buffer, size_t size);

// Exact comparisons, 1 or 0.
int DoubleEqualsBits(double x, uint32_t yLow, uint32_t yHigh);
int FloatEquals(float x, float y);
int DoubleGreater(double x, double y);
int FloatGreater(float x, float y);
int DoubleGreaterOrEqual(double x, double y);
int FloatGreaterOrEqual(float x, float y);
int DoubleLessOrEqual(double x, double y);
int FloatLessOrEqual(float x, float y);
