// Spectrum helpers around the real FFT: transform geometry (samples used, transform length),
// sample values, window weights, packing the weighted samples centred into the transform's input,
// and converting bins to 16-bit output codes (linear or dB magnitude, or phase in degrees).
#pragma once
#include <cstdint>

// Window kinds and vertical scales of the FFT functions.
constexpr int32_t kFftRectangular = 0;
constexpr int32_t kFftHanning = 1;
constexpr int32_t kFftFlattop = 2;
constexpr int32_t kFftLinear = 0;
constexpr int32_t kFftLogarithmic = 1;

// Fewest used samples a spectrum is computed from, and the longest transform.
constexpr int32_t kFftMinPoints = 16;
constexpr int64_t kFftMaxLength = int64_t{1} << 26;
// Above this length the user is told to wait while the transform runs.
constexpr int64_t kFftBusyLength = 500000;

// The window's weight for used sample n of `evenCount`, taken at the middle of the sample
// (angle 2 pi (n + 0.5) / evenCount): the rectangular window and unknown kinds weigh 1, Hanning
// is one minus the cosine, flattop a sum of four cosine terms.
double FftWindowWeight(int32_t window, int32_t n, int32_t evenCount);

// Interpolation factor from a signal's filter bits: 16, 8, 4 or 2 for 0x10, 0x08, 0x04, 0x02
// (highest bit wins), otherwise 1. Only every factor-th point of such a record is a real sample.
int32_t FftDecimation(uint32_t filterBits);

// How a record of `points` samples is transformed.
struct sFftGeometry {
  int32_t points = 0;      // samples of the computation range
  int32_t decimation = 1;  // every decimation-th sample is used
  int32_t used = 0;        // points / decimation
  int32_t usedEven = 0;    // used, rounded up to even by one sample without data
  int64_t length = 0;      // transform length: a power of two >= used and >= 16 (1 below 2 used)
  // Whether a spectrum can be computed: enough used samples and a length within the limit.
  bool Computable(int64_t limit) const {
    return used >= kFftMinPoints && length <= limit && length <= kFftMaxLength;
  }
  // Frame positions before the first used sample: the used samples sit in the middle of the
  // frame, their middle on the frame's middle.
  int64_t Lead() const { return (length - usedEven) / 2; }
  // Bin spacing for a source sample interval.
  double BinSpacing(double interval) const {
    return 1.0 / (interval * decimation * static_cast<double>(length));
  }
};
sFftGeometry FftGeometry(int32_t points, int32_t decimation);

// What a 16-bit code stands for, (code + offsetCodes) x increment: a sample without data counts
// as 0, one clipped below or above as the lowest or highest valid code.
double FftSampleValue(int16_t code, double offsetCodes, double increment);

// Fills the frame cRealFft::Transform takes: used sample i (codes[i x decimation]) is converted,
// weighted and put at frame position Lead() + i, every other position is 0. re and im hold
// length / 2 + 1 floats each; codes holds used x decimation codes.
void PackFftFrame(const int16_t* codes, const sFftGeometry& g, int32_t window, double offsetCodes,
                  double increment, float* re, float* im);

// The 16-bit code of a value on the record's scale, truncated and held to the valid codes (a
// value that is not a number gets the lowest).
int16_t FftValueCode(double value, double offset, double increment);

// Power of bin k (0 <= k <= length / 2): scale * (re^2 + im^2). The DC and Nyquist bins are
// purely real and are halved.
double FftBinPower(float re, float im, int32_t k, int64_t length, double scale);
// The code of a magnitude bin from its power: its root on the linear scale, ten times its decade
// logarithm on the decibel scale; an empty bin gets the lowest code.
int16_t FftMagnitudeCode(float re, float im, double power, int32_t scale, double offset,
                         double increment);
// The phase of a bin in degrees, referred to time 0 when the frame starts at time t0 (the
// frame's delay turned back at the bin's frequency), within [-180, 180]; an empty bin reads 0.
double FftPhaseDegrees(float re, float im, double frequency, double t0);
