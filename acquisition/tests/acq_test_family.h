// A board family for the acquisition engine's tests: an acquisition interface that records what
// the engine asks of it, a main inner loop with scripted results, and an acquisition status whose
// register is scripted against a virtual clock. Every status read lets a millisecond pass on the
// layer's clock and on the board's 2 MHz counter, so the software timers (status time-out, auto
// trigger) fall due exactly when the script says, without sleeping.
#pragma once
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_neighbours.h"
#include "acquisition/acq_status.h"
#include "acquisition/scope_timer.h"
#include "acquisition/timer_if.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"

namespace testfamily {

// The board's 2 MHz down-counter; time passes only in Advance.
class Counter : public cTimerIF {
 public:
  // Without the layer's virtual clock, for tests whose threads wait in real time.
  explicit Counter(bool virtualClock = true)
      : clock_(virtualClock ? std::make_unique<plat::clock::VirtualClock>() : nullptr) {}
  void Reenable() override { expired_ = false; }
  int32_t IsExpired() override { return expired_ ? 1 : 0; }
  void Stop() override { running_ = false; }
  void Start() override { running_ = true; }
  void Load(uint32_t ticks) override { count_ = ticks; }
  uint32_t ReadRemaining() override { return count_; }

  // Lets `seconds` pass on the counter and on the layer's clock; each expiry goes to the timer
  // table as the hardware-event thread hands it over.
  void Advance(double seconds) {
    uint64_t ticks = static_cast<uint64_t>(std::llround(seconds * 2e6));
    if (clock_) clock_->AdvanceNs(ticks * 500);
    now_ += ticks;
    while (ticks > 0 && running_) {
      const uint64_t step = std::min<uint64_t>(ticks, count_);
      ticks -= step;
      count_ -= static_cast<uint32_t>(step);
      if (count_ != 0) break;
      running_ = false;
      expired_ = true;
      plat::SetCurrentThreadTag(3);
      g_ScopeTimerTable.OnHardwareTick(0);
      plat::SetCurrentThreadTag(0);
    }
  }
  double Now() const { return static_cast<double>(now_) * 5e-7; }

 private:
  std::unique_ptr<plat::clock::VirtualClock> clock_;
  uint32_t count_ = 0xFFFFFFFF;
  bool running_ = false;
  bool expired_ = false;
  uint64_t now_ = 0;
};

// The status register: armed (0x20) after a start until the start's scripted trigger time has
// passed, then complete (0x80; with 0x8 when the trigger was forced).
class ScriptedStatus : public cAcqStatus {
 public:
  static constexpr double kPollSeconds = 1e-3;
  static constexpr double kNever = std::numeric_limits<double>::infinity();
  // A run that never ends is stopped here, and the test fails on `watchdog`. The counter moves
  // with every status read, so a run that rightly waits for a key polls through this bound as
  // fast as the machine reads: it is set far beyond any test's own times (a slow, loaded machine
  // read 600 s of it before the key arrived), and only a hung run reaches it.
  static constexpr double kWatchdogSeconds = 1e5;

  explicit ScriptedStatus(Counter& counter) : counter_(counter) {}

  // The trigger delays of the next starts (seconds after the start); kNever when none is left.
  std::deque<double> triggers;
  int starts = 0, reads = 0, aborts = 0, arms = 0, forces = 0;
  bool watchdog = false;

  // The chips were started.
  void OnStart() {
    ++starts;
    forced_ = false;
    const double delay = triggers.empty() ? kNever : triggers.front();
    if (!triggers.empty()) triggers.pop_front();
    triggerAt_ = counter_.Now() + delay;
  }
  bool Triggered() const { return counter_.Now() >= triggerAt_; }

  uint32_t ReadStatus() override {
    ++reads;
    counter_.Advance(kPollSeconds);
    if (counter_.Now() > kWatchdogSeconds && !watchdog) {
      watchdog = true;
      SetStopRequest(1);
    }
    if (!Triggered()) return 0x20;
    return forced_ ? 0x88 : 0x80;
  }
  bool IsTrigArmed(uint32_t s) override { return (s & 0x20) != 0; }
  bool IsAcqDone(uint32_t s) override { return (s & 0x80) != 0; }
  bool IsTriggeredNormally(uint32_t s) override { return (s & 0x8) == 0; }
  bool IsAutoTriggered(uint32_t s) override { return (s & 0x8) != 0; }
  bool IsAcqDoneImplicit(uint32_t s) override { return IsAcqDone(s); }
  bool IsAcqEventPending(uint32_t) override { return false; }
  bool IsTriggerSeen() override { return Triggered(); }
  bool IsBusy() override { return false; }
  bool IsRunning() override { return true; }
  void SetStopRequest(int32_t on) override { stopRequest_.store(on == 1 ? 1 : 0); }
  void ForceTrigger() override {
    ++forces;
    forced_ = true;
    triggerAt_ = counter_.Now();
  }
  void Abort() override { ++aborts; }
  void Arm(int32_t) override { ++arms; }
  void ResetControl() override {}
  bool TestRegisters(uint32_t*, uint32_t*) override { return true; }

 private:
  Counter& counter_;
  double triggerAt_ = kNever;
  bool forced_ = false;
};

// The family's main loop: answers the scripted codes in turn (0 once they run out).
class MainLoop : public cHwAcqInnerLoop {
 public:
  std::deque<int32_t> codes;
  int runs = 0;
  int32_t Run(sAcqRecord*) override {
    ++runs;
    if (codes.empty()) return kAcqGoOn;
    const int32_t c = codes.front();
    codes.pop_front();
    return c;
  }
};

// What the engine tells the family and asks of it.
class AcqIF : public cAcqIF {
 public:
  explicit AcqIF(std::vector<std::string>* log = nullptr) : log_(log) {}
  ~AcqIF() override {
    if (log_) log_->push_back("acquisition interface");
  }
  void DeleteSelfTestObjects() override {
    if (log_) log_->push_back("self-test objects");
  }
  int32_t CheckChannelStates(sAcqRecord*) override { return channelStatesFit; }
  int32_t RunPeriodicSelfCal(int32_t) override {
    ++selfCals;
    return selfCalResult;
  }
  int32_t channelStatesFit = 1;
  int32_t selfCalResult = 1;
  int selfCals = 0;

 private:
  std::vector<std::string>* log_;
};

// The engine's neighbours: one channel in use, the chips start the scripted status, the
// settings answer from a small table.
class Neighbours : public cAcqLoopNeighbours {
 public:
  explicit Neighbours(ScriptedStatus* status) : status_(status) {}
  sSignalSet ChannelsInUse() override { return sSignalSet(128, 0); }
  int32_t ControlInt(int32_t group, int32_t id) override {
    for (const sControlValue& c : controls)
      if (c.group == group && c.id == id) return c.value;
    return 0;
  }
  void StartChips() override {
    ++chipStarts;
    if (status_) status_->OnStart();
  }
  bool AnyChipBusy() override { return chipsBusy; }
  void StopChips() override { ++chipStops; }
  void SetTriggerTimeout(double seconds) override { timeouts.push_back(seconds); }
  bool SelfCalDue() override { return selfCalDue; }
  void NoteTriggerActions() override { ++triggerNotes; }

  struct sControlValue {
    int32_t group, id, value;
  };
  std::vector<sControlValue> controls;
  std::vector<double> timeouts;
  int chipStarts = 0, chipStops = 0;
  int triggerNotes = 0;
  bool chipsBusy = false;
  bool selfCalDue = false;

 private:
  ScriptedStatus* status_;
};

}  // namespace testfamily
