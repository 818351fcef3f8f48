// Software copies of the chip's pseudo-random generators: the compressor's per-channel PRBS
// (a random sample position within a decimation interval, read in 3-bit lanes of the state) and
// the reducer's pattern source. The chip is programmed with a generator's state word, so the
// models compute the state the hardware would have after a number of steps, forwards or back.
#pragma once
#include <cstdint>

#include "calibration/numeric/prbs_gen.h"

// The smallest k with n <= 2^(k+1) - 1: value mask 2^(k+1) - 1, small mask 2^k - 1.
struct sRangeMasks {
  uint32_t value = 1;
  uint32_t small = 0;
};
sRangeMasks RangeMasks(uint32_t n);

class cPrbsModel {
 public:
  cPrbsModel() { Reset(2, 1); }
  // Range n (values 0 .. n-1) starting at seed; lanes 4 for n = 2, 3 for n = 3, 2 for 4-7,
  // else 1.
  cPrbsModel& Reset(uint32_t n, uint32_t seed);
  // The value a positions later (a negative: earlier).
  uint32_t Step(int32_t a);

  uint32_t Seed() const { return seed_; }
  uint32_t Range() const { return range_; }
  uint32_t Value() const { return value_; }
  int32_t Lanes() const { return lanes_; }
  int32_t LanePosition() const { return lane_; }
  sRangeMasks Masks() const { return masks_; }
  cPrbsGen& Generator() { return gen_; }
  const cPrbsGen& Generator() const { return gen_; }

 private:
  uint32_t ValueFromState() const;

  cPrbsGen gen_;
  uint32_t seed_ = 1;
  uint32_t range_ = 2;
  uint32_t value_ = 0;
  int32_t lanes_ = 4;
  sRangeMasks masks_;
  int32_t lane_ = 0;
};

class cPatternModel {
 public:
  cPatternModel();
  // Range n; eight lanes or sixteen; the start position within the lanes (raised by one for an
  // odd start in the modes 3-7 and 10); types 6 and 7 in modes 2 and 6 force odd values with bit
  // 1 clear. The first value.
  uint32_t Reset(uint32_t n, int32_t type, int32_t mode, uint32_t start, int32_t eightLanes,
                 int32_t seed);
  // The value a positions later.
  uint32_t Step(uint32_t a);

  int32_t Seed() const { return seed_; }
  uint32_t Value() const { return value_; }
  uint32_t LaneOffset() const { return laneOffset_; }
  uint32_t Lanes() const { return lanes_; }
  int32_t Forced() const { return force_; }
  const cPrbsGen& Generator() const { return gen_; }

 private:
  void SetMasks(uint32_t n);

  cPrbsGen gen_;
  int32_t seed_ = 1;
  uint32_t laneOffset_ = 0;
  uint32_t range_ = 2;
  uint32_t value_ = 0;
  uint32_t valueMask_ = 3, smallMask_ = 1, topBit_ = 2;
  int32_t force_ = 0;
  uint32_t lanes_ = 16;
};
