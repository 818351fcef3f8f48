#include "platform/os/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/thread.h"

namespace plat {
namespace sync_test {

using clock::VirtualClock;

// Starts `fn` on a layer thread and returns the handle.
std::shared_ptr<Thread> Start(std::function<DWORD()> fn) {
  auto t = Thread::Create(std::move(fn));
  EXPECT_NE(t, nullptr);
  return t;
}

DWORD JoinCode(const std::shared_ptr<Thread>& t) {
  DWORD code = 0;
  EXPECT_TRUE(t->Join(&code));
  return code;
}

// ---- events

TEST(Event, AutoResetSetOnceReleasesExactlyOneOfTwoWaiters) {
  VirtualClock vc;
  auto ev = Event::Create(false, false);
  auto a = Start([ev] { return WaitFor(ev, 1000); });
  auto b = Start([ev] { return WaitFor(ev, 1000); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));

  ev->Set();
  // One waiter takes the signal; the other sees the event reset again and keeps waiting.
  const Handle threads[] = {a, b};
  const DWORD first = WaitForAny(threads, INFINITE);
  ASSERT_LT(first, 2u);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  EXPECT_FALSE(ev->IsSet());
  const auto& other = first == 0 ? b : a;
  EXPECT_FALSE(other->HasEnded());

  vc.Advance(1000);
  EXPECT_EQ(JoinCode(first == 0 ? a : b), WAIT_OBJECT_0);
  EXPECT_EQ(JoinCode(other), WAIT_TIMEOUT);
}

TEST(Event, AutoResetTwoSetsReleaseBothWaiters) {
  auto ev = Event::Create(false, false);
  auto a = Start([ev] { return WaitFor(ev, INFINITE); });
  auto b = Start([ev] { return WaitFor(ev, INFINITE); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  ev->Set();
  const Handle threads[] = {a, b};
  ASSERT_LT(WaitForAny(threads, INFINITE), 2u);
  ev->Set();
  EXPECT_EQ(WaitForAll(threads, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(a->ExitCode(), WAIT_OBJECT_0);
  EXPECT_EQ(b->ExitCode(), WAIT_OBJECT_0);
  EXPECT_FALSE(ev->IsSet());
}

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet) {
  auto ev = Event::Create(true, false);
  std::vector<std::shared_ptr<Thread>> waiters;
  for (int i = 0; i < 3; ++i) waiters.push_back(Start([ev] { return WaitFor(ev, INFINITE); }));
  ASSERT_TRUE(VirtualClock::AwaitBlocked(3));
  ev->Set();
  for (auto& w : waiters) EXPECT_EQ(JoinCode(w), WAIT_OBJECT_0);
  EXPECT_TRUE(ev->IsSet());
  EXPECT_EQ(WaitFor(ev, 0), WAIT_OBJECT_0);
  ev->Reset();
  EXPECT_EQ(WaitFor(ev, 0), WAIT_TIMEOUT);
}

TEST(Event, InitialStateAndPollConsumesAutoReset) {
  auto autoEv = Event::Create(false, true);
  EXPECT_TRUE(autoEv->IsSet());
  EXPECT_EQ(WaitFor(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(autoEv->IsSet());
  EXPECT_EQ(WaitFor(autoEv, 0), WAIT_TIMEOUT);
}

// ---- wait-any, wait-all

TEST(WaitForAny, ReportsLowestSignalledIndexAndTakesOnlyThatObject) {
  auto e0 = Event::Create(false, false);
  auto e1 = Event::Create(false, false);
  auto e2 = Event::Create(false, false);
  e2->Set();
  e1->Set();
  EXPECT_EQ(WaitForAny({e0, e1, e2}, 0), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(e1->IsSet());
  EXPECT_TRUE(e2->IsSet());
  EXPECT_EQ(WaitForAny({e0, e1, e2}, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForAny({e0, e1, e2}, 0), WAIT_TIMEOUT);
}

TEST(WaitForAny, TimesOutExactlyAtTheDeadlineOfTheVirtualClock) {
  VirtualClock vc;
  auto e0 = Event::Create(false, false);
  auto e1 = Event::Create(true, false);
  auto waiter = Start([=] { return WaitForAny({e0, e1}, 500); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  vc.Advance(499);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));  // has seen 499 ms pass and still waits
  EXPECT_FALSE(waiter->HasEnded());
  vc.Advance(1);
  EXPECT_EQ(JoinCode(waiter), WAIT_TIMEOUT);
}

TEST(WaitForAny, InfiniteWaitIsNotEndedByTime) {
  VirtualClock vc;
  auto ev = Event::Create(false, false);
  auto waiter = Start([=] { return WaitFor(ev, INFINITE); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  vc.Advance(uint64_t{1} << 40);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  EXPECT_FALSE(waiter->HasEnded());
  ev->Set();
  EXPECT_EQ(JoinCode(waiter), WAIT_OBJECT_0);
}

TEST(WaitForAny, HostClockTimeOut) {
  // The one wait on the host clock: it must end by itself with a time-out.
  auto ev = Event::Create(false, false);
  EXPECT_EQ(WaitFor(ev, 1), WAIT_TIMEOUT);
}

TEST(WaitForAll, TakesNothingUntilEveryObjectIsSignalled) {
  auto ev = Event::Create(false, true);
  auto sem = Semaphore::Create(0, 5);
  EXPECT_EQ(WaitForAll({ev, sem}, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ev->IsSet());  // not consumed by the failed attempt

  sem->Release(1);
  EXPECT_EQ(WaitForAll({ev, sem}, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(ev->IsSet());
  EXPECT_EQ(sem->Count(), 0);
}

TEST(WaitForAll, WaiterAcquiresAllAtOnceWhileAnotherWaiterWantsOne) {
  auto e1 = Event::Create(false, false);
  auto e2 = Event::Create(false, false);
  auto all = Start([=] { return WaitForAll({e1, e2}, INFINITE); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  e1->Set();
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  EXPECT_TRUE(e1->IsSet());  // the wait-all waiter left it alone
  EXPECT_FALSE(all->HasEnded());
  e2->Set();
  EXPECT_EQ(JoinCode(all), WAIT_OBJECT_0);
  EXPECT_FALSE(e1->IsSet());
  EXPECT_FALSE(e2->IsSet());
}

TEST(Wait, BadArgumentsFailWithLastError) {
  auto ev = Event::Create(true, true);
  std::vector<Handle> many(MAXIMUM_WAIT_OBJECTS + 1, ev);
  std::vector<Handle> distinct;
  for (DWORD i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) distinct.push_back(Event::Create(true, true));
  struct Case {
    const char* what;
    std::vector<Handle> handles;
    bool all;
    DWORD result;
    DWORD error;
  } cases[] = {
      {"null handle", {ev, nullptr}, false, WAIT_FAILED, ERROR_INVALID_HANDLE},
      {"empty", {}, false, WAIT_FAILED, ERROR_INVALID_PARAMETER},
      {"empty all", {}, true, WAIT_FAILED, ERROR_INVALID_PARAMETER},
      {"65 handles", many, false, WAIT_FAILED, ERROR_INVALID_PARAMETER},
      {"same object twice in wait-all", {ev, ev}, true, WAIT_FAILED, ERROR_INVALID_PARAMETER},
      {"same object twice in wait-any", {ev, ev}, false, WAIT_OBJECT_0, ERROR_SUCCESS},
      {"64 handles", distinct, true, WAIT_OBJECT_0, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SetLastError(ERROR_SUCCESS);
    const DWORD r = c.all ? WaitForAll(c.handles, 0) : WaitForAny(c.handles, 0);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WaitFor(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- semaphores

TEST(Semaphore, CreateChecksItsCounts) {
  struct Case {
    int32_t initial, maximum;
    bool ok;
  } cases[] = {{0, 1, true}, {5, 5, true}, {0, kSemaphoreMax, true},
               {-1, 5, false}, {6, 5, false}, {0, 0, false}, {0, -3, false}};
  for (const Case& c : cases) {
    SetLastError(ERROR_SUCCESS);
    auto s = Semaphore::Create(c.initial, c.maximum);
    EXPECT_EQ(s != nullptr, c.ok) << c.initial << "/" << c.maximum;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
  }
}

TEST(Semaphore, ReleaseByCountAndOverReleaseChangesNothing) {
  auto s = Semaphore::Create(1, 4);
  int32_t previous = -1;
  EXPECT_TRUE(s->Release(2, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(s->Count(), 3);

  previous = -1;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(s->Release(2, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(previous, -1);
  EXPECT_EQ(s->Count(), 3);

  EXPECT_FALSE(s->Release(0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(s->Release(-1));

  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitFor(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitFor(s, 0), WAIT_TIMEOUT);
  EXPECT_EQ(s->Count(), 0);

  auto big = Semaphore::Create(kSemaphoreMax - 1);
  EXPECT_TRUE(big->Release(1));
  EXPECT_FALSE(big->Release(kSemaphoreMax));  // no overflow past the maximum either
  EXPECT_EQ(big->Count(), kSemaphoreMax);
}

TEST(Semaphore, ReleaseOfTwoWakesTwoOfThreeWaiters) {
  VirtualClock vc;
  auto s = Semaphore::Create(0);
  std::vector<std::shared_ptr<Thread>> waiters;
  for (int i = 0; i < 3; ++i) waiters.push_back(Start([s] { return WaitFor(s, 100); }));
  ASSERT_TRUE(VirtualClock::AwaitBlocked(3));
  s->Release(2);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  vc.Advance(100);
  int got = 0, timedOut = 0;
  for (auto& w : waiters) {
    const DWORD r = JoinCode(w);
    got += r == WAIT_OBJECT_0;
    timedOut += r == WAIT_TIMEOUT;
  }
  EXPECT_EQ(got, 2);
  EXPECT_EQ(timedOut, 1);
  EXPECT_EQ(s->Count(), 0);
}

// ---- mutexes

TEST(Mutex, ReentrantOwnerAndNonOwnerRelease) {
  auto m = Mutex::Create(false);
  EXPECT_EQ(WaitFor(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitFor(m, 0), WAIT_OBJECT_0);  // the owner enters again
  EXPECT_TRUE(m->IsOwnedByCaller());

  auto other = [m] {
    // Another thread can neither take it nor release it.
    if (m->Release()) return DWORD{1};
    if (GetLastError() != ERROR_NOT_OWNER) return DWORD{2};
    return WaitFor(m, 0);
  };
  EXPECT_EQ(JoinCode(Start(other)), WAIT_TIMEOUT);

  EXPECT_TRUE(m->Release());
  EXPECT_EQ(JoinCode(Start(other)), WAIT_TIMEOUT);  // still held once
  EXPECT_TRUE(m->Release());
  EXPECT_FALSE(m->IsOwnedByCaller());
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(m->Release());
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

  auto take = Start([m] {
    const DWORD r = WaitFor(m, 0);
    m->Release();
    return r;
  });
  EXPECT_EQ(JoinCode(take), WAIT_OBJECT_0);
}

TEST(Mutex, InitiallyOwnedBelongsToTheCreator) {
  auto m = Mutex::Create(true);
  EXPECT_TRUE(m->IsOwnedByCaller());
  EXPECT_EQ(JoinCode(Start([m] { return WaitFor(m, 0); })), WAIT_TIMEOUT);
  EXPECT_TRUE(m->Release());
  EXPECT_FALSE(m->Release());
}

TEST(Mutex, OwnerThreadEndingAbandonsIt) {
  VirtualClock vc;
  auto m = Mutex::Create(false);
  auto other = Event::Create(false, false);
  auto owner = Start([m] {
    WaitFor(m, INFINITE);
    WaitFor(m, INFINITE);  // twice: abandonment drops the whole recursion
    return DWORD{0};
  });
  EXPECT_EQ(JoinCode(owner), 0u);

  // The next wait takes it and is told it was abandoned, at its index in the list.
  EXPECT_EQ(WaitForAny({other, m}, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(m->IsOwnedByCaller());
  EXPECT_TRUE(m->Release());
  EXPECT_FALSE(m->Release());
  // Only once: after that it is an ordinary mutex again.
  EXPECT_EQ(WaitFor(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(m->Release());
}

TEST(Mutex, WaiterBlockedOnOwnerGetsAbandonedWhenOwnerEnds) {
  auto m = Mutex::Create(false);
  auto go = Event::Create(false, false);
  auto owner = Start([m, go] {
    WaitFor(m, INFINITE);
    WaitFor(go, INFINITE);
    return DWORD{0};
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));  // holds the mutex, waits for `go`
  auto waiter = Start([m] {
    const DWORD r = WaitFor(m, INFINITE);
    m->Release();
    return r;
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  go->Set();
  EXPECT_EQ(JoinCode(waiter), WAIT_ABANDONED_0);
  JoinCode(owner);
}

// A thread that released some of its mutexes, over and over, before it ended abandons exactly the
// ones it still held.
TEST(Mutex, AnEndingThreadAbandonsOnlyWhatItStillHolds) {
  struct Case {
    const char* name;
    int takes;       // times the thread takes and releases the first mutex before the second
    bool keepFirst;  // the thread takes the first once more and ends holding it
  };
  const Case cases[] = {
      {"released once, second held", 1, false},
      {"released many times, second held", 50, false},
      {"released, then both held", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = Mutex::Create(false);
    auto second = Mutex::Create(false);
    auto owner = Start([&] {
      for (int i = 0; i < c.takes; ++i) {
        WaitFor(first, INFINITE);
        first->Release();
      }
      WaitFor(second, INFINITE);
      if (c.keepFirst) WaitFor(first, INFINITE);
      return DWORD{0};
    });
    EXPECT_EQ(JoinCode(owner), 0u);
    EXPECT_EQ(WaitFor(first, 0), c.keepFirst ? WAIT_ABANDONED_0 : WAIT_OBJECT_0);
    EXPECT_EQ(WaitFor(second, 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(first->Release());
    EXPECT_TRUE(second->Release());
  }
}

TEST(Mutex, ThreadsTheLayerDidNotCreateAbandonToo) {
  auto m = Mutex::Create(false);
  std::thread([m] { EXPECT_EQ(WaitFor(m, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitFor(m, 0), WAIT_ABANDONED_0);
  EXPECT_TRUE(m->Release());
}

TEST(Mutex, WaitAllReportsAbandonedIndex) {
  auto ev = Event::Create(true, true);
  auto m = Mutex::Create(false);
  std::thread([m] { WaitFor(m, 0); }).join();
  EXPECT_EQ(WaitForAll({ev, m}, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(m->Release());
}

TEST(Mutex, ClosingTheLastHandleOfAnOwnedMutexFreesIt) {
  std::weak_ptr<Mutex> weak;
  {
    auto m = Mutex::Create(true);
    weak = m;
  }
  EXPECT_TRUE(weak.expired());
  // The thread's record of it is harmless when the thread ends.
  Mutex::AbandonAllOwnedBy(CurrentThreadId());
}

// ---- handles

TEST(Handle, ClosingTheLastHandleWhileAnotherThreadWaitsIsSafe) {
  struct Shared {
    Handle event;
  } shared{Event::Create(false, false)};
  Event* raw = static_cast<Event*>(shared.event.get());
  std::weak_ptr<Waitable> weak = shared.event;

  auto waiter = Start([&shared] { return WaitFor(shared.event, INFINITE); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  shared.event.reset();  // the owner's handle goes while the wait runs
  ASSERT_FALSE(weak.expired());  // the wait keeps the object
  raw->Set();
  EXPECT_EQ(JoinCode(waiter), WAIT_OBJECT_0);
  EXPECT_TRUE(weak.expired());
}

TEST(Handle, ClosingTheLastHandleWhileAWaitTimesOut) {
  VirtualClock vc;
  Handle ev = Event::Create(true, false);
  std::weak_ptr<Waitable> weak = ev;
  auto waiter = Start([&ev] { return WaitFor(ev, 50); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  ev.reset();
  vc.Advance(50);
  EXPECT_EQ(JoinCode(waiter), WAIT_TIMEOUT);
  EXPECT_TRUE(weak.expired());
}

// A change hands an object over in the order the waits began, passing over a waiter that cannot
// take it yet: the signal is never lost on a wait-all that still lacks another object.
TEST(WaitForAll, ASetPassesOverAWaitAllThatCannotTakeItToTheNextWaiter) {
  auto ev = Event::Create(false, false);
  auto other = Event::Create(false, false);
  auto all = Start([=] { return WaitForAll({ev, other}, INFINITE); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  auto one = Start([=] { return WaitFor(ev, INFINITE); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  ev->Set();
  EXPECT_EQ(JoinCode(one), WAIT_OBJECT_0);
  EXPECT_FALSE(ev->IsSet());
  EXPECT_FALSE(all->HasEnded());
  other->Set();
  ev->Set();
  EXPECT_EQ(JoinCode(all), WAIT_OBJECT_0);
  EXPECT_FALSE(ev->IsSet());
  EXPECT_FALSE(other->IsSet());
}

TEST(Mutex, ReleaseHandsItToExactlyOneOfTwoWaiters) {
  VirtualClock vc;
  auto m = Mutex::Create(true);
  std::atomic<int> owners{0};
  auto waitOnce = [&] {
    const DWORD r = WaitFor(m, 1000);
    if (r == WAIT_OBJECT_0) ++owners;  // keeps it: the thread ends without releasing
    return r;
  };
  auto a = Start(waitOnce);
  auto b = Start(waitOnce);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  ASSERT_TRUE(m->Release());
  // One waiter takes it; the other then waits for a mutex abandoned by the first thread's end and
  // takes it as abandoned. Which of the two comes first is the scheduler's choice.
  const DWORD codes[] = {JoinCode(a), JoinCode(b)};
  EXPECT_EQ(std::min(codes[0], codes[1]), WAIT_OBJECT_0);
  EXPECT_EQ(std::max(codes[0], codes[1]), WAIT_ABANDONED_0);
  EXPECT_EQ(owners, 1);
}

// A change hands the object to a thread blocked on it, which returns without taking the wait
// lock again: the acquisition is made for the waiting thread (a mutex becomes its own), in the
// form its wait asked for, and its wait no longer holds any of the objects it named.
TEST(Wait, AChangeHandsTheObjectToTheBlockedThreadAsItsWaitAsked) {
  enum class Kind { kAutoEvent, kManualEvent, kSemaphore, kMutex };
  enum class Form { kOne, kSameTwice, kSecondOfAny, kAllWithASetOne };
  struct Case {
    const char* what;
    Kind kind;
    Form form;
    DWORD result;
  } cases[] = {
      {"auto event", Kind::kAutoEvent, Form::kOne, WAIT_OBJECT_0},
      {"auto event named twice", Kind::kAutoEvent, Form::kSameTwice, WAIT_OBJECT_0},
      {"auto event second of any", Kind::kAutoEvent, Form::kSecondOfAny, WAIT_OBJECT_0 + 1},
      {"auto event in wait-all", Kind::kAutoEvent, Form::kAllWithASetOne, WAIT_OBJECT_0},
      {"manual event", Kind::kManualEvent, Form::kOne, WAIT_OBJECT_0},
      {"manual event second of any", Kind::kManualEvent, Form::kSecondOfAny, WAIT_OBJECT_0 + 1},
      {"semaphore", Kind::kSemaphore, Form::kOne, WAIT_OBJECT_0},
      {"semaphore named twice", Kind::kSemaphore, Form::kSameTwice, WAIT_OBJECT_0},
      {"semaphore in wait-all", Kind::kSemaphore, Form::kAllWithASetOne, WAIT_OBJECT_0},
      {"mutex", Kind::kMutex, Form::kOne, WAIT_OBJECT_0},
      {"mutex second of any", Kind::kMutex, Form::kSecondOfAny, WAIT_OBJECT_0 + 1},
      {"mutex in wait-all", Kind::kMutex, Form::kAllWithASetOne, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handle object;
    std::shared_ptr<Mutex> mutex;
    switch (c.kind) {
      case Kind::kAutoEvent: object = Event::Create(false, false); break;
      case Kind::kManualEvent: object = Event::Create(true, false); break;
      case Kind::kSemaphore: object = Semaphore::Create(0, 4); break;
      case Kind::kMutex: object = mutex = Mutex::Create(true); break;
    }
    auto other = Event::Create(false, false);  // never set: a wait-any must leave it alone
    auto alreadySet = Event::Create(false, true);
    std::vector<Handle> named;
    switch (c.form) {
      case Form::kOne: named = {object}; break;
      case Form::kSameTwice: named = {object, object}; break;
      case Form::kSecondOfAny: named = {other, object}; break;
      case Form::kAllWithASetOne: named = {alreadySet, object}; break;
    }
    const bool all = c.form == Form::kAllWithASetOne;
    auto proceed = Event::Create(false, false);
    std::atomic<uint64_t> waiterId{0};
    auto waiter = Start([&] {
      waiterId = CurrentThreadId();
      const DWORD r = all ? WaitForAll(named, INFINITE) : WaitForAny(named, INFINITE);
      // Holds what it took until the test has looked at it.
      WaitFor(proceed, INFINITE);
      return r;
    });
    ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
    switch (c.kind) {
      case Kind::kAutoEvent:
      case Kind::kManualEvent: static_cast<Event*>(object.get())->Set(); break;
      case Kind::kSemaphore: static_cast<Semaphore*>(object.get())->Release(1); break;
      case Kind::kMutex: ASSERT_TRUE(mutex->Release()); break;
    }
    ASSERT_TRUE(VirtualClock::AwaitBlocked(1));  // on `proceed` now
    switch (c.kind) {
      case Kind::kAutoEvent: EXPECT_FALSE(static_cast<Event*>(object.get())->IsSet()); break;
      case Kind::kManualEvent: EXPECT_TRUE(static_cast<Event*>(object.get())->IsSet()); break;
      case Kind::kSemaphore: EXPECT_EQ(static_cast<Semaphore*>(object.get())->Count(), 0); break;
      case Kind::kMutex:
        // The waiting thread's, not the releasing one's.
        EXPECT_FALSE(mutex->IsOwnedByCaller());
        EXPECT_FALSE(mutex->Release());
        break;
    }
    if (all) {
      EXPECT_FALSE(alreadySet->IsSet());  // taken together with the object
    }
    // The finished wait holds no link to what it named: a later set stays for the next waiter.
    other->Set();
    EXPECT_TRUE(other->IsSet());
    proceed->Set();
    EXPECT_EQ(JoinCode(waiter), c.result);
    // A mutex kept by the thread that ended is abandoned to the next wait.
    if (c.kind == Kind::kMutex) {
      EXPECT_EQ(WaitFor(mutex, 0), WAIT_ABANDONED_0);
    }
  }
}

// ---- the building blocks other layers use

// A waitable of another layer (as a message queue is): its state lives under the wait lock.
class Counter final : public Waitable {
 public:
  void Add() {
    WaitLock lock;
    ++n_;
    NotifyWaiters();
  }
  bool IsSignalledFor(uint64_t) const override { return n_ > 0; }
  bool Acquire(uint64_t) override {
    --n_;
    return false;
  }

 private:
  int n_ = 0;
};

TEST(WaitUntil, OtherLayersWaitTogetherWithEventsAndOnTheSameClock) {
  VirtualClock vc;
  auto counter = std::make_shared<Counter>();
  auto ev = Event::Create(false, false);
  auto waiter = Start([=] { return WaitForAny({ev, counter}, INFINITE); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  counter->Add();
  EXPECT_EQ(JoinCode(waiter), WAIT_OBJECT_0 + 1);

  // A plain predicate wait with a deadline, as a queue with timers does it.
  bool flag = false;
  auto until = Start([&] {
    WaitLock lock;
    const bool got = WaitUntil(lock, [&] { return flag; }, clock::DeadlineAfter(30));
    return DWORD{got};
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  vc.Advance(29);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  {
    WaitLock lock;
    flag = true;
    Waitable::NotifyWaiters();
  }
  EXPECT_EQ(JoinCode(until), 1u);

  flag = false;
  auto timesOut = Start([&] {
    WaitLock lock;
    return DWORD{WaitUntil(lock, [&] { return flag; }, clock::DeadlineAfter(30))};
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  vc.Advance(30);
  EXPECT_EQ(JoinCode(timesOut), 0u);
}

// ---- critical sections

TEST(CriticalSection, ReentrantAndExclusive) {
  CriticalSection cs;
  auto tryFromOther = [&cs] {
    bool got = false;
    std::thread([&] {
      got = cs.TryEnter();
      if (got) cs.Leave();
    }).join();
    return got;
  };
  cs.Enter();
  {
    CriticalSectionLock again(cs);
    EXPECT_TRUE(cs.TryEnter());
    cs.Leave();
    EXPECT_FALSE(tryFromOther());
  }
  EXPECT_FALSE(tryFromOther());
  cs.Leave();
  EXPECT_TRUE(tryFromOther());
}

// ---- stress (the sanitizers look for races and leaks)

TEST(SyncStress, ProducersConsumersAndWaitAllPairs) {
  constexpr int kThreads = 6;
  constexpr int kItems = 300;
  auto slots = Semaphore::Create(8, 8);
  auto items = Semaphore::Create(0, 8);
  auto guard = Mutex::Create(false);
  std::vector<std::shared_ptr<Mutex>> forks;
  for (int i = 0; i < kThreads; ++i) forks.push_back(Mutex::Create(false));
  int64_t produced = 0, consumed = 0;  // guarded by `guard`
  std::vector<std::atomic<int>> inUse(kThreads);  // a fork held by two threads at once is a fault
  std::atomic<int> pairs{0}, clashes{0};

  std::vector<std::shared_ptr<Thread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(Start([&, t] {
      for (int i = 0; i < kItems; ++i) {
        if (t % 2 == 0) {
          if (WaitFor(slots, INFINITE) != WAIT_OBJECT_0) return DWORD{1};
          WaitFor(guard, INFINITE);
          produced += i;
          guard->Release();
          items->Release(1);
        } else {
          if (WaitFor(items, INFINITE) != WAIT_OBJECT_0) return DWORD{1};
          WaitFor(guard, INFINITE);
          ++consumed;
          guard->Release();
          slots->Release(1);
        }
        // Two neighbouring forks at once, never one without the other.
        const int left = t, right = (t + 1) % kThreads;
        const Handle pair[] = {forks[left], forks[right]};
        if (WaitForAll(pair, INFINITE) != WAIT_OBJECT_0) return DWORD{2};
        clashes += inUse[left].exchange(1) + inUse[right].exchange(1);
        ++pairs;
        inUse[left] = 0;
        inUse[right] = 0;
        forks[left]->Release();
        forks[right]->Release();
      }
      return DWORD{0};
    }));
  }
  for (auto& t : threads) EXPECT_EQ(JoinCode(t), 0u);
  EXPECT_EQ(consumed, int64_t{kThreads / 2} * kItems);
  EXPECT_EQ(produced, int64_t{kThreads / 2} * kItems * (kItems - 1) / 2);
  EXPECT_EQ(pairs, kThreads * kItems);
  EXPECT_EQ(clashes, 0);
  EXPECT_EQ(slots->Count(), 8);
  EXPECT_EQ(items->Count(), 0);
}


// Waits on the host clock that time out while releases race them, wait-any and wait-all over
// the same semaphores, a mutex taken with them, and a ping-pong over auto-reset events: every
// release is taken exactly once or still counted at the end, the mutex is never held twice, and
// no wake-up is lost (a lost one would leave a thread blocked: the watchdog ends the test).
TEST(SyncStress, TimedWaitsRacingReleasesLoseAndDuplicateNothing) {
  constexpr int kReleasers = 3;
  constexpr int kTakers = 4;
  constexpr int kReleasesEach = 400;
  constexpr int kPingPongs = 2000;
  constexpr DWORD kWatchdogMs = 120'000;
  auto a = Semaphore::Create(0, kSemaphoreMax);
  auto b = Semaphore::Create(0, kSemaphoreMax);
  auto guard = Mutex::Create(false);
  auto ping = Event::Create(false, false);
  auto pong = Event::Create(false, false);
  std::atomic<bool> releasersDone{false};
  std::atomic<int> takenA{0}, takenB{0}, guardHolders{0}, clashes{0};

  std::vector<Handle> releasers, takers;
  for (int r = 0; r < kReleasers; ++r) {
    releasers.push_back(Start([&, r] {
      for (int i = 0; i < kReleasesEach; ++i) ((i + r) % 2 ? a : b)->Release(1);
      return DWORD{0};
    }));
  }
  for (int t = 0; t < kTakers; ++t) {
    takers.push_back(Start([&, t] {
      for (int i = 0;; ++i) {
        const bool stopping = releasersDone.load();
        DWORD r;
        if ((i + t) % 3 == 0) {
          r = WaitForAll({a, guard}, 1);
          if (r == WAIT_OBJECT_0) {
            clashes += guardHolders.fetch_add(1);
            ++takenA;
            guardHolders.fetch_sub(1);
            if (!guard->Release()) return DWORD{1};
          }
        } else {
          r = WaitForAny({a, b}, 1);
          if (r == WAIT_OBJECT_0) ++takenA;
          if (r == WAIT_OBJECT_0 + 1) ++takenB;
        }
        if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1 && r != WAIT_TIMEOUT) return DWORD{2};
        // Everything released is taken once the releasers are done and a wait-any finds
        // nothing (a wait-all may time out on the mutex alone).
        if (stopping && r == WAIT_TIMEOUT && (i + t) % 3 != 0) return DWORD{0};
      }
    }));
  }
  auto partner = Start([&] {
    for (int i = 0; i < kPingPongs; ++i) {
      if (WaitFor(ping, INFINITE) != WAIT_OBJECT_0) return DWORD{1};
      pong->Set();
    }
    return DWORD{0};
  });
  for (int i = 0; i < kPingPongs; ++i) {
    ping->Set();
    ASSERT_EQ(WaitFor(pong, kWatchdogMs), WAIT_OBJECT_0) << "round " << i;
  }
  ASSERT_EQ(WaitForAll(releasers, kWatchdogMs), WAIT_OBJECT_0);
  releasersDone = true;
  ASSERT_EQ(WaitForAll(takers, kWatchdogMs), WAIT_OBJECT_0);
  for (const Handle& t : takers) EXPECT_EQ(JoinCode(std::static_pointer_cast<Thread>(t)), 0u);
  EXPECT_EQ(JoinCode(partner), 0u);
  EXPECT_EQ(clashes, 0);
  EXPECT_EQ(takenA + a->Count(), kReleasers * kReleasesEach / 2);
  EXPECT_EQ(takenB + b->Count(), kReleasers * kReleasesEach / 2);
  EXPECT_EQ(a->Count() + b->Count(), 0);
}

}  // namespace plat

}  // namespace sync_test
