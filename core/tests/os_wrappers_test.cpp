/*
 * Checks the event, lock, thread-name, file-name, shell and browser wrappers through their return
 * values and visible state. Where a wait must really block, a test starts a second thread with
 * Start, lets VirtualClock::AwaitBlocked confirm that it is waiting, and only then signals the
 * event or advances the clock. It joins the thread before reading the final result, so the outcome
 * does not hang on which thread runs first. Polling waits need no second thread and run in the
 * test itself.
 */
#include "core/os_wrappers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace {

using plat::clock::VirtualClock;

// A failed Create is only recorded, since ASSERT_TRUE cannot be used in a function that returns a
// value. The callables passed in capture the caller's locals by reference, so those must outlive
// the thread.
std::shared_ptr<plat::Thread> Start(std::function<DWORD()> fn) {
  auto t = plat::Thread::Create(std::move(fn));
  EXPECT_TRUE(t);
  return t;
}

TEST(ScopeEventTest, PollingModesNeverBlock) {
  cScopeEvent ev(false);
  // A mode that honoured the 100000 ms would block the very thread that has to set the event.
  for (int mode : {1, 3, -1, 7}) {
    EXPECT_FALSE(ev.Wait(mode, 100000)) << mode;  // only looks, whatever the milliseconds
  }
  ev.Set();
  EXPECT_TRUE(ev.Wait(kWaitPoll));
}

TEST(ScopeEventTest, WaitForeverBlocksUntilSet) {
  cScopeEvent ev(false);
  std::atomic<bool> woke{false};
  auto t = Start([&] {
    const bool ok = ev.Wait(kWaitForever, 5);  // the milliseconds do not count in mode 0
    woke = ok;
    return DWORD{0};
  });
  // Without this, Set could run before the thread waits, and the test would pass without any
  // blocking.
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  EXPECT_FALSE(woke.load());
  ev.Set();
  ASSERT_TRUE(t->Join());
  EXPECT_TRUE(woke.load());
  EXPECT_FALSE(ev.IsSignalled());  // auto-reset: the wait took it
}

TEST(ScopeEventTest, TimedWaitEndsOnTheLayersClock) {
  VirtualClock vc;
  cScopeEvent ev(true);
  // -1 means the wait has not returned, 0 that it timed out, 1 that it was signalled.
  std::atomic<int> result{-1};
  auto t = Start([&] {
    result = ev.Wait(kWaitTimed, 250) ? 1 : 0;
    return DWORD{0};
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  // 249 of the 250 ms must leave the thread blocked and the result at -1; the one further
  // millisecond ends the wait with false, stored as 0.
  vc.Advance(249);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  EXPECT_EQ(result.load(), -1);
  vc.Advance(1);
  ASSERT_TRUE(t->Join());
  EXPECT_EQ(result.load(), 0);
}

TEST(ScopeEventTest, SignalledFlagFollowsTheResetKind) {
  // The constructor argument picks the kind: false resets itself when a wait succeeds, true stays
  // set until Reset.
  cScopeEvent autoEv(false), manualEv(true);
  for (cScopeEvent* ev : {&autoEv, &manualEv}) {
    EXPECT_FALSE(ev->IsSignalled());
    ev->Set();
    EXPECT_TRUE(ev->IsSignalled());
  }
  // Succeeds although IsSignalled was called just before: looking at the flag does not take the
  // signal.
  EXPECT_TRUE(autoEv.Wait(kWaitPoll));
  EXPECT_FALSE(autoEv.IsSignalled());
  EXPECT_FALSE(autoEv.Wait(kWaitPoll));

  EXPECT_TRUE(manualEv.Wait(kWaitPoll));
  EXPECT_TRUE(manualEv.Wait(kWaitPoll));
  EXPECT_TRUE(manualEv.IsSignalled());
  manualEv.Reset();
  EXPECT_FALSE(manualEv.IsSignalled());
  EXPECT_FALSE(manualEv.Wait(kWaitPoll));
}

TEST(ScopeEventTest, ClosedEventFailsEveryWait) {
  cScopeEvent ev(true), other(true);
  ev.Set();
  other.Set();
  ev.Close();
  ev.Close();  // twice is harmless
  EXPECT_EQ(ev.Handle(), nullptr);
  // Has to fail at once, as a wait that blocked here would hang the test. The other event is open
  // and signalled, yet the paired waits fail too: one closed event is enough.
  EXPECT_FALSE(ev.Wait(kWaitForever));
  EXPECT_FALSE(ev.WaitForBoth(other, kWaitForever));
  EXPECT_EQ(ev.WaitForEither(other, kWaitForever), 0);
  ev.Set();  // no event left to signal; nothing breaks
}

TEST(ScopeEventTest, WaitForBothNeedsBothAndTakesBoth) {
  cScopeEvent a(false), b(false);
  a.Set();
  EXPECT_FALSE(a.WaitForBoth(b, kWaitPoll));
  EXPECT_TRUE(a.IsSignalled());  // a failed wait-all takes nothing
  b.Set();
  EXPECT_TRUE(a.WaitForBoth(b, kWaitPoll));
  EXPECT_FALSE(a.IsSignalled());
  EXPECT_FALSE(b.IsSignalled());
  // The same event twice is one wait.
  a.Set();
  // One Set satisfies both places, even though the event is auto-reset.
  EXPECT_TRUE(a.WaitForBoth(a, kWaitPoll));
}

// The result is 0 for neither, 1 for the event called on and 2 for the argument. With both set,
// the first call returns 1 and leaves b signalled, so the next returns 2.
TEST(ScopeEventTest, WaitForEitherTellsWhichAndTakesOnlyThat) {
  cScopeEvent a(false), b(false);
  EXPECT_EQ(a.WaitForEither(b, kWaitPoll), 0);
  b.Set();
  EXPECT_EQ(a.WaitForEither(b, kWaitPoll), 2);
  EXPECT_FALSE(b.IsSignalled());
  a.Set();
  b.Set();
  EXPECT_EQ(a.WaitForEither(b, kWaitPoll), 1);  // the lower one first
  EXPECT_TRUE(b.IsSignalled());
  EXPECT_EQ(a.WaitForEither(b, kWaitPoll), 2);
}

TEST(ValueEventTest, WaitHandsOutTheLastValueStored) {
  cValueEvent ev;
  uint32_t v = 0;
  EXPECT_FALSE(ev.Wait(&v, kWaitPoll));
  ev.Set(400);
  ev.Set(424);
  EXPECT_TRUE(ev.Wait(&v, kWaitPoll));
  EXPECT_EQ(v, 424u);
  EXPECT_FALSE(ev.Wait(&v, kWaitPoll));  // auto-reset: two sets are one signal

  std::atomic<uint32_t> got{0};
  auto t = Start([&] {
    uint32_t value = 0;
    // The value is stored only after a successful wait, so 7 shows both that the wait succeeded
    // and what it handed out.
    if (ev.Wait(&value, kWaitForever)) got = value;
    return DWORD{0};
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  ev.Set(7);
  ASSERT_TRUE(t->Join());
  EXPECT_EQ(got.load(), 7u);
  ev.Close();
  EXPECT_FALSE(ev.Wait(&v, kWaitForever));
}

TEST(EventRecordTest, StartsClearWithAnUnsignalledAutoResetEvent) {
  cEventRecord rec;
  EXPECT_EQ(rec.word0, 0u);
  EXPECT_EQ(rec.word1, 0u);
  ASSERT_TRUE(rec.event);
  EXPECT_EQ(plat::WaitFor(rec.event, 0), WAIT_TIMEOUT);
  rec.event->Set();
  EXPECT_EQ(plat::WaitFor(rec.event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitFor(rec.event, 0), WAIT_TIMEOUT);
}

TEST(CritSecTest, ReentrantAndExclusive) {
  cCritSec cs;
  // A plain int on purpose: two threads of 2000 rounds reach 4000 reliably only if the lock keeps
  // them apart. An atomic would hide a broken lock.
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      cCritSecLock outer(cs);
      cCritSecLock inner(cs);  // the owner enters again
      ++counter;
    }
    return DWORD{0};
  };
  auto a = Start(work);
  auto b = Start(work);
  ASSERT_TRUE(a->Join());
  ASSERT_TRUE(b->Join());
  EXPECT_EQ(counter, 4000);
}

TEST(ThreadNameTest, NamesOnlyTheCallingThread) {
  std::string seen, other;
  auto t = Start([&] {
    SetThreadName(kCurrentThreadId, "AlwaysOnTopThread");
    seen = plat::CurrentThreadName();
    SetThreadName(plat::CurrentThreadId(), "kvibRemoteThread");
    other = plat::CurrentThreadName();
    SetThreadName(plat::CurrentThreadId() + 1000, "Elsewhere");  // not this thread: ignored
    SetThreadName(kCurrentThreadId, nullptr);
    return DWORD{0};
  });
  ASSERT_TRUE(t->Join());
  // The names have 17 and 16 characters, so either would come back cut if it were read from a
  // 15-byte host name.
  EXPECT_EQ(seen, "AlwaysOnTopThread");  // whole, though the host keeps 15 bytes
  EXPECT_EQ(other, "kvibRemoteThread");
}

// The second row holds all nine characters. A colon survives only as the second character after a
// letter: "C:12/31" keeps its first colon, while those in the time become dashes. Each row goes
// through both the buffer and the string overload.
TEST(SafeFileNameTest, KeepsTheDriveAndReplacesTheNineCharacters) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:12/31/2004 23:59:58", "C:12-31-2004 23-59-58"},
      {"a<b?c:d\"e/f|g*h;i,j", "a-b-c-d-e-f-g-h-i-j"},
      {"d:\\scope\\x:y", "d:\\scope\\x-y"},  // backslashes stay: they separate folders
      {"1:abc", "1-abc"},                     // no letter, no drive
      {":", "-"},
      {"C:", "C:"},
      {"", ""},
      {"plain name.set", "plain name.set"},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    MakeSafeFileName(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
    std::string s = c.in;
    MakeSafeFileName(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
  // The cast selects the char* overload, which must accept null.
  MakeSafeFileName(static_cast<char*>(nullptr));
}

TEST(ShellTest, NoShellItemEverMatches) {
  EXPECT_FALSE(InvokeContextMenuItem(0, "My Computer", "(C:)", "P&roperties", ""));
  EXPECT_FALSE(InvokeShellPathCommand("My Computer,(C:)", "Sharing"));
  EXPECT_FALSE(InvokeDesktopItemCommand("Network", "Map &Network Drive...", nullptr));
  OpenDriveCSharing();
}

// Counts Quit calls in an int owned by the test, because the fake itself is handed over and may be
// gone when the count is read.
class FakeBrowser : public cWebBrowserControl {
 public:
  explicit FakeBrowser(int* quits) : quits_(quits) {}
  void Quit() override { ++*quits_; }

 private:
  int* quits_;
};

TEST(WebBrowserTest, QuitOnlyWhenHeldAndOnlyOnce) {
  QuitWebBrowser();  // none held: nothing happens
  int quits = 0;
  SetWebBrowserObject(std::make_unique<FakeBrowser>(&quits));
  EXPECT_TRUE(HasWebBrowserObject());
  QuitWebBrowser();
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(HasWebBrowserObject());
  // The first quit let go of the object, so this call finds none and the count stays at 1.
  QuitWebBrowser();
  EXPECT_EQ(quits, 1);
}

}  // namespace
