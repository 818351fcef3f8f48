// The software timer table: forty one-shot timers (ids 0-39) multiplexed onto the acquisition
// board's one 2 MHz hardware down-counter. The counter is always armed with the smallest
// remaining time; when it expires the driver queues a timer word, the hardware-event thread hands
// it to OnHardwareTick, and the callbacks of the timers that fell due run there. Acquisition
// time-outs, auto-trigger, relay, DAC and probe settling and the memory-controller timing use it.
//
// Without hardware no tick ever comes: every timer counts as expired at once and Delay returns
// at once.
//
// Threads: starts made on the hardware-event thread go to the pending set and take effect at the
// next tick (that thread must never wait for the counter). Every other thread freezes the counter
// before it rewrites the table, under the table's lock, so a tick being handled and a start from
// another thread never mix; when the counter expired just before the freeze, the freezing thread
// lets the table go until the hardware-event thread has handled that tick. Callbacks run on the
// hardware-event thread under the lock: they may start and stop timers, but must not wait for
// another thread.
#pragma once
#include <cstdint>
#include <mutex>

#include "core/signal_set.h"

class cTimerIF;

// Timer sets are signal sets of 40 ids (highest id 39).
inline sSignalSet TimerSet() { return sSignalSet(40); }

using TimerCallback = void (*)();

class cScopeTimerTable {
 public:
  static constexpr int32_t kTimerCount = 40;
  // One tick of the hardware counter.
  static constexpr double kTickSeconds = 5e-7;
  // The longest interval the 32-bit count holds: 4294967295 ticks.
  static constexpr double kMaxInterval = 2147.4836475;
  static constexpr uint32_t kMaxCount = 0xFFFFFFFFu;
  // Timers due within this much of the earliest one fire at the same tick.
  static constexpr double kCoalesceSlack = 5e-6;

  cScopeTimerTable();
  cScopeTimerTable(const cScopeTimerTable&) = delete;
  cScopeTimerTable& operator=(const cScopeTimerTable&) = delete;

  // Starts timer `id` for `seconds` (at least one tick). A running timer is never shortened: its
  // remaining time only grows. Ids outside 0-39 are ignored.
  void Start(int32_t id, double seconds, TimerCallback callback);
  // Starts every timer of the set with one period, keeping their callbacks.
  void StartSet(const sSignalSet& set, double seconds);
  // Stops the timer and clears its time, callback and busy word.
  void Stop(int32_t id);
  // Stops every timer of the set; their busy words stay.
  void StopSet(const sSignalSet& set);
  // 1 when the timer is not running (always without hardware); 0 while its busy word is set.
  int32_t IsExpired(int32_t id);
  // 1 when every timer of the set is expired (also for an empty set).
  int32_t AreAllExpired(const sSignalSet& set);
  int32_t AreAllExpiredToo(const sSignalSet& set) { return AreAllExpired(set); }
  // Stores `value` in the busy word of every timer of the set.
  void SetBusy(const sSignalSet& set, uint32_t value);
  // Holds (1) or lets go (0) every timer of the set: a held timer counts as running whatever its
  // remaining time. The hold is the busy word.
  void HoldSet(const sSignalSet& set, int32_t hold) { SetBusy(set, hold != 0 ? 1u : 0u); }
  // Waits `seconds` on the hardware counter, the running timers losing that time: the caller
  // sleeps while the counter runs down; a wait under 10 microseconds is timed on the host clock
  // and leaves the counter alone.
  void Delay(double seconds) { Delay(seconds, false); }
  // Delay for a wait that only lets the board's chips settle, which nothing else watches: a
  // board with a clock of its own may run the counter out at once (acquisition/board_clock.h).
  void SettleDelay(double seconds) { Delay(seconds, true); }
  // A timer word came from the driver: runs the callbacks of the due timers and re-arms.
  void OnHardwareTick(uint32_t word);

  // For tests and diagnostics: the state of one timer (ids outside 0-39 read as stopped).
  bool IsEnabled(int32_t id) const;
  bool IsPending(int32_t id) const;
  bool IsDue(int32_t id) const;
  double Remaining(int32_t id) const;
  uint32_t BusyWord(int32_t id) const;

 private:
  static bool ValidId(int32_t id) { return id >= 0 && id < kTimerCount; }
  static uint32_t SecondsToTicks(double seconds);
  bool HasHardware() const;
  // Stops the counter so that its remaining count can be read. `hold` holds the table once; it
  // is let go while an expiry in flight is handled.
  void FreezeHardwareTimer(std::unique_lock<std::recursive_mutex>& hold);
  // Brings the enabled timers' remaining times back to "from now" after a freeze.
  void AgeEnabled(cTimerIF* timer);
  void Rearm(int32_t restart);
  void Delay(double seconds, bool boardMayHurry);
  void StartLocked(int32_t id, double seconds, TimerCallback callback, bool setCallback);

  mutable std::recursive_mutex lock_;
  uint32_t busy_[kTimerCount];
  sSignalSet enabled_{kTimerCount};
  sSignalSet due_{kTimerCount};
  sSignalSet pending_{kTimerCount};
  double remaining_[kTimerCount];
  TimerCallback callbacks_[kTimerCount];
};

extern cScopeTimerTable g_ScopeTimerTable;
