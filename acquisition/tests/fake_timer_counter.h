// The board's 2 MHz down-counter for timer tests, run by the test: time passes only in Elapse
// (and Advance) and while a busy delay polls the expired flag.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "acquisition/scope_timer.h"
#include "acquisition/timer_if.h"
#include "platform/os/thread.h"

namespace fake_timer {

class FakeCounter : public cTimerIF {
 public:
  void Reenable() override {
    expired = false;
    ++reenables;
  }
  void Disable() override {}
  int32_t IsExpired() override {
    // Polling while the counter runs lets its whole count pass (the busy delay's wait).
    if (running && polling) Elapse(count);
    return expired ? 1 : 0;
  }
  int32_t IsReady() override { return 1; }
  void Stop() override { running = false; }
  void Start() override {
    running = true;
    ++starts;
  }
  int32_t NeedsRestart() override { return 1; }
  void Load(uint32_t ticks) override {
    count = ticks;
    loads.push_back(ticks);
  }
  uint32_t ReadRemaining() override { return count; }

  // Lets `ticks` pass; true when the counter expired within them.
  bool Elapse(uint64_t ticks) {
    if (!running) return false;
    if (ticks >= count) {
      now += count;
      count = 0;
      running = false;
      expired = true;
      return true;
    }
    count -= static_cast<uint32_t>(ticks);
    now += ticks;
    return false;
  }

  uint32_t count = 0xFFFFFFFF;
  bool running = false;
  bool expired = false;
  bool polling = false;
  uint64_t now = 0;  // ticks since the test began
  int starts = 0;
  int reenables = 0;
  std::vector<uint32_t> loads;
};

// Lets time pass on the counter, handing each expiry to the table as the hardware-event thread
// does.
inline void Advance(FakeCounter& counter, cScopeTimerTable& table, double seconds) {
  uint64_t ticks = static_cast<uint64_t>(std::llround(seconds * 2e6));
  while (ticks > 0 && counter.running) {
    const uint64_t step = std::min<uint64_t>(ticks, counter.count);
    ticks -= step;
    if (counter.Elapse(step)) {
      // Ticks are handled on the hardware-event thread.
      plat::SetCurrentThreadTag(3);
      table.OnHardwareTick(0);
      plat::SetCurrentThreadTag(0);
    }
  }
  if (ticks) counter.now += ticks;
}

}  // namespace fake_timer
