#include "platform/os/watched_completion.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/brief_watch.h"

namespace plat {
namespace watched_completion_test {

using std::chrono::microseconds;
using std::chrono::steady_clock;

// Long enough that a worker on another processor always ends inside the watch; it bounds a test
// that went wrong, as a watchdog.
constexpr microseconds kAmpleWatch{10'000'000};
constexpr auto kWatchdog = std::chrono::seconds(20);

// Waits (yielding) until `holds` (looked at until it first holds) or the watchdog.
template <class Pred>
bool AwaitCondition(Pred&& holds) {
  const auto until = steady_clock::now() + kWatchdog;
  for (;;) {
    if (holds()) return true;
    if (steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
}

// Confines the calling thread to the processor it runs on.
bool PinToOneProcessor() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

TEST(BriefWatch, WatchesUpToItsLimitWithOthersAndLooksOnceAlone) {
  int looks = 0;
  EXPECT_TRUE(WatchBriefly(kAmpleWatch, [&] { return ++looks > 0; }));
  EXPECT_EQ(looks, 1);

  // With other processors, something that never comes is watched for until the limit.
  if (MayRunBesideOthers()) {
    constexpr microseconds kLimit{2000};
    looks = 0;
    const auto start = steady_clock::now();
    EXPECT_FALSE(WatchBriefly(kLimit, [&] { return ++looks < 0; }));
    EXPECT_GE(steady_clock::now() - start, kLimit);
    EXPECT_GT(looks, 1);
  }

  // A thread confined to one processor would only hold off the thread it waits for.
  std::thread alone([] {
    if (!PinToOneProcessor()) GTEST_SKIP() << "the processor mask cannot be set";
    EXPECT_FALSE(MayRunBesideOthers());
    int alonelooks = 0;
    EXPECT_FALSE(WatchBriefly(kAmpleWatch, [&] { return ++alonelooks < 0; }));
    EXPECT_EQ(alonelooks, 1);
  });
  alone.join();
}

// Where the worker ends against the waiter's watch, and whether the waiter then sleeps. Without
// other processors the waiter never watches: it sleeps unless the end came first.
TEST(WatchedCompletion, TheWaiterSleepsOnlyWhenTheEndComesAfterItsWatch) {
  struct sCase {
    const char* what;
    CompletionWatch watch;
    bool endedFirst;    // the worker ends before the waiter looks
    bool begin;         // the worker says it has begun before it ends
    bool sleepsAnyway;  // the waiter sleeps even with other processors
  } cases[] = {
      {"ended before the waiter looks", {microseconds{0}, microseconds{0}}, true, false, false},
      {"ended within the watch", {kAmpleWatch, kAmpleWatch}, false, true, false},
      {"begun at once, ended within the watch for the end", {microseconds{0}, kAmpleWatch}, false,
       true, false},
      {"never begun within the watch for the start", {microseconds{0}, kAmpleWatch}, false, false,
       true},
      {"no watch at all", {microseconds{0}, microseconds{0}}, false, true, true},
  };
  const bool others = MayRunBesideOthers();
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto event = Event::Create(false, false);
    WatchedCompletion done(event);
    int result = 0;
    auto finish = [&] {
      result = 7;
      done.Complete();
    };
    if (c.begin) done.Begin();
    std::thread worker;
    if (c.endedFirst) {
      finish();
    } else {
      // A worker that must come after a sleep waits for it, so that the wake-up is what ends
      // the wait.
      const bool sleeps = c.sleepsAnyway || !others;
      worker = std::thread([&, sleeps] {
        // Ends the wait whatever came of the look, so that a failure never hangs the test.
        if (sleeps) EXPECT_TRUE(AwaitCondition([&] { return done.WaiterAsleep(); }));
        finish();
      });
    }
    const bool slept = done.Await(c.watch);
    if (worker.joinable()) worker.join();
    EXPECT_EQ(slept, !c.endedFirst && (c.sleepsAnyway || !others));
    EXPECT_EQ(result, 7);
    // The event goes on to the next hand-over clear.
    EXPECT_FALSE(event->IsSet());
  }
}

// One event serves a long run of hand-overs, each ending before, during or after its waiter's
// watch: every wait ends with its own worker's end, never with a wake-up left from an earlier one.
TEST(WatchedCompletion, AnEventUsedAgainNeverEndsALaterWaitEarly) {
  constexpr int kRounds = 3000;
  auto event = Event::Create(false, false);
  std::atomic<WatchedCompletion*> current{nullptr};
  std::atomic<int> written{0};
  std::thread worker([&] {
    for (int round = 1; round <= kRounds; ++round) {
      WatchedCompletion* done = nullptr;
      ASSERT_TRUE(AwaitCondition([&] { return (done = current.exchange(nullptr)) != nullptr; }));
      done->Begin();
      // Some ends come at once, some after a pause long against the watch.
      if (round % 3 == 0) EXPECT_TRUE(AwaitCondition([&] { return done->WaiterAsleep(); }));
      written.store(round, std::memory_order_relaxed);
      done->Complete();
    }
  });
  const CompletionWatch shortWatch{microseconds{1}, microseconds{5}};
  for (int round = 1; round <= kRounds; ++round) {
    WatchedCompletion done(event);
    current.store(&done);
    done.Await(shortWatch);
    ASSERT_EQ(written.load(std::memory_order_relaxed), round);
  }
  worker.join();
  EXPECT_FALSE(event->IsSet());
}

}  // namespace watched_completion_test
}  // namespace plat
