// The start-up dialog's life: one at a time, the release revision's own dialog or the plain one,
// closed by the view when it first receives the focus.
#include "gui/app_start_dlg.h"

#include <gtest/gtest.h>

#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace app_start_dlg_test {

class StartupDialog : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseStartupDialog();
    // A destroyed main frame posts the quit request: it must not end the later tests' pumps.
    MSG quit;
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
};

TEST_F(StartupDialog, OneAtATimeWithTheDialogOfTheRevision) {
  EXPECT_EQ(GetStartupDialog(), nullptr);
  OpenStartupDialog(false);
  cTransientDialog* plain = GetStartupDialog();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->ResourceId(), kPlainStartupDialog);
  OpenStartupDialog(true);  // one is up: it stays
  EXPECT_EQ(GetStartupDialog(), plain);
  CloseStartupDialog();
  EXPECT_EQ(GetStartupDialog(), nullptr);
  CloseStartupDialog();  // none up: nothing

  OpenStartupDialog(true);
  ASSERT_NE(GetStartupDialog(), nullptr);
  EXPECT_EQ(GetStartupDialog()->ResourceId(), CAppStartDlg::kResourceId);
  EXPECT_NE(dynamic_cast<CAppStartDlg*>(GetStartupDialog()->GetDialog()), nullptr);
}

TEST_F(StartupDialog, TheViewsFirstFocusClosesIt) {
  CScopeView view;
  CMainFrame frame;
  ASSERT_TRUE(frame.Create(&view, false));
  OpenStartupDialog(false);
  ASSERT_NE(GetStartupDialog(), nullptr);
  ui::SendMessage(view.GetSafeHwnd(), WM_SETFOCUS, 0, 0);
  EXPECT_EQ(GetStartupDialog(), nullptr);
}

}  // namespace
