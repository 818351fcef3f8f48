/*
 * Follows the chip's generators in software so that any position can be computed directly. Each
 * model pairs a generator state with a lane position: a step moves through the lanes and advances
 * the state only for full passes over them. The raw bits are then masked and folded into the
 * range.
 */
#include "hardware/memctl/prbs_models.h"

#include <cstdlib>

// For n = 5 the value mask grows 1, 3, 7 and the small mask is 3. The small mask stays below n for
// any n of 1 or more.
sRangeMasks RangeMasks(uint32_t n) {
  sRangeMasks m;
  uint64_t value = 1;  // 2^(k+1) - 1 for k = 0
  while (value < n) value = value * 2 + 1;
  m.value = static_cast<uint32_t>(value);
  m.small = static_cast<uint32_t>(value >> 1);
  return m;
}

cPrbsModel& cPrbsModel::Reset(uint32_t n, uint32_t seed) {
  range_ = n;
  seed_ = seed;
  lane_ = 0;
  gen_.state = seed;
  lanes_ = n == 2 ? 4 : n == 3 ? 3 : (n >= 4 && n <= 7) ? 2 : 1;
  masks_ = RangeMasks(n);
  value_ = ValueFromState();
  return *this;
}

uint32_t cPrbsModel::ValueFromState() const {
  uint32_t x = gen_.state;
  if (lanes_ > 1) x = (x >> (3 * lane_)) & 7u;
  x &= masks_.value;
  // One fold is enough because the small mask is below the range: with range 5, a raw 6 becomes 6
  // & 3 = 2.
  if (x >= range_) x &= masks_.small;
  return x;
}

uint32_t cPrbsModel::Step(int32_t a) {
  const int64_t lanes = lanes_;
  if (a >= 0) {
    gen_.Advance(static_cast<uint32_t>((a + int64_t{lane_}) / lanes));
    lane_ = static_cast<int32_t>(((a % lanes) + lane_) % lanes);
  } else {
    // Widened first, so that the most negative a can be negated. With two lanes, one step back
    // from lane 0 gives c = 1 and a retreat of (1 + 1) / 2 = 1.
    const int64_t back = -int64_t{a};
    const int64_t c = (lane_ + lanes - back % lanes) % lanes;
    lane_ = static_cast<int32_t>(c);
    gen_.Retreat(static_cast<uint32_t>((c + back) / lanes));
  }
  value_ = ValueFromState();
  return value_;
}

cPatternModel::cPatternModel() {
  SetMasks(2);
  Step(0);
}

void cPatternModel::SetMasks(uint32_t n) {
  // d: the largest 2^k - 1 below n (0 for n of 1 or less).
  uint64_t d = 0;
  while (d * 2 + 1 < n) d = d * 2 + 1;
  smallMask_ = static_cast<uint32_t>(d);
  valueMask_ = static_cast<uint32_t>(2 * d + 1);
  topBit_ = static_cast<uint32_t>(d + 1);
}

uint32_t cPatternModel::Reset(uint32_t n, int32_t type, int32_t mode, uint32_t start,
                              int32_t eightLanes, int32_t seed) {
  range_ = n;
  seed_ = seed;
  lanes_ = eightLanes ? 8 : 16;
  const bool oddShift = mode == 3 || mode == 4 || mode == 5 || mode == 6 || mode == 7 || mode == 10;
  // May equal the lane count: start 15 of sixteen lanes becomes 16. For ranges below the lane
  // count, the closing Step(0) turns that into lane 0 and one advance.
  laneOffset_ = start % lanes_ + ((oddShift && (start & 1u)) ? 1 : 0);
  force_ = ((type == 6 || type == 7) && (mode == 2 || mode == 6)) ? 1 : 0;
  gen_.state = static_cast<uint32_t>(seed);
  SetMasks(n);
  return Step(0);
}

uint32_t cPatternModel::Step(uint32_t a) {
  uint32_t value;
  if (range_ < lanes_) {
    // Each position uses range_ lanes. With range 4, sixteen lanes and offset 0, a = 5 gives p =
    // 20: one advance, offset 4, and a shift of 4 bits.
    const uint64_t p = uint64_t{a} * range_ + laneOffset_;
    laneOffset_ = static_cast<uint32_t>(p % lanes_);
    const uint64_t x = gen_.Advance(static_cast<uint32_t>((p / lanes_) % gen_.Mask()));
    value = static_cast<uint32_t>(x >> (4 * (laneOffset_ / topBit_))) & valueMask_;
  } else {
    value = gen_.Advance(a) & valueMask_;
  }
  if (value >= range_) value &= smallMask_;
  // Comes after the fold, so its result is final: 6 becomes 5.
  if (force_) value = (value | 1u) & ~2u;
  value_ = value;
  return value;
}
