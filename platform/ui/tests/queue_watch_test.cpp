// A thread's wait for a message that watches its queue a moment before it sleeps.
#include "platform/ui/queue_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"

namespace queue_watch_test {

using std::chrono::nanoseconds;

constexpr UINT kWanted = WM_USER + 1;  // what the owner's wait asks for
constexpr UINT kOther = WM_USER + 2;   // what its filter passes over
// A watch that outlasts any test: it ends with a message, or the test went wrong.
constexpr nanoseconds kAmpleWatch = std::chrono::seconds(10);
constexpr nanoseconds kShortWatch = std::chrono::milliseconds(1);
constexpr DWORD kWatchdogMs = 20'000;
constexpr auto kWatchdog = std::chrono::seconds(20);

// Whether the owner is asleep before each post, whether a message its filter passes over comes
// first, and how long it watches. Each time the wanted message must be handed out: a post that
// ended the watch without a look at the queue, or a watch that never ends, would hang the owner
// (the watchdog ends the test) or keep it from sleeping (it never counts as blocked).
TEST(QueueWatch, TheWaitGetsWhatComesDuringOrAfterItsWatchAndSleepsOnceItEnds) {
  struct sCase {
    const char* what;
    nanoseconds watch;
    bool asleepFirst;  // the owner's watch has ended and it sleeps before anything is posted
    bool otherFirst;
  } cases[] = {
      {"posted while the owner watches", kAmpleWatch, false, false},
      {"a message the filter passes over keeps it watching", kAmpleWatch, false, true},
      {"posted once the watch has ended", kShortWatch, true, false},
      {"passed over and then posted once the watch has ended", kShortWatch, true, true},
      {"posted to an owner that does not watch", nanoseconds::zero(), true, false},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<uint64_t> owner{0};
    std::atomic<UINT> got{0};
    auto done = plat::Event::Create(true, false);
    auto helper = ui::testkit::RunOnHelper([&] {
      MSG m;
      ui::PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE);  // the thread's queue
      ui::WatchQueueBriefly(c.watch);
      owner = plat::CurrentThreadId();
      if (ui::GetMessage(&m, HWND(), kWanted, kWanted) > 0) got = m.message;
      ui::WatchQueueBriefly(nanoseconds::zero());
      done->Set();
    });
    const auto until = std::chrono::steady_clock::now() + kWatchdog;
    while (owner == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_NE(owner.load(), 0u);
    if (c.asleepFirst) ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
    if (c.otherFirst) {
      ASSERT_TRUE(ui::PostThreadMessage(owner, kOther, 0, 0));
      // It looked, found nothing for its filter and sleeps again.
      if (c.asleepFirst) ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
    }
    ASSERT_TRUE(ui::PostThreadMessage(owner, kWanted, 0, 0));
    ASSERT_EQ(plat::WaitFor(done, kWatchdogMs), WAIT_OBJECT_0);
    helper->Join();
    EXPECT_EQ(got.load(), kWanted);
  }
}

}  // namespace queue_watch_test
