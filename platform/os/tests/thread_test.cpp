/*
 * Exercises threads from creation to end as both sides see them: the creator checks the handle,
 * exit code and last error while the thread's function writes its name, id or tag into captured
 * locals. The plain locals are read after a join, which orders the thread's writes before the
 * creator's reads. Where a thread must be held at a known point, it is parked on an event and
 * released with Set, so the outcome does not hang on sleeps.
 */
#include "platform/os/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/clock.h"

namespace plat {
namespace thread_test {

using clock::VirtualClock;

TEST(Thread, ExitCodeIsStillActiveUntilTheFunctionReturns) {
  auto go = Event::Create(false, false);
  auto t = Thread::Create([go] {
    WaitFor(go, INFINITE);
    return DWORD{42};
  });
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  // In Win32 STILL_ACTIVE is the plain number 259, so an exit code alone cannot tell a running
  // thread from one that returned 259. HasEnded and the zero-length wait settle the question.
  EXPECT_EQ(t->ExitCode(), STILL_ACTIVE);
  EXPECT_FALSE(t->HasEnded());
  EXPECT_EQ(WaitFor(t, 0), WAIT_TIMEOUT);

  go->Set();
  EXPECT_EQ(WaitFor(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(t->ExitCode(), 42u);
  EXPECT_TRUE(t->HasEnded());
  EXPECT_EQ(WaitFor(t, 0), WAIT_OBJECT_0);  // stays signalled
  DWORD code = 0;
  EXPECT_TRUE(t->Join(&code));
  EXPECT_EQ(code, 42u);
}

TEST(Thread, FullNameOnTheThreadAndFifteenBytesForTheHost) {
  std::string seen, host;
  auto t = Thread::Create(
      [&] {
        // The host name is read from inside the thread because pthread_self names the caller.
        // "inetRemoteThread" has 16 characters; Linux keeps 16 bytes including the terminator, so
        // the last "d" is lost there while the layer's own name stays whole.
        seen = CurrentThreadName();
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        host = buf;
        return DWORD{0};
      },
      {.name = "inetRemoteThread", .priority = THREAD_PRIORITY_ABOVE_NORMAL, .stackSize = 1024});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Name(), "inetRemoteThread");
  ASSERT_TRUE(t->Join());
  EXPECT_EQ(seen, "inetRemoteThread");
  EXPECT_EQ(host, "inetRemoteThrea");
}

TEST(Thread, ThreadsNameThemselves) {
  std::string seen;
  auto t = Thread::Create([&] {
    SetCurrentThreadName("AlwaysOnTopThread");
    seen = CurrentThreadName();
    return DWORD{0};
  });
  ASSERT_TRUE(t->Join());
  EXPECT_EQ(seen, "AlwaysOnTopThread");
  // Renaming from inside changes what CurrentThreadName returns, not the handle's Name, which
  // stays empty because no name was passed at creation.
  EXPECT_EQ(t->Name(), "");  // the name it was created with
}

TEST(Thread, CreatedSuspendedStartsAtResume) {
  std::atomic<bool> ran{false};
  auto t = Thread::Create(
      [&] {
        ran = true;
        return DWORD{7};
      },
      {.name = "Worker", .suspended = true});
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));  // parked before the function
  EXPECT_FALSE(ran);
  EXPECT_EQ(t->ExitCode(), STILL_ACTIVE);
  // Resume returns the suspend count from before the call: 1 here, and 0 below once the thread is
  // no longer suspended.
  EXPECT_EQ(t->Resume(), 1u);
  DWORD code = 0;
  ASSERT_TRUE(t->Join(&code));
  EXPECT_TRUE(ran);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(t->Resume(), 0u);
}

TEST(Thread, PrioritiesAndStackSizesAreHintsThatNeverFail) {
  // The stack sizes mix 0, values below the usual POSIX minimum and sizes that are not whole
  // pages, which pthread attribute calls may reject. Creation must succeed regardless, and
  // Priority must report the number that was asked for.
  struct Case {
    int priority;
    uint32_t stackSize;
  } cases[] = {
      {THREAD_PRIORITY_TIME_CRITICAL, 1024},      // the timer thread
      {THREAD_PRIORITY_ABOVE_NORMAL, 1024},       // hardware events, remote threads
      {THREAD_PRIORITY_NORMAL, 0},                // analyzer
      {THREAD_PRIORITY_BELOW_NORMAL, 1024},       // acquisition
      {THREAD_PRIORITY_IDLE, 64 * 1024},
      {THREAD_PRIORITY_HIGHEST, 1024 * 1024 + 1},  // not a page multiple
      {THREAD_PRIORITY_LOWEST, 65535},
  };
  for (const Case& c : cases) {
    auto t = Thread::Create([] { return DWORD{3}; },
                            {.priority = c.priority, .stackSize = c.stackSize});
    ASSERT_NE(t, nullptr) << c.priority << " " << c.stackSize;
    EXPECT_TRUE(t->SetPriority(c.priority));
    EXPECT_EQ(t->Priority(), c.priority);
    DWORD code = 0;
    EXPECT_TRUE(t->Join(&code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(t->SetPriority(THREAD_PRIORITY_NORMAL));  // after the end too
  }
}

TEST(Thread, IdsAreDistinctStableAndGivenToForeignThreads) {
  const uint64_t main = CurrentThreadId();
  EXPECT_NE(main, 0u);
  EXPECT_EQ(CurrentThreadId(), main);

  uint64_t inside = 0;
  auto t = Thread::Create([&] {
    inside = CurrentThreadId();
    return DWORD{0};
  });
  ASSERT_TRUE(t->Join());
  EXPECT_EQ(inside, t->Id());

  // The Create thread has been joined before the foreign ones start, so a total of six (main,
  // inside and four foreign) also requires that an ended thread's id is not handed out again.
  std::set<uint64_t> ids{main, inside};
  std::vector<uint64_t> foreign(4);
  std::vector<std::thread> threads;
  for (auto& id : foreign) threads.emplace_back([&id] { id = CurrentThreadId(); });
  for (auto& th : threads) th.join();
  for (uint64_t id : foreign) {
    EXPECT_NE(id, 0u);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 6u);
}

TEST(Thread, TagsAreThreadLocal) {
  EXPECT_EQ(CurrentThreadTag(), 0u);
  // 99 differs from both the default 0 and the tag set below, so a thread that never wrote it
  // would be noticed.
  uint32_t seen = 99;
  auto t = Thread::Create([&] {
    SetCurrentThreadTag(1);
    seen = CurrentThreadTag();
    return DWORD{0};
  });
  ASSERT_TRUE(t->Join());
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(CurrentThreadTag(), 0u);
  SetCurrentThreadTag(3);
  EXPECT_EQ(CurrentThreadTag(), 3u);
  // The tag belongs to the thread running the tests, so it is put back to the 0 that the first
  // check expects.
  SetCurrentThreadTag(0);
}

TEST(Thread, RunsOnAfterItsLastHandleIsClosed) {
  auto started = Event::Create(false, false);
  auto go = Event::Create(false, false);
  auto done = Event::Create(true, false);
  std::weak_ptr<Thread> weak;
  {
    // Captures are by value because this thread is not joined: it may still be returning after the
    // test's locals are gone.
    auto t = Thread::Create([=] {
      started->Set();
      WaitFor(go, INFINITE);
      done->Set();
      return DWORD{0};
    });
    ASSERT_NE(t, nullptr);
    weak = t;
    // Ensures the function has begun before the last handle goes. It then stays held by go, so the
    // weak pointer is checked against a thread that cannot have ended.
    ASSERT_EQ(WaitFor(started, INFINITE), WAIT_OBJECT_0);
  }
  EXPECT_FALSE(weak.expired());  // the running thread holds itself
  go->Set();
  EXPECT_EQ(WaitFor(done, INFINITE), WAIT_OBJECT_0);
}

TEST(Thread, CapturesAreReleasedBeforeTheThreadIsSignalled) {
  auto token = std::make_shared<int>(5);
  std::weak_ptr<int> weak = token;
  auto t = Thread::Create([token] { return DWORD(*token); });
  // Leaves the thread's function as the sole owner of the integer. If the captures were destroyed
  // after the signal, Join could return first and the weak pointer might still be alive.
  token.reset();
  DWORD code = 0;
  ASSERT_TRUE(t->Join(&code));
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(weak.expired());
}

TEST(Thread, BadUseFailsCleanly) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(Thread::Create(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A thread joining itself would never return.
  std::shared_ptr<Thread> self;
  // The function reads self by reference, but self is assigned only when Create returns. The event
  // holds the thread back until that assignment is done.
  auto ready = Event::Create(true, false);
  DWORD error = 0;
  bool joined = true;
  self = Thread::Create([&] {
    WaitFor(ready, INFINITE);
    // The last error is read on the thread that made the failing call, since Win32 keeps it per
    // thread.
    joined = self->Join();
    error = GetLastError();
    return DWORD{0};
  });
  ready->Set();
  ASSERT_TRUE(self->Join());
  EXPECT_FALSE(joined);
  EXPECT_EQ(error, ERROR_INVALID_PARAMETER);
}

TEST(Thread, EndingThreadAbandonsItsMutexesBeforeItIsSignalled) {
  auto m = Mutex::Create(false);
  // The thread takes the mutex and returns still owning it, so its exit code is the wait result
  // WAIT_OBJECT_0. The mutex has index 1 in the wait list, hence WAIT_ABANDONED_0 + 1, and the
  // waiter now owns it and can release it.
  auto t = Thread::Create([m] { return WaitFor(m, 0); });
  // Once the thread is seen ended, its mutex is already abandoned.
  EXPECT_EQ(WaitForAll({t, m}, INFINITE), WAIT_ABANDONED_0 + 1);
  EXPECT_EQ(t->ExitCode(), WAIT_OBJECT_0);
  EXPECT_TRUE(m->Release());
}

}  // namespace plat

}  // namespace thread_test
