// Sending: on the same thread, across threads, between threads that send to each other, and to
// windows whose thread is gone or does not answer.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace send_test {

using ui::testkit::Recorder;

constexpr UINT kDouble = WM_USER + 40;

std::optional<LRESULT> Doubling(HWND, UINT msg, WPARAM w, LPARAM) {
  if (msg == kDouble) return static_cast<LRESULT>(w * 2);
  return std::nullopt;
}

TEST(Send, SameThreadCallsTheProcedureDirectly) {
  Recorder rec;
  rec.SetHandler(Doubling);
  HWND h = rec.Create("self");
  EXPECT_EQ(ui::SendMessage(h, kDouble, 21, 0), 42);
  EXPECT_TRUE(ui::testkit::Queued().empty());
  EXPECT_FALSE(ui::InSendMessage());
  ui::DestroyWindow(h);
}

TEST(Send, AcrossThreadsWaitsForTheOwnerAndRunsOnItsThread) {
  Recorder rec;
  std::atomic<bool> inSend{false};
  rec.SetHandler([&](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (msg != kDouble) return std::nullopt;
    inSend = ui::InSendMessage();
    return static_cast<LRESULT>(w * 2);
  });
  HWND h = rec.Create("owner");
  EXPECT_EQ(ui::testkit::SendFromHelper(h, kDouble, 50, 0), 100);
  ASSERT_EQ(rec.Of(kDouble).size(), 1u);
  EXPECT_EQ(rec.Of(kDouble)[0].thread, plat::CurrentThreadId());
  EXPECT_TRUE(inSend.load());
  ui::DestroyWindow(h);
}

// Two threads send to each other's windows at the same moment, and each handler sends back again
// before it answers: every thread waiting in a send keeps handling what is sent to it.
TEST(Send, ThreadsSendingToEachOtherDoNotDeadlock) {
  Recorder rec;
  std::atomic<uint32_t> windows[2] = {0, 0};
  constexpr UINT kPing = WM_USER + 41;
  rec.SetHandler([&](HWND self, UINT msg, WPARAM depth, LPARAM) -> std::optional<LRESULT> {
    if (msg != kPing) return std::nullopt;
    if (depth == 0) return 1;
    const HWND other{windows[0].load() == self.value ? windows[1].load() : windows[0].load()};
    return ui::SendMessage(other, kPing, depth - 1, 0) + 1;
  });

  auto ready = plat::Semaphore::Create(0, 2);
  auto go = plat::Event::Create(true, false);
  auto done = plat::Semaphore::Create(0, 2);
  auto allDone = plat::Event::Create(true, false);
  std::atomic<int> finished{0};
  LRESULT results[2] = {0, 0};
  auto side = [&](int i) {
    HWND mine = rec.Create(i == 0 ? "A" : "B");
    windows[i] = mine.value;
    ready->Release();
    EXPECT_TRUE(ui::testkit::AwaitSignalled(go));
    results[i] = ui::SendMessage(HWND{windows[1 - i].load()}, kPing, 5, 0);
    if (++finished == 2) allDone->Set();
    // Stay alive (and answering) until the other side is done with us too.
    EXPECT_TRUE(ui::testkit::PumpUntilSignalled(allDone, ui::testkit::kWatchdogMs));
    ui::DestroyWindow(mine);
  };
  auto a = ui::testkit::RunOnHelper([&] { side(0); });
  auto b = ui::testkit::RunOnHelper([&] { side(1); });
  ASSERT_TRUE(ui::testkit::AwaitSignalled(ready));
  ASSERT_TRUE(ui::testkit::AwaitSignalled(ready));
  go->Set();
  a->Join();
  b->Join();
  EXPECT_EQ(results[0], 6);
  EXPECT_EQ(results[1], 6);
  EXPECT_EQ(rec.Of(kPing).size(), 12u);
}

TEST(Send, ToAWindowWhoseThreadEndedFailsAtOnce) {
  Recorder rec;
  HWND orphan;
  auto t = ui::testkit::RunOnHelper([&] { orphan = rec.Create("orphan"); });
  t->Join();
  plat::SetLastError(0);
  EXPECT_EQ(ui::SendMessage(orphan, kDouble, 1, 0), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(ui::IsWindow(orphan)) << "a thread's windows end with it";
  EXPECT_FALSE(ui::PostMessage(orphan, WM_USER, 0, 0));
  EXPECT_EQ(rec.Of(kDouble).size(), 0u);
}

// A send already waiting when the owner thread ends fails instead of hanging.
TEST(Send, AWaitingSendFailsWhenTheOwnerThreadEnds) {
  Recorder rec;
  rec.SetHandler(Doubling);
  auto ready = plat::Event::Create(true, false);
  auto leave = plat::Event::Create(true, false);
  HWND busy;
  std::atomic<uint64_t> busyThread{0};
  auto owner = ui::testkit::RunOnHelper([&] {
    busy = rec.Create("busy");
    busyThread = plat::CurrentThreadId();
    ready->Set();
    EXPECT_TRUE(ui::testkit::AwaitSignalled(leave));  // not handling messages
  });
  ASSERT_TRUE(ui::testkit::AwaitSignalled(ready));
  std::atomic<LRESULT> answer{-1};
  std::atomic<DWORD> error{0};
  auto sender = ui::testkit::RunOnHelper([&] {
    answer = ui::SendMessage(busy, kDouble, 4, 0);
    error = plat::GetLastError();
  });
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(2));  // the owner and the sender
  leave->Set();
  owner->Join();
  sender->Join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(error.load(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(rec.Of(kDouble).size(), 0u);
}

// A window destroyed while a send to it waits: the send fails when its thread gets to it.
TEST(Send, AWaitingSendToADestroyedWindowFails) {
  Recorder rec;
  rec.SetHandler(Doubling);
  HWND target = rec.Create("target");
  std::atomic<LRESULT> answer{-1};
  std::atomic<DWORD> error{0};
  auto sender = ui::testkit::RunOnHelper([&] {
    answer = ui::SendMessage(target, kDouble, 4, 0);
    error = plat::GetLastError();
  });
  // Wait (without handling it) until the send is queued.
  while (ui::inspect::Queue(plat::CurrentThreadId()).pendingSends == 0)
    ASSERT_EQ(ui::MsgWaitForMultipleObjectsEx({}, ui::testkit::kWatchdogMs, QS_SENDMESSAGE,
                                               MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0);
  ui::DestroyWindow(target);
  ASSERT_TRUE(ui::testkit::PumpUntilSignalled(sender, ui::testkit::kWatchdogMs));
  sender->Join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(error.load(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(rec.Of(kDouble).size(), 0u);
}

TEST(Send, TimeoutGivesUpOnTheVirtualClockAndWithdrawsTheMessage) {
  plat::clock::VirtualClock clock;
  Recorder rec;
  rec.SetHandler(Doubling);
  auto ready = plat::Event::Create(true, false);
  auto pump = plat::Event::Create(true, false);
  HWND slow;
  std::atomic<uint64_t> slowThread{0};
  auto owner = ui::testkit::RunOnHelper([&] {
    slow = rec.Create("slow");
    slowThread = plat::CurrentThreadId();
    ready->Set();
    // A blocked wait, which the test counts (AwaitBlocked) before it advances the clock; on the
    // virtual clock, which the test never moves that far.
    EXPECT_EQ(plat::WaitFor(pump, ui::testkit::kWatchdogMs), WAIT_OBJECT_0);
    ui::testkit::PumpUntilIdle();
    ui::DestroyWindow(slow);
  });
  ASSERT_TRUE(ui::testkit::AwaitSignalled(ready));

  std::atomic<LRESULT> ok{-1};
  std::atomic<DWORD> error{0};
  DWORD_PTR result = 99;
  auto sender = ui::testkit::RunOnHelper([&] {
    ok = ui::SendMessageTimeout(slow, kDouble, 4, 0, SMTO_NORMAL, 1000, &result);
    error = plat::GetLastError();
  });
  EXPECT_TRUE(plat::clock::VirtualClock::AwaitBlocked(2));  // on: the owner waits for the pump
  EXPECT_EQ(ui::inspect::Queue(slowThread).pendingSends, 1u);
  clock.Advance(999);
  EXPECT_FALSE(sender->HasEnded());
  clock.Advance(1);
  sender->Join();
  EXPECT_EQ(ok.load(), 0);
  EXPECT_EQ(error.load(), ERROR_TIMEOUT);
  EXPECT_EQ(ui::inspect::Queue(slowThread).pendingSends, 0u) << "withdrawn";
  pump->Set();
  owner->Join();
  EXPECT_EQ(rec.Of(kDouble).size(), 0u) << "a withdrawn message is never handled";
}

TEST(Send, TimeoutSucceedsWhenAnswered) {
  Recorder rec;
  rec.SetHandler(Doubling);
  HWND h = rec.Create("quick");
  DWORD_PTR result = 0;
  LRESULT ok = 0;
  auto sender = ui::testkit::RunOnHelper([&] { ok = ui::SendMessageTimeout(h, kDouble, 8, 0, SMTO_BLOCK, 60000, &result); });
  ASSERT_TRUE(ui::testkit::PumpUntilSignalled(sender, ui::testkit::kWatchdogMs));
  sender->Join();
  EXPECT_NE(ok, 0);
  EXPECT_EQ(result, 16u);
  ui::DestroyWindow(h);
}

}  // namespace send_test
