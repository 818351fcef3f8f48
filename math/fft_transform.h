// The real FFT of the spectrum functions: a frame of N real values (N a power of two, 4 to 2^26)
// becomes its N/2 + 1 bins X[k] = 2 sum y[n] e^(-2 pi i k n / N), k = 0 .. N/2 (twice the plain
// DFT). The frame is packed as N/2 complex values (even positions real, odd imaginary) in
// bit-reversed order, transformed in place by a complex FFT in 32-bit floats (math/fft_kernel.h)
// and split into the bins of the real transform.
//
// The data are kept as two arrays, real parts and imaginary parts, each N/2 + 1 floats long, so
// that every butterfly loop runs over contiguous floats in vector registers. Long transforms are
// split depth first into quarters until a quarter fits in the cache, where the stages run
// iteratively.
//
// Twiddle factors are cos and sin of 2 pi j / L computed in double and stored as float, one table
// per stage length L (the table of L is that of every transform that uses the stage), so a table
// made for N serves every shorter transform too.
#pragma once
#include <cstdint>
#include <vector>

class cRealFft {
 public:
  static constexpr int32_t kMinLog2 = 2;
  static constexpr int32_t kMaxLog2 = 26;

  // True for a power of two from 2^2 to 2^26.
  static bool IsSupportedLength(int64_t length);
  // Makes the tables for transforms of up to `length` points (kept when they already reach it);
  // false for an unsupported length or when the memory for the tables cannot be had (the tables
  // then stay as they were).
  bool Prepare(int32_t length);
  // The longest length the tables serve (0 before the first Prepare).
  int32_t PreparedLength() const { return prepared_; }

  // Where complex value m of a transform of `length` points goes (bit-reversed m over log2(N/2)
  // bits).
  static int32_t PackIndex(int32_t m, int32_t length);
  // The same with the bit count log2(N/2) worked out once (PackBits) for a run of values.
  static int32_t PackBits(int32_t length);
  static int32_t PackIndexOfBits(int32_t m, int32_t bits);

  // Transforms the packed frame in place: on entry re[PackIndex(m)] = y[2m] and
  // im[PackIndex(m)] = y[2m + 1] for m < N/2; on return re[k], im[k] hold X[k] for k = 0 .. N/2.
  // Both arrays hold N/2 + 1 floats. False (nothing touched) when the length is not supported or
  // not prepared.
  bool Transform(int32_t length, float* re, float* im) const;
  // Packs y[0 .. N) and transforms it (the same result as above).
  bool Forward(int32_t length, const float* y, float* re, float* im) const;

 private:
  void Split(int32_t length, float* re, float* im) const;

  int32_t prepared_ = 0;
  // Stage tables: the table of stage length L (L/2 entries) starts at L/2 - 1. The table of the
  // prepared length itself holds only the quarter period the split reads.
  std::vector<float> cos_;
  std::vector<float> sin_;
};
