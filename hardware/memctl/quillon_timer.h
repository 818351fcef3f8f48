// "Wait this many seconds" for the memory-controller code, on the real instrument and against the
// simulator. The hardware timer waits on one of the application's software timers; the simulated
// timer tells the simulator to advance its time and returns at once. Tests give the manager a
// timer of their own (a virtual clock).
#pragma once
#include <cstdint>

class cQuillonSimClient;

class cQuillonTimer {
 public:
  virtual ~cQuillonTimer() = default;
  virtual void Wait(double seconds) = 0;
};

class cQuillonHwTimer : public cQuillonTimer {
 public:
  // The software timer the waits run on.
  static constexpr int32_t kTimerId = 33;
  // Waits on the timer until it expired; a timer that never expires (a lost tick) is given up
  // one second after the wait should have ended, so that a wait never hangs.
  void Wait(double seconds) override;
};

class cQuillonSimTimer : public cQuillonTimer {
 public:
  explicit cQuillonSimTimer(cQuillonSimClient* client) : client_(client) {}
  // Advances the simulator's time by the seconds in whole nanoseconds.
  void Wait(double seconds) override;

 private:
  cQuillonSimClient* client_;
};
