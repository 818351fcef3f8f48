// The steps of a spectrum around the real FFT: how many samples a record gives and how long the
// transform is, the value of a sample code, the window weights, the frame the windowed samples
// are centred in, and the conversion of the bins to the codes of a function's 16-bit record
// (magnitude linear or in dB, phase in degrees).
#pragma once
#include <cstdint>

// Window kinds and vertical scales of the FFT functions (the function's analysis row).
constexpr int32_t kFftRectangular = 0;
constexpr int32_t kFftHanning = 1;
constexpr int32_t kFftFlattop = 2;
constexpr int32_t kFftLinear = 0;
constexpr int32_t kFftLogarithmic = 1;

// Fewest used samples a spectrum is computed from, and the longest transform.
constexpr int32_t kFftMinPoints = 16;
constexpr int64_t kFftMaxLength = int64_t{1} << 26;
// Transforms longer than this show the busy notice while they run.
constexpr int64_t kFftBusyLength = 500000;

// The weight of used sample n of `evenCount` for the window: with phi = 2 pi (n + 0.5) / evenCount,
// rectangular 1, Hanning 1 - cos phi, flattop 0.9994484 - 1.911456 cos phi + 1.078578 cos 2 phi
// - 0.183162 cos 3 phi. Unknown kinds weigh 1.
double FftWindowWeight(int32_t window, int32_t n, int32_t evenCount);

// Every D-th sample of an interpolated record is an acquired one: D from the filter bits 0x10,
// 0x08, 0x04, 0x02 (16, 8, 4, 2), else 1.
int32_t FftDecimation(uint32_t filterBits);

// How a record of `points` samples is transformed.
struct sFftGeometry {
  int32_t points = 0;      // samples of the computation range
  int32_t decimation = 1;  // D
  int32_t used = 0;        // M = points / D
  int32_t usedEven = 0;    // M' = M, or M + 1 (a no-data sample appended) when M is odd
  int64_t length = 0;      // N: the smallest power of two not below M, at least 16; 1 for M < 2
  // Whether a spectrum can be computed: M of at least 16 and N not above the limit.
  bool Computable(int64_t limit) const {
    return used >= kFftMinPoints && length <= limit && length <= kFftMaxLength;
  }
  // Frame positions before the first used sample: the samples are centred, frame position
  // N/2 + k holding used sample M'/2 + k.
  int64_t Lead() const { return (length - usedEven) / 2; }
  // Bin spacing for a source sample interval.
  double BinSpacing(double interval) const {
    return 1.0 / (interval * decimation * static_cast<double>(length));
  }
};
sFftGeometry FftGeometry(int32_t points, int32_t decimation);

// The physical value of a 16-bit code: (code + offsetCodes) x increment; a no-data code gives 0,
// a below-range code the smallest valid code, an above-range code the largest.
double FftSampleValue(int16_t code, double offsetCodes, double increment);

// Packs the frame for cRealFft::Transform: used sample i (codes[i x D]) is converted, weighted
// and put at frame position Lead() + i; every other position is 0. re and im hold N/2 + 1 floats
// each; codes holds M x D codes.
void PackFftFrame(const int16_t* codes, const sFftGeometry& g, int32_t window, double offsetCodes,
                  double increment, float* re, float* im);

// A value as a 16-bit code: (value - offset) / increment, held to [-32736, 30720] and
// truncated (NaN gives the lowest code).
int16_t FftValueCode(double value, double offset, double increment);

// The power of bin k of N/2 + 1 bins: scale x |X|^2, where the first and the last bin count
// their real part only and are halved.
double FftBinPower(float re, float im, int32_t k, int64_t length, double scale);
// The code of a magnitude bin: sqrt P (linear) or 10 log10 P (logarithmic); -32736 for a bin
// whose X is exactly 0.
int16_t FftMagnitudeCode(float re, float im, double power, int32_t scale, double offset,
                         double increment);
// The phase in degrees of bin X at frequency f for a frame whose position 0 lies at time t0:
// atan2 in degrees - 360 f t0, reduced into [-180, 180]. 0 for a bin whose X is exactly 0.
double FftPhaseDegrees(float re, float im, double frequency, double t0);
