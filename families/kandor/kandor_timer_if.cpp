/*
 * Runs the board's countdown timer by direct register access, with whole-word writes to load,
 * start and stop it and single-bit changes for its enable and restart flags.
 */
#include "families/kandor/kandor_timer_if.h"

#include "families/kandor/kandor_regs.h"

namespace Kandor {

namespace kandor_timer_if {
constexpr int32_t kHalfBits = 16;
}

int32_t cKandorTimerIF::StartTimer() { return regs_->timerControlByte->SetBit(kTimerBit); }
int32_t cKandorTimerIF::StopTimer() { return regs_->timerControlByte->ClearBit(kTimerBit); }
int32_t cKandorTimerIF::ClearControlBit() { return regs_->timerControl.ClearBit(kControlBit); }

// The masked bit is returned unshifted, so a set flag reads as 4, not 1.
int32_t cKandorTimerIF::IsExpired() { return regs_->timerEventByte->Read() & kTimerMask; }
int32_t cKandorTimerIF::IsReady() { return regs_->timerControlByte->Read() & kTimerMask; }

void cKandorTimerIF::Stop() { regs_->timerControl.Write(0); }
void cKandorTimerIF::Start() { regs_->timerControl.Write(kControlOn); }

void cKandorTimerIF::Load(uint32_t ticks) {
  // A count of 0x00012345 goes out as 0x0001, then 0x2345.
  regs_->timerCountHigh.Write(static_cast<unsigned short>(ticks >> kandor_timer_if::kHalfBits));
  regs_->timerCountLow.Write(static_cast<unsigned short>(ticks));
}

uint32_t cKandorTimerIF::ReadRemaining() { return regs_->timerCount.Read(); }

}  // namespace Kandor
