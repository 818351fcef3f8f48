// Helpers for computing a spectrum with the real FFT: choosing the transform size, converting
// sample codes to volts, windowing, loading the transform's input buffer, and turning the
// resulting bins into 16-bit output codes (magnitude in linear units or dB, or phase in degrees).
#pragma once
#include <cstdint>

// Window types and magnitude scales.
constexpr int32_t kFftRectangular = 0;
constexpr int32_t kFftHanning = 1;
constexpr int32_t kFftFlattop = 2;
constexpr int32_t kFftLinear = 0;
constexpr int32_t kFftLogarithmic = 1;

// Minimum number of input samples for a spectrum, and the largest supported transform.
constexpr int32_t kFftMinPoints = 16;
constexpr int64_t kFftMaxLength = int64_t{1} << 26;
// Transforms longer than this show a "please wait" indication while they run.
constexpr int64_t kFftBusyLength = 500000;

// Window coefficient for sample n out of `evenCount`, evaluated at the sample's centre
// (phase 2 pi (n + 0.5) / evenCount). Rectangular (and any unknown type) is 1, Hanning is
// 1 - cos, flattop is a four-term cosine series.
double FftWindowWeight(int32_t window, int32_t n, int32_t evenCount);

// Interpolation factor from a signal's filter bits: 16, 8, 4 or 2 for 0x10, 0x08, 0x04, 0x02
// (highest bit wins), otherwise 1. Only every factor-th point of such a record is a real sample.
int32_t FftDecimation(uint32_t filterBits);

// Transform layout for an input of `points` samples.
struct sFftGeometry {
  int32_t points = 0;      // input samples
  int32_t decimation = 1;  // stride: every decimation-th input sample goes into the transform
  int32_t used = 0;        // points / decimation
  int32_t usedEven = 0;    // used, padded to an even count with a zero sample
  int64_t length = 0;      // power of two, >= used and >= 16 (1 when fewer than 2 are used)
  // True when there are enough samples and the length fits the limits.
  bool Computable(int64_t limit) const {
    return used >= kFftMinPoints && length <= limit && length <= kFftMaxLength;
  }
  // Zero padding before the first sample, so that the samples are centred in the buffer.
  int64_t Lead() const { return (length - usedEven) / 2; }
  // Frequency resolution (Hz per bin) for the input's sample interval.
  double BinSpacing(double interval) const {
    return 1.0 / (interval * decimation * static_cast<double>(length));
  }
};
sFftGeometry FftGeometry(int32_t points, int32_t decimation);

// Converts a 16-bit sample code to volts, (code + offsetCodes) * increment. Missing samples give
// 0; clipped samples are taken at the bottom or top of the code range.
double FftSampleValue(int16_t code, double offsetCodes, double increment);

// Loads the input buffer of cRealFft::Transform: sample i (codes[i * decimation]) is converted,
// windowed and stored at index Lead() + i; all other entries are zero. re and im have
// length / 2 + 1 floats each; codes has used * decimation entries.
void PackFftFrame(const int16_t* codes, const sFftGeometry& g, int32_t window, double offsetCodes,
                  double increment, float* re, float* im);

// Converts a value to a 16-bit output code on the given scale, truncated and clamped to the
// code range (NaN maps to the bottom).
int16_t FftValueCode(double value, double offset, double increment);

// Power of bin k (0 <= k <= length / 2): scale * (re^2 + im^2). The DC and Nyquist bins are
// purely real and are halved.
double FftBinPower(float re, float im, int32_t k, int64_t length, double scale);
// Output code of a magnitude bin from its power: sqrt(power) on the linear scale,
// 10 log10(power) in dB. A zero bin maps to the bottom code.
int16_t FftMagnitudeCode(float re, float im, double power, int32_t scale, double offset,
                         double increment);
// Phase of a bin in degrees, wrapped to [-180, 180] and corrected to time 0 for a buffer that
// starts at time t0 (removes 360 * frequency * t0). A zero bin gives 0.
double FftPhaseDegrees(float re, float im, double frequency, double t0);
