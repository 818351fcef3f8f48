// Numbers the simulated boards draw from a key instead of a generator's state, so that a sample,
// an edge or a capture gets the same draw however often and in whatever order it is looked at.
#pragma once
#include <cmath>
#include <cstdint>

namespace sim {

// splitmix64's mixing step.
inline uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A key of several parts.
inline uint64_t KeyOf(uint64_t a, uint64_t b, uint64_t c = 0) { return Mix(Mix(Mix(a) ^ b) ^ c); }

// Uniform in (0, 1).
inline double UniformOf(uint64_t key) {
  return (static_cast<double>(Mix(key) >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

// Standard normal (Box-Muller over two draws of the key).
inline double GaussianOf(uint64_t key) {
  constexpr double kTwoPi = 6.283185307179586;
  const double u = UniformOf(key), v = UniformOf(key ^ 0xD1B54A32D192ED03ull);
  return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * v);
}

}  // namespace sim
