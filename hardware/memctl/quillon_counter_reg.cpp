/*
 * Sends a 40-bit count to a pair of write-only registers through the PRBS pattern table, and works
 * out such a count from a time and a period.
 */
#include "hardware/memctl/quillon_counter_reg.h"

#include <cmath>

#include "calibration/numeric/prbs_gen.h"

cQuillonCounterReg::cQuillonCounterReg(cHwRegNoRd<unsigned char>* high,
                                       cHwRegNoRd<unsigned int>* low)
    : high_(high), low_(low) {
  EnsurePrbsPatternTable();
}

void cQuillonCounterReg::Write(uint32_t low, int32_t high) {
  lastLow_ = low;
  lastHigh_ = high;
  high_->Write(static_cast<unsigned char>(PrbsPatternWindow(static_cast<uint32_t>(high) & 0xFFu)));
  low_->Write(PrbsPatternMapWord(low));
}

sCounterCount CounterCountFor(double seconds, double period) {
  const double t = seconds > 0.0 ? seconds : 0.0;  // NaN is taken as 0 too
  uint64_t count = 0;
  // The negated comparison also catches a NaN period, so the cast below sees only an in-range
  // quotient.
  if (period <= 0.0 || !(t <= period * static_cast<double>(kCounterMax))) {
    count = t > 0.0 ? kCounterMax : 0;
  } else {
    // Rounded up: 2.5 periods count as 3.
    count = static_cast<uint64_t>(std::ceil(t / period));
    if (count > kCounterMax) count = kCounterMax;
  }
  return {static_cast<uint32_t>(count), static_cast<int32_t>(count >> 32)};
}
