// Posting, receiving, filtering and waiting on the per-thread queues.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace queue_test {

using ui::testkit::Recorder;

constexpr UINT kWord = WM_USER;          // a front-panel word
constexpr UINT kAction = WM_USER + 1;    // an action code
constexpr UINT kRepaint = WM_USER + 24;

// Lists the queued messages as message and wParam in queue order, leaving them queued. A filter
// matches that window alone, not its children.
std::vector<std::pair<UINT, WPARAM>> QueueOf(HWND filter = nullptr) {
  std::vector<std::pair<UINT, WPARAM>> out;
  for (const MSG& m : ui::testkit::Queued())
    if (!filter || m.hwnd == filter) out.emplace_back(m.message, m.wParam);
  return out;
}

TEST(Queue, PostsFromWorkersReachTheOwnersProcedureInOrder) {
  Recorder rec;
  HWND view = rec.Create("view");
  constexpr WPARAM kPerWorker = 300;
  auto post = [&](WPARAM worker) {
    for (WPARAM i = 0; i < kPerWorker; ++i) ASSERT_TRUE(ui::PostMessage(view, kAction, i, static_cast<LPARAM>(worker)));
  };
  auto a = ui::testkit::RunOnHelper([&] { post(1); });
  auto b = ui::testkit::RunOnHelper([&] { post(2); });
  // Both workers have ended before the pump starts, so its count must be exactly 600.
  a->Join();
  b->Join();
  EXPECT_EQ(ui::testkit::PumpUntilIdle(), 2 * kPerWorker);

  const auto got = rec.Of(kAction);
  ASSERT_EQ(got.size(), 2 * kPerWorker);
  // The next number expected from each worker, indexed by the worker number 1 or 2 that the posts
  // carry in lParam. The two streams may interleave freely, but a gap, a repeat or a swap within
  // one stream fails.
  WPARAM next[3] = {0, 0, 0};
  for (const auto& e : got) {
    EXPECT_EQ(e.thread, plat::CurrentThreadId()) << "procedures run on the window's thread";
    const auto worker = static_cast<size_t>(e.lParam);
    EXPECT_EQ(e.wParam, next[worker]++) << "each worker's posts arrive in the order posted";
  }
  ui::DestroyWindow(view);
}

// The view's dispatch of a refresh: queued refresh actions (445) are dropped; the first queued
// action with another code is taken out and posted again, so it goes to the back of the queue.
TEST(Queue, FilteredPeekTakesOnlyTheMatchAndARepostGoesToTheBack) {
  Recorder rec;
  HWND view = rec.Create("view");
  HWND other = rec.Create("other");
  ui::PostMessage(view, kAction, 445, 0);
  ui::PostMessage(view, kWord, 0x41, 120);
  ui::PostMessage(other, kAction, 400, 0);  // another window: not the view's
  ui::PostMessage(view, kAction, 445, 0);
  ui::PostMessage(view, kAction, 420, 0);
  ui::PostMessage(view, kRepaint, 0, 0);
  ui::PostMessage(view, kAction, 436, 0);

  MSG peeked;
  ASSERT_TRUE(ui::PeekMessage(&peeked, view, kAction, kAction, PM_NOREMOVE));
  EXPECT_EQ(peeked.wParam, 445u);
  EXPECT_EQ(QueueOf().size(), 7u) << "PM_NOREMOVE leaves the message";

  MSG m;
  // Takes the first 445, then the second, passing over kWord and the other window's 400, and then
  // 420, which is posted again behind 436. The break is needed: the reposted message matches the
  // filter too, so the loop would keep taking and reposting without end.
  while (ui::PeekMessage(&m, view, kAction, kAction, PM_REMOVE)) {
    EXPECT_EQ(m.hwnd, view);
    if (m.wParam != 445) {
      ASSERT_TRUE(ui::PostMessage(view, m.message, m.wParam, m.lParam));
      break;
    }
  }
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {kWord, 0x41}, {kAction, 400}, {kRepaint, 0}, {kAction, 436}, {kAction, 420}};
  EXPECT_EQ(QueueOf(), expected);

  // The tests share this thread's queue, so what is left is drained before the windows go.
  ui::testkit::PumpUntilIdle();
  ui::DestroyWindow(view);
  ui::DestroyWindow(other);
}

TEST(Queue, WindowFilterTakesTheWindowAndItsChildrenAndThreadFilterTakesThreadMessages) {
  Recorder rec;
  HWND parent = rec.Create("parent");
  HWND child = rec.Create("", WS_CHILD, parent, 7);
  HWND grandchild = rec.Create("", WS_CHILD, child, 8);
  HWND stranger = rec.Create("stranger");
  // Posts one message each to the stranger, the grandchild, the thread and the parent, numbered in
  // posting order, so the lists of taken messages check the order as well.
  const auto fill = [&] {
    ui::PostMessage(stranger, WM_USER + 1, 0, 0);
    ui::PostMessage(grandchild, WM_USER + 2, 0, 0);
    ui::PostMessage(nullptr, WM_USER + 3, 0, 0);
    ui::PostMessage(parent, WM_USER + 4, 0, 0);
  };
  struct Case {
    HWND filter;
    UINT min, max;
    std::vector<UINT> taken;
  };
  // A range of 0 to 0 means no range. The handle with all bits set asks for messages without a
  // window, while a null filter takes both kinds. In the last row the grandchild's message falls
  // below the range and the thread message belongs to no window, which leaves the parent's.
  const std::vector<Case> cases = {
      {parent, 0, 0, {WM_USER + 2, WM_USER + 4}},
      {child, 0, 0, {WM_USER + 2}},
      {stranger, 0, 0, {WM_USER + 1}},
      {HWND{0xFFFFFFFFu}, 0, 0, {WM_USER + 3}},
      {nullptr, 0, 0, {WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}},
      {nullptr, WM_USER + 2, WM_USER + 3, {WM_USER + 2, WM_USER + 3}},
      {parent, WM_USER + 3, WM_USER + 9, {WM_USER + 4}},
  };
  for (const Case& c : cases) {
    fill();
    std::vector<UINT> taken;
    MSG m;
    while (ui::PeekMessage(&m, c.filter, c.min, c.max, PM_REMOVE)) taken.push_back(m.message);
    EXPECT_EQ(taken, c.taken) << c.filter << " " << c.min;
    // Four messages were posted, so a filter that took two must leave two. Pumping them also
    // empties the queue for the next case.
    EXPECT_EQ(ui::testkit::PumpUntilIdle(), 4 - c.taken.size()) << "the rest stays queued";
  }

  MSG m;
  EXPECT_FALSE(ui::PeekMessage(&m, HWND{0x7777u}, 0, 0, PM_REMOVE));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // An invalid window gives -1 here, not 0, so a loop that tests for non-zero would go on running;
  // the loops in these tests ask for more than 0.
  EXPECT_EQ(ui::GetMessage(&m, HWND{0x7777u}, 0, 0), -1);
  ui::DestroyWindow(parent);
  ui::DestroyWindow(stranger);
}

TEST(Queue, QuitComesAfterThePostedMessagesAndCarriesItsCode) {
  Recorder rec;
  HWND h = rec.Create("loop");
  ui::PostMessage(h, WM_USER + 1, 1, 0);
  // The quit request waits until no posted message is left, so the message posted after it is
  // still delivered first: 1, 2, then quit.
  ui::PostQuitMessage(7);
  ui::PostMessage(h, WM_USER + 1, 2, 0);

  MSG m;
  std::vector<WPARAM> seen;
  BOOL r;
  while ((r = ui::GetMessage(&m, nullptr, 0, 0)) > 0) {
    seen.push_back(m.wParam);
    ui::DispatchMessage(&m);
  }
  EXPECT_EQ(r, FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
  EXPECT_FALSE(ui::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "the quit request is taken once";

  // A quit request passes any filter, so a loop filtered to one window still ends.
  ui::PostQuitMessage(3);
  // No message matches this range, so the quit request is the only thing that can end the wait.
  ASSERT_EQ(ui::GetMessage(&m, h, WM_USER + 100, WM_USER + 100), FALSE);
  EXPECT_EQ(m.wParam, 3u);
  ui::DestroyWindow(h);
}

TEST(Queue, PostFailuresSayWhy) {
  Recorder rec;
  HWND h = rec.Create("full");
  for (size_t i = 0; i < ui::kMaxPostedMessages; ++i) ASSERT_TRUE(ui::PostMessage(h, WM_USER, i, 0));
  EXPECT_FALSE(ui::PostMessage(h, WM_USER, 0, 0));
  EXPECT_EQ(plat::GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  // The count equals the limit, which shows that the refused post left nothing in the queue.
  EXPECT_EQ(ui::testkit::PumpUntilIdle(), ui::kMaxPostedMessages);

  ui::DestroyWindow(h);
  EXPECT_FALSE(ui::PostMessage(h, WM_USER, 0, 0));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  // A thread that never used the window system has no queue to post to.
  std::atomic<uint64_t> id{0};
  // The helper only reads its own id and makes no window system call, so no queue is created for
  // it.
  auto t = ui::testkit::RunOnHelper([&] { id = plat::CurrentThreadId(); });
  t->Join();
  EXPECT_FALSE(ui::PostThreadMessage(id, WM_USER, 0, 0));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(Queue, ThreadMessagesReachTheThreadsLoop) {
  auto ready = plat::Event::Create(true, false);
  std::atomic<uint64_t> id{0};
  std::vector<WPARAM> got;
  auto t = ui::testkit::RunOnHelper([&] {
    MSG m;
    ui::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    id = plat::CurrentThreadId();
    // Set only after the queue exists and the id is stored. Posts made earlier could fail with
    // ERROR_INVALID_THREAD_ID.
    ready->Set();
    while (ui::GetMessage(&m, nullptr, 0, 0) > 0) {
      EXPECT_FALSE(m.hwnd);
      got.push_back(m.wParam);
    }
  });
  ASSERT_TRUE(ui::testkit::AwaitSignalled(ready));
  for (WPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(ui::PostThreadMessage(id, WM_USER + 1, i, 0));
  // Queued behind the three numbered messages, so the loop handles those before GetMessage returns
  // 0 and ends it. Without it, Join would wait for ever.
  ASSERT_TRUE(ui::PostThreadMessage(id, WM_QUIT, 0, 0));
  t->Join();
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3}));
}

TEST(Queue, MessageWaitWakesForAnObjectOrForNewInput) {
  Recorder rec;
  HWND h = rec.Create("waiter");
  // Auto-reset: a wait that succeeds on the event also clears it, so the second wait below times
  // out.
  auto event = plat::Event::Create(false, false);
  ui::GetQueueStatus(QS_ALLINPUT);  // whatever came before is not new any more

  event->Set();
  EXPECT_EQ(ui::MsgWaitForMultipleObjects({event}, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(ui::MsgWaitForMultipleObjects({event}, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT)
      << "the auto-reset event was taken";

  auto poster = ui::testkit::RunOnHelper([&] { ui::PostMessage(h, WM_USER + 9, 0, 0); });
  // The result is the index of the signalled object, or the number of objects when input ended the
  // wait. With one object, WAIT_OBJECT_0 + 1 means a message. The post may arrive before or during
  // the wait; both must give this result.
  EXPECT_EQ(ui::MsgWaitForMultipleObjects({event}, FALSE, ui::testkit::kWatchdogMs, QS_ALLINPUT),
            WAIT_OBJECT_0 + 1);
  poster->Join();
  EXPECT_EQ(ui::MsgWaitForMultipleObjects({event}, FALSE, 0, QS_TIMER), WAIT_TIMEOUT)
      << "a posted message is not a kind the mask asks for";

  // Once the queue was looked at, the message is no longer new; it is still there.
  MSG m;
  ASSERT_TRUE(ui::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(ui::MsgWaitForMultipleObjects({event}, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  const plat::Handle handle = event;
  // MWMO_INPUTAVAILABLE also counts input that was already seen, so the message that the previous
  // wait ignored now ends this one at once.
  EXPECT_EQ(ui::MsgWaitForMultipleObjectsEx({&handle, 1}, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
            WAIT_OBJECT_0 + 1);
  // The high word tells what kinds are in the queue now, the low word what has arrived since the
  // last look.
  EXPECT_EQ(ui::GetQueueStatus(QS_ALLINPUT) >> 16, QS_POSTMESSAGE);

  // The queue itself takes one of the places, so a message wait accepts at most
  // MAXIMUM_WAIT_OBJECTS - 1 handles.
  std::vector<plat::Handle> tooMany(MAXIMUM_WAIT_OBJECTS, event);
  EXPECT_EQ(ui::MsgWaitForMultipleObjects(tooMany, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  ui::testkit::PumpUntilIdle();
  ui::DestroyWindow(h);
}

TEST(Queue, MessageWaitTimesOutOnTheVirtualClock) {
  // Created before the helper starts, so that the helper's timeout is measured on it and passes
  // only when the test advances it.
  plat::clock::VirtualClock clock;
  std::atomic<DWORD> result{0};
  auto t = ui::testkit::RunOnHelper([&] {
    auto never = plat::Event::Create(true, false);
    result = ui::MsgWaitForMultipleObjects({never}, FALSE, 500, QS_ALLINPUT);
  });
  // The clock may move only once the helper is blocked. If it moved earlier, the 500 ms would
  // start after the advance, and 499 + 1 would not reach the deadline.
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  clock.Advance(499);
  EXPECT_FALSE(t->HasEnded());
  clock.Advance(1);
  t->Join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

// A post changes one queue: it wakes the thread that owns it and leaves every other blocked
// thread asleep (a wake-up of the whole process per message was the cost of every hand-over to
// the GUI thread).
TEST(Queue, APostWakesNoThreadButTheQueuesOwner) {
  Recorder rec;
  HWND view = rec.Create("view");
  constexpr int kPosts = 50;
  // Under the wait lock: whether the posts are going on, and the sleeper's looks meanwhile.
  bool posting = false, done = false;
  // Written by the sleeper inside its predicate and read by the test, both under the wait lock, so
  // a plain int is enough.
  int looksWhilePosting = 0;
  std::atomic<int> looks{0};
  auto sleeper = ui::testkit::RunOnHelper([&] {
    plat::WaitLock lock;
    // The predicate runs once on entry and again after each wake-up, so counting its calls counts
    // the wake-ups.
    plat::WaitUntil(lock, [&] {
      ++looks;
      if (posting) ++looksWhilePosting;
      return done;
    }, plat::clock::kNoDeadline);
  });
  // The sleeper's first look must be over before posting is set, or it would be counted as a
  // wake-up caused by a post.
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  { plat::WaitLock lock; posting = true; }
  for (int i = 0; i < kPosts; ++i) ASSERT_TRUE(ui::PostMessage(view, kAction, static_cast<WPARAM>(i), 0));
  // A sleeper the posts woke looks once more and blocks again before this goes on.
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  EXPECT_EQ(ui::testkit::PumpUntilIdle(), kPosts);
  {
    plat::WaitLock lock;
    EXPECT_EQ(looksWhilePosting, 0);
    posting = false;
    done = true;
    // Changing done does not wake anybody by itself; the sleeper looks again only when notified.
    plat::Waitable::NotifyWaiters();
  }
  sleeper->Join();
  // At least the look on entry and the one that found done set. Further looks outside the posting
  // phase are allowed.
  EXPECT_GE(looks.load(), 2);
}

}  // namespace queue_test
