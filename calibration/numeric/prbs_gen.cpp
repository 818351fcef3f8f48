/*
 * Steps a pseudo-random sequence by multiplying its state by powers of x in a binary field. The
 * cPrbsGen constructor builds the fold table that MulMod reduces with, then tables of repeated
 * squares from which PowMod assembles the multiplier of a jump. cPrbsWalk turns the multiplication
 * by one fixed stride into byte look-ups and falls back on the generator for other distances. The
 * pattern functions share two tables built once on first use; Gcd stands apart.
 */
#include "calibration/numeric/prbs_gen.h"

#include <algorithm>
#include <bit>
#include <mutex>

namespace {

// Primitive polynomials by degree 1-32: the exponents below the leading term, ending with 0.
struct sPolynomialRow {
  int32_t degree;
  int32_t exponents[6];
};
// A row is needed for each degree the constructor's clamp lets through; without one LoadPolynomial
// would leave the polynomial 0.
constexpr sPolynomialRow kPolynomials[] = {
    {1, {0}},           {2, {1, 0}},         {3, {1, 0}},          {4, {1, 0}},
    {5, {2, 0}},        {6, {1, 0}},         {7, {1, 0}},          {8, {4, 3, 2, 0}},
    {9, {4, 0}},        {10, {3, 0}},        {11, {2, 0}},         {12, {6, 4, 1, 0}},
    {13, {4, 3, 1, 0}}, {14, {5, 3, 1, 0}},  {15, {1, 0}},         {16, {5, 3, 2, 0}},
    {17, {3, 0}},       {18, {5, 2, 1, 0}},  {19, {5, 2, 1, 0}},   {20, {3, 0}},
    {21, {2, 0}},       {22, {1, 0}},        {23, {5, 0}},         {24, {4, 3, 1, 0}},
    {25, {3, 0}},       {26, {6, 2, 1, 0}},  {27, {5, 2, 1, 0}},   {28, {3, 0}},
    {29, {2, 0}},       {30, {6, 4, 1, 0}},  {31, {3, 0}},         {32, {7, 5, 3, 2, 1, 0}},
};

constexpr uint8_t kPattern[32] = {0x01, 0xe2, 0x48, 0x07, 0x26, 0xd9, 0x09, 0x6a,
                                  0x6b, 0x1a, 0xbe, 0xbd, 0x2e, 0xc2, 0xc6, 0x73,
                                  0x46, 0x4b, 0x94, 0xca, 0xdd, 0xbc, 0x5f, 0x66,
                                  0xc5, 0xe0, 0xaa, 0x4f, 0x21, 0xff, 0xd0, 0x63};

// Both tables are written only inside the call_once below, so readers must go through
// EnsurePrbsPatternTable first.
uint8_t g_patternTable[256];
uint8_t g_patternPositions[256];  // the bit position of each window
std::once_flag g_patternOnce;

}  // namespace

// Length 32 gets its own mask because shifting a 32-bit value by 32 is undefined.
cPrbsGen::cPrbsGen(int32_t length, int32_t stepShift)
    : length_(std::clamp(length, 1, kPrbsMaxLength)),
      stepShift_(std::max(stepShift, 1)),
      mask_(length_ == 32 ? 0xFFFFFFFFu : (1u << length_) - 1u) {
  BuildTables();
}

void cPrbsGen::LoadPolynomial() {
  polynomial_ = 0;
  for (const sPolynomialRow& row : kPolynomials) {
    if (row.degree != length_) continue;
    for (int32_t e : row.exponents) {
      polynomial_ |= 1u << e;
      if (e == 0) break;
    }
  }
}

void cPrbsGen::BuildFoldTable() {
  // x^(length + j) mod P for every bit j of a folded byte; the entries past 2 length - 2 are never
  // reached by a product, but are kept right anyway.
  uint32_t bit[32];
  const uint32_t top = 1u << (length_ - 1);
  bit[0] = polynomial_ & mask_;
  for (int32_t j = 1; j < 32; ++j) {
    const uint32_t prev = bit[j - 1];
    // Multiplies by x; a bit pushed out at x^length is replaced by the polynomial's lower terms.
    // With length 3 and x^3 = x + 1 the entries start 3, 6, 7.
    bit[j] = (prev << 1) & mask_;
    if (prev & top) bit[j] ^= polynomial_ & mask_;
  }
  for (int32_t k = 0; k < 4; ++k) {
    foldBytes_[k][0] = 0;
    for (uint32_t v = 1; v < 256; ++v)
      foldBytes_[k][v] = foldBytes_[k][v & (v - 1)] ^ bit[8 * k + std::countr_zero(v)];
  }
}

// Entry i is base^(2^i). Only `length` entries are filled, so exponents given to PowMod must stay
// below 2^length. MulMod reads the fold table, which must exist by now.
void cPrbsGen::FillSquareTable(uint32_t base, uint32_t* table) const {
  table[0] = base;
  for (int32_t i = 1; i < length_; ++i) table[i] = MulMod(table[i - 1], table[i - 1]);
}

void cPrbsGen::BuildTables() {
  LoadPolynomial();
  BuildFoldTable();
  // Length 1: the field has the one element 1 and x = 1.
  FillSquareTable(length_ == 1 ? 1u : 2u, forwardSquares_);
  // x^mask = 1, so exponents count modulo the period.
  const uint32_t shift = static_cast<uint32_t>(stepShift_) % mask_;
  // forwardSquares_ holds the squares of x only up to here. Both steps must be taken from it
  // before it is refilled with the squares of the forward step. Going back is going forward by the
  // rest of the period: with length 4 and 14 shifts the backward step is x^(15 - 14) = x.
  forwardStep_ = PowMod(shift, forwardSquares_);
  backwardStep_ = PowMod(shift == 0 ? 0 : mask_ - shift, forwardSquares_);
  FillSquareTable(forwardStep_, forwardSquares_);
  FillSquareTable(backwardStep_, backwardSquares_);
}

uint32_t cPrbsGen::MulMod(uint32_t a, uint32_t b) const {
  // The carry-less product four bits of b at a time, then the part at and above x^length folded
  // back a byte at a time: no branch depends on the operands.
  uint64_t multiples[16];
  multiples[0] = 0;
  for (int32_t i = 1; i < 16; ++i)
    multiples[i] = (i & 1) ? multiples[i - 1] ^ a : multiples[i / 2] << 1;
  uint64_t product = 0;
  for (int32_t k = 0; k < 32; k += 4) product ^= multiples[(b >> k) & 0xFu] << k;
  // One operand below 2^length is enough for the part above to fit the four folded bytes, even if
  // the other uses all 32 bits. With length 3 and x^3 = x + 1, 6 times 6 is 20 before folding;
  // high is 2, which folds to 6, and 4 ^ 6 gives 2.
  const uint64_t high = product >> length_;
  return (static_cast<uint32_t>(product) ^ foldBytes_[0][high & 0xFFu] ^
          foldBytes_[1][(high >> 8) & 0xFFu] ^ foldBytes_[2][(high >> 16) & 0xFFu] ^
          foldBytes_[3][(high >> 24) & 0xFFu]) &
         mask_;
}

uint32_t cPrbsGen::PowMod(uint32_t e, const uint32_t* table) const {
  uint32_t result = 1;
  // Multiplies the squares named by the set bits of e: 13 takes entries 0, 2 and 3.
  for (int32_t k = 0; e != 0 && k < kPrbsMaxLength; ++k, e >>= 1)
    if (e & 1u) result = MulMod(result, table[k]);
  return result;
}

uint32_t cPrbsGen::Multiplier(uint32_t n) const {
  if (n >= mask_) n %= mask_;
  return PowMod(n, forwardSquares_);
}

uint32_t cPrbsGen::Jump(uint32_t n, uint32_t oneStep, const uint32_t* squares, sJumpCache& cache) {
  if (n == 0) return state;
  uint32_t multiplier = oneStep;
  if (n != 1) {
    if (n >= mask_) n %= mask_;
    if (n == 0) return state;
    // Only the last distance is remembered, one for each direction. The empty cache has distance
    // 0, which cannot match because 0 has returned already.
    if (n != cache.distance) {
      cache.multiplier = PowMod(n, squares);
      cache.distance = n;
    }
    multiplier = cache.multiplier;
  }
  state = MulMod(state, multiplier);
  return state;
}

uint32_t cPrbsGen::Advance(uint32_t n) { return Jump(n, forwardStep_, forwardSquares_, forward_); }

uint32_t cPrbsGen::Retreat(uint32_t n) {
  return Jump(n, backwardStep_, backwardSquares_, backward_);
}

void cPrbsWalk::FillTable(const uint32_t* bits, Table& t) {
  // A byte's entry is the XOR of its bits'.
  for (int32_t k = 0; k < kBytes; ++k) {
    t[k][0] = 0;
    for (uint32_t b = 1; b < kByteValues; ++b)
      t[k][b] = t[k][b & (b - 1)] ^ bits[8 * k + std::countr_zero(b)];
  }
}

cPrbsWalk::cPrbsWalk(const cPrbsGen& gen, uint32_t seed, uint32_t stride)
    : gen_(gen), seed_(seed), stride_(stride), state_(seed) {
  // The product by the stride's element of each single bit, and by kLanes strides.
  uint32_t bits[kBytes * 8];
  // The product is linear in the state, so the results for the 32 single bits determine it for
  // every state. This leaves gen_.state changed; At seeds it again before using it.
  for (int32_t i = 0; i < kBytes * 8; ++i) {
    gen_.state = 1u << i;
    bits[i] = gen_.Advance(stride);
  }
  FillTable(bits, table_);
  // Seven more strides on top of the one already in each entry make kLanes. Stride reads table_,
  // so that table must be filled first.
  for (uint32_t& b : bits)
    for (size_t k = 1; k < kLanes; ++k) b = Stride(b);
  FillTable(bits, lanes_);
}

void cPrbsWalk::Run(uint32_t first, size_t count, uint32_t* out) {
  if (count == 0) return;
  // Counts that pass the 32-bit wrap start again from the seed there: one at a time.
  if (uint64_t{first} + uint64_t{stride_} * (count - 1) > UINT32_MAX) {
    for (size_t i = 0; i < count; ++i) out[i] = At(first + static_cast<uint32_t>(i) * stride_);
    return;
  }
  out[0] = At(first);
  // The first eight states come one stride at a time; each later one is the state eight places
  // before it moved on by eight strides. For a count of 20, one round fills 8 to 15 and the last
  // loop 16 to 19.
  const size_t lead = std::min(count, kLanes);
  for (size_t i = 1; i < lead; ++i) out[i] = Stride(out[i - 1]);
  if (count > kLanes) {
    // Whole rounds of the lanes kept in registers, then the rest one by one.
    uint32_t lane[kLanes];
    std::copy(out, out + kLanes, lane);
    size_t i = kLanes;
    for (; i + kLanes <= count; i += kLanes)
      for (size_t k = 0; k < kLanes; ++k) out[i + k] = lane[k] = Product(lanes_, lane[k]);
    for (; i < count; ++i) out[i] = Product(lanes_, out[i - kLanes]);
  }
  // Position and state must change together, or the next At would go on from the wrong place.
  at_ = first + static_cast<uint32_t>(count - 1) * stride_;
  state_ = out[count - 1];
}

// Keeps state_ equal to the state at_ steps after the seed; asking for at_ again returns it
// unchanged.
uint32_t cPrbsWalk::At(uint32_t n) {
  if (n > at_ && n - at_ == stride_) {
    state_ = Stride(state_);
  } else if (n > at_) {
    const uint32_t distance = n - at_;
    const auto kept = multipliers_.find(distance);
    uint32_t m;
    if (kept != multipliers_.end()) {
      m = kept->second;
    } else {
      m = gen_.Multiplier(distance);
      // Nothing is evicted: once the map is full, a new distance is computed afresh each time.
      if (multipliers_.size() < kKeptDistances) multipliers_.emplace(distance, m);
    }
    state_ = gen_.Times(state_, m);
  } else if (n < at_) {
    gen_.state = seed_;
    state_ = gen_.Advance(n);
  }
  at_ = n;
  return state_;
}

uint32_t PrbsPatternWindow(uint32_t i) {
  uint32_t v = 0;
  for (uint32_t k = 0; k < 8; ++k) {
    // A window near the end wraps: i = 250 reads bits 250 to 255, then 0 and 1.
    const uint32_t bit = (i + k) % 256;
    v |= ((kPattern[bit / 8] >> (bit % 8)) & 1u) << k;
  }
  return v;
}

void EnsurePrbsPatternTable() {
  std::call_once(g_patternOnce, [] {
    for (uint32_t i = 0; i < 256; ++i) {
      g_patternTable[i] = static_cast<uint8_t>(PrbsPatternWindow(i));
      // This inverse needs all 256 windows to differ; two equal ones would share an entry and
      // leave another position unreachable.
      g_patternPositions[g_patternTable[i]] = static_cast<uint8_t>(i);
    }
  });
}

const uint8_t* PrbsPatternTable() {
  EnsurePrbsPatternTable();
  return g_patternTable;
}

uint32_t PrbsPatternMapWord(uint32_t v) {
  const uint8_t* t = PrbsPatternTable();
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) out |= uint32_t{t[(v >> shift) & 0xFFu]} << shift;
  return out;
}

uint32_t PrbsPatternUnmapWord(uint32_t v) {
  EnsurePrbsPatternTable();
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8)
    out |= uint32_t{g_patternPositions[(v >> shift) & 0xFFu]} << shift;
  return out;
}

// A divisor of 0 is caught at the start, and later divisors are nonzero remainders. When a is
// smaller, the first round swaps the two: 12 and 18 give remainders 12, 6, 0 and the result 6.
uint32_t Gcd(uint32_t a, uint32_t b) {
  if (b == 0) return a;
  while (true) {
    const uint32_t r = a % b;
    if (r == 1) return 1;
    if (r == 0) return b;
    a = b;
    b = r;
  }
}
