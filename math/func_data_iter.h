// The data iterators: short-lived walkers over raw 16-bit codes that compute a function's record
// sample by sample with the float coefficients of sArithParams. The kernels take the fetched
// samples; the builders fetch the records and place the output.
#pragma once
#include <cstdint>

#include "math/function_params.h"

// y = c0 + c1 x (one source; with checkSpecial a special x gives no data).
void ScaleAddOneSrc(const sArithParams& p, const int16_t* x, int16_t* y, int32_t n,
                    bool checkSpecial);
// y = c0 + c2 / (c1 + c4 x); a divisor inside (bandLow, bandHigh) gives the over-range code of
// its sign, a zero divisor no data.
void ScaleMultAddOneSrc(const sArithParams& p, const int16_t* x, int16_t* y, int32_t n,
                        bool checkSpecial);

// The two-source kernels walk nA samples of A against nB of B: the longer one is stepped by the
// ratio of the counts, so that F gets min(nA, nB) points. A special A or B gives no data with
// checkSpecial.
// y = c0 + c1 A + c2 B
void ScaleAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                    int32_t nA, int32_t nB, bool checkSpecial);
// y = c0 + c3 A B + c1 A + c2 B
void ScaleMultAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                        int32_t nA, int32_t nB, bool checkSpecial);
// y = c0 + (c1 + c3 A) / (c2 + c4 B); the band and zero rules as the one-source division.
void ScaleDivAddTwoSrc(const sArithParams& p, const int16_t* a, const int16_t* b, int16_t* y,
                       int32_t nA, int32_t nB, bool checkSpecial);
