// The low bits a fresh generator gives after a jump from its seed: the reference the PRBS runs'
// tests compare every state with; and where such a test's next run starts.
#pragma once
#include <cstdint>
#include <random>

#include "calibration/numeric/prbs_gen.h"

inline uint32_t JumpedLowBits(const cPrbsGen& gen, uint32_t seed, uint32_t count, int32_t bits) {
  cPrbsGen fresh = gen;
  fresh.state = seed;
  return fresh.Advance(count) & ((1u << bits) - 1u);
}

// Mostly where the last run ended; else anywhere, near 0, or within `nearWrap` before the 32-bit
// wrap.
inline uint32_t NextRunFirst(std::mt19937& random, uint32_t ended, uint32_t nearWrap) {
  switch (random() % 8) {
    case 5: return static_cast<uint32_t>(random());
    case 6: return UINT32_MAX - static_cast<uint32_t>(random() % nearWrap);
    case 7: return static_cast<uint32_t>(random() % 3);
    default: return ended;
  }
}
