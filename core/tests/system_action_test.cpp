#include "core/system_action.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/tests/headless_ui.h"
#include "platform/os/sync.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

// The view: answers an action with twice its code and notes whether a send was under way.
std::atomic<int> g_actions{0};
std::atomic<bool> g_flagSeen{false};

LRESULT ViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) {
    ++g_actions;
    g_flagSeen = IsSendingSystemAction();
    return static_cast<LRESULT>(wParam * 2);
  }
  return ui::DefWindowProc(h, msg, wParam, lParam);
}

HWND MakeView() {
  WNDCLASS probe;
  if (!ui::GetClassInfo("TestView", &probe)) {
    WNDCLASS wc;
    wc.lpfnWndProc = ViewProc;
    wc.lpszClassName = "TestView";
    ui::RegisterClass(wc);
  }
  return ui::CreateWindowEx(0, "TestView", "view", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                            nullptr, nullptr, nullptr);
}

std::vector<MSG> Queued() { return ui::inspect::Queue(plat::CurrentThreadId()).posted; }

// Actions a test posts stay in this thread's queue when the test ends: they are thrown away, and
// the view's counts start again, so that the next test's pump never runs another test's actions.
void DiscardQueued() {
  constexpr int kMostDiscarded = 100000;  // a message that keeps coming back ends it too
  MSG m;
  for (int n = 0; n < kMostDiscarded && ui::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
  }
}

class SystemActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscardQueued();
    g_actions = 0;
    g_flagSeen = false;
  }
  void TearDown() override {
    SetSystemActionWindow(nullptr);
    DiscardQueued();
  }
};

TEST_F(SystemActionTest, WithoutAViewNothingIsSent) {
  MakeView();  // the calling thread has a queue, and a window that is not the view
  EXPECT_FALSE(PostSystemAction(400));
  EXPECT_EQ(SendSystemAction(420), 0);
  EXPECT_TRUE(Queued().empty());  // not posted to the caller's own queue either
  EXPECT_EQ(g_actions.load(), 0);
}

TEST_F(SystemActionTest, PostQueuesTheActionForTheView) {
  const HWND view = MakeView();
  SetSystemActionWindow(view);
  EXPECT_EQ(GetSystemActionWindow(), view);
  EXPECT_TRUE(PostSystemAction(400));
  EXPECT_TRUE(PostSystemAction(425));
  const auto queued = Queued();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].hwnd, view);
  EXPECT_EQ(queued[0].message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(queued[0].wParam, 400u);
  EXPECT_EQ(queued[0].lParam, 0);
  EXPECT_EQ(queued[1].wParam, 425u);
  EXPECT_EQ(g_actions.load(), 0);  // the view runs them later, on its own thread
}

TEST_F(SystemActionTest, SendWaitsForTheViewsAnswerWithTheSendingFlagSet) {
  SetSystemActionWindow(MakeView());
  int32_t answer = 0;
  auto helper = headless::RunOnHelper([&] { answer = SendSystemAction(420); });
  headless::PumpUntilSignalled(helper);
  ASSERT_TRUE(helper->Join());
  EXPECT_EQ(answer, 840);
  EXPECT_EQ(g_actions.load(), 1);
  EXPECT_TRUE(g_flagSeen.load());
  EXPECT_FALSE(IsSendingSystemAction());
}

TEST_F(SystemActionTest, DeadViewFailsThePost) {
  const HWND view = MakeView();
  SetSystemActionWindow(view);
  ui::DestroyWindow(view);
  EXPECT_FALSE(PostSystemAction(400));
  EXPECT_EQ(SendSystemAction(400), 0);
}

}  // namespace
