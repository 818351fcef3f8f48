// Relays of the acquisition board: a relay drives its coil or coils through latch bits, starts the
// settling timers the acquisition waits for before it trusts the signal path again, and counts
// every switch in an NVRAM stream (a 32-bit count in cells 0-3, least significant byte first).
//
//   cHoldRelay   the coil stays driven while the relay is on;
//   cPulseRelay  a latching relay with two coils, each pulsed briefly; the pulse ends on the
//                pulse timer's callback (the hardware-event thread), which calls EndPulse.
//
// Set of a pulse relay waits for a pulse of its own still running, so it is never called on the
// hardware-event thread. One process-wide lock, the relays' own, covers the latch writes.
#pragma once
#include <atomic>
#include <cstdint>

#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "core/signal_set.h"

class cHwNvRamStream;

class cRelay {
 public:
  static constexpr int32_t kOff = 0;
  static constexpr int32_t kOn = 1;
  // The state at construction: the first Set always drives the coil.
  static constexpr int32_t kNotSet = 2;

  cRelay(const sSignalSet& settlingTimers, double settleSeconds, cHwNvRamStream* counter);
  virtual ~cRelay() = default;
  cRelay(const cRelay&) = delete;
  cRelay& operator=(const cRelay&) = delete;

  virtual int32_t Set(int32_t state) = 0;
  virtual void EndPulse() = 0;

  uint32_t GetSwitchCount();
  void SetSwitchCount(uint32_t count);
  int32_t GetState() const { return state_; }

 protected:
  // Adds one to the counter (wrapping at 32 bits).
  void CountSwitch();

  sSignalSet timers_;
  double settle_;
  int32_t state_ = kNotSet;
  cHwNvRamStream* counter_;
};

class cHoldRelay : public cRelay {
 public:
  // `polarity` 1 writes the latch with the state, any other value with its complement.
  cHoldRelay(const sSignalSet& settlingTimers, double settleSeconds,
             cLatchBits<unsigned short>* coil, int32_t polarity, cHwNvRamStream* counter);

  int32_t Set(int32_t state) override;
  void EndPulse() override {}

 private:
  cLatchBits<unsigned short>* coil_;
  int32_t polarity_;
};

class cPulseRelay : public cRelay {
 public:
  cPulseRelay(const sSignalSet& settlingTimers, double settleSeconds, double pulseSeconds,
              int32_t pulseTimer, TimerCallback pulseEnd, cLatchBits<unsigned short>* latchA,
              cLatchBits<unsigned short>* latchB, int32_t polarity, cHwNvRamStream* counter);

  // Without scope hardware nothing happens and the stored state stays.
  int32_t Set(int32_t state) override;
  void EndPulse() override;
  bool IsPulsing() const { return pulsing_.load() != 0; }

 private:
  double pulse_;
  int32_t pulseTimer_;
  TimerCallback pulseEnd_;
  cLatchBits<unsigned short>* latchA_;
  cLatchBits<unsigned short>* latchB_;
  int32_t polarity_;
  std::atomic<int32_t> pulsing_{0};
};
