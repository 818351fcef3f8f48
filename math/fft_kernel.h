// The loops of the real FFT (cRealFft) that carry its cost: the complex decimation-in-time
// transform of a bit-reversed frame, and the split of its result into the bins of the real
// transform. Both work on split arrays (real parts, imaginary parts), eight values at a time, with
// the arithmetic of plain radix-2 butterflies; the stages go through the data two at a time
// (radix 4) so that each value is loaded and stored half as often.
//
// Twiddle tables: the table of stage length L holds cos and sin of 2 pi j / L (twiddle
// w_j = cos - i sin) for j < L/2 and starts at index L/2 - 1 of `cos` and `sin`.
//
// On a processor with AVX2 the same loops run in 256-bit registers (chosen at load time); the
// operations and their order are the same, so both give the same bits.
#pragma once
#include <cstdint>

// Transforms `count` complex values (a power of two from 2 to 2^25) in place: on entry in
// bit-reversed order, on return the DFT in natural order.
void FftComplexStages(float* re, float* im, int32_t count, const float* cos, const float* sin);
// The same for the frame y of 2 `count` floats (real and imaginary parts interleaved, natural
// order), read in place of the bit-reversed arrays: re and im receive its DFT.
void FftComplexStagesOfFrame(const float* y, float* re, float* im, int32_t count,
                             const float* cos, const float* sin);

// The split of the real transform of length 2 `count` for bins k = 1 .. count/2 - 1 and their
// partners count - k: X[k] = E + (-i w^k) O with E = Z[k] + conj(Z[count-k]),
// O = Z[k] - conj(Z[count-k]) and w^k = c[k] - i s[k] the twiddles of the full length.
void FftSplitPairs(float* re, float* im, int32_t count, const float* c, const float* s);
