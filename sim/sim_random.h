// Numbers the simulated boards draw from a key instead of a generator's state, so that a sample,
// an edge or a capture gets the same draw however often and in whatever order it is looked at.
#pragma once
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

// Standard normal, from the ziggurat of 256 layers (sim/sim_random.cpp): one mix of the key, a
// table look-up and a multiplication for 99 draws in 100; the rest draws again from the key.
double GaussianOf(uint64_t key);

}  // namespace sim
