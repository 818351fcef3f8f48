/*
 * Scales the run-time library's random sequence to integers and reals, and runs a separate 55-word
 * generator for normally distributed values. GaussSeed must come before GaussNext, since words
 * still at 0 would have no finite logarithm; it also restarts the run-time sequence that the
 * scaling functions draw on.
 */
#include "core/random_numbers.h"

#include <cmath>
#include <numbers>

#include "platform/os/clock.h"
#include "platform/os/crt.h"

void SeedRandom() {
  plat::crt::Srand(static_cast<uint32_t>(plat::clock::WallNow().seconds));
}

int RandomInt(int n) {
  // 64-bit product: the original's int arithmetic would overflow for n above 65537.
  const int64_t r = plat::crt::Rand();
  // For n = 6 and a draw of 16384, 98304 / 32767 truncates to 3, and the result is 4.
  return static_cast<int>(r * n / plat::crt::kRandMax + 1);
}

double RandomReal(double x) {
  return plat::crt::Rand() * x / plat::crt::kRandMax;
}

void GaussSeed(sGaussGenerator* generator, uint32_t seed) {
  plat::crt::Srand(seed);
  for (uint32_t& w : generator->words) {
    w = (static_cast<uint32_t>(plat::crt::Rand()) << 17) | 1u;
  }
  generator->current = 0;
  generator->spareAvailable = false;
  generator->spare = 0.0;
}

uint32_t GaussNextWord(sGaussGenerator* generator) {
  constexpr uint32_t n = sGaussGenerator::kWords;
  uint32_t& at = generator->current;
  at = (at + 1) % n;
  // Adding n first keeps the unsigned difference from wrapping: at word 5, 5 + 55 - 24 gives 36.
  const uint32_t behind = (at + n - sGaussGenerator::kLag) % n;
  generator->words[at] *= generator->words[behind];
  return generator->words[at];
}

double GaussNext(sGaussGenerator* generator) {
  if (generator->spareAvailable) {
    generator->spareAvailable = false;
    return generator->spare;
  }
  // A word times (2^32 + 1) / 2^64 lies in (0, 1]: the words are odd, so the logarithm is finite.
  constexpr double kScale = 4294967297.0 / 18446744073709551616.0;
  const double u1 = GaussNextWord(generator) * kScale;
  const double u2 = GaussNextWord(generator) * kScale;
  const double r = std::sqrt(-2.0 * std::log(u1));
  const double angle = 2.0 * std::numbers::pi * u2;
  generator->spare = r * std::sin(angle);
  generator->spareAvailable = true;
  return r * std::cos(angle);
}
