// Rounding to a resolution works on the digits in integers; these tables hold it to the text
// route it replaces: the digits printf prints, and the text of FormatMantissa read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/number_format.h"

namespace {

// Values of every kind: random bit patterns over the whole range, decimal halfway points (and the
// doubles and floats next to them), powers of ten and their neighbours, integers.
std::vector<double> Samples() {
  std::vector<double> v;
  std::mt19937_64 rng(20261212);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d) && d != 0.0) v.push_back(d);
  }
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<int> decade(-40, 38);
  for (int i = 0; i < 20000; ++i) v.push_back(unit(rng) * std::pow(10.0, decade(rng)));
  for (int e = -45; e <= 38; ++e) {
    const double p = std::pow(10.0, e);
    for (double d : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300)}) v.push_back(d);
    // Just below a power of ten, where 15 digits round up into the next decade (or do not).
    const double nines = 9.999999999999995 * p;
    for (double d : {nines, std::nextafter(nines, 0.0), std::nextafter(nines, 1e300)})
      v.push_back(d);
    for (int k = 1; k <= 9999; k += 37) {
      // k.5 at several digit positions: halfway between two roundings.
      const double half = (k + 0.5) * p;
      v.push_back(half);
      v.push_back(std::nextafter(half, 0.0));
      v.push_back(std::nextafter(half, 1e300));
      v.push_back(static_cast<double>(static_cast<float>(half)));
    }
  }
  for (int64_t n : {1ll, 5ll, 15ll, 999999ll, 1000000ll, 123456789012345ll, 999999999999999ll,
                    9999999999999995ll, 12345678901234567ll})
    v.push_back(static_cast<double>(n));
  std::erase_if(v, [](double d) { return !std::isfinite(d); });
  v.push_back(0.0);
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

TEST(RoundingDigits, FifteenDigitsAreThoseOfPrintf) {
  for (double x : Samples()) {
    if (x == 0.0) continue;  // shown as "0.0E+00", not as printf prints it
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.14E", x);
    char text[kNumberTextSize];
    int digits = 15;
    FormatMantissa(x, text, sizeof text, digits, 15, -400);
    ASSERT_STREQ(text, expected) << x;
  }
}

// The text route: the scientific text of the rounded value, read back.
double ReadText(double x, double resolution, int& digits, int limit) {
  char text[kNumberTextSize];
  FormatMantissa(x, text, sizeof text, digits, limit, GetDecadeExponent(resolution));
  return std::strtod(text, nullptr);
}

TEST(RoundingToResolution, FloatsAsTheTextRouteRoundsThem) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const float resolutions[] = {1e-15f, 1e-12f, 1e-9f, 1e-6f, 2.5e-4f, 1e-3f, 0.01f,
                               0.5f,   1.0f,   10.0f, 1e3f,  1e6f,    1e30f};
  size_t index = 0;
  for (double sample : Samples()) {
    const float x = static_cast<float>(std::clamp(sample, double{-kMax}, double{kMax}));
    if (!std::isfinite(x)) continue;
    const float resolution = resolutions[index % std::size(resolutions)];
    const int digits = static_cast<int>(index % 9) + 1;
    ++index;
    int expectedDigits = digits;
    const double text = ReadText(x, resolution, expectedDigits, 6);
    const float expected = static_cast<float>(std::clamp(text, double{-kMax}, double{kMax}));
    int shown = digits;
    const float got = RoundToResolutionFloat(x, resolution, shown);
    ASSERT_EQ(std::signbit(got), std::signbit(expected)) << x << " " << resolution << " " << digits;
    ASSERT_EQ(got, expected) << x << " " << resolution << " " << digits;
    ASSERT_EQ(shown, expectedDigits) << x << " " << resolution << " " << digits;
  }
}

TEST(RoundingToResolution, DoublesAsTheTextRouteRoundsThem) {
  const double resolutions[] = {1e-300, 1e-15, 1e-9, 1e-3, 0.5, 1.0, 1e3, 1e12, 1e200};
  size_t index = 0;
  for (double x : Samples()) {
    const double resolution = resolutions[index % std::size(resolutions)];
    const int digits = static_cast<int>(index % 15) + 1;
    ++index;
    int expectedDigits = digits;
    const double text = ReadText(x, resolution, expectedDigits, 15);
    const double expected = std::isinf(text) ? x : text;
    int shown = digits;
    const double got = RoundToResolution(x, resolution, shown);
    ASSERT_EQ(std::signbit(got), std::signbit(expected)) << x << " " << resolution << " " << digits;
    ASSERT_EQ(got, expected) << x << " " << resolution << " " << digits;
    ASSERT_EQ(shown, expectedDigits) << x << " " << resolution << " " << digits;
    ASSERT_EQ(RoundToExponent(x, GetDecadeExponent(resolution), digits), expected) << x;
  }
}

}  // namespace
