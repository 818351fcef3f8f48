// The chip's 40-bit write-only counters, split over a 32-bit low register and an 8-bit high one;
// every byte is written through the pattern-window table, as the chip decodes them.
#pragma once
#include <cstdint>

#include "acquisition/hw_reg.h"

class cQuillonCounterReg {
 public:
  cQuillonCounterReg(cHwRegNoRd<unsigned char>* high, cHwRegNoRd<unsigned int>* low);
  void Write(uint32_t low, int32_t high);
  uint32_t LastLow() const { return lastLow_; }
  int32_t LastHigh() const { return lastHigh_; }

 private:
  uint32_t lastLow_ = 0;
  int32_t lastHigh_ = 0;
  cHwRegNoRd<unsigned char>* high_;
  cHwRegNoRd<unsigned int>* low_;
};

// The count of `seconds` (negative taken as 0) in counter periods, at most 2^40 - 1: the low 32
// bits and the high 8.
struct sCounterCount {
  uint32_t low;
  int32_t high;
};
sCounterCount CounterCountFor(double seconds, double period);
constexpr uint64_t kCounterMax = (uint64_t{1} << 40) - 1;
