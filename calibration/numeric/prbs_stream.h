// The low bits of a PRBS generator's states along steps a small stride apart, made as one bit
// stream rather than a field product per state.
//
// Every bit of a left-shifting Galois LFSR's state is the XOR of a few recent bits of one
// sequence, the bits the register shifts out at its top: bit j after shift k is the XOR of
// p_i t(k-1-j+i) over the polynomial's terms p_i, i <= j. So the low bits of a state are a fixed
// function of the last few top bits, looked up in a small table, and the top bits themselves obey
// the polynomial's recurrence. Since P(x)^64 = P(x^64) over GF(2), 64-bit words of that sequence
// obey the same recurrence word by word: word w + length is the XOR of words w + i over the terms
// x^i, a few XORs per 64 bits. Only the first 64 x length bits of a run are made bit-serially.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calibration/numeric/prbs_gen.h"

// Widest low-bit field a stream gives.
constexpr int32_t kPrbsStreamMaxBits = 16;
// Longest advance between two states a stream makes (stride times the generator's step shift).
constexpr uint32_t kPrbsStreamMaxStepBits = 64;

class cPrbsLowBits {
 public:
  // The low `bits` bits of the states of `gen` seeded with `seed`, `stride` steps apart; only for
  // the generators and strides Serves accepts.
  cPrbsLowBits(const cPrbsGen& gen, uint32_t seed, uint32_t stride, int32_t bits);
  static bool Serves(const cPrbsGen& gen, uint32_t stride, int32_t bits);

  // out[i] = the low bits of what a copy of the generator seeded with `seed` answers to
  // Advance(first + i stride) (the count wrapping at 32 bits). A run that starts where the last
  // one ended goes on from its bits.
  void Run(uint32_t first, size_t count, uint32_t* out) {
    RunInto(first, count, [out](size_t i, uint32_t bits) { out[i] = bits; });
  }
  // The same bits handed to sink(i, bits) as they come, for a caller that uses them at once.
  template <class Sink>
  void RunInto(uint32_t first, size_t count, Sink&& sink);

 private:
  // The states of a run up to the 32-bit wrap: made ready, and gone past.
  size_t BeforeWrap(uint32_t first, size_t count) const;
  uint64_t Prepare(uint32_t first, size_t count);
  void Passed(uint32_t first, size_t count);
  void Restart(uint32_t first);
  void DropConsumedWords();
  void GenerateWordsTo(size_t words);
  uint32_t Extract(uint64_t position, uint32_t n) const;
  void Insert(uint64_t position, uint32_t n, uint64_t value);
  void BuildWindowTable();

  cPrbsGen gen_;
  uint32_t seed_;
  uint32_t stride_;
  int32_t bits_;
  int32_t length_;
  uint32_t lowPolynomial_;  // bit i: the term x^i below x^length
  uint64_t stepBits_;       // shifts between two states
  std::vector<int32_t> taps_;  // the exponents of lowPolynomial_
  std::vector<uint16_t> windowTable_;  // by the `bits` top bits before a state, oldest lowest
  std::vector<uint64_t> words_;        // the top-bit sequence, oldest bit lowest
  size_t made_ = 0;                    // words of it made
  uint64_t cursor_ = 0;  // the bit position just past the next state's window
  uint32_t next_ = 0;    // the step count the next state stands at
  bool going_ = false;   // whether a run can go on at next_
};

template <class Sink>
void cPrbsLowBits::RunInto(uint32_t first, size_t count, Sink&& sink) {
  // Counts past the 32-bit wrap start again from 0 there.
  for (size_t done = 0; done < count;) {
    const size_t n = BeforeWrap(first, count - done);
    // A window is read by its byte: an unaligned load and one shift (a window is at most 16 bits
    // long, so it lies within the 8 bytes from its first).
    uint64_t position = Prepare(first, n);
    const auto* bytes = reinterpret_cast<const unsigned char*>(words_.data());
    const uint16_t* table = windowTable_.data();
    const uint64_t mask = (uint64_t{1} << bits_) - 1;
    for (size_t i = 0; i < n; ++i, position += stepBits_) {
      uint64_t v;
      std::memcpy(&v, bytes + position / 8, sizeof v);
      sink(done + i, uint32_t{table[(v >> (position % 8)) & mask]});
    }
    Passed(first, n);
    first += static_cast<uint32_t>(n) * stride_;
    done += n;
  }
}
