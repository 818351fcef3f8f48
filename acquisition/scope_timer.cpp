#include "acquisition/scope_timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "acquisition/board_clock.h"
#include "acquisition/timer_if.h"
#include "core/options.h"
#include "core/thread_control.h"
#include "platform/os/clock.h"

cScopeTimerTable g_ScopeTimerTable;

namespace {
// The counter's flags settle within microseconds; these bounds only keep a dead board from
// hanging the caller.
constexpr int kMaxFlagPolls = 1000000;
// The longest a freeze waits for the hardware-event thread to handle a tick in flight, on the
// host's clock: ticks are handled within microseconds; without a thread that handles them (at
// shutdown) or on a dead board, the freeze goes on after this instead of polling on a loaded
// machine for many seconds.
constexpr std::chrono::milliseconds kLongestTickWait{100};
// A tick that restarts the counter while a freeze waits sends the freeze round again; other
// threads' starts can do so too, but not without end.
constexpr int kMaxFreezeRounds = 8;
// While it waits for the hardware-event thread, a freeze gives up its time slice every so many
// polls so that the thread it waits for gets the processor.
constexpr int kPollsPerYield = 16;

void YieldNowAndThen(int poll) {
  if (poll % kPollsPerYield == kPollsPerYield - 1) plat::Sleep(0);
}
// Waits shorter than this are timed on the host's clock: reprogramming the board's counter takes
// longer than the wait itself, and it would hold the table while the counter's own expiry waits
// for the interrupt path that needs it.
constexpr double kShortestCounterDelay = 1e-5;
constexpr double kMsPerTick = cScopeTimerTable::kTickSeconds * 1000.0;

// Blocks until the counter has expired or the deadline (on the layer's clock) has passed: it
// sleeps for the whole milliseconds the counter still holds and gives up its time slice over the
// last fraction of one.
void WaitForExpiry(cTimerIF& timer, uint64_t deadline) {
  while (!timer.IsExpired()) {
    const uint64_t now = plat::clock::Now();
    if (now >= deadline) return;
    const double left = timer.ReadRemaining() * kMsPerTick;
    const uint64_t leftMs = static_cast<uint64_t>(left);
    // The last millisecond on the host's clock is slept, not spun through: a calibration's many
    // short settling delays otherwise held a core each, beside the threads making the signal.
    if (leftMs == 0 && !plat::clock::IsVirtual()) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
      continue;
    }
    plat::Sleep(static_cast<DWORD>(std::min(leftMs, deadline - now)));
  }
}
}  // namespace

cScopeTimerTable::cScopeTimerTable() {
  for (int i = 0; i < kTimerCount; ++i) {
    busy_[i] = 0;
    remaining_[i] = 0.0;
    callbacks_[i] = nullptr;
  }
}

uint32_t cScopeTimerTable::SecondsToTicks(double seconds) {
  const double ticks = seconds * 2000000.0 + 0.5;
  if (!(ticks >= 1.0)) return 1;  // also NaN
  if (ticks >= 4294967295.0) return kMaxCount;
  return static_cast<uint32_t>(ticks);
}

bool cScopeTimerTable::HasHardware() const { return g_HwPresent.load() != 0; }

void cScopeTimerTable::FreezeHardwareTimer(std::unique_lock<std::recursive_mutex>& hold) {
  cTimerIF* timer = g_pTimerIF;
  if (!HasHardware() || !timer) return;
  timer->Stop();
  timer->Stop();
  // The hardware-event thread handles the ticks itself: a tick in flight is the one it is
  // handling (or will handle next), so there is nothing to wait for.
  if (IsHwEventThread()) return;
  if (timer->IsExpired() && timer->IsExpired()) plat::Sleep(0);
  // An expiry in flight is handled by the hardware-event thread, which needs the table: wait for
  // it with the table let go, then take the table again and stop the counter the tick may have
  // restarted.
  for (int round = 0; round < kMaxFreezeRounds; ++round) {
    if (!timer->IsExpired() && timer->IsReady()) return;
    hold.unlock();
    const auto giveUp = std::chrono::steady_clock::now() + kLongestTickWait;
    auto waiting = [&giveUp] { return std::chrono::steady_clock::now() < giveUp; };
    int polls = 0;
    for (; polls < kMaxFlagPolls && timer->IsExpired() && waiting(); ++polls)
      YieldNowAndThen(polls);
    for (; polls < 2 * kMaxFlagPolls && !timer->IsReady() && waiting(); ++polls)
      YieldNowAndThen(polls);
    const bool settled = waiting() && polls < kMaxFlagPolls;
    hold.lock();
    timer->Stop();
    if (!settled) return;  // the tick is not coming (a dead board, or no one handles ticks)
  }
}

void cScopeTimerTable::AgeEnabled(cTimerIF* timer) {
  if (!timer) return;
  const double age = timer->ReadRemaining() * kTickSeconds;
  for (int id = 0; id < kTimerCount; ++id)
    if (enabled_.Contains(id)) remaining_[id] += age;
}

void cScopeTimerTable::Rearm(int32_t restart) {
  cTimerIF* timer = g_pTimerIF;
  if (enabled_.IsEmpty()) {
    due_.Clear();
    if (timer) timer->Load(kMaxCount);
    return;
  }
  double m = 0.0;
  bool first = true;
  for (int id = 0; id < kTimerCount; ++id) {
    if (!enabled_.Contains(id)) continue;
    if (first || remaining_[id] < m) m = remaining_[id];
    first = false;
  }
  due_.Clear();
  const double d = m + kCoalesceSlack;
  if (d > kMaxInterval) {
    // Longer than the counter holds: run it to its end and arm the rest at that tick.
    for (int id = 0; id < kTimerCount; ++id)
      if (enabled_.Contains(id)) remaining_[id] = std::max(0.0, remaining_[id] - kMaxInterval);
    if (timer) timer->Load(kMaxCount);
  } else {
    for (int id = 0; id < kTimerCount; ++id) {
      if (!enabled_.Contains(id)) continue;
      if (remaining_[id] <= d) {
        due_.Add(id);
        remaining_[id] = 0.0;
      } else {
        remaining_[id] -= d;
      }
    }
    if (timer) timer->Load(SecondsToTicks(d));
  }
  if (restart && timer) timer->Start();
}

void cScopeTimerTable::StartLocked(int32_t id, double seconds, TimerCallback callback,
                                   bool setCallback) {
  if (remaining_[id] < seconds) remaining_[id] = seconds;
  if (setCallback) callbacks_[id] = callback;
}

void cScopeTimerTable::Start(int32_t id, double seconds, TimerCallback callback) {
  if (!ValidId(id)) return;
  if (!(seconds >= kTickSeconds)) seconds = kTickSeconds;
  std::unique_lock<std::recursive_mutex> hold(lock_);
  if (IsHwEventThread()) {
    // The counter cannot be frozen from here: the next tick merges the timer.
    pending_.Add(id);
    StartLocked(id, seconds, callback, true);
    return;
  }
  FreezeHardwareTimer(hold);
  AgeEnabled(g_pTimerIF);
  enabled_.Add(id);
  StartLocked(id, seconds, callback, true);
  Rearm(1);
}

void cScopeTimerTable::StartSet(const sSignalSet& set, double seconds) {
  if (set.IsEmpty()) return;
  if (!(seconds >= kTickSeconds)) seconds = kTickSeconds;
  std::unique_lock<std::recursive_mutex> hold(lock_);
  if (IsHwEventThread()) {
    for (int id = 0; id < kTimerCount; ++id) {
      if (!set.Contains(id)) continue;
      pending_.Add(id);
      StartLocked(id, seconds, nullptr, false);
    }
    return;
  }
  FreezeHardwareTimer(hold);
  AgeEnabled(g_pTimerIF);
  for (int id = 0; id < kTimerCount; ++id) {
    if (!set.Contains(id)) continue;
    enabled_.Add(id);
    StartLocked(id, seconds, nullptr, false);
  }
  Rearm(1);
}

void cScopeTimerTable::Stop(int32_t id) {
  if (!ValidId(id)) return;
  std::unique_lock<std::recursive_mutex> hold(lock_);
  FreezeHardwareTimer(hold);
  enabled_.Remove(id);
  pending_.Remove(id);
  remaining_[id] = 0.0;
  callbacks_[id] = nullptr;
  busy_[id] = 0;
  AgeEnabled(g_pTimerIF);
  Rearm(1);
}

void cScopeTimerTable::StopSet(const sSignalSet& set) {
  if (set.IsEmpty()) return;
  std::unique_lock<std::recursive_mutex> hold(lock_);
  FreezeHardwareTimer(hold);
  for (int id = 0; id < kTimerCount; ++id) {
    if (!set.Contains(id)) continue;
    enabled_.Remove(id);
    pending_.Remove(id);
    remaining_[id] = 0.0;
    callbacks_[id] = nullptr;
  }
  AgeEnabled(g_pTimerIF);
  Rearm(1);
}

int32_t cScopeTimerTable::IsExpired(int32_t id) {
  if (!HasHardware()) return 1;
  if (!ValidId(id)) return 1;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (busy_[id] != 0) return 0;
  return enabled_.Contains(id) ? 0 : 1;
}

int32_t cScopeTimerTable::AreAllExpired(const sSignalSet& set) {
  for (int id = 0; id <= static_cast<int>(set.highest) && id < 128; ++id)
    if (set.Contains(id) && !IsExpired(id)) return 0;
  return 1;
}

void cScopeTimerTable::SetBusy(const sSignalSet& set, uint32_t value) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (int id = 0; id < kTimerCount; ++id)
    if (set.Contains(id)) busy_[id] = value;
}

void cScopeTimerTable::Delay(double seconds, bool boardMayHurry) {
  cTimerIF* timer = g_pTimerIF;
  if (!HasHardware() || !timer) return;
  if (!(seconds >= kShortestCounterDelay)) {
    const double ns = std::isfinite(seconds) && seconds > 0 ? seconds * 1e9 : 0.0;
    const uint64_t end = plat::clock::NowNs() + static_cast<uint64_t>(ns);
    while (plat::clock::NowNs() < end) {
    }
    return;
  }
  std::unique_lock<std::recursive_mutex> hold(lock_);
  FreezeHardwareTimer(hold);
  const uint32_t frozen = timer->ReadRemaining();
  const bool anyEnabled = !enabled_.IsEmpty();
  timer->Disable();
  timer->Load(SecondsToTicks(seconds));
  timer->Start();
  if (boardMayHurry) BoardClockNeighbours().RunCounterOut();
  // A board whose counter never expires must not hold the caller: give up a second after the
  // delay should have ended.
  const double limitMs = (std::isfinite(seconds) && seconds > 0 ? seconds * 1000.0 : 0.0) + 1000.0;
  const uint64_t deadline = plat::clock::Now() + static_cast<uint64_t>(std::min(limitMs, 4.0e9));
  WaitForExpiry(*timer, deadline);
  timer->Stop();
  timer->Load(frozen);
  if (anyEnabled) timer->Start();
  timer->Reenable();
}

void cScopeTimerTable::OnHardwareTick(uint32_t word) {
  (void)word;  // the word only says that the counter expired
  cTimerIF* timer = g_pTimerIF;
  if (!timer) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const int32_t restart = timer->NeedsRestart();
  for (int id = 0; id < kTimerCount; ++id) {
    if (!due_.Contains(id)) continue;
    if (TimerCallback cb = callbacks_[id]) cb();
    enabled_.Remove(id);
  }
  for (int w = 0; w < 4; ++w) enabled_.words[w] |= pending_.words[w];
  pending_.Clear();
  Rearm(restart);
  timer->Reenable();
}

bool cScopeTimerTable::IsEnabled(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return ValidId(id) && enabled_.Contains(id);
}

bool cScopeTimerTable::IsPending(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return ValidId(id) && pending_.Contains(id);
}

bool cScopeTimerTable::IsDue(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return ValidId(id) && due_.Contains(id);
}

double cScopeTimerTable::Remaining(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return ValidId(id) ? remaining_[id] : 0.0;
}

uint32_t cScopeTimerTable::BusyWord(int32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return ValidId(id) ? busy_[id] : 0;
}
