// Random numbers: the run-time library's generator with simple scaling (test patterns and
// simulated noise whose sequence must match the original run-time's), and a lagged-Fibonacci
// multiplicative generator with normally distributed output.
//
// Both draw on the calling thread's run-time sequence (plat::crt::Rand), which every thread
// starts with seed 1.
#pragma once
#include <cstdint>

// Seeds the calling thread's run-time generator with the current time.
void SeedRandom();
// rand() x n / 32767 + 1, truncated: 1 to n, and n + 1 when rand() gives 32767.
int RandomInt(int n);
// rand() x x / 32767: 0 to x.
double RandomReal(double x);

struct sGaussGenerator {
  static constexpr uint32_t kWords = 55;
  static constexpr uint32_t kLag = 24;
  uint32_t words[kWords] = {};
  uint32_t current = 0;  // index of the current word
  bool spareAvailable = false;
  double spare = 0.0;
};

// Seeds the run-time generator with `seed`, fills the 55 words with (rand() << 17) | 1 (all
// odd, so no product is ever 0), starts at the first word and drops any spare value.
void GaussSeed(sGaussGenerator* generator, uint32_t seed);
// Advances to the next word (after the 55th back to the first), multiplies it by the word 24
// places behind it, modulo 2^32, and returns the product.
uint32_t GaussNextWord(sGaussGenerator* generator);
// The next value of mean 0 and deviation 1 (Box-Muller: one pair of words gives a cosine value,
// returned at once, and a sine value kept for the next call).
double GaussNext(sGaussGenerator* generator);
