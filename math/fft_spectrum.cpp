/*
 * Does the arithmetic on both sides of the real FFT, without any state of its own. FftGeometry
 * comes first, since its stride, length and lead decide where PackFftFrame puts each converted and
 * windowed sample. After the transform, FftBinPower feeds FftMagnitudeCode for a magnitude record,
 * while FftPhaseDegrees yields an angle that still has to be turned into a code.
 */
#include "math/fft_spectrum.h"

#include <cmath>

#include "math/fft_transform.h"
#include "signals/analysis_kernels.h"

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kFlattop[4] = {0.9994484, 1.911456, 1.078578, 0.183162};
}  // namespace

double FftWindowWeight(int32_t window, int32_t n, int32_t evenCount) {
  if (evenCount <= 0) return 1.0;
  if (window != kFftHanning && window != kFftFlattop) return 1.0;
  // The half-sample shift makes the window symmetric: samples n and evenCount - 1 - n get the same
  // weight.
  const double c = std::cos(kTwoPi * (n + 0.5) / evenCount);
  if (window == kFftHanning) return 1.0 - c;
  // cos 2x and cos 3x from cos x.
  const double c2 = 2.0 * c * c - 1.0, c3 = c * (4.0 * c * c - 3.0);
  // Mid-frame, where c is near -1, all four terms add up to about 4.17; at the ends, where c is
  // near 1, they nearly cancel to about -0.017.
  return kFlattop[0] - kFlattop[1] * c + kFlattop[2] * c2 - kFlattop[3] * c3;
}

int32_t FftDecimation(uint32_t filterBits) {
  if (filterBits & 0x10u) return 16;
  if (filterBits & 0x08u) return 8;
  if (filterBits & 0x04u) return 4;
  if (filterBits & 0x02u) return 2;
  return 1;
}

sFftGeometry FftGeometry(int32_t points, int32_t decimation) {
  sFftGeometry g;
  g.points = points < 0 ? 0 : points;
  g.decimation = decimation < 1 ? 1 : decimation;
  // The division drops an incomplete last step: 1003 points at a stride of 4 give 250 used
  // samples, and the length becomes 256.
  g.used = g.points / g.decimation;
  g.usedEven = IsOdd(g.used) ? g.used + 1 : g.used;
  if (g.used < 2) {
    g.length = 1;
  } else {
    g.length = 16;
    while (g.length < g.used) g.length *= 2;
  }
  return g;
}

double FftSampleValue(int16_t code, double offsetCodes, double increment) {
  const int32_t c = code;
  // The special codes ascend from no-data over below-range to above-range, so above-range must be
  // tested before below-range, whose test would also catch it.
  if (c >= kCode16NoData && c < kCode16BelowRange) return 0.0;
  double v = c;
  if (c >= kCode16AboveRange) v = kCode16Top;
  else if (c >= kCode16BelowRange) v = kCode16Bottom;
  return (v + offsetCodes) * increment;
}

void PackFftFrame(const int16_t* codes, const sFftGeometry& g, int32_t window, double offsetCodes,
                  double increment, float* re, float* im) {
  const int64_t halfLength = g.length / 2;
  for (int64_t bin = 0; bin <= halfLength; ++bin) re[bin] = im[bin] = 0.0f;
  const int32_t bits = cRealFft::PackBits(static_cast<int32_t>(g.length));
  const int64_t lead = g.Lead();
  // For an odd count the extra padding sample is left at zero.
  for (int32_t i = 0; i < g.used; ++i) {
    const int64_t position = lead + i;
    const double v = FftSampleValue(codes[static_cast<int64_t>(i) * g.decimation], offsetCodes,
                                    increment) *
                     FftWindowWeight(window, i, g.usedEven);
    // Two neighbouring positions form one complex value, stored in bit-reversed order. For length
    // 16 there are 3 bits: position 3 is the odd half of value 1 (001), so it goes to im[4] (100).
    const int32_t slot = cRealFft::PackIndexOfBits(static_cast<int32_t>(position / 2), bits);
    (position % 2 == 0 ? re : im)[slot] = static_cast<float>(v);
  }
}

int16_t FftValueCode(double value, double offset, double increment) {
  double code = (value - offset) / increment;
  if (!(code >= kCode16Bottom)) code = kCode16Bottom;  // NaN as well
  if (code > kCode16Top) code = kCode16Top;
  return static_cast<int16_t>(code);
}

double FftBinPower(float re, float im, int32_t k, int64_t length, double scale) {
  // Halving puts these bins on the footing of the others. Without a window, a constant d gives
  // (2Nd)^2 / 2 = 2N^2 d^2 and a sine of amplitude A gives (NA)^2, both 2N^2 times the mean
  // square.
  if (k == 0 || k == length / 2) return scale * static_cast<double>(re) * re / 2.0;
  return scale * (static_cast<double>(re) * re + static_cast<double>(im) * im);
}

int16_t FftMagnitudeCode(float re, float im, double power, int32_t scale, double offset,
                         double increment) {
  // Catches the zero bin before log10(0) would give minus infinity; the linear scale gets the
  // bottom code too.
  if (re == 0.0f && im == 0.0f) return static_cast<int16_t>(kCode16Bottom);
  const double value = scale == kFftLinear ? std::sqrt(power) : 10.0 * std::log10(power);
  return FftValueCode(value, offset, increment);
}

double FftPhaseDegrees(float re, float im, double frequency, double t0) {
  if (re == 0.0f && im == 0.0f) return 0.0;
  double degrees = std::atan2(static_cast<double>(im), static_cast<double>(re)) * 180.0 / M_PI -
                   360.0 * frequency * t0;
  // The time correction can amount to many turns. fmod leaves less than one turn with its sign
  // kept, so a single step of 360 is enough afterwards: 630 becomes 270, then -90.
  degrees = std::fmod(degrees, 360.0);
  if (degrees > 180.0) degrees -= 360.0;
  if (degrees < -180.0) degrees += 360.0;
  return degrees;
}
