// The low bits (up to 8) of a PRBS generator's states one stride apart, a byte each, for long
// runs such as a read-out's dither.
//
// A state n strides on is the seed times b^n, b the field element of one stride. Where a few
// powers of b sum to zero, 1 + b^t1 + b^t2 + b^span = 0, any states that far apart sum to zero as
// well, and so do their low bits (a linear function of the state): the byte of state k + span is
// the XOR of the bytes of states k, k + t1 and k + t2. A run then costs three loads and two XORs
// per eight states, a word at a time. The first `span` bytes of a run, which have no earlier
// ones, come from the generator's bit stream (prbs_stream.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calibration/numeric/prbs_gen.h"
#include "calibration/numeric/prbs_stream.h"

// Widest low-bit field a byte run gives.
constexpr int32_t kPrbsBytesMaxBits = 8;

// A sum of four powers of a generator's stride element that is zero: 1 + b^terms[0] +
// b^terms[1] + b^terms[2], the terms ascending (the last is the span).
struct sPrbsRelation {
  int32_t length = 0, stepShift = 0;
  uint32_t stride = 0;
  uint32_t terms[3] = {};
};

// The known relation of a generator and stride, checked against the generator's own field (null
// when none is known or it does not hold).
const sPrbsRelation* FindPrbsRelation(const cPrbsGen& gen, uint32_t stride);

class cPrbsLowBytes {
 public:
  // Whether a relation is known for the generator and stride and the field fits in a byte.
  static bool Serves(const cPrbsGen& gen, uint32_t stride, int32_t bits);
  // Only for what Serves accepts.
  cPrbsLowBytes(const cPrbsGen& gen, uint32_t seed, uint32_t stride, int32_t bits);

  // The states a run must be longer than for its bytes to come by the relation.
  uint32_t Span() const { return relation_.terms[2]; }
  // out[i] = the low bits of what a copy of the generator seeded with `seed` answers to
  // Advance(first + i stride), for i below count (the count wrapping at 32 bits); the bytes stay
  // valid until the next run. A run that starts where the last one ended goes on from its bytes.
  const uint8_t* Run(uint32_t first, size_t count);

 private:
  // Bytes [from, to) of bytes_ by the relation, from the span of bytes before each.
  void Recur(size_t from, size_t to);

  sPrbsRelation relation_;
  uint32_t stride_;
  cPrbsLowBits head_;
  std::vector<uint32_t> headBits_;
  // The last bytes of the run before (up to Span() of them), then this run's.
  std::vector<uint8_t> bytes_;
  size_t history_ = 0;  // bytes of the run before at the front of bytes_
  size_t last_ = 0;     // bytes of the last run after its history
  uint32_t next_ = 0;   // the step count a run that goes on starts at
  bool going_ = false;
};
