// Modal loops: end codes, nesting, ends from elsewhere, and a modeless window run modally.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/os/sync.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/modal.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace modal_test {

using ui::testkit::Recorder;

// A dialog opens a nested dialog; the nested one's handler ends both. Each loop returns its own
// code, the inner one first, and a message queued behind the ending one is left for whoever
// pumps next.
TEST(Modal, NestedLoopsReturnTheirOwnEndCodesInOrder) {
  Recorder rec;
  HWND outer = rec.Create("outer");
  HWND inner = rec.Create("inner");
  std::vector<std::string> log;
  rec.SetHandler([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == outer && msg == WM_USER + 1) {
      log.push_back("inner opens");
      // The nested loop pumps the same thread queue, so it is this loop, not the outer one, that
      // picks up the WM_USER + 2 posted before either began.
      const int code = ui::RunModalLoop(inner);
      log.push_back("inner returned " + std::to_string(code));
      // The two checks look at different things: the end request for outer already counts, while
      // the depth falls only when a loop returns. The inner loop is back, so 2 has become 1.
      EXPECT_FALSE(ui::IsInModalLoop(outer)) << "ended";
      EXPECT_EQ(ui::inspect::Queue(plat::CurrentThreadId()).modalDepth, 1u) << "but not returned yet";
      return 0;
    }
    if (hwnd == inner && msg == WM_USER + 2) {
      EXPECT_EQ(ui::inspect::Queue(plat::CurrentThreadId()).modalDepth, 2u);
      // The outer loop is ended first, while it is still suspended beneath the inner one. Its 11
      // has to wait until this handler and the one that opened the inner loop have both returned,
      // and must not mix with the 22.
      ui::EndModalLoop(outer, 11);
      ui::EndModalLoop(inner, 22);
      return 0;
    }
    return std::nullopt;
  });
  // All three are queued before any loop runs, which fixes the order: the first opens the nested
  // loop, the second ends both, and the third must outlast both.
  ui::PostMessage(outer, WM_USER + 1, 0, 0);
  ui::PostMessage(inner, WM_USER + 2, 0, 0);
  ui::PostMessage(outer, WM_USER + 3, 0, 0);
  const int code = ui::RunModalLoop(outer);
  log.push_back("outer returned " + std::to_string(code));
  EXPECT_EQ(log, (std::vector<std::string>{"inner opens", "inner returned 22", "outer returned 11"}));
  EXPECT_EQ(rec.Count(WM_USER + 3), 0u);
  EXPECT_EQ(ui::testkit::QueuedCodes(), (std::vector<UINT>{WM_USER + 3}));
  EXPECT_FALSE(ui::IsInModalLoop(outer));
  ui::testkit::PumpUntilIdle();
  ui::DestroyWindow(outer);
  ui::DestroyWindow(inner);
}

TEST(Modal, EndingBeforeTheLoopStartsEndsItAtOnce) {
  Recorder rec;
  HWND dlg = rec.Create("dlg");
  // No loop is running yet, so the 5 has to be kept for the window until RunModalLoop collects it.
  // If it were lost, the next line would wait forever, as nothing else ends the loop.
  ASSERT_TRUE(ui::EndModalLoop(dlg, 5));
  EXPECT_EQ(ui::RunModalLoop(dlg), 5);
  ui::DestroyWindow(dlg);
  EXPECT_FALSE(ui::EndModalLoop(dlg, 1));
  EXPECT_EQ(ui::RunModalLoop(dlg), -1);
  // A loop cut short by destruction or a quit returns -1 too, so the last error is what shows that
  // this one was refused for its dead handle.
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Modal, AnotherThreadCanEndTheLoop) {
  Recorder rec;
  auto running = plat::Event::Create(true, false);
  rec.SetHandler([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Set from inside a dispatched message, so the helper asks for the end only once the loop is
    // really running. Without this wait the end could come first, which is the case tested above.
    if (msg == WM_USER + 1) running->Set();
    return std::nullopt;
  });
  HWND dlg = rec.Create("dlg");
  ui::PostMessage(dlg, WM_USER + 1, 0, 0);
  auto closer = ui::testkit::RunOnHelper([&] {
    EXPECT_TRUE(ui::testkit::AwaitSignalled(running));
    ui::EndModalLoop(dlg, 9);
  });
  EXPECT_EQ(ui::RunModalLoop(dlg), 9);
  // The loop may return while the helper is still inside EndModalLoop, and its lambda refers to
  // locals of this test, so it is joined before the window and those locals go.
  closer->Join();
  ui::DestroyWindow(dlg);
}

TEST(Modal, DestroyingTheWindowOrQuittingEndsTheLoop) {
  Recorder rec;
  rec.SetHandler([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The window disappears during the dispatch of its own message, so the loop has to notice
    // afterwards that there is nothing left to wait for.
    if (msg == WM_USER + 1) ui::DestroyWindow(hwnd);
    if (msg == WM_USER + 2) ui::PostQuitMessage(3);
    return std::nullopt;
  });
  HWND a = rec.Create("a");
  ui::PostMessage(a, WM_USER + 1, 0, 0);
  // Nobody called EndModalLoop, so there is no end code to hand back and the result is -1.
  EXPECT_EQ(ui::RunModalLoop(a), -1);

  HWND b = rec.Create("b");
  ui::PostMessage(b, WM_USER + 2, 0, 0);
  EXPECT_EQ(ui::RunModalLoop(b), -1);
  MSG m;
  ASSERT_EQ(ui::GetMessage(&m, nullptr, 0, 0), FALSE) << "the quit request is handed on";
  EXPECT_EQ(m.wParam, 3u);
  ui::DestroyWindow(b);
}

TEST(Modal, LoopOnlyRunsOnTheWindowsThread) {
  Recorder rec;
  HWND dlg = rec.Create("dlg");
  // Both start at 0, which is neither expected value, so a helper that never got as far as the
  // call fails the test.
  std::atomic<int> code{0};
  std::atomic<DWORD> error{0};
  auto t = ui::testkit::RunOnHelper([&] {
    code = ui::RunModalLoop(dlg);
    error = plat::GetLastError();
  });
  t->Join();
  EXPECT_EQ(code.load(), -1);
  EXPECT_EQ(error.load(), ERROR_WINDOW_OF_OTHER_THREAD);
  ui::DestroyWindow(dlg);
}

// A modeless dialog that is up already runs modally: its owner is disabled meanwhile, and
// afterwards the dialog is hidden but still there.
TEST(Modal, ModelessWindowRunsModally) {
  Recorder rec;
  HWND frame = rec.Create("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND dlg = rec.Create("dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, frame);
  // Each flag starts as the opposite of what is expected, so the checks fail if the handler never
  // runs. They are sampled in the handler because RunModal has enabled the owner and hidden the
  // dialog again by the time it returns.
  bool ownerEnabledInside = true;
  bool dialogVisibleInside = false;
  rec.SetHandler([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_USER + 1) {
      ownerEnabledInside = ui::IsWindowEnabled(frame);
      dialogVisibleInside = ui::IsWindowVisible(hwnd);
      ui::EndModalLoop(hwnd, 1);
    }
    return std::nullopt;
  });
  ui::PostMessage(dlg, WM_USER + 1, 0, 0);
  EXPECT_EQ(ui::RunModal(dlg), 1);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(dialogVisibleInside);
  EXPECT_TRUE(ui::IsWindowEnabled(frame));
  EXPECT_TRUE(ui::IsWindow(dlg));
  EXPECT_FALSE(ui::IsWindowVisible(dlg));
  // Two messages in all, FALSE then TRUE: the owner is disabled once and enabled once, and the
  // dialog itself gets none.
  const auto enables = rec.Of(WM_ENABLE);
  ASSERT_EQ(enables.size(), 2u);
  EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(enables[1].wParam, static_cast<WPARAM>(TRUE));
  ui::DestroyWindow(frame);
  EXPECT_FALSE(ui::IsWindow(dlg)) << "owned windows go with their owner";
}

}  // namespace modal_test
