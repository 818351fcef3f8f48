// Window timers on the virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace timer_test {

using ui::testkit::AdvanceAndPump;
using ui::testkit::Recorder;

// A WM_TIMER carries its timer's id in wParam. The ids keep the order in which they were recorded,
// so one comparison checks both which timers fired and in what sequence.
std::vector<WPARAM> TimerIds(const Recorder& rec) {
  std::vector<WPARAM> ids;
  for (const auto& e : rec.Of(WM_TIMER)) ids.push_back(e.wParam);
  return ids;
}

TEST(Timers, FireByIdNeverTwicePendingAndStopWhenKilled) {
  plat::clock::VirtualClock clock;
  Recorder rec;
  HWND h = rec.Create("Timer server");
  ASSERT_EQ(ui::SetTimer(h, 4, 100, nullptr), 4u);
  ASSERT_EQ(ui::SetTimer(h, 5, 250, nullptr), 5u);

  // One millisecond short of timer 4's period, then exactly on it: a timer is due at its full
  // period and not before.
  AdvanceAndPump(clock, 99);
  EXPECT_TRUE(TimerIds(rec).empty());
  AdvanceAndPump(clock, 1);
  EXPECT_EQ(TimerIds(rec), (std::vector<WPARAM>{4}));
  rec.Clear();
  AdvanceAndPump(clock, 150);  // 250: timer 4 was due at 200, timer 5 now
  EXPECT_EQ(TimerIds(rec), (std::vector<WPARAM>{4, 5}));

  // Ten periods go by unserved: each timer is pending once, not ten times.
  rec.Clear();
  AdvanceAndPump(clock, 1000);
  // Between 250 and 1250 timer 5 also passes several due times (500, 750, 1000, 1250) and still
  // yields a single entry.
  EXPECT_EQ(TimerIds(rec), (std::vector<WPARAM>{4, 5}));

  // A peek without removal sees the same single WM_TIMER again and leaves it due.
  clock.Advance(100);
  MSG m1, m2;
  ASSERT_TRUE(ui::PeekMessage(&m1, h, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  ASSERT_TRUE(ui::PeekMessage(&m2, h, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  // The clock stands at 1350. Timer 5 was last served at 1250 and is next due at 1500, so timer 4
  // is the one both peeks find.
  EXPECT_EQ(m1.wParam, 4u);
  EXPECT_EQ(m2.wParam, 4u);
  rec.Clear();
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(TimerIds(rec), (std::vector<WPARAM>{4}));

  // Killed: never again. The other keeps going.
  EXPECT_TRUE(ui::IsTimerSet(h, 4));
  EXPECT_FALSE(ui::IsTimerSet(h, 6));
  ASSERT_TRUE(ui::KillTimer(h, 4));
  EXPECT_FALSE(ui::IsTimerSet(h, 4));
  EXPECT_TRUE(ui::IsTimerSet(h, 5));
  // Killing an id that is no longer set returns false and sets the last error, so a caller can
  // tell it from a kill that worked.
  EXPECT_FALSE(ui::KillTimer(h, 4));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_PARAMETER);
  rec.Clear();
  AdvanceAndPump(clock, 1000);
  EXPECT_EQ(TimerIds(rec), (std::vector<WPARAM>{5}));

  ui::DestroyWindow(h);
  // Timer 5 was not killed by hand; destroying the window removed it.
  EXPECT_FALSE(ui::IsTimerSet(h, 5));
}

// The minute tick: armed at 500 ms until it is aligned, then re-armed by id at 60 s.
TEST(Timers, ReArmingAnIdReplacesItsPeriod) {
  plat::clock::VirtualClock clock;
  Recorder rec;
  HWND h = rec.Create("Timer server");
  ui::SetTimer(h, 5, 60000, nullptr);
  ui::SetTimer(h, 5, 500, nullptr);
  ASSERT_EQ(ui::inspect::Queue(plat::CurrentThreadId()).timers.size(), 1u);
  // Two steps of 500, because one step of 1000 would leave a single WM_TIMER pending and the count
  // would be 1.
  AdvanceAndPump(clock, 500);
  AdvanceAndPump(clock, 500);
  EXPECT_EQ(rec.Count(WM_TIMER), 2u);
  ui::KillTimer(h, 5);
  ui::SetTimer(h, 5, 60000, nullptr);
  rec.Clear();
  // The minute counts from this last arming, not from the 60000 set at the start of the test,
  // which would have ended 1000 ms sooner.
  AdvanceAndPump(clock, 59999);
  EXPECT_EQ(rec.Count(WM_TIMER), 0u);
  AdvanceAndPump(clock, 1);
  EXPECT_EQ(rec.Count(WM_TIMER), 1u);
  ui::DestroyWindow(h);
}

TEST(Timers, ComeOnlyWhenNothingElseIsQueued) {
  plat::clock::VirtualClock clock;
  Recorder rec;
  HWND h = rec.Create("t");
  ui::SetTimer(h, 1, 10, nullptr);
  clock.Advance(10);
  // The timer is already due when these two are posted, yet both are handled before it.
  ui::PostMessage(h, WM_USER + 1, 0, 0);
  ui::PostMessage(h, WM_USER + 2, 0, 0);
  ui::testkit::PumpUntilIdle();
  std::vector<UINT> order;
  // Keeps the timer and user-range messages and drops what the window received while it was being
  // created.
  for (const auto& e : rec.Entries())
    if (e.msg == WM_TIMER || e.msg >= WM_USER) order.push_back(e.msg);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_TIMER}));
  ui::DestroyWindow(h);
}

// Another thread arms a timer on the timer thread's window; the WM_TIMER arrives there, waking
// its GetMessage when the virtual clock reaches the due time.
TEST(Timers, ArmedFromAnotherThreadFireOnTheWindowsThread) {
  plat::clock::VirtualClock clock;
  Recorder rec;
  auto fired = plat::Event::Create(false, false);
  rec.SetHandler([&](HWND hwnd, UINT msg, WPARAM id, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_TIMER) {
      // Killing comes before the event is set, so once the test sees the event the timer is
      // already gone from the queue snapshot.
      ui::KillTimer(hwnd, id);  // a one-shot, as the knob-hold timer is
      fired->Set();
    }
    if (msg == WM_DESTROY) ui::PostQuitMessage(0);
    return std::nullopt;
  });
  auto ready = plat::Event::Create(true, false);
  HWND timerWindow;
  std::atomic<uint64_t> timerThread{0};
  auto t = ui::testkit::RunOnHelper([&] {
    timerWindow = rec.Create("Timer server");
    timerThread = plat::CurrentThreadId();
    ready->Set();
    MSG m;
    while (ui::GetMessage(&m, nullptr, 0, 0) > 0) {
      // The test asks for destruction by message so that it runs on the thread that created the
      // window.
      if (m.message == WM_USER + 99) ui::DestroyWindow(m.hwnd);
      ui::DispatchMessage(&m);
    }
  });
  ASSERT_TRUE(ui::testkit::AwaitSignalled(ready));
  ASSERT_EQ(ui::SetTimer(timerWindow, 1, 250, nullptr), 1u);
  // Makes sure the helper is already blocked in GetMessage, so the advance has to wake a real
  // wait.
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  clock.Advance(249);
  // A zero timeout polls without blocking: at 249 of 250 ms nothing has fired.
  EXPECT_EQ(plat::WaitFor(fired, 0), WAIT_TIMEOUT);
  clock.Advance(1);
  ASSERT_TRUE(ui::testkit::AwaitSignalled(fired));
  ASSERT_EQ(rec.Of(WM_TIMER).size(), 1u);
  EXPECT_EQ(rec.Of(WM_TIMER)[0].thread, timerThread.load());
  EXPECT_TRUE(ui::inspect::Queue(timerThread).timers.empty());

  // This message leads to DestroyWindow, whose WM_DESTROY posts the quit request; GetMessage then
  // returns 0, the loop ends and Join can return.
  ui::PostMessage(timerWindow, WM_USER + 99, 0, 0);
  t->Join();
}

// A timer procedure is a plain function with no context argument, so it reports through globals.
// Each test that checks the call count sets it to zero first.
std::atomic<int> g_procCalls{0};
std::atomic<UINT_PTR> g_procId{0};
void CountingTimerProc(HWND, UINT msg, UINT_PTR id, DWORD) {
  EXPECT_EQ(msg, WM_TIMER);
  g_procId = id;
  ++g_procCalls;
}

TEST(Timers, ThreadTimersGetTheirOwnIdsAndCallTheirProcedure) {
  plat::clock::VirtualClock clock;
  g_procCalls = 0;
  // With no window and id 0 the call picks an id itself and returns it, and that id is what later
  // re-arms or kills the timer.
  const UINT_PTR a = ui::SetTimer(nullptr, 0, 100, CountingTimerProc);
  const UINT_PTR b = ui::SetTimer(nullptr, 0, 100, CountingTimerProc);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(ui::SetTimer(nullptr, a, 300, CountingTimerProc), a) << "an existing id is re-armed";
  EXPECT_TRUE(ui::KillTimer(nullptr, b));
  // Both timers were first set for 100 ms, but a now has a period of 300 and b is killed, so no
  // call comes here; the next 200 ms bring a's first.
  AdvanceAndPump(clock, 100);
  EXPECT_EQ(g_procCalls.load(), 0);
  AdvanceAndPump(clock, 200);
  EXPECT_EQ(g_procCalls.load(), 1);
  EXPECT_EQ(g_procId.load(), a);
  ui::KillTimer(nullptr, a);
}

// A WM_TIMER posted by hand whose lParam looks like a timer procedure goes to the window, never
// to a call through that value.
TEST(Timers, ForgedTimerMessageDoesNotCallThroughItsParameter) {
  g_procCalls = 0;
  Recorder rec;
  HWND h = rec.Create("t");
  ui::PostMessage(h, WM_TIMER, 77, reinterpret_cast<LPARAM>(&CountingTimerProc));
  ui::testkit::PumpUntilIdle();
  // No timer was set in this test, so any call could have come only through the forged lParam.
  EXPECT_EQ(g_procCalls.load(), 0);
  ASSERT_EQ(rec.Of(WM_TIMER).size(), 1u);
  EXPECT_EQ(rec.Of(WM_TIMER)[0].wParam, 77u);
  ui::DestroyWindow(h);
}

TEST(Timers, GoWithTheirWindow) {
  Recorder rec;
  HWND h = rec.Create("t");
  ui::SetTimer(h, 1, 100, nullptr);
  ui::SetTimer(h, 2, 100, nullptr);
  ui::DestroyWindow(h);
  EXPECT_TRUE(ui::inspect::Queue(plat::CurrentThreadId()).timers.empty());
  // A destroyed window's handle cannot be given a new timer: the result is 0 and the last error
  // names the handle.
  EXPECT_EQ(ui::SetTimer(h, 1, 100, nullptr), 0u);
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace timer_test
