// Small routines that the measurement engine, the math kinds and the acquisition code share with
// the signal model: the step rule that moves an edge marker to the neighbouring edge, the rounding
// of values to sample codes, the reading of a 16-bit sample code with its reserved codes, and the
// kernels of the spectral engine (cosine tables, bit-reversed stepping, the first butterfly pass,
// complex arithmetic, sizes and the decibel reference) that the averaging and FFT math use.
//
// Every routine is a pure function or works on a record it is handed; none allocates except
// the engine's own table release.
#pragma once
#include <atomic>
#include <cstdint>

class cBaseSignal;

// The polarity of the first edge of the measurement engine's interleaved edge lists (2 or 3).
// The measurement engine writes it; the edge stepping only reads it.
extern std::atomic<int32_t> EdgeListLayout;

// Where the edge marker goes next. Edge types 2 and 3 are the two polarities of an interleaved
// edge list; slope modes 2 and 4 follow one polarity, 3 both.
struct sEdgeStep {
  int32_t index;
  int32_t edgeType;
  int32_t slopeMode;
};
// `layout` is the edge list layout word (2 or 3).
sEdgeStep StepEdgeMarker(bool back, int32_t index, int32_t edgeType, int32_t slopeMode, int32_t layout);
// Same, with the measurement engine's current layout.
sEdgeStep StepEdgeMarker(bool back, int32_t index, int32_t edgeType, int32_t slopeMode);

// Rounds half away from zero (x - 0.5 below 0, else x + 0.5, then truncated). Values beyond
// the 64-bit range (and NaN) give the nearest end of that range (0 for NaN) instead of
// undefined conversion.
int64_t RoundToInt(double x);
// Rounds to a 16-bit sample code: codes above 30720 become 30720 (the top of the normal range),
// codes below -32736 become -32736, so the result never lands in the reserved codes.
void RoundToCode16(double x, int16_t& code);

// Reserved codes of the 16-bit sample format.
constexpr int32_t kCode16NoData = 0x7A00;      // 0x7A00-0x7BFF: no data
constexpr int32_t kCode16BelowRange = 0x7C00;  // 0x7C00-0x7DFF: below range
constexpr int32_t kCode16AboveRange = 0x7E00;  // 0x7E00 and up: above range
constexpr int32_t kCode16Top = 30720;          // value read for an above-range code
constexpr int32_t kCode16Bottom = -32736;      // value read for a below-range code
// The value of a 16-bit code plus `offset`: no-data codes read 0, below-range codes
// offset - 32736, above-range codes offset + 30720.
float Code16Value(int16_t code, float offset);

inline int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
// 16 x 2^n (n from 0 to 26; other values give 0).
int32_t SizeFromShift(int32_t n);
// Smallest k with 2^k >= n; 0 for n <= 1.
int32_t CeilLog2(int32_t n);
// n odd, negative n too.
inline bool IsOdd(int32_t n) { return (n & 1) != 0; }

// Single-precision complex values as the spectral engine keeps them.
struct sComplexF {
  float re;
  float im;
};
// a * b with b given as separate real and imaginary parts.
sComplexF& ComplexMul(sComplexF& out, const sComplexF& a, float bRe, float bIm);
sComplexF& ComplexAdd(sComplexF& out, const sComplexF& a, const sComplexF& b);
sComplexF& ComplexSub(sComplexF& out, const sComplexF& a, const sComplexF& b);

// Writes cos(2 pi k / n) for k = 0, 1, ... into out, two entries per step, while fewer than
// `count` entries are written (so an odd count gets one more entry: out must hold count rounded
// up to even). The values come from the Chebyshev recurrence in the widest floating type.
void FillCosineTable(int32_t n, float* out, int32_t count);
// Bit-reversed index stepping with m = half the transform length.
int32_t NextReversedIndex(int32_t j, int32_t m);
int32_t PrevReversedIndex(int32_t j, int32_t m);
// Runs y = a*q - p, p = q, q = y count times and returns q.
double AdvanceRecurrence(double a, double p, double q, int32_t count);
// (x, y) -> (x + y, x - y) for each of the ceil(n / 2) pairs of consecutive values in place;
// data must hold ceil(n / 2) * 2 values.
void FirstButterflyPass(int32_t n, sComplexF* data);

// The record of one spectral engine user (an averaging or FFT math function). Its owner builds,
// sizes and frees it; these routines reset it, fill its tables and read its fields.
struct SpectralEngineRecord {
  int32_t tableLength = 0;          // cosine table period N
  int32_t workLength = 0;           // working transform length L
  float* cosineTable = nullptr;     // owned (new[]), cos(2 pi k / N)
  float* workTable = nullptr;       // owned (new[]), cos(2 pi k / 2L)
  int32_t word0 = 0;
  int32_t word1 = 0;
  const cBaseSignal* source = nullptr;
  const cBaseSignal* output = nullptr;  // the function signal the spectrum goes to
  const int16_t* samples = nullptr;
  int32_t word2 = 0;
  sComplexF* samplePairs = nullptr;  // not the engine's; kept across a reset
  int32_t window = 3;
  int32_t scaleMode = 2;             // non-zero: decibel reference and factor 10
  int32_t wordA = -1;                // record length
  int32_t wordB = -1;
  int32_t wordC = -1;                // power-of-two rounding of A
  int32_t wordD = -1;
  int32_t shared0 = 0;               // the three values shared between paired engines
  float shared1 = 0.0f;
  int32_t shared2 = 0;
  float codeOffset = 0.0f;           // added to every sample code
  int32_t word3 = 0;
  int32_t word4 = 0;
};

// The after-reset values (tables and sample pairs are left alone).
void ResetEngine(SpectralEngineRecord& engine);
// Frees both tables and empties their pointers.
void FreeEngineTables(SpectralEngineRecord& engine);
// Fills the cosine table (N = 262,144, three quarters of a period plus two entries) and the work
// table (N = 2L, 1.5 L entries) for the working length L. Tables are made by the caller's sizes:
// both pointers must hold the entry counts TableEntries/WorkEntries give.
constexpr int32_t kCosineTablePeriod = 262144;
constexpr int32_t kCosineTableEntries = 196610;
inline int32_t WorkTableEntries(int32_t workLength) { return workLength + workLength / 2; }
// Value of sample i: its code plus the code offset, with the reserved codes of the 16-bit
// format. i must lie inside the engine's samples.
float SampleCodeValue(const SpectralEngineRecord& engine, int32_t i);
// CeilLog2(n) - 4: the base length 16.
int32_t Log2Ratio(const SpectralEngineRecord& engine, int32_t n);
// (C - A) / 2 when C > A and that is positive, plus 1 when A is odd; else 0.
int32_t HalfSpan(const SpectralEngineRecord& engine);
// (10 when the scale mode is set, else 1) / A^2.
float ScaleFactor(const SpectralEngineRecord& engine);
// The reference level of the decibel scale for x (x / 2 in the linear scale mode 0): the jitter
// spectrum's when the output is function number 3, else the dBm reference.
float DecibelReference(const SpectralEngineRecord& engine, float x);
// Whether the engine's output is function number 3 (the jitter spectrum's function).
bool OutputIsFunction3(const SpectralEngineRecord& engine);

// The values two paired engines share. With load set, the process-wide copies are written into
// both records; otherwise they are taken from record a.
void LoadOrStoreSharedValues(bool load, SpectralEngineRecord& a, SpectralEngineRecord& b);

// Control group of the channel's settings (channel 0-3 -> groups 9-12).
inline int32_t ChannelControlGroup(int32_t channel) { return channel + 9; }
