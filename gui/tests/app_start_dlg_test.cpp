// The start-up dialog's life: one at a time, the release revision's own dialog or the plain one,
// closed by the view when it first receives the focus.
#include "gui/app_start_dlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "gui/app_dialogs.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/tests/dialog_picture.h"
#include "platform/ui/compositor.h"
#include "platform/ui/dialog_template.h"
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

// The release revision's dialog comes from its template and paints on its own thread while this
// (the GUI) thread pumps nothing: the product picture over the centred text, golden.
TEST_F(StartupDialog, TheReleaseDialogPaintsOnItsOwnThreadFromItsTemplate) {
  OpenStartupDialog(true);
  ASSERT_NE(GetStartupDialog(), nullptr);
  auto* dialog = dynamic_cast<CAppStartDlg*>(GetStartupDialog()->GetDialog());
  ASSERT_NE(dialog, nullptr);
  // Wait for the window and its painted text, without pumping this thread: some pixel of the
  // text's rectangle differs from its corner, the dialog's face.
  const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  RECT r{};
  bool painted = false;
  while (!painted && std::chrono::steady_clock::now() < watchdog) {
    std::this_thread::yield();
    const HWND h = dialog->GetSafeHwnd();
    const HWND text = h ? ui::GetDlgItem(h, CAppStartDlg::kTextId) : HWND();
    RECT t{};
    if (!text || !ui::IsWindowVisible(h) || !ui::GetWindowRect(h, &r) || !ui::GetWindowRect(text, &t)) continue;
    // The thread centres it once made.
    if (std::abs((r.left + r.right) / 2 - ui::kScreenWidth / 2) > 1) continue;
    const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
    const COLORREF face = screen->GetPixel(t.left, t.top);
    for (int y = t.top; y < t.bottom && !painted; ++y)
      for (int x = t.left; x < t.right && !painted; ++x) painted = screen->GetPixel(x, y) != face;
  }
  ASSERT_TRUE(painted) << "the start-up dialog was never painted in the middle of the screen";
  // Its size is the template's.
  const RECT client = ui::DialogRectToPixels(RECT{0, 0, 192, 58});
  EXPECT_GE(r.right - r.left, client.right);
  EXPECT_GE(r.bottom - r.top, client.bottom);
  EXPECT_EQ(ui::GetWindowTextString(dialog->GetSafeHwnd()), "Lumetra");
  EXPECT_EQ(ui::GetWindowTextString(ui::GetDlgItem(dialog->GetSafeHwnd(), CAppStartDlg::kTextId)),
            "Please wait. Lumetra is starting up...");
  const auto picture = dialog_test::DialogPicture(*dialog, "startup");
  EXPECT_GT(picture.first, 0u);
  CloseStartupDialog();
}

TEST_F(StartupDialog, TheManagerKeepsOneUnderItsId) {
  cDlgMgr mgr;
  RegisterAppDialogs(mgr);
  // Its id is taken: a second start-up dialog is refused.
  EXPECT_FALSE(mgr.RegisterDialog(std::make_unique<CAppStartDlg>()));
}

// Every dialog registered by its maker is made under the id it was registered with, and a sheet
// made so registers its pages as it would have at start.
TEST_F(StartupDialog, EachAppDialogMakerMakesTheDialogOfItsId) {
  cDlgMgr mgr;
  RegisterAppDialogs(mgr);
  constexpr int32_t kLastId = 0xFFFF;
  const auto registered = [&mgr] {
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= kLastId; ++id)
      if (mgr.GetShowMode(id) != cDlgMgr::kNotRegistered) ids.push_back(id);
    return ids;
  };
  const std::vector<int32_t> atStart = registered();
  size_t makers = 0;
  for (int32_t id : atStart) {
    if (mgr.IsDialogMade(id)) continue;
    ++makers;
    CDlgInterface* made = mgr.GetDialog(id);
    ASSERT_NE(made, nullptr) << id;
    EXPECT_EQ(made->GetDialogId(0), id);
    EXPECT_TRUE(mgr.IsDialogMade(id));
  }
  EXPECT_GT(makers, 0u);
  EXPECT_GT(registered().size(), atStart.size()) << "the made sheets registered no page";
}

}  // namespace
