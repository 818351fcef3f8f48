// The board's hardware timer: one 2 MHz down-counter that interrupts when it expires. The
// software timer table (acquisition/scope_timer.h) multiplexes its timers onto it. The board
// families derive their register-level timer from this class (the HS boards' is in
// acquisition/board_timer.h); the base class answers as a counter that is always ready and never
// expires, and the expiries arrive on the driver's first timer queue.
#pragma once
#include <cstdint>

class cTimerIF {
 public:
  virtual ~cTimerIF() = default;
  // Re-enables the counter after a tick.
  virtual void Reenable() {}
  virtual void Disable() {}
  // The expired and ready flags.
  virtual int32_t IsExpired() { return 0; }
  virtual int32_t IsReady() { return 1; }
  virtual void Stop() {}
  virtual void Start() {}
  // Whether the counter must be started again after a tick.
  virtual int32_t NeedsRestart() { return 1; }
  // Loads a count of 2 MHz ticks.
  virtual void Load(uint32_t ticks) { (void)ticks; }
  // The ticks left until the counter expires.
  virtual uint32_t ReadRemaining() { return 0; }
  // 1 when the expiries arrive on the display board's timer queue instead of the acquisition
  // board's.
  virtual int32_t UsesSecondQueue() { return 0; }
};

// Null until the board objects exist.
inline cTimerIF* g_pTimerIF = nullptr;
