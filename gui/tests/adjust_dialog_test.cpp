#include "gui/adjust_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/dlg_mgr.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return ui::DefWindowProc(h, m, w, l); }

// The registered dialog as the timer restart sees it: its timer is the fixture's.
class FakeAdjustDialog final : public cAdjustDialogNeighbours {
 public:
  explicit FakeAdjustDialog(cAutoCloseTimer* timer) : timer_(timer) {}
  cAutoCloseTimer* AutoCloseTimer() override { return timer_; }

 private:
  cAutoCloseTimer* timer_;
};

class AdjustDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "AdjustTest";
    ui::RegisterClass(wc);
    window_ = ui::CreateWindowEx(0, "AdjustTest", "Adjusting", WS_POPUP, 0, 0, 10, 10, HWND(), nullptr, nullptr,
                                 nullptr);
    timer_.SetWindow(window_);
    InstallAdjustDialogNeighbours(std::make_unique<FakeAdjustDialog>(&timer_));
  }
  void TearDown() override {
    InstallAdjustDialogNeighbours(nullptr);
    if (ui::IsWindow(window_)) ui::DestroyWindow(window_);
  }
  static bool TimerPending(HWND w) {
    // A pending timer is the only way the window can have a WM_TIMER.
    return ui::KillTimer(w, cAutoCloseTimer::kTimerId) != FALSE;
  }
  HWND window_;
  cAutoCloseTimer timer_;
};

TEST_F(AdjustDialog, RestartStartsTheTimerAndZeroStopsIt) {
  RestartAdjustDialogTimer(5);
  EXPECT_EQ(timer_.Seconds(), 5);
  EXPECT_EQ(timer_.Mode(), kAutoCloseTimerMode);
  EXPECT_TRUE(timer_.Running());

  RestartAdjustDialogTimer(0);
  EXPECT_EQ(timer_.Seconds(), 0);
  EXPECT_FALSE(timer_.Running());
  EXPECT_FALSE(TimerPending(window_));

  RestartAdjustDialogTimer(3);
  EXPECT_TRUE(TimerPending(window_));
}

TEST_F(AdjustDialog, WithoutAWindowOnlyTheSettingsAreKept) {
  cAutoCloseTimer t;
  t.Set(7, 2);
  EXPECT_EQ(t.Seconds(), 7);
  EXPECT_EQ(t.Mode(), 2);
  EXPECT_FALSE(t.Running());
}

TEST_F(AdjustDialog, AFailedKillStopsThere) {
  timer_.Set(5, 2);
  ASSERT_TRUE(timer_.Running());
  ASSERT_TRUE(ui::KillTimer(window_, cAutoCloseTimer::kTimerId));  // gone behind its back
  timer_.Set(9, 2);
  EXPECT_EQ(timer_.Seconds(), 9);
  EXPECT_TRUE(timer_.Running());         // still believed running: the kill failed
  EXPECT_FALSE(TimerPending(window_));  // and no new timer was started
}

TEST_F(AdjustDialog, NothingWhenTheDialogIsNotRegistered) {
  InstallAdjustDialogNeighbours(nullptr);
  RestartAdjustDialogTimer(5);
  EXPECT_FALSE(timer_.Running());
}

TEST(AdjustDialogManager, CloseGoesThroughTheDialogManager) {
  cDlgMgr* mgr = CreateDlgMgr();
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(CloseAdjustDialog(), 0);
  mgr->OpenDialog(kAdjustDialogId, 0, cDlgMgr::kModeless, 0, 0);
  ASSERT_TRUE(mgr->IsDialogOpen(kAdjustDialogId));
  EXPECT_EQ(CloseAdjustDialog(), 1);
  EXPECT_FALSE(mgr->IsDialogOpen(kAdjustDialogId));
  EXPECT_EQ(mgr->History().back(), -kAdjustDialogId);
  delete g_pDlgMgr;
  g_pDlgMgr = nullptr;
}

TEST(AdjustRows, TableEntryIPointsToRowI) {
  sAdjustDlgRows d;
  BindAdjustRows(&d);
  for (int32_t i = 0; i < kAdjustRowCount; ++i) EXPECT_EQ(d.table[i], &d.rows[i]);
  BindAdjustRows(nullptr);
}

}  // namespace
