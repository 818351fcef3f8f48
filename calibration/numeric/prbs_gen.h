// Pseudo-random binary sequences of the kind the acquisition hardware generates for its test
// patterns. The state is an element of GF(2)[x]/P(x), P the primitive polynomial of degree
// `length` (bit k of the state is the coefficient of x^k); one step multiplies it by
// x^stepShift, the same as stepShift shifts of a left-shifting Galois LFSR. Any distance, forward
// or back, is one field multiplication by a power of x built from a table of squares, so a jump
// costs at most `length` multiplications however far it goes.
//
// Also here: the pattern-window table, a fixed 256-bit pattern and its 256 8-bit windows, with
// which chip models encode register values byte by byte.
//
// No dependencies: the simulated chips share this with the memory-controller model.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

constexpr int32_t kPrbsMaxLength = 32;
constexpr int32_t kPrbsDefaultLength = 32;
constexpr int32_t kPrbsDefaultStepShift = 14;

class cPrbsGen {
 public:
  // Length 32, 14 shifts per step.
  cPrbsGen() : cPrbsGen(kPrbsDefaultLength, kPrbsDefaultStepShift) {}
  // length is taken into 1-32 and stepShift (shifts per step) into 1 or more.
  cPrbsGen(int32_t length, int32_t stepShift);

  // n steps forward / back; the new state. 0 changes nothing; a multiple of the period neither.
  uint32_t Advance(uint32_t n);
  uint32_t Retreat(uint32_t n);

  // The element a state is multiplied by to go n steps forward, and the product of a state by
  // such an element (Advance(n) is Times(state, Multiplier(n))).
  uint32_t Multiplier(uint32_t n) const;
  uint32_t Times(uint32_t state, uint32_t multiplier) const { return MulMod(state, multiplier); }

  int32_t Length() const { return length_; }
  int32_t StepShift() const { return stepShift_; }
  // 2^length - 1: the period and the mask of a state.
  uint32_t Mask() const { return mask_; }
  // The primitive polynomial's terms below x^length (bit k: x^k).
  uint32_t LowPolynomial() const { return polynomial_ & mask_; }

  // The state word; owners seed it directly (never 0 for a useful sequence).
  uint32_t state = 1;

 private:
  struct sJumpCache {
    uint32_t multiplier = 0;
    uint32_t distance = 0;
  };
  void BuildTables();
  void LoadPolynomial();
  void BuildFoldTable();
  void FillSquareTable(uint32_t base, uint32_t* table) const;
  uint32_t MulMod(uint32_t a, uint32_t b) const;
  uint32_t PowMod(uint32_t e, const uint32_t* table) const;
  uint32_t Jump(uint32_t n, uint32_t oneStep, const uint32_t* squares, sJumpCache& cache);

  int32_t length_;
  int32_t stepShift_;
  uint32_t mask_;
  sJumpCache forward_, backward_;
  uint32_t forwardSquares_[kPrbsMaxLength] = {};
  uint32_t backwardSquares_[kPrbsMaxLength] = {};
  uint32_t polynomial_ = 0;  // bit k: coefficient of x^k in P (x^length implied)
  // Entry [k][v]: x^length times the polynomial of byte v at bit 8k, mod P (the part of a
  // product at and above x^length folded back by bytes).
  uint32_t foldBytes_[4][256] = {};
  uint32_t forwardStep_ = 0;   // x^stepShift mod P
  uint32_t backwardStep_ = 0;  // x^-stepShift mod P
};

// A walk along one generator's sequence: the state `n` steps after `seed` for step counts that
// mostly grow by a fixed stride (a read-out's consecutive or evenly spaced addresses). Moving on
// by the stride is a product by one fixed element, which is linear in the state: four look-ups
// in tables by the state's bytes. Any other distance forward is a jump; a count below the last
// starts again from the seed. The multipliers of other distances are kept (up to
// kKeptDistances of them), so that a walk whose steps take a few distances over and over (one
// sample at a varying place in each interval) jumps by one product. At(n) is exactly what a copy
// of the generator seeded with `seed` answers to Advance(n).
class cPrbsWalk {
 public:
  cPrbsWalk(const cPrbsGen& gen, uint32_t seed, uint32_t stride);
  uint32_t At(uint32_t n);
  // out[i] = At(first + i stride) for i below count, the walk left at the last of them. The run
  // goes on in kLanes interleaved chains (each a product by kLanes strides), so that consecutive
  // states do not wait for each other.
  void Run(uint32_t first, size_t count, uint32_t* out);

 private:
  static constexpr size_t kKeptDistances = 4096;
  static constexpr int32_t kBytes = 4;
  static constexpr int32_t kByteValues = 256;
  static constexpr size_t kLanes = 8;
  using Table = uint32_t[kBytes][kByteValues];
  // The product of a state by a fixed element, from the products of the state's bytes.
  static uint32_t Product(const Table& t, uint32_t state) {
    return t[0][state & 0xFFu] ^ t[1][(state >> 8) & 0xFFu] ^ t[2][(state >> 16) & 0xFFu] ^
           t[3][state >> 24];
  }
  uint32_t Stride(uint32_t state) const { return Product(table_, state); }
  // A table's entries from the products of the 32 single bits.
  static void FillTable(const uint32_t* bits, Table& t);

  cPrbsGen gen_;
  uint32_t seed_;
  uint32_t stride_;
  uint32_t at_ = 0;
  uint32_t state_;
  Table table_;
  Table lanes_;  // the product by kLanes strides
  std::unordered_map<uint32_t, uint32_t> multipliers_;  // by distance
};

// The 8 bits of the fixed pattern starting at bit i (0-255; bits past 255 wrap to bit 0), in the
// low byte of the result. i is taken modulo 256.
uint32_t PrbsPatternWindow(uint32_t i);
// The table of the 256 windows (entry i = PrbsPatternWindow(i)), built on first use.
void EnsurePrbsPatternTable();
const uint8_t* PrbsPatternTable();
// Each byte b of v replaced by the window at bit b, each in its own place.
uint32_t PrbsPatternMapWord(uint32_t v);
// The inverse: each byte replaced by the bit position of its window (the 256 windows differ).
uint32_t PrbsPatternUnmapWord(uint32_t v);

// Greatest common divisor by Euclid's remainders (1 as soon as a remainder of 1 occurs).
uint32_t Gcd(uint32_t a, uint32_t b);
