// The Kandor board timer: the 2 MHz down-counter of the timer board (the acquisition board, or
// the display board with the "monoltimer" option), driven through the board's control and event
// bytes (bit 2: the timer's interrupt enable and its expiry), the 32-bit control word (bit 16)
// and the count, loaded as two 16-bit halves, high first.
#pragma once
#include <cstdint>

#include "acquisition/timer_if.h"

namespace Kandor {

struct sBoardControl;

class cKandorTimerIF final : public cTimerIF {
 public:
  static constexpr int32_t kTimerBit = 2;
  static constexpr unsigned char kTimerMask = 1u << kTimerBit;
  static constexpr int32_t kControlBit = 16;
  static constexpr unsigned int kControlOn = 1u << kControlBit;

  // The registers are the board-control block's; the timer does not own them.
  explicit cKandorTimerIF(sBoardControl* regs) : regs_(regs) {}

  // Bit 2 of the control byte set (cleared); both answer the bit's previous value.
  int32_t StartTimer();
  int32_t StopTimer();
  // Bit 16 of the control word cleared; answers its previous value.
  int32_t ClearControlBit();

  void Reenable() override { StartTimer(); }
  void Disable() override { StopTimer(); }
  int32_t IsExpired() override;
  int32_t IsReady() override;
  // Control word 0, and 0x10000.
  void Stop() override;
  void Start() override;
  int32_t NeedsRestart() override { return ClearControlBit(); }
  void Load(uint32_t ticks) override;
  uint32_t ReadRemaining() override;

 private:
  sBoardControl* regs_;
};

}  // namespace Kandor
