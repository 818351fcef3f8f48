/*
 * Switches relays by writing latch bits, then starts the settling timers and adds one to a stored
 * switch count. A hold relay does this in one call. A pulse relay drives its two latches in Set
 * and starts a pulse timer, whose callback leads to EndPulse; that returns the latches to rest and
 * only then starts the settling time. Setting the state a relay already has does nothing and is
 * not counted.
 */
#include "acquisition/relay.h"

#include <mutex>

#include "acquisition/nvram.h"
#include "core/options.h"
#include "platform/os/clock.h"

namespace {
// Built on the first call, so it does not depend on the order in which static objects are
// constructed.
std::mutex& RelayLock() {
  static std::mutex lock;
  return lock;
}
constexpr size_t kCounterCells = 4;

unsigned short Complement(int32_t state) { return state == 0 ? 1 : 0; }
}  // namespace

cRelay::cRelay(const sSignalSet& settlingTimers, double settleSeconds, cHwNvRamStream* counter)
    : timers_(settlingTimers), settle_(settleSeconds), counter_(counter) {}

uint32_t cRelay::GetSwitchCount() {
  // Stays all zero without a counter stream, so the count then reads 0.
  uint8_t cells[kCounterCells] = {0, 0, 0, 0};
  if (counter_) counter_->ReadAt(cells, kCounterCells, 0);
  return static_cast<uint32_t>(cells[0]) | static_cast<uint32_t>(cells[1]) << 8 |
         static_cast<uint32_t>(cells[2]) << 16 | static_cast<uint32_t>(cells[3]) << 24;
}

void cRelay::SetSwitchCount(uint32_t count) {
  // Least significant byte first, as GetSwitchCount reassembles it: 0x00012345 is stored as 45 23
  // 01 00.
  const uint8_t cells[kCounterCells] = {
      static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
      static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
  if (counter_) counter_->WriteAt(cells, kCounterCells, 0);
}

void cRelay::CountSwitch() { SetSwitchCount(GetSwitchCount() + 1u); }

cHoldRelay::cHoldRelay(const sSignalSet& settlingTimers, double settleSeconds,
                       cLatchBits<unsigned short>* coil, int32_t polarity,
                       cHwNvRamStream* counter)
    : cRelay(settlingTimers, settleSeconds, counter), coil_(coil), polarity_(polarity) {}

int32_t cHoldRelay::Set(int32_t state) {
  if (state == state_) return state;
  state_ = state;
  {
    std::lock_guard<std::mutex> hold(RelayLock());
    coil_->Write(polarity_ == 1 ? static_cast<unsigned short>(state) : Complement(state));
  }
  // Started after the coil write, so the settling time covers the switch. StartSet never shortens
  // a timer that has longer to run.
  g_ScopeTimerTable.StartSet(timers_, settle_);
  CountSwitch();
  return state;
}

cPulseRelay::cPulseRelay(const sSignalSet& settlingTimers, double settleSeconds,
                         double pulseSeconds, int32_t pulseTimer, TimerCallback pulseEnd,
                         cLatchBits<unsigned short>* latchA, cLatchBits<unsigned short>* latchB,
                         int32_t polarity, cHwNvRamStream* counter)
    : cRelay(settlingTimers, settleSeconds, counter),
      pulse_(pulseSeconds),
      pulseTimer_(pulseTimer),
      pulseEnd_(pulseEnd),
      latchA_(latchA),
      latchB_(latchB),
      polarity_(polarity) {}

int32_t cPulseRelay::Set(int32_t state) {
  if (g_HwPresent.load() == 0) return state;
  if (state == state_) return state;
  state_ = state;
  // A pulse of this relay still running ends first (on the hardware-event thread).
  while (pulsing_.load() != 0) plat::Sleep(0);
  {
    // Taken only after the wait above: EndPulse needs this lock to clear pulsing_, so waiting
    // while holding it would never end.
    std::lock_guard<std::mutex> hold(RelayLock());
    const unsigned short s = static_cast<unsigned short>(state);
    const unsigned short n = Complement(state);
    // The latches get opposite levels: with polarity 1, switching on writes B = 1 and A = 0.
    latchB_->Write(polarity_ == 1 ? s : n);
    latchA_->Write(polarity_ == 1 ? n : s);
  }
  g_ScopeTimerTable.HoldSet(timers_, 1);
  // Set before the timer starts; otherwise a quick EndPulse could clear the flag first, and the
  // next Set would wait forever.
  pulsing_.store(1);
  g_ScopeTimerTable.Start(pulseTimer_, pulse_, pulseEnd_);
  CountSwitch();
  return state;
}

void cPulseRelay::EndPulse() {
  {
    std::lock_guard<std::mutex> hold(RelayLock());
    // What latch B took after its own inversion goes to latch A, so that latches that do not
    // invert put both coils at one rest level.
    const unsigned short rest = latchB_->Write(polarity_ == 0 ? 1 : 0);
    latchA_->Write(rest);
    pulsing_.store(0);
  }
  g_ScopeTimerTable.StartSet(timers_, settle_);
  g_ScopeTimerTable.HoldSet(timers_, 0);
}
