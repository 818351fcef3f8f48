/*
 * Applies the interval limits of the decimation table and turns averaging lengths and scale
 * factors into shift and code values. ReducerRow makes the bounds check that IsReducerRowValid and
 * GetReducerDivisors rely on, and NearestValidInterval works on the divided limits. The functions
 * keep no state of their own.
 */
#include "hardware/memctl/reducer_rules.h"

#include <cmath>

#include "hardware/memctl/quillon_types.h"
#include "signals/hw_data_strategy.h"

const sDecimationRow* ReducerRow(int32_t type, int32_t mode) {
  if (type < 0 || type >= kDecimationTypes || mode < 0 || mode >= kReducerModes) return nullptr;
  // Rows are grouped by mode: with 12 types, type 3 in mode 2 is row 27.
  return &g_DecimationTable[type + kDecimationTypes * mode];
}

bool IsReducerRowValid(int32_t type, int32_t mode) {
  const sDecimationRow* r = ReducerRow(type, mode);
  return r && r->words[kDecValid] != 0;
}

uint32_t TypeDivisor(int32_t type) {
  const sCompressorType* t = CompressorType(type);
  return t ? t->divisor : 1;
}

bool ModeCountsStoredSamples(int32_t mode) { return mode == 0 || mode == 8; }

void GetReducerDivisors(int32_t type, int32_t mode, uint32_t* minimum, uint32_t* maximum,
                        uint32_t* step) {
  uint32_t lo = 1, hi = 1, st = 1;
  if (IsReducerRowValid(type, mode)) {
    const sDecimationRow& r = *ReducerRow(type, mode);
    const uint32_t div = ModeCountsStoredSamples(mode) ? 1 : TypeDivisor(type);
    lo = static_cast<uint32_t>(r.words[kDecMinimum]) / div;
    hi = static_cast<uint32_t>(r.words[kDecMaximum]) / div;
    // The division truncates, so a step smaller than the divisor becomes 0; NearestValidInterval
    // then leaves n unrounded.
    st = static_cast<uint32_t>(r.words[kDecStep]) / div;
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  if (step) *step = st;
}

uint32_t NearestValidInterval(int32_t type, int32_t mode, uint32_t n) {
  uint32_t lo, hi, st;
  GetReducerDivisors(type, mode, &lo, &hi, &st);
  if (n < lo) return lo;
  if (n >= hi) return hi;
  if (st == 0) return n;
  // Multiples count from 0, not from the minimum, and 64 bits keep the sum from wrapping.
  const uint64_t up = (uint64_t{n} + st - 1) / st * st;
  return up >= hi ? hi : static_cast<uint32_t>(up);
}

uint32_t RoundToBlock(int32_t type, uint32_t n) {
  const uint64_t div = TypeDivisor(type);
  const uint64_t v = uint64_t{n} * div;
  // Rounds down: with divisor 2, n = 100 is 200 stored samples, cut to 128, which gives 64.
  const uint64_t blocks = v < 129 ? 128 : (v & ~uint64_t{0x7F});
  return static_cast<uint32_t>(blocks / div);
}

uint32_t ExtraShift(uint32_t n, uint32_t base) {
  if (n <= 1) return 0;
  const int64_t s = int64_t{base} + CeilLog2(n) - 16;
  return s > 0 ? static_cast<uint32_t>(s) : 0;
}

uint32_t ScaleCode(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // The clamp keeps the cast to int from going negative; 2^2000 is already infinite in a double,
  // so the factor becomes 0.
  const double x = (a / std::ldexp(1.0, static_cast<int>(b < 2000 ? b : 2000))) *
                   (c / std::ldexp(1.0, static_cast<int>(d < 2000 ? d : 2000)));
  // A factor of 0 (or below 1) has no exponent: the code of 1.
  const uint64_t whole = x >= 1.0 && x < 1.8e19 ? static_cast<uint64_t>(x) : 0;
  const int32_t k = whole >= 2 ? CeilLog2(whole) : 0;
  const uint32_t exponent = k == 0 ? 7u : static_cast<uint32_t>(k - 1);
  uint32_t mantissa = 0;
  if (x > 0.0) {
    // A factor of 3 gives k = 2, exponent 1 and mantissa 8192 / 3 rounded to 2731, so the code is
    // 6827.
    const double m = std::ldexp(1.0, k + 11) / x + 0.5;
    mantissa = m < 4294967296.0 ? static_cast<uint32_t>(m) & 0xFFFu : 0;
  }
  return exponent * 4096 + mantissa;
}
