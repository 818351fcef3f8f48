#include "acquisition/scope_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "acquisition/board_clock.h"
#include "acquisition/tests/fake_timer_counter.h"
#include "acquisition/timer_if.h"
#include "core/options.h"
#include "platform/os/thread.h"

namespace scope_timer_test {

using FakeCounter = fake_timer::FakeCounter;

class ScopeTimerTest : public ::testing::Test {
 public:
  void SetUp() override {
    g_HwPresent = 1;
    g_pTimerIF = &counter;
    fired.clear();
    self = this;
  }
  void TearDown() override {
    g_pTimerIF = nullptr;
    self = nullptr;
  }

  void Advance(double seconds) { fake_timer::Advance(counter, table, seconds); }
  double Now() const { return counter.now * 5e-7; }

  static void Fire(int id) { self->fired.push_back({id, self->Now()}); }
  template <int Id>
  static void Cb() {
    Fire(Id);
  }

  struct Firing {
    int id;
    double at;
  };
  static inline ScopeTimerTest* self = nullptr;
  FakeCounter counter;
  cScopeTimerTable table;
  std::vector<Firing> fired;
};

TEST_F(ScopeTimerTest, ShortestPeriodIsOneTick) {
  for (double seconds : {0.0, -1.0, 1e-9, std::nan("")}) {
    // One tick, armed with the 5 us slack: 5.5 us.
    table.Start(3, seconds, Cb<3>);
    EXPECT_EQ(counter.loads.back(), 11u) << seconds;
    EXPECT_EQ(table.IsExpired(3), 0);
    Advance(5.5e-6);
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired.back().id, 3);
    EXPECT_EQ(table.IsExpired(3), 1);
  }
  EXPECT_EQ(fired.size(), 4u);
}

TEST_F(ScopeTimerTest, RestartingNeverShortensARunningTimer) {
  table.Start(3, 6.0, Cb<3>);
  Advance(1.0);
  table.Start(3, 1.0, Cb<3>);  // 5 s are left: they stay
  Advance(4.0);
  EXPECT_TRUE(fired.empty());
  Advance(1.1);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_NEAR(fired[0].at, 6.0, 1e-4);
  // A longer period does lengthen it.
  const double t0 = Now();
  table.Start(4, 1.0, Cb<4>);
  table.Start(4, 2.0, Cb<4>);
  Advance(3.0);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_NEAR(fired[1].at - t0, 2.0, 1e-4);
}

TEST_F(ScopeTimerTest, TimersWithinFiveMicrosecondsFireTogether) {
  table.Start(1, 1e-3, Cb<1>);
  table.Start(2, 1e-3 + 4e-6, Cb<2>);
  table.Start(5, 1e-3 + 20e-6, Cb<5>);
  Advance(2e-3);
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0].id, 1);
  EXPECT_EQ(fired[1].id, 2);
  EXPECT_DOUBLE_EQ(fired[0].at, fired[1].at);
  EXPECT_EQ(fired[2].id, 5);
  EXPECT_GT(fired[2].at, fired[1].at);
  EXPECT_NEAR(fired[2].at, 1e-3 + 20e-6, 6e-6);
}

TEST_F(ScopeTimerTest, LongPeriodRunsTheCounterToItsEndThenArmsTheRest) {
  table.Start(7, 3000.0, Cb<7>);
  EXPECT_EQ(counter.loads.back(), 0xFFFFFFFFu);
  EXPECT_NEAR(table.Remaining(7), 3000.0 - 2147.4836475, 1e-6);
  Advance(2147.4836475);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(counter.loads.back(),
            static_cast<uint32_t>((3000.0 - 2147.4836475 + 5e-6) * 2e6 + 0.5));
  Advance(900.0);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_NEAR(fired[0].at, 3000.0, 1e-4);
}

TEST_F(ScopeTimerTest, StartOnTheHardwareEventThreadWaitsForTheNextTick) {
  table.Start(1, 1e-3, Cb<1>);
  auto hw = plat::Thread::Create([this] {
    plat::SetCurrentThreadTag(3);  // the hardware-event thread's identity
    table.Start(9, 1e-4, Cb<9>);
    return DWORD{0};
  });
  ASSERT_TRUE(hw);
  hw->Join();
  EXPECT_TRUE(table.IsPending(9));
  EXPECT_FALSE(table.IsEnabled(9));
  EXPECT_EQ(table.IsExpired(9), 1);
  Advance(1.01e-3);  // the tick of timer 1 merges timer 9
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_TRUE(table.IsEnabled(9));
  EXPECT_FALSE(table.IsPending(9));
  Advance(2e-4);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].id, 9);
  EXPECT_NEAR(fired[1].at, 1.1e-3, 1e-5);
}

TEST_F(ScopeTimerTest, CallbacksMayStartTimersAgain) {
  static cScopeTimerTable* table_ = nullptr;
  table_ = &table;
  // On the hardware-event thread, as the table's callbacks run.
  plat::SetCurrentThreadTag(3);
  table.Start(2, 1e-3, [] {
    Fire(2);
    if (self->fired.size() < 3) table_->Start(2, 1e-3, nullptr);
  });
  plat::SetCurrentThreadTag(0);
  // The pending start is merged only at a tick: start one timer from here to get ticks going.
  table.Start(0, 1e-4, Cb<0>);
  Advance(1.0);
  // Timer 2 fired once after the first tick, restarted from its callback, but the restart took
  // no callback: it ran out silently.
  ASSERT_GE(fired.size(), 2u);
  EXPECT_EQ(fired[0].id, 0);
  EXPECT_EQ(fired[1].id, 2);
  EXPECT_EQ(table.IsExpired(2), 1);
}

TEST_F(ScopeTimerTest, BusyWordsHoldTimersUntilStop) {
  sSignalSet set = TimerSet();
  set.Add(4);
  set.Add(5);
  table.StartSet(set, 1e-3);
  table.SetBusy(set, 1);
  Advance(2e-3);
  EXPECT_EQ(table.IsExpired(4), 0);  // it ran out, but is busy
  EXPECT_EQ(table.AreAllExpired(set), 0);
  table.StopSet(set);  // keeps the busy words
  EXPECT_EQ(table.IsExpired(4), 0);
  EXPECT_EQ(table.BusyWord(5), 1u);
  table.Stop(4);  // clears it
  EXPECT_EQ(table.IsExpired(4), 1);
  EXPECT_EQ(table.AreAllExpired(set), 0);
  table.Stop(5);
  EXPECT_EQ(table.AreAllExpired(set), 1);
  EXPECT_EQ(table.AreAllExpired(TimerSet()), 1);
}

TEST_F(ScopeTimerTest, StopCancelsAndTheOthersKeepTheirTime) {
  table.Start(1, 1e-3, Cb<1>);
  table.Start(2, 3e-3, Cb<2>);
  Advance(5e-4);
  table.Stop(1);
  Advance(3e-3);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].id, 2);
  EXPECT_NEAR(fired[0].at, 3e-3, 1e-5);
  // With nothing running the counter gets the largest count and is not restarted.
  const int starts = counter.starts;
  table.Stop(2);
  EXPECT_EQ(counter.loads.back(), 0xFFFFFFFFu);
  EXPECT_EQ(counter.starts, starts);
}

TEST_F(ScopeTimerTest, DelayHoldsTheRunningTimersBack) {
  table.Start(6, 10e-3, Cb<6>);
  Advance(4e-3);
  counter.polling = true;
  table.Delay(1e-3);
  counter.polling = false;
  EXPECT_TRUE(counter.running);  // resumed for the timer
  Advance(10e-3);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_NEAR(fired[0].at, 11e-3, 1e-5);
  // Without a running timer the counter stays stopped after the delay.
  counter.polling = true;
  table.Delay(1e-3);
  counter.polling = false;
  EXPECT_FALSE(counter.running);
}

// A board with its own clock that runs its counter out when asked.
class HurryingBoard final : public cBoardClockNeighbours {
 public:
  explicit HurryingBoard(FakeCounter* counter, int* asked) : counter_(counter), asked_(asked) {}
  void RunCounterOut() override {
    ++*asked_;
    counter_->Elapse(counter_->count);
  }

 private:
  FakeCounter* counter_;
  int* asked_;
};

// Only a settle delay lets the board run its counter out at once; either kind holds the running
// timers back by the time the board lets pass.
TEST_F(ScopeTimerTest, OnlyASettleDelayLetsTheBoardRunItsCounterOut) {
  struct sCase {
    const char* name;
    void (cScopeTimerTable::*delay)(double);
    int asked;
  };
  const sCase cases[] = {
      {"delay", &cScopeTimerTable::Delay, 0},
      {"settle delay", &cScopeTimerTable::SettleDelay, 1},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    InstallBoardClockNeighbours(std::make_unique<HurryingBoard>(&counter, &asked));
    fired.clear();
    const double start = Now();
    table.Start(6, 10e-3, Cb<6>);
    counter.polling = true;  // a delay the board does not hurry passes while it polls
    (table.*c.delay)(2e-3);
    counter.polling = false;
    InstallBoardClockNeighbours(nullptr);
    EXPECT_EQ(asked, c.asked);
    EXPECT_NEAR(Now() - start, 2e-3, 1e-5);
    Advance(10.1e-3);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0].at - start, 12e-3, 1e-5);
  }
}

// A wait of a few microseconds (a serial line's bit time) does not reprogram the board's counter,
// and the running timers go on undisturbed.
TEST_F(ScopeTimerTest, AShortDelayLeavesTheCounterAlone) {
  table.Start(6, 10e-3, Cb<6>);
  const size_t loads = counter.loads.size();
  const int starts = counter.starts;
  for (double s : {1e-6, 9e-6, 0.0, -1.0, std::nan("")}) table.Delay(s);
  EXPECT_EQ(counter.loads.size(), loads);
  EXPECT_EQ(counter.starts, starts);
  EXPECT_TRUE(counter.running);
  Advance(10.1e-3);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_NEAR(fired[0].at, 10e-3, 1e-4);
}

TEST_F(ScopeTimerTest, TimerIdsOutsideTheTableAreIgnored) {
  for (int id : {-1, 40, 41, 1000, -1000}) {
    table.Start(id, 1e-3, Cb<0>);
    table.Stop(id);
    EXPECT_EQ(table.IsExpired(id), 1) << id;
    EXPECT_FALSE(table.IsEnabled(id));
  }
  sSignalSet wide(128);
  wide.Add(100);
  wide.Add(3);
  table.StartSet(wide, 1e-3);
  EXPECT_TRUE(table.IsEnabled(3));
  table.SetBusy(wide, 1);
  EXPECT_EQ(table.BusyWord(3), 1u);
  table.StopSet(wide);
  EXPECT_FALSE(table.IsEnabled(3));
  EXPECT_TRUE(counter.loads.back() == 0xFFFFFFFFu);
}

TEST_F(ScopeTimerTest, WithoutHardwareEverythingIsExpiredAndDelayReturnsAtOnce) {
  g_HwPresent = 0;
  table.Start(3, 1.0, Cb<3>);
  EXPECT_EQ(table.IsExpired(3), 1);
  EXPECT_TRUE(table.IsEnabled(3));  // the table itself is kept
  const size_t loads = counter.loads.size();
  table.Delay(1.0);  // no polling allowed: the fake would block otherwise
  EXPECT_EQ(counter.loads.size(), loads);
  g_HwPresent = 1;
}

TEST_F(ScopeTimerTest, NoTimerInterfaceNoTicks) {
  g_pTimerIF = nullptr;
  table.Start(3, 1e-3, Cb<3>);
  table.OnHardwareTick(0);
  EXPECT_TRUE(fired.empty());
  table.Delay(1e-3);
  table.Stop(3);
}

TEST_F(ScopeTimerTest, StartsAndStopsFromManyThreadsKeepTheTableWhole) {
  std::vector<std::shared_ptr<plat::Thread>> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(plat::Thread::Create([this, t] {
      for (int i = 0; i < 500; ++i) {
        const int id = t * 10 + i % 10;
        table.Start(id, 1e-3 * (1 + i % 7), nullptr);
        if (i % 3 == 0) table.Stop(id);
        (void)table.IsExpired(id);
      }
      return DWORD{0};
    }));
  }
  for (auto& th : threads) th->Join();
  for (int id = 0; id < 40; ++id) table.Stop(id);
  for (int id = 0; id < 40; ++id) EXPECT_FALSE(table.IsEnabled(id));
  EXPECT_EQ(counter.loads.back(), 0xFFFFFFFFu);
}

// A counter whose expiry interrupts as the board's does: the expired flag stays set until the
// next load, the interrupt goes off when it fires (the ready flag) and the tick handler's
// re-enable brings it back. Flags are read from two threads.
class InterruptingCounter : public cTimerIF {
 public:
  void Reenable() override { ready = true; }
  int32_t IsExpired() override {
    ++expiredPolls;
    return expired ? 1 : 0;
  }
  int32_t IsReady() override { return ready ? 1 : 0; }
  void Stop() override {
    if (expired) frozenWhileExpired = true;
  }
  void Load(uint32_t) override { expired = false; }
  // The counter ran out and its interrupt fired: the tick is on its way to the handler.
  void Fire() {
    expired = true;
    ready = false;
  }

  std::atomic<bool> expired{false};
  std::atomic<bool> ready{true};
  std::atomic<bool> frozenWhileExpired{false};
  std::atomic<int> expiredPolls{0};
};

class ScopeTimerTickInFlightTest : public ::testing::Test {
 public:
  void SetUp() override {
    g_HwPresent = 1;
    g_pTimerIF = &counter;
    handled = false;
  }
  void TearDown() override {
    g_pTimerIF = nullptr;
    plat::SetCurrentThreadTag(0);
  }
  static void Handled() { handled = true; }

  static inline std::atomic<bool> handled{false};
  InterruptingCounter counter;
  cScopeTimerTable table;
};

TEST_F(ScopeTimerTickInFlightTest, AFreezeLetsTheTableGoUntilTheTickInFlightIsHandled) {
  table.Start(1, 1e-3, Handled);
  counter.Fire();
  // The hardware-event thread picks the tick up only once another thread is freezing the
  // counter, so the two always meet.
  auto hw = plat::Thread::Create([this] {
    plat::SetCurrentThreadTag(3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!counter.frozenWhileExpired && std::chrono::steady_clock::now() < deadline) {
    }
    table.OnHardwareTick(0);
    return DWORD{0};
  });
  ASSERT_TRUE(hw);
  table.Start(2, 1e-3, nullptr);
  // The start went on only after the tick had run timer 1's callback.
  EXPECT_TRUE(handled);
  hw->Join();
  EXPECT_TRUE(table.IsEnabled(2));
  EXPECT_FALSE(table.IsEnabled(1));
}

TEST_F(ScopeTimerTickInFlightTest, ACallbackThatStopsATimerDoesNotWaitForItsOwnTick) {
  static cScopeTimerTable* table_ = nullptr;
  table_ = &table;
  table.Start(1, 1e-3, [] { table_->Stop(2); });
  table.Start(2, 5e-3, nullptr);
  ASSERT_TRUE(table.IsDue(1));
  ASSERT_FALSE(table.IsDue(2));
  counter.Fire();
  counter.expiredPolls = 0;
  plat::SetCurrentThreadTag(3);
  table.OnHardwareTick(0);
  // The tick's own expiry is not waited for: at most the odd look at the flag.
  EXPECT_LT(counter.expiredPolls.load(), 4);
  EXPECT_FALSE(table.IsEnabled(2));
  EXPECT_TRUE(counter.ready);
}

}  // namespace scope_timer_test
