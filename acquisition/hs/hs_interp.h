// The timebase interpolator as the HS acquisition loop sees it: where the trigger fell against
// the sample clock, read once per acquisition and stored with the record. The board families
// implement it over their interpolator registers and hand it to the loop (g_HSLoopBoard.interp).
#pragma once
#include <cstdint>

class cHSInterp {
 public:
  virtual ~cHSInterp() = default;
  // The trigger-to-sample-clock time of the acquisition just ended, seconds.
  virtual double ReadTriggerTime() = 0;
};

// The interpolator ADC's fine reading: bits 0-13 of the register word, two's complement (bit 13
// the sign).
constexpr uint32_t kInterpFineMask = 0x3FFF, kInterpFineSign = 0x2000;
constexpr int32_t InterpFineReading(uint32_t word) {
  const uint32_t raw = word & kInterpFineMask;
  return static_cast<int32_t>(raw) -
         ((raw & kInterpFineSign) ? 2 * static_cast<int32_t>(kInterpFineSign) : 0);
}
