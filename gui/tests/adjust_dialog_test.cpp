#include "gui/adjust_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace adjust_dialog_test {

// The "Adjusting" dialog the application registers under 388 in a fresh dialog manager.
using AdjustDlg = CAdjustDlg;

class AdjustDialog : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dlg_ = dynamic_cast<AdjustDlg*>(g_pDlgMgr->GetDialog(kAdjustDialogId));
    ASSERT_NE(dlg_, nullptr);
  }
  void Open() {
    g_pDlgMgr->OpenDialog(kAdjustDialogId, 0, cDlgMgr::kModeless, 0, 0);
    ASSERT_TRUE(dlg_->IsOpen());
  }
  bool TimerPending() {
    // A pending timer is the only way the window can have a WM_TIMER.
    return ui::KillTimer(dlg_->Hwnd(), CDlgInterface::kAutoCloseTimerId) != FALSE;
  }
  AdjustDlg* dlg_ = nullptr;
};

TEST_F(AdjustDialog, RestartStartsTheTimerAndZeroStopsIt) {
  Open();
  RestartAdjustDialogTimer(5);
  EXPECT_EQ(dlg_->AutoCloseSeconds(), 5);
  EXPECT_EQ(dlg_->AutoCloseEndCode(), kAutoCloseTimerMode);
  EXPECT_TRUE(dlg_->IsAutoCloseRunning());

  RestartAdjustDialogTimer(0);
  EXPECT_EQ(dlg_->AutoCloseSeconds(), 0);
  EXPECT_FALSE(dlg_->IsAutoCloseRunning());
  EXPECT_FALSE(TimerPending());

  RestartAdjustDialogTimer(3);
  EXPECT_TRUE(TimerPending());
}

TEST_F(AdjustDialog, WithoutAWindowOnlyTheSettingsAreKept) {
  RestartAdjustDialogTimer(7);
  EXPECT_EQ(dlg_->AutoCloseSeconds(), 7);
  EXPECT_EQ(dlg_->AutoCloseEndCode(), 2);
  EXPECT_FALSE(dlg_->IsAutoCloseRunning());
}

TEST_F(AdjustDialog, AFailedKillStopsThere) {
  Open();
  RestartAdjustDialogTimer(5);
  ASSERT_TRUE(dlg_->IsAutoCloseRunning());
  ASSERT_TRUE(TimerPending());  // gone behind its back
  RestartAdjustDialogTimer(9);
  EXPECT_EQ(dlg_->AutoCloseSeconds(), 9);
  EXPECT_TRUE(dlg_->IsAutoCloseRunning());  // still believed running: the kill failed
  EXPECT_FALSE(TimerPending());             // and no new timer was started
}

// Escape that no dialog took closes the open box; other keys, and Escape with the box shut, are
// left to the window they were meant for.
TEST_F(AdjustDialog, EscapeElsewhereClosesTheOpenBox) {
  struct Case {
    const char* what;
    bool open;
    UINT message;
    WPARAM key;
    bool used;
  };
  const Case cases[] = {
      {"Escape with the box open", true, WM_KEYDOWN, VK_ESCAPE, true},
      {"its release", true, WM_KEYUP, VK_ESCAPE, false},
      {"another key", true, WM_KEYDOWN, VK_RETURN, false},
      {"Escape with the box shut", false, WM_KEYDOWN, VK_ESCAPE, false},
  };
  for (const Case& c : cases) {
    if (c.open) Open();
    MSG msg{};
    msg.message = c.message;
    msg.wParam = c.key;
    EXPECT_EQ(EscapeClosesAdjustDialog(msg), c.used) << c.what;
    EXPECT_EQ(dlg_->IsOpen(), c.open && !c.used) << c.what;
    CloseAdjustDialog();
  }
}

// The box's caption has its close box; a click on it closes the box through the manager.
TEST_F(AdjustDialog, ItsCloseBoxClosesIt) {
  Open();
  const HWND h = dlg_->Hwnd();
  const DWORD style = static_cast<DWORD>(ui::GetWindowLongPtr(h, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(ui::GetWindowLongPtr(h, GWL_EXSTYLE));
  const RECT window = dlg_->GetDialogRect();
  const RECT box = ui::CloseBoxRect(style, exStyle, window.right - window.left);
  ASSERT_LT(box.left, box.right) << "no close box on the caption";
  const POINT at{window.left + (box.left + box.right) / 2, window.top + (box.top + box.bottom) / 2};
  ui::input::MouseButton(at, ui::input::Button::kLeft, true);
  ui::input::MouseButton(at, ui::input::Button::kLeft, false);
  ui::testkit::PumpUntilIdle();
  EXPECT_FALSE(dlg_->IsOpen());
}

TEST(AdjustDialogAlone, NothingWhenTheDialogIsNotRegistered) {
  delete g_pDlgMgr;
  g_pDlgMgr = nullptr;
  RestartAdjustDialogTimer(5);  // no manager
  cDlgMgr* mgr = g_pDlgMgr = new cDlgMgr;
  ASSERT_EQ(mgr->GetDialog(kAdjustDialogId), nullptr);
  RestartAdjustDialogTimer(5);  // no dialog 388
  delete g_pDlgMgr;
  g_pDlgMgr = nullptr;
}

TEST(AdjustDialogManager, CloseGoesThroughTheDialogManager) {
  cDlgMgr* mgr = g_pDlgMgr = new cDlgMgr;
  EXPECT_EQ(CloseAdjustDialog(), 0);
  // An unregistered id opens nothing.
  EXPECT_EQ(mgr->OpenDialog(kAdjustDialogId, 0, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_FALSE(mgr->IsDialogOpen(kAdjustDialogId));
  ASSERT_TRUE(mgr->RegisterDialog(std::make_unique<AdjustDlg>()));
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
